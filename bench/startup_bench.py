"""Times how long the launcher takes from its start until PHP's built-in server accepts connections
on 127.0.0.1:8091, against starting the same `php -S` command line directly, in turns.

Both are watched by the same poller, which tries to connect every 10 ms from the moment the program
is started. The launcher runs from a sandbox install folder (the test application, Debian's PHP as
php\\php.exe) under the display in DISPLAY; it is killed once the port answers, and its server dies
with it. Three kinds of run:
  direct    php -c php.ini -S 127.0.0.1:8091 -t app/public app/public/router.php, as the launcher starts it
  launcher  the launcher with "--noupdate": shortcuts, the PHP runtime check, php.ini, the data
            migration, the server start
  checked   the launcher with its update check against a manifest server on 127.0.0.1 (HTTPS) that
            offers the installed version, so no question is asked
  ps800     the launcher with "--noupdate" whose shortcut script takes 800 ms (a stand-in
            PowerShell that sleeps), as PowerShell's own start does on real machines

  python3 bench/startup_bench.py [RUNS]      (run through bench/run-startup.sh)
"""

import socket
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))

from e2e.app_sandbox import AppSandbox, port_open  # noqa: E402

POLL = 0.010
PORT = 8091


def accepting():
    with socket.socket() as s:
        s.settimeout(POLL)
        return s.connect_ex(("127.0.0.1", PORT)) == 0


def time_to_port(start, timeout=30):
    """Starts a process with `start()`, polls the port every 10 ms, and returns the seconds until
    it accepted; the process is killed afterwards."""
    begin = time.monotonic()
    process = start()
    try:
        while not accepting():
            if process.poll() is not None:
                raise RuntimeError(f"exited with {process.returncode} before the port answered")
            if time.monotonic() - begin > timeout:
                raise RuntimeError("the port did not answer")
            time.sleep(POLL)
        return time.monotonic() - begin
    finally:
        process.kill()
        process.wait()
        while port_open(PORT):
            time.sleep(0.01)


def php_server(box):
    """PHP's built-in server with the launcher's command line for the sandbox's application (the
    php.ini of an earlier start of the launcher), in the application folder with its environment."""
    public = box.install / "app" / "public"
    return subprocess.Popen(
        [str(box.install / "php" / "php.exe"), "-c", str(box.install / "php" / "php.ini"), "-S",
         f"127.0.0.1:{PORT}", "-t", str(public), str(public / "router.php")],
        cwd=box.install / "app", env=box.env(KELM_KIOSK="1", KELM_DATA_DIR=str(box.data)),
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class Runs:
    def __init__(self, box, slow_box):
        self.box = box
        self.slow_box = slow_box

    def direct(self):
        return php_server(self.box)

    def launcher(self):
        return self.box.start("--noupdate")

    def checked(self):
        return self.box.start()

    def ps800(self):
        return self.slow_box.start("--noupdate")


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 9
    if port_open(PORT):
        sys.exit(f"127.0.0.1:{PORT} is in use")
    from e2e.update_world import FileServer

    server = FileServer()
    box = AppSandbox()
    slow_box = AppSandbox()
    try:
        box.add_fakes("zenity", "powershell", "rundll32")
        slow_box.add_fakes("zenity", "powershell", "rundll32", scenarios={"powershell": {"sleep_ms": 800}})
        box.write("app/VERSION", "2.0.0\n")
        server.offer("2.0.0")
        box.write("update.url", f"{server.base}/latest.json")
        bench = Runs(box, slow_box)
        kinds = {"direct": bench.direct, "launcher": bench.launcher, "checked": bench.checked, "ps800": bench.ps800}
        for start in kinds.values():  # warm-up: php.ini written, caches filled
            time_to_port(start)
        times = {name: [] for name in kinds}
        for _ in range(runs):
            for name, start in kinds.items():
                times[name].append(time_to_port(start))
        direct = statistics.median(times["direct"])
        for name, values in times.items():
            median = statistics.median(values)
            print(f"{name:9} median {median * 1000:7.1f} ms  min {min(values) * 1000:6.1f}  "
                  f"max {max(values) * 1000:6.1f}  over direct {1000 * (median - direct):+7.1f} ms")
        print(f"manifest requests: {len([p for p in server.paths() if p == '/latest.json'])}")
        print("target: launcher within 300 ms of direct; ps800 no slower than launcher by the 800 ms")
    finally:
        box.close()
        slow_box.close()
        server.close()


if __name__ == "__main__":
    main()
