"""Times the Windows build's start with the update check under Wine until its window is shown with
its page: from just before the wine process is started to the stand-in web view's first "Navigate"
in its log (polled every 10 ms; the window is shown when its page is ready and the check has
answered, or at the check's deadline). TivaraKelm.exe runs with the stand-ins of the Wine window
tests (php.exe = the test fake serving 127.0.0.1:8091, the stand-in WebView2Loader.dll that logs
its calls), in a Wine prefix of the run's own, on a private Xvfb display, without "--noupdate" and
its update.url naming a host that
  answering   answers "no update": a manifest of the installed version, from an HTTPS server on
              127.0.0.1 (certificate for localhost, its test CA trusted by the system, which Wine's
              certificate store reads)
  silent      accepts the connection and never sends a byte (the TLS handshake gets no answer)
  refused     has nothing listening on its port (the connection is refused)
beside the start with "--noupdate", in turns, RUNS times each after a warm-up round. Also timed in
the same turns: Wine's own start of a program (wine cmd.exe /c exit, with the prefix's server
running), and the manifest's round trip by curl on this side (start_network_bench's measure; the
round trip of WinHTTP under Wine is not measured apart, but estimated below). Printed too, after the start (warm-up
included): when the answering server was asked for the manifest, and when the check connected to
the silent host (about when it began, since its deadline counts from then); the time between the
two medians is the check's way under Wine from its connection to its request (the TLS handshake
and WinHTTP's own work), the target's second form. Each start is ended through its exit flag, and the next one
waits for it to end and port 8091 to be free. The run fails when a message box appears (the
watcher answers it) or a window is not shown within a minute.
Targets: silent and refused within 1.1 times noupdate; answering within 1.1 times noupdate plus
the round trip.

Runs only in a network namespace of loopback alone (bench/run-start-network-wine.sh, through nsrun).
  python3 bench/start_network_wine.py [RUNS]      (default 5)
"""

import json
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

BENCH = Path(__file__).resolve().parent
sys.path.insert(0, str(BENCH.parent / "tests"))
sys.path.insert(0, str(BENCH.parent / "tests" / "e2e"))

import wine_boxes  # noqa: E402
from e2e.app_sandbox import port_open  # noqa: E402
from e2e.harness import BUILD_WINDOWS, wait_until  # noqa: E402
from e2e.test_binaries import built_version  # noqa: E402
from e2e.test_update_wine import per_user_folder  # noqa: E402
from e2e.update_world import FileServer  # noqa: E402
from endurance_wine import WineRun, new_prefix  # noqa: E402
from start_network_bench import curl_round_trip  # noqa: E402
from support.servers import free_port, hold_silently  # noqa: E402

POLL = 0.010
SHOWN_WITHIN_S = 60
ENDED_WITHIN_S = 60


class Starts:
    """The install of WineRun (the stand-ins), its update.url, the watcher's boxes, and the timed starts."""

    def __init__(self, root, display, urls):
        self.run = WineRun(root, display)
        (self.run.install / "app" / "VERSION").write_text(built_version() + "\n")
        self.urls = urls
        self.exit_flag = per_user_folder(self.run.env) / "data" / "exit.flag"
        self.boxes = root / "boxes.jsonl"
        self.watcher = display.start_watcher(BUILD_WINDOWS, self.boxes, count=0, timeout=24 * 3600)

    def close(self):
        self.watcher.kill()
        self.watcher.wait()

    def noupdate(self):
        return self.shown("--noupdate")

    def checked(self, kind):
        (self.run.install / "update.url").write_text(self.urls[kind] + "\n")
        return self.shown()

    def wine(self):
        begin = time.monotonic()
        subprocess.run(["wine", "cmd.exe", "/c", "exit"], env=self.run.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=SHOWN_WITHIN_S, check=True)
        return time.monotonic() - begin

    def shown(self, *args):
        """Seconds from the start of the wine process to the first Navigate; the launcher is then
        ended through its exit flag and port 8091 waited for to close."""
        self.run.webview_log.unlink(missing_ok=True)
        begin = time.monotonic()
        self.run.launcher = self.run.start(*args)
        try:
            while not self.navigated():
                if self.run.launcher.poll() is not None or time.monotonic() - begin > SHOWN_WITHIN_S:
                    raise RuntimeError(f"no window (status {self.run.launcher.poll()}); boxes: {self.shown_boxes()}")
                time.sleep(POLL)
            seconds = time.monotonic() - begin
            self.exit_flag.write_text("")
            self.run.launcher.wait(timeout=ENDED_WITHIN_S)
        finally:
            if self.run.launcher.poll() is None:
                self.run.launcher.kill()
            self.run.launcher.wait()
        if not wait_until(lambda: not port_open(), ENDED_WITHIN_S, POLL):
            raise RuntimeError("port 8091 stayed open after the launcher ended")
        if self.shown_boxes():
            raise RuntimeError(f"message boxes were shown: {self.shown_boxes()}")
        return seconds

    def navigated(self):
        """A Navigate in the web view's log (read as text: its last line may be half written)."""
        log = self.run.webview_log
        return log.exists() and '"Navigate"' in log.read_text(encoding="utf-8", errors="replace")

    def shown_boxes(self):
        return wine_boxes.read_boxes(self.boxes)


class Noted(list):
    """hold_silently's list of connections, noting when each came."""

    def __init__(self):
        super().__init__()
        self.times = []

    def append(self, connection):
        self.times.append(time.monotonic())
        super().append(connection)


def after(moments, since, count):
    """The moments noted from `count` on, as seconds after `since`."""
    return [t - since for t in moments[count:]]


def answering_server(asked):
    """The FileServer offering the built version, noting in `asked` when each manifest request came."""
    server = FileServer()
    server.offer(built_version())
    manifest = server.routes["/latest.json"]

    def answer(handler):
        asked.append(time.monotonic())
        handler.send_response(200)
        handler.send_header("Content-Length", str(len(manifest)))
        handler.end_headers()
        handler.wfile.write(manifest)

    server.routes["/latest.json"] = answer
    return server


def report(times, asked_after, connected_after, runs):
    median = {name: statistics.median(values) for name, values in times.items()}
    noupdate = median["noupdate"]
    for name, values in times.items():
        print(f"{name:10} median {median[name] * 1000:7.1f} ms  min {min(values) * 1000:7.1f}  "
              f"max {max(values) * 1000:7.1f}  over noupdate {median[name] / noupdate:5.2f}x")
    print(f"answering: manifest asked for {statistics.median(asked_after) * 1000:.0f} ms after the start (median), "
          f"{len(asked_after)} requests in {runs + 1} starts")
    print(f"silent: the check connected {statistics.median(connected_after) * 1000:.0f} ms after the start (median), "
          f"{len(connected_after)} connections in {runs + 1} starts")
    # The check's own way under Wine: from its connection to its request (TLS and WinHTTP's work).
    wine_trip = statistics.median(asked_after) - statistics.median(connected_after)
    trips = {"curl's round trip": median["round trip"], "the check's way under Wine": wine_trip}
    for whose, trip in trips.items():
        print(f"answering  {median['answering'] * 1000:.0f} ms, target within {(1.1 * noupdate + trip) * 1000:.0f} "
              f"ms (1.1 times noupdate plus {whose}, {trip * 1000:.0f} ms)")
    for name in ("silent", "refused"):
        print(f"{name:10} {median[name] / noupdate:.2f} times noupdate, target within 1.10")


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    if [name for _, name in socket.if_nameindex()] != ["lo"]:
        sys.exit("run this in a network namespace of loopback alone: nsrun bench/run-start-network-wine.sh")
    if BUILD_WINDOWS is None:
        sys.exit("the Windows build is not there")
    if port_open():
        sys.exit("127.0.0.1:8091 is in use")
    asked = []
    server = answering_server(asked)
    silent = socket.create_server(("127.0.0.1", 0))
    held = Noted()
    threading.Thread(target=hold_silently, args=(silent, held), daemon=True).start()
    root = Path(tempfile.mkdtemp(prefix="kelm-start-network-wine-"))
    try:
        new_prefix(root / "prefix")
        with wine_boxes.WineDisplay() as display:
            manifest = f"{server.base}/latest.json"
            urls = {"answering": manifest, "silent": f"https://localhost:{silent.getsockname()[1]}/latest.json",
                    "refused": f"https://localhost:{free_port()}/latest.json"}
            starts = Starts(root, display, urls)
            asked_after, connected_after = [], []

            def answering():
                begin, count = time.monotonic(), len(asked)
                seconds = starts.checked("answering")
                asked_after.extend(after(asked, begin, count))
                return seconds

            def silent_host():
                begin, count = time.monotonic(), len(held.times)
                seconds = starts.checked("silent")
                connected_after.extend(after(held.times, begin, count))
                return seconds

            kinds = {"wine": starts.wine, "noupdate": starts.noupdate, "answering": answering,
                     "silent": silent_host, "refused": lambda: starts.checked("refused"),
                     "round trip": lambda: curl_round_trip(manifest)}
            try:
                for start in kinds.values():  # warm-up: the prefix's files and php.ini written, caches filled
                    start()
                times = {name: [] for name in kinds}
                for _ in range(runs):
                    for name, start in kinds.items():
                        times[name].append(start())
            finally:
                starts.close()
    finally:
        silent.close()
        server.close()
        shutil.rmtree(root, ignore_errors=True)
    report(times, asked_after, connected_after, runs)


if __name__ == "__main__":
    main()
