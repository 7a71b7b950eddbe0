"""What the launcher costs while nobody touches it: the demo application's page loaded in the kiosk
window, then SECONDS (default 60) of sampling the launcher's own process (which also holds the web
view's UI side), against a bare web view program (bare_webkit_bench) showing the same page from the
same `php -S` command line.

For each it prints, over the span: CPU time (time on a CPU of each thread alive at the end, from
/proc/<pid>/task/*/schedstat), wake-ups (the voluntary and involuntary context switches of those
threads, from /proc/<pid>/task/*/status), and at
the end the resident memory, open descriptors and threads. The web view's own processes (the web
and network processes, children of the program) are reported on a line of their own beside each.
Target: the launcher within 1 wake-up a second and 10 ms of CPU a minute of the bare web view.

  python3 bench/idle_bench.py [SECONDS]     (run through bench/run-idle.sh)
"""

import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))

from e2e.app_sandbox import DEMO_APP, AppSandbox, port_open  # noqa: E402

BUILD = Path(os.environ.get("KELM_BUILD_LINUX", Path(__file__).resolve().parent.parent / "build" / "linux"))
SETTLE_S = 8  # the page loaded and drawn, the web view's own start work done


def children(pid):
    """The ids of the processes whose parent is `pid`, and of their children."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            found.append(int(entry.name))
    return found + [grandchild for child in found for grandchild in children(child)]


def sample(pid):
    """CPU seconds and context switches by thread, resident kB, descriptors and threads of one process."""
    proc = Path("/proc") / str(pid)
    cpu, switches = {}, {}
    for task in (proc / "task").iterdir():
        try:
            cpu[task.name] = int((task / "schedstat").read_text().split()[0]) / 1e9
            for line in (task / "status").read_text().splitlines():
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    switches[task.name] = switches.get(task.name, 0) + int(line.split()[1])
        except OSError:
            pass  # a thread that ended meanwhile
    status = dict(line.split(":", 1) for line in (proc / "status").read_text().splitlines() if ":" in line)
    rss = int(status["VmRSS"].split()[0])
    threads = int(status["Threads"])
    descriptors = len(os.listdir(proc / "fd"))
    return cpu, switches, rss, descriptors, threads


def between(before, after, index):
    """The CPU seconds (index 0) or context switches (1) between two samples of every thread alive
    at the second (a thread that ended in between is left out: idle pool threads that time out)."""
    return sum(value - before[index].get(tid, 0) for tid, value in after[index].items())


def measure(name, pid, web_pids, seconds):
    """Samples the program and its web view processes over `seconds`; prints one line for each."""
    before = sample(pid)
    web_before = {p: sample(p) for p in web_pids}
    time.sleep(seconds)
    after = sample(pid)
    web_after = {p: sample(p) for p in web_pids if p in web_before}
    per_minute = 60 / seconds
    cpu_ms = between(before, after, 0) * 1000 * per_minute
    wakeups = between(before, after, 1) / seconds
    print(f"{name:<12} CPU {cpu_ms:6.0f} ms/min  wake-ups {wakeups:6.1f}/s  resident {after[2] / 1024:6.1f} MB"
          f"  descriptors {before[3]:>3} -> {after[3]:<3}  threads {before[4]:>2} -> {after[4]}")
    web_cpu = sum(between(web_before[p], web_after[p], 0) for p in web_after) * 1000 * per_minute
    web_wakeups = sum(between(web_before[p], web_after[p], 1) for p in web_after) / seconds
    web_rss = sum(web_after[p][2] for p in web_after) / 1024
    print(f"{'  web view':<12} CPU {web_cpu:6.0f} ms/min  wake-ups {web_wakeups:6.1f}/s  resident {web_rss:6.1f} MB"
          f"  ({len(web_after)} processes)")
    return cpu_ms, wakeups


def launcher_figures(seconds):
    box = AppSandbox(app=DEMO_APP)
    try:
        box.add_fakes("zenity", "powershell", "rundll32")
        process = box.start("--noupdate")
        deadline = time.monotonic() + 30
        while not port_open() and time.monotonic() < deadline:
            time.sleep(0.05)
        time.sleep(SETTLE_S)
        if process.poll() is not None:
            sys.exit(f"the launcher ended with {process.returncode}")
        php = [p for p in children(process.pid) if "php" in Path(f"/proc/{p}/comm").read_text()]
        web = [p for p in children(process.pid) if p not in php]
        return measure("launcher", process.pid, web, seconds)
    finally:
        box.close()
        while port_open():
            time.sleep(0.05)


def bare_figures(seconds):
    public = DEMO_APP / "public"
    with tempfile.TemporaryDirectory(prefix="kelm-idle-") as scratch:
        data = Path(scratch) / "data"
        data.mkdir()
        php = subprocess.Popen(["php", "-S", "127.0.0.1:8091", "-t", str(public)], cwd=DEMO_APP,
                               env=dict(os.environ, KELM_KIOSK="1", KELM_DATA_DIR=str(data)),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        view = None
        try:
            while not port_open():
                time.sleep(0.05)
            view = subprocess.Popen([str(BUILD / "bench" / "bare_webkit_bench"), "http://127.0.0.1:8091/",
                                     str(Path(scratch) / "profile")], stdout=subprocess.DEVNULL)
            time.sleep(SETTLE_S)
            return measure("bare view", view.pid, children(view.pid), seconds)
        finally:
            for process in (view, php):
                if process is not None:
                    process.kill()
                    process.wait()


def main():
    seconds = int(sys.argv[1]) if len(sys.argv) > 1 else 60
    print(f"idle for {seconds} s after {SETTLE_S} s of settling; CPU per minute, wake-ups per second")
    ours = launcher_figures(seconds)
    peer = bare_figures(seconds)
    print(f"launcher over bare view: CPU {ours[0] - peer[0]:+.0f} ms/min (target within 10), "
          f"wake-ups {ours[1] - peer[1]:+.1f}/s (target within 1)")


if __name__ == "__main__":
    main()
