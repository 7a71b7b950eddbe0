"""The endurance run for the Windows build under Wine, for its handles: TivaraKelm.exe (--noupdate)
with the stand-in WebView2Loader.dll of the Wine window tests and the stand-in php.exe (the test fake,
serving 127.0.0.1:8091), in a Wine prefix of its own made for the run, on a private Xvfb display.

What can be driven there: PHP killed --kills times, KILL_SPACING_S apart, each answered by the
watchdog with a new server and a new navigation of the window (the spacing keeps to the watchdog's
3 restarts a minute, so the kills set the run's length); --second-starts more starts of the
launcher spread over the same span, each handing over to the running one; the exit flag. Page
calls, reloads by the page and links cannot be driven: the stand-in web view plays the messages and
navigations of its scenario once, after the first navigation, and has no page of its own to reload.

A warm-up (one kill, a few second starts) comes before the first figures; both are taken after
--settle s without load. Figures: the launcher's handle count by GetProcessHandleCount and its
entries in the system's handle list by object type (tests/support/handle_count.cpp; bound: equal,
but for events, which each lock makes once: see event_allowance), the resident memory of its Wine
process (not bounded: it is Wine's as much as ours), the PHP processes (exactly one while running,
none after the exit). Exit status 1 when a bound fails.

  python3 bench/endurance_wine.py [options]     (run through bench/run-endurance.sh --wine)
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

BENCH = Path(__file__).resolve().parent
sys.path.insert(0, str(BENCH.parent / "tests"))
sys.path.insert(0, str(BENCH.parent / "tests" / "e2e"))

import wine_boxes  # noqa: E402
from e2e.app_sandbox import port_open  # noqa: E402
from e2e.harness import BUILD_WINDOWS, processes_with_command_line, wait_until  # noqa: E402
from e2e.test_update_wine import per_user_folder  # noqa: E402
from endurance_load import KILL_SPACING_S, Figures, Paced, load_average, wait_for_free_port  # noqa: E402
from idle_bench import sample  # noqa: E402

WARM_UP_STARTS = 3


def options():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--kills", type=int, default=10, help=f"PHP kills, {KILL_SPACING_S} s apart")
    parser.add_argument("--second-starts", type=int, default=100, help="starts handed over to the running one")
    parser.add_argument("--settle", type=float, default=10, help="seconds without load before each figure")
    return parser.parse_args()


class WineRun:
    """The install folder with the stand-ins, the launcher started in it, and its figures."""

    def __init__(self, root, display):
        self.root, self.display = root, display
        self.install = root / "Tivara Kelm"
        (self.install / "app" / "public").mkdir(parents=True)
        (self.install / "app" / "public" / "index.php").write_text("<?php")
        (self.install / "php").mkdir()
        shutil.copy2(BUILD_WINDOWS / "src" / "TivaraKelm.exe", self.install)
        shutil.copy2(BUILD_WINDOWS / "tests" / "fake.exe", self.install / "php" / "php.exe")
        shutil.copy2(BUILD_WINDOWS / "tests" / "fake_webview2" / "WebView2Loader.dll", self.install)
        scenarios = root / "scenarios"
        scenarios.mkdir()
        (scenarios / "php.json").write_text(json.dumps({"listen": {"port": 8091, "after_ms": 0}}))
        self.webview_log = root / "webview2.jsonl"
        self.env = {**display.env, "KELM_FAKE_SCENARIOS": wine_boxes.windows_path(scenarios),
                    "KELM_FAKE_LOG": wine_boxes.windows_path(root / "fake-log.jsonl"),
                    "KELM_FAKE_WV2_LOG": wine_boxes.windows_path(self.webview_log)}
        self.launcher = None
        self.php_seen = []

    def start(self, *args):
        return subprocess.Popen(["wine", str(self.install / "TivaraKelm.exe"), *args], env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def alive(self):
        return self.launcher.poll() is None

    def navigations(self):
        lines = self.webview_log.read_text(encoding="utf-8").splitlines() if self.webview_log.exists() else []
        return sum(1 for line in lines if json.loads(line)["event"] == "Navigate")

    def own(self, marker):
        """The processes whose command line holds `marker` and this run's folder (Wine tests beside the
        run have launchers and PHPs of their own)."""
        ours = set(processes_with_command_line(self.root.name.encode()))
        return sorted(ours.intersection(processes_with_command_line(marker)))

    def php(self):
        return self.own(b"\\php\\php.exe")

    def kill_php(self, _=None):
        """Kills the stand-in PHP and waits for the watchdog's new one and the window's new navigation."""
        pids, navigations = self.php(), self.navigations()
        self.php_seen.append(len(pids))
        if not pids:
            return False
        os.kill(pids[0], signal.SIGKILL)
        return bool(wait_until(lambda: self.alive() and self.navigations() > navigations and port_open()
                               and pids[0] not in self.php(), 60, 0.2))

    def start_again(self, _=None):
        return subprocess.run(["wine", str(self.install / "TivaraKelm.exe")], env=self.env, capture_output=True,
                              timeout=120).returncode == 0

    def handles(self):
        """(pid, GetProcessHandleCount, listed, {type: n}) of the one running launcher."""
        shown = subprocess.run(["wine", str(BUILD_WINDOWS / "tests" / "handle_count.exe"), "TivaraKelm.exe"],
                               env=self.env, capture_output=True, text=True, timeout=120).stdout.split("\n")
        lines = [line.split() for line in shown if line.strip()]
        if len(lines) != 1:
            sys.exit(f"not one launcher to measure: {lines}")
        pid, count, listed, *types = lines[0]
        return int(pid), int(count), int(listed), dict(tuple(map(int, t.split(":"))) for t in types)

    def event_type(self):
        """The number of the event's object type in the system's handle list."""
        return int(subprocess.run(["wine", str(BUILD_WINDOWS / "tests" / "handle_count.exe"), "--event-type"],
                                  env=self.env, capture_output=True, text=True, timeout=120).stdout)

    def figures(self, settle):
        time.sleep(settle)
        pid, count, listed, types = self.handles()
        own = self.own(b"TivaraKelm.exe")
        rss = sum(sample(p)[2] for p in own)
        return {"pid": pid, "count": count, "listed": listed, "types": types, "rss": rss, "php": len(self.php()),
                "navigations": self.navigations()}


def event_allowance(args):
    """How many events the run may add. A lock (std::mutex, on winpthreads) makes its event the first
    time a thread waits for it and keeps it as long as it lives, so each of the launcher's locks may
    add one event, once, at whatever moment two threads first meet on it. A leak of one event per
    kill or per start would add at least as many as the fewer of the two; half of that is allowed."""
    return max(1, min(args.kills, args.second_starts) // 2)


def new_prefix(folder):
    """A Wine prefix of the run's own, so that no other run's programs share its Wine server."""
    os.environ.update({"WINEPREFIX": str(folder), "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml="})
    subprocess.run(["wineboot", "-i"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    subprocess.run(["wineserver", "-w"], timeout=300)


def drive(run, args):
    run.launcher = run.start("--noupdate")
    if not wait_until(lambda: run.navigations() >= 1 or not run.alive(), 120) or not run.alive():
        sys.exit(f"the launcher did not open its window (status {run.launcher.poll()})")
    warm = run.kill_php() and all(run.start_again() for _ in range(WARM_UP_STARTS))
    warm_kill_end = time.monotonic()
    if not warm:
        sys.exit("the warm-up failed")
    before = run.figures(args.settle)
    span = args.kills * KILL_SPACING_S
    kills = Paced("kills", run.kill_php, args.kills, KILL_SPACING_S,
                  max(0.0, warm_kill_end + KILL_SPACING_S - time.monotonic()))
    starts = Paced("starts", run.start_again, args.second_starts, span / max(args.second_starts, 1))
    began = time.monotonic()
    kills.start()
    starts.start()
    while kills.is_alive() or starts.is_alive():
        time.sleep(5)
        if int(time.monotonic() - began) % 60 < 5:
            print(f"  {(time.monotonic() - began) / 60:4.1f} min: kills {kills.done}, second starts {starts.done}, "
                  f"load average {load_average():.1f}", flush=True)
        if not run.alive():
            break
    kills.join()
    starts.join()
    length = time.monotonic() - began
    after = run.figures(args.settle) if run.alive() else sys.exit(f"the launcher ended with {run.launcher.poll()}")
    (per_user_folder(run.env) / "data" / "exit.flag").write_text("")
    status = run.launcher.wait(timeout=120)
    wait_until(lambda: not run.php(), 10)
    return before, after, kills, starts, length, status, len(run.php())


def report(run, args, before, after, kills, starts, length, status, php_left):
    print(f"load over {length / 60:.1f} min (the {args.kills} kills {KILL_SPACING_S} s apart set the length)")
    print(f"  PHP killed {kills.done} of {args.kills}, navigations of the window {before['navigations']} -> "
          f"{after['navigations']}; second starts {starts.done} of {args.second_starts} handed over")
    for failure in (kills.failures + starts.failures)[:5]:
        print(f"  failed: {failure}")
    print(f"  resident memory of the launcher's Wine process {before['rss'] / 1024:.1f} -> {after['rss'] / 1024:.1f} MB "
          "(not bounded)")
    figures = Figures()
    figures.equal("handles (GetProcessHandleCount)", before["count"], after["count"])
    event_type = run.event_type()
    events_before, events_after = before["types"].get(event_type, 0), after["types"].get(event_type, 0)
    figures.equal("handles but events (system handle list)", before["listed"] - events_before,
                  after["listed"] - events_after)
    figures.growth("events (system handle list)", events_before, events_after, event_allowance(args), "")
    figures.exactly("PHP processes running", 1, before["php"], *run.php_seen, after["php"])
    figures.exactly("PHP processes after the exit", 0, php_left)
    figures.add("exit status at the flag", "", status, "0", status == 0)
    figures.add("every step done", "", f"{kills.done}/{starts.done}", "kills/starts",
                kills.done == args.kills and starts.done == args.second_starts)
    print(f"figures (launcher {before['pid']} in Wine; before = after the warm-up, after = after the load):")
    figures.print()
    if before["count"] == after["count"] == 0:
        print("  GetProcessHandleCount answers 0 for every process under this Wine; the handle list counts")
    for kind in sorted(set(before["types"]) | set(after["types"])):
        if before["types"].get(kind, 0) != after["types"].get(kind, 0):
            print(f"  handles of object type {kind}: {before['types'].get(kind, 0)} -> {after['types'].get(kind, 0)}")
    return figures.holds()


def main():
    args = options()
    if BUILD_WINDOWS is None:
        sys.exit("the Windows build is not there")
    if not wait_for_free_port():
        sys.exit("port 8091 stayed taken")
    root = Path(tempfile.mkdtemp(prefix="kelm-endurance-wine-"))
    try:
        new_prefix(root / "prefix")
        with wine_boxes.WineDisplay() as display:
            print(f"endurance run under Wine, load average {load_average():.1f}: {args.kills} PHP kills "
                  f"{KILL_SPACING_S} s apart, {args.second_starts} second starts", flush=True)
            run = WineRun(root, display)
            try:
                ok = report(run, args, *drive(run, args))
            finally:
                if run.launcher is not None and run.alive():
                    run.launcher.kill()
        print(f"load average at the end {load_average():.1f}")
    finally:
        shutil.rmtree(root, ignore_errors=True)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
