"""Times the launcher's exit flag: from the creation of "exit.flag" in the data folder to the end of
the launcher's process, RUNS times, each in a fresh sandbox install (the fixture application served
by Debian's PHP, as the window tests run it) a second after the page has loaded and reported. The
flag's removal by the watcher (seen by polling every 2 ms) splits each time into the watcher's wait
and the teardown after it. Prints the median, minimum and maximum of each, in milliseconds.
  python3 bench/exit_flag_bench.py RUNS   (needs TivaraKelm.exe and the test fakes in KELM_BUILD_LINUX)
"""

import statistics
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))
from e2e.app_sandbox import AppSandbox, port_open  # noqa: E402


# The page is left alone this long after its report before the flag comes, as a page that the user
# closes has been idle for a while; right after the load the web view is still busy and its teardown
# takes up to a few hundred milliseconds more.
SETTLE_S = 1.0


def closing_times_ms():
    box = AppSandbox()
    try:
        box.add_fakes("zenity", "powershell", "rundll32")  # no real box or script may hold the run up
        box.start("--noupdate")
        if not box.wait_for_report(lambda r: r.get("event") == "done"):
            sys.exit(f"the page did not load: {box.reports()}")
        time.sleep(SETTLE_S)
        watchdog = threading.Timer(20, box.process.kill)
        watchdog.start()
        flag = box.data / "exit.flag"
        start = time.monotonic()
        flag.write_text("")
        while flag.exists() and box.process.poll() is None:  # the watcher removes the flag when it sees it
            time.sleep(0.002)
        seen = time.monotonic()
        status = box.process.wait()  # a blocking waitpid: no polling step in the figure
        ended = time.monotonic()
        watchdog.cancel()
        if status != 0:
            sys.exit(f"the launcher ended with {status}")
        deadline = time.monotonic() + 5
        while port_open() and time.monotonic() < deadline:  # PHP gone before the next run starts
            time.sleep(0.05)
        return (ended - start) * 1000, (seen - start) * 1000, (ended - seen) * 1000
    finally:
        box.close()


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 7
    times = [closing_times_ms() for _ in range(runs)]
    labels = ("flag to exit", "  flag to its removal (watcher's wait)", "  removal to exit (teardown)")
    for column, label in enumerate(labels):
        values = [t[column] for t in times]
        print(f"{label}: median {statistics.median(values):.0f} ms, range {min(values):.0f} to {max(values):.0f} ms"
              f"   runs(ms): {' '.join(f'{v:.0f}' for v in values)}")


if __name__ == "__main__":
    main()
