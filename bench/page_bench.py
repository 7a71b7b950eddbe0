"""Times a start until the first page is on the screen: from starting the program(s) to the page's
own report that its first frame was drawn (two animation frames after the document is parsed; the
time is the page's wall clock, set against the clock read just before the start). The page is
bench/paint_app's start page. Four kinds of run, in turns:
  launcher    the launcher with "--noupdate" in a sandbox install of the page's application
  static      a bare web view (bare_webkit_bench) showing the page from a file: the target's base
  sequential  php -S with the launcher's command line, then, once the port answers, the bare web view
              showing the page from it
  together    php -S and the bare web view started at once, the view trying again until the port
              answers
Target: the launcher within 1.1 times static.

  python3 bench/page_bench.py [RUNS]      (run through bench/run-page.sh)
"""

import json
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))

from e2e.app_sandbox import AppSandbox, port_open  # noqa: E402
from e2e.harness import wait_until  # noqa: E402
from idle_bench import BUILD  # noqa: E402
from startup_bench import PORT, php_server  # noqa: E402

PAINT_APP = Path(__file__).resolve().parent / "paint_app"
BARE = BUILD / "bench" / "bare_webkit_bench"


def painted_at(output):
    """The page's time of its first frame, in seconds since the epoch, from bare_webkit_bench's output."""
    return json.loads(output.strip().splitlines()[-1])["t"] / 1000


def ended(*processes):
    for process in processes:
        if process.poll() is None:
            process.kill()
        process.wait()
    while port_open(PORT):
        time.sleep(0.01)


class Runs:
    def __init__(self, box, profile):
        self.box = box
        self.profile = profile

    def bare(self, url, *extra):
        return subprocess.Popen([str(BARE), url, str(self.profile), *extra], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True)

    def static(self):
        begin = time.time()
        view = self.bare((PAINT_APP / "public" / "index.html").as_uri())
        out, _ = view.communicate(timeout=60)
        return painted_at(out) - begin

    def sequential(self):
        begin = time.time()
        server = php_server(self.box)
        try:
            if not wait_until(lambda: port_open(PORT), 30, 0.005):
                raise RuntimeError("php -S did not answer")
            view = self.bare(f"http://127.0.0.1:{PORT}/")
            out, _ = view.communicate(timeout=60)
            return painted_at(out) - begin
        finally:
            ended(server)

    def together(self):
        begin = time.time()
        server = php_server(self.box)
        view = self.bare(f"http://127.0.0.1:{PORT}/", "retry")
        try:
            out, _ = view.communicate(timeout=60)
            return painted_at(out) - begin
        finally:
            ended(server, view)

    def launcher(self):
        return launcher_painted(self.box, "--noupdate")


def launcher_painted(box, *args):
    """Starts the launcher of the sandbox `box` with `args` and returns the seconds until its page
    reported its first frame; the launcher is killed afterwards and the port waited for to close."""
    reports = box.data / "reports.jsonl"
    if reports.exists():
        reports.unlink()
    begin = time.time()
    process = box.start(*args)
    try:
        if not box.wait_for_report(lambda r: r.get("event") == "painted", 60):
            raise RuntimeError(f"the launcher's page did not report: {process.poll()} {box.boxes()}")
        (report,) = [r for r in box.reports() if r.get("event") == "painted"]
        return report["t"] / 1000 - begin
    finally:
        ended(process)


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 9
    if port_open(PORT):
        sys.exit(f"127.0.0.1:{PORT} is in use")
    box = AppSandbox(app=PAINT_APP)
    try:
        box.add_fakes("zenity", "powershell", "rundll32")
        with tempfile.TemporaryDirectory(prefix="kelm-bare-view-") as profile:
            bench = Runs(box, Path(profile))
            kinds = {"launcher": bench.launcher, "static": bench.static, "sequential": bench.sequential,
                     "together": bench.together}
            for start in kinds.values():  # warm-up: php.ini written (by the launcher), profiles and caches filled
                start()
            times = {name: [] for name in kinds}
            for _ in range(runs):
                for name, start in kinds.items():
                    times[name].append(start())
        static = statistics.median(times["static"])
        for name, values in times.items():
            median = statistics.median(values)
            print(f"{name:10} median {median * 1000:7.1f} ms  min {min(values) * 1000:6.1f}  "
                  f"max {max(values) * 1000:6.1f}  over static {median / static:5.2f}x")
        print("target: launcher within 1.1 times static")
    finally:
        box.close()


if __name__ == "__main__":
    main()
