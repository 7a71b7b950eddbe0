"""A day in ten minutes: the real Linux launcher (--noupdate, the online face: the kiosk hands no link
to the browser) with Debian's PHP serving the bench's own application (bench/endurance_app) in the
WebKitGTK window, under a long load, and what grows.

The page makes the page calls (a dialog-opening call every --dialog-every-th, answered by the test
stand-ins for PowerShell and rundll32; the rest wrong calls the launcher answers itself), spread
over --reloads loads of itself, each load a reload; every --reloads/--navigations-th load follows
a link to another address, which the launcher hands to the stand-in default browser (xdg-open).
Beside it, PHP is killed --kills times, KILL_SPACING_S apart, each answered by the watchdog with a
new server and a new load of the page (the spacing keeps to the watchdog's 3 restarts a minute, so
the kills set the run's length), and the launcher is started --second-starts times more, spread
over the same span, each start handing over to the running one. At the end, the exit flag.

A warm-up (--warm-up-loads loads, one kill, a few second starts) comes before the first figures;
both figures are taken with the page idle (asking for its plan twice a second) after --settle s.
Figures: the disk the logs take (each log and its older generation; bound: 10 MB each) and their
growth per 100 000 page calls, the launcher's resident memory (bound: growth <= 2 MB), open descriptors and threads
(bound: equal), children that ended and were not reaped (bound: equal), PHP processes (exactly one
while running, at each kill too; none after the exit). Exit status 1 when a bound fails.

  python3 bench/endurance_bench.py [options]     (run through bench/run-endurance.sh)
"""

import argparse
import collections
import json
import math
import os
import signal
import sys
import threading
import time
from pathlib import Path

BENCH = Path(__file__).resolve().parent
sys.path.insert(0, str(BENCH.parent / "tests"))

from e2e.app_sandbox import AppSandbox, port_open  # noqa: E402
from e2e.harness import wait_until  # noqa: E402
from e2e.test_app_server import php_children  # noqa: E402
from e2e.test_single_instance import php_servers  # noqa: E402
from endurance_load import KILL_SPACING_S, Figures, Paced, load_average, wait_for_free_port  # noqa: E402
from idle_bench import children, sample  # noqa: E402

APP = BENCH / "endurance_app"
LOG_LIMIT = 10 * 1024 * 1024  # each log's bound in the product build (KELM_LOG_LIMIT)
LOGS = ("runtime/kelm.log", "runtime/kelm.log.1", "kelm-update.log", "kelm-update.log.1")
FOLDER = "C:\\Photos\\Endurance"  # what the stand-in folder picker answers
WARM_UP_STARTS = 5


def options():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--calls", type=int, default=100_000, help="page calls after the warm-up")
    parser.add_argument("--reloads", type=int, default=1_000, help="loads of the page after the warm-up")
    parser.add_argument("--navigations", type=int, default=200, help="links handed to the default browser")
    parser.add_argument("--kills", type=int, default=50, help=f"PHP kills, {KILL_SPACING_S} s apart")
    parser.add_argument("--second-starts", type=int, default=500, help="starts handed over to the running one")
    parser.add_argument("--dialog-every", type=int, default=10, help="one call in N opens a stand-in dialog")
    parser.add_argument("--batch", type=int, default=4, help="calls awaited together")
    parser.add_argument("--warm-up-loads", type=int, default=20)
    parser.add_argument("--settle", type=float, default=10, help="seconds of idle page before each figure")
    return parser.parse_args()


def resident_by_kind(pid):
    """Resident kB of the process's mappings by kind: malloc's main heap ([heap]), other anonymous
    mappings (malloc's thread arenas, thread stacks, the JavaScript engine's own heaps), files."""
    kinds = collections.Counter()
    kind = None
    for line in (Path("/proc") / str(pid) / "smaps").read_text().splitlines():
        fields = line.split()
        if "-" in fields[0] and len(fields) >= 5:
            path = fields[5] if len(fields) > 5 else ""
            kind = "heap" if path == "[heap]" else "anonymous" if not path or path.startswith("[") else "files"
        elif fields[0] == "Rss:":
            kinds[kind] += int(fields[1])
    return kinds


def thread_names(pid):
    names = []
    for task in (Path("/proc") / str(pid) / "task").iterdir():
        try:
            names.append((task / "comm").read_text().strip())
        except OSError:
            pass  # a thread that ended meanwhile
    return names


class Run:
    """The sandbox install with the bench's application and the stand-ins, and the launcher in it."""

    def __init__(self, args):
        self.args = args
        self.box = AppSandbox(app=APP)
        pictures = self.box.root / "pictures"
        pictures.mkdir()
        (pictures / "a.JPG").write_bytes(b"\xff\xd8\xff\xe0 jpeg")
        (pictures / "b.png").write_bytes(b"\x89PNG\r\n\x1a\n png")
        picked = json.dumps([str(pictures / "a.JPG"), str(pictures / "b.png")])
        self.box.add_fakes("zenity", "powershell", "rundll32", "xdg-open", scenarios={"powershell": {
            "stdout_hex": (FOLDER + "\r\n").encode("utf-16-le").hex(),
            "write_file": {"path": "${ARG_AFTER:-OutFile}", "content": picked}}})
        self.box.data.mkdir(parents=True)
        self.php_seen = []  # PHP processes of the launcher at each kill

    def plan(self, loads):
        args = self.args
        per_load = math.ceil(args.calls / max(args.reloads, 1))
        plan = {"loads": loads, "callsPerLoad": per_load, "batch": args.batch, "dialogEvery": args.dialog_every,
                "navigateEvery": max(1, round(args.reloads / max(args.navigations, 1))), "folder": FOLDER}
        (self.box.data / "plan.json.tmp").write_text(json.dumps(plan))
        (self.box.data / "plan.json.tmp").rename(self.box.data / "plan.json")

    def progress(self):
        try:
            return json.loads((self.box.data / "progress.json").read_text())
        except (OSError, ValueError):
            return {}

    def alive(self):
        return self.box.process.poll() is None

    def wait_for_loads(self, loads, timeout):
        return wait_until(lambda: self.progress().get("loads", 0) >= loads or not self.alive(), timeout, 0.5) \
            and self.alive()

    def kill_php(self, _=None):
        """Kills the launcher's PHP and waits for the watchdog's new one and the port."""
        pids = php_children(self.box.process.pid)
        self.php_seen.append(len(pids))
        if not pids:
            return False
        os.kill(pids[0], signal.SIGKILL)
        return bool(wait_until(lambda: self.alive() and (lambda now: now and now[0] != pids[0])(
            php_children(self.box.process.pid)) and port_open(), 30, 0.2))

    def start_again(self, _=None):
        return self.box.run("web", timeout=60).returncode == 0

    def children_by_state(self):
        """The launcher's children (and theirs) by process state; "Z" are those that ended and were
        not waited for."""
        states = {}
        for pid in children(self.box.process.pid):
            try:
                states[pid] = (Path("/proc") / str(pid) / "stat").read_text().rsplit(")", 1)[1].split()[0]
            except OSError:
                pass
        return states

    def figures(self):
        time.sleep(self.args.settle)
        pid = self.box.process.pid
        _, _, rss, descriptors, threads = sample(pid)
        php = php_children(pid)
        states = self.children_by_state()
        web = [p for p, state in states.items() if p not in php and state != "Z"]
        web_rss = sum(sample(p)[2] for p in web)
        names = collections.Counter(thread_names(pid))
        kinds = resident_by_kind(pid)
        return {"rss": rss, "descriptors": descriptors, "threads": threads, "thread_names": names, "kinds": kinds, "php": len(php),
                "unreaped": list(states.values()).count("Z"), "web_rss": web_rss, "progress": self.progress(),
                "browser": self.browser_addresses(), "browser_runs": len(self.box.fake_calls("xdg-open")),
                "dialogs": self.dialog_runs(), "logs": self.log_sizes()}

    def log_sizes(self):
        """The bytes of each log and its older generation in the per-user folder (0 when absent)."""
        per_user = self.box.local / "Tivara Kelm"
        return {name: (per_user / name).stat().st_size if (per_user / name).exists() else 0 for name in LOGS}

    def browser_addresses(self):
        """The addresses handed to the stand-in browser; a load that a kill cut short and the page
        made again follows its link again, to the same address."""
        return {tuple(c["argv"]) for c in self.box.fake_calls("xdg-open")}

    def dialog_runs(self):
        calls = self.box.fake_calls()
        pickers = sum(1 for c in calls if c["name"] == "powershell" and c["argv"][:1] == ["-STA"])
        return pickers + sum(1 for c in calls if c["name"] == "rundll32")


def warm_up(run):
    args = run.args
    run.plan(args.warm_up_loads)
    run.box.start("--noupdate", "web")
    if not run.wait_for_loads(1, 60):
        sys.exit(f"the page did not load: {run.progress()}, launcher status {run.box.process.poll()}")
    killed = run.kill_php()
    starts = sum(run.start_again() for _ in range(WARM_UP_STARTS))
    if not (killed and starts == WARM_UP_STARTS and run.wait_for_loads(args.warm_up_loads, 300)):
        sys.exit(f"the warm-up failed: kill {killed}, starts {starts}, {run.progress()}")
    return time.monotonic()  # the warm-up's kill was before this


def main_load(run, warm_kill_end):
    """The load after the warm-up; returns the kill and start threads when all is done."""
    args = run.args
    target = args.warm_up_loads + args.reloads
    run.plan(target)
    stop = threading.Event()
    span = args.kills * KILL_SPACING_S
    first_kill = max(0.0, warm_kill_end + KILL_SPACING_S - time.monotonic())
    kills = Paced("kills", run.kill_php, args.kills, KILL_SPACING_S, first_kill, stop)
    starts = Paced("starts", run.start_again, args.second_starts, span / max(args.second_starts, 1), 0, stop)
    began = time.monotonic()
    kills.start()
    starts.start()
    while kills.is_alive() or starts.is_alive() or run.progress().get("loads", 0) < target:
        if not run.alive():
            stop.set()
            break
        time.sleep(5)
        elapsed = time.monotonic() - began
        if int(elapsed) % 60 < 5:
            p = run.progress()
            print(f"  {elapsed / 60:4.1f} min: loads {p.get('loads', 0)}, calls {p.get('calls', 0)}, "
                  f"kills {kills.done}, second starts {starts.done}, load average {load_average():.1f}", flush=True)
    kills.join()
    starts.join()
    return kills, starts, time.monotonic() - began


def report(run, before, after, kills, starts, span, status, php_left):
    args = run.args
    done = {key: after["progress"].get(key, 0) - before["progress"].get(key, 0)
            for key in ("loads", "calls", "dialogs", "wrong", "unanswered", "navigations", "mismatches")}
    print(f"main load over {span / 60:.1f} min (the {args.kills} kills {KILL_SPACING_S} s apart set the length)")
    print(f"  page loads {done['loads']} (wanted {args.reloads}) and {kills.done} more by the watchdog")
    print(f"  page calls {done['calls']} (wanted {args.calls}): {done['dialogs']} with a stand-in dialog "
          f"({after['dialogs'] - before['dialogs']} dialog programs run), {done['wrong']} wrong "
          f"({done['unanswered']} of them without an answer)")
    links = len(after["browser"] - before["browser"])
    print(f"  links followed {done['navigations']}, addresses handed to the browser {links} "
          f"(xdg-open runs {after['browser_runs'] - before['browser_runs']}, with the loads made again after a kill)")
    print(f"  PHP killed {kills.done} of {args.kills}; second starts {starts.done} of {args.second_starts} handed over")
    for failure in (kills.failures + starts.failures)[:5]:
        print(f"  failed: {failure}")
    print("  launcher resident memory by kind: " + ", ".join(
        f"{kind} {before['kinds'][kind] / 1024:.1f} -> {after['kinds'][kind] / 1024:.1f} MB"
        for kind in ("heap", "anonymous", "files")))
    print(f"  web view processes' resident memory {before['web_rss'] / 1024:.1f} -> {after['web_rss'] / 1024:.1f} MB "
          "(not bounded)")
    grown = sum(after["logs"].values()) - sum(before["logs"].values())
    print("  logs: " + ", ".join(f"{name} {before['logs'][name] / 1024:.0f} -> {after['logs'][name] / 1024:.0f} kB"
                                 for name in LOGS))
    if done["calls"]:
        print(f"  disk the logs take per 100 000 page calls: {grown * 100_000 / done['calls'] / 1024:.0f} kB "
              f"(a log turned meanwhile counts its older generation only once)")
    figures = Figures()
    figures.add("largest log", "", f"{max(after['logs'].values()) / 1024:.0f} kB", f"<= {LOG_LIMIT // 1024} kB",
                max(after["logs"].values()) <= LOG_LIMIT)
    figures.growth("launcher resident memory", before["rss"], after["rss"], 2048, "kB")
    figures.equal("open descriptors", before["descriptors"], after["descriptors"])
    figures.equal("threads", before["threads"], after["threads"])
    figures.equal("ended children not reaped", before["unreaped"], after["unreaped"])
    figures.exactly("PHP processes running", 1, before["php"], *run.php_seen, after["php"])
    figures.exactly("PHP processes after the exit", 0, php_left)
    figures.add("exit status at the flag", "", status, "0", status == 0)
    figures.add("answers not as expected", "", done["mismatches"], "0", done["mismatches"] == 0)
    figures.add("every step done", "", f"{done['loads']}/{kills.done}/{starts.done}/{links}",
                "loads/kills/starts/links", done["loads"] >= args.reloads and kills.done == args.kills
                and starts.done == args.second_starts and links == done["navigations"])
    print("figures (before = after the warm-up, after = after the load; both with the page idle):")
    figures.print()
    for name, change in sorted((after["thread_names"] - before["thread_names"]).items()):
        print(f"  thread {name!r}: {change} more after")
    for name, change in sorted((before["thread_names"] - after["thread_names"]).items()):
        print(f"  thread {name!r}: {change} fewer after")
    if done["mismatches"]:
        print(f"  first answer not as expected: {after['progress'].get('firstMismatch')}")
    return figures.holds()


def main():
    args = options()
    if not wait_for_free_port():
        sys.exit("port 8091 stayed taken")
    print(f"endurance run, load average {load_average():.1f}: {args.calls} page calls over {args.reloads} loads, "
          f"{args.navigations} links to the browser, {args.kills} PHP kills {KILL_SPACING_S} s apart, "
          f"{args.second_starts} second starts", flush=True)
    run = Run(args)
    try:
        warm_kill_end = warm_up(run)
        before = run.figures()
        kills, starts, span = main_load(run, warm_kill_end)
        run.wait_for_loads(args.warm_up_loads + args.reloads, 60)
        wait_until(lambda: len(run.browser_addresses() - before["browser"])
                   >= run.progress().get("navigations", 0) - before["progress"].get("navigations", 0), 10)
        after = run.figures() if run.alive() else sys.exit(f"the launcher ended with {run.box.process.poll()}")
        status = run.box.close_by_flag(timeout=30)
        wait_until(lambda: not php_servers(run.box.install), 5)
        ok = report(run, before, after, kills, starts, span, status, len(php_servers(run.box.install)))
        print(f"load average at the end {load_average():.1f}")
    finally:
        run.box.close()
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
