"""Times a start with the update check until the first page is on the screen (page_bench's measure:
the page's own report of its first frame, against the clock read just before the start), the
launcher without "--noupdate" and its update.url naming a host that
  answering   answers "no update": a manifest of the installed version, from an HTTPS server on
              127.0.0.1 (certificate for localhost, its test CA trusted by the system)
  silent      accepts the connection and never sends a byte (the TLS handshake gets no answer)
  refused     has nothing listening on its port (the connection is refused)
  unresolved  has a name that does not resolve
beside the start with "--noupdate", all in one sandbox install of bench/paint_app, in turns, RUNS
times each after a warm-up round. Also timed in the same turns: the check's own round trip, a fetch
of the manifest from the answering server by curl (its time_total: name, connection, TLS handshake
with the system's CAs, GET; libcurl is the Linux build's HTTP client too). Every start must show no
message box, and the servers say how often they were asked.
Targets: silent, refused and unresolved within 1.1 times noupdate; answering within 1.1 times
noupdate plus the round trip.

Runs only in a network namespace of loopback alone (bench/run-start-network.sh, through nsrun):
port 8091, the test servers and the name lookup meet no one else's.
  python3 bench/start_network_bench.py [RUNS]      (default 5)
"""

import socket
import statistics
import subprocess
import sys
import threading
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))

from e2e.app_sandbox import AppSandbox, port_open  # noqa: E402
from e2e.update_world import FileServer  # noqa: E402
from page_bench import PAINT_APP, launcher_painted  # noqa: E402
from startup_bench import PORT  # noqa: E402
from support.servers import free_port, hold_silently  # noqa: E402

# Under .invalid, which no resolver answers for.
UNRESOLVED_URL = "https://updates.kelm.invalid/kelm/update/latest.json"


def curl_round_trip(url):
    """curl's own time for one fetch of `url`, in seconds; its body must be the manifest."""
    done = subprocess.run(["curl", "-sS", "--fail", "-o", "/dev/null", "-w", "%{time_total}", url],
                          capture_output=True, text=True, timeout=30, check=True)
    return float(done.stdout)


class Runs:
    def __init__(self, box, urls):
        self.box = box
        self.urls = urls

    def noupdate(self):
        return launcher_painted(self.box, "--noupdate")

    def checked(self, kind):
        self.box.write("update.url", self.urls[kind] + "\n")
        return launcher_painted(self.box)


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    if [name for _, name in socket.if_nameindex()] != ["lo"]:
        sys.exit("run this in a network namespace of loopback alone: nsrun bench/run-start-network.sh")
    if port_open(PORT):
        sys.exit(f"127.0.0.1:{PORT} is in use")
    server = FileServer()
    silent = socket.create_server(("127.0.0.1", 0))
    held = []
    threading.Thread(target=hold_silently, args=(silent, held), daemon=True).start()
    box = AppSandbox(app=PAINT_APP)
    try:
        box.add_fakes("zenity", "powershell", "rundll32")
        server.offer((PAINT_APP / "VERSION").read_text().strip())
        manifest = f"{server.base}/latest.json"
        urls = {"answering": manifest, "silent": f"https://localhost:{silent.getsockname()[1]}/latest.json",
                "refused": f"https://localhost:{free_port()}/latest.json", "unresolved": UNRESOLVED_URL}
        bench = Runs(box, urls)
        kinds = {"noupdate": bench.noupdate, **{kind: lambda kind=kind: bench.checked(kind) for kind in urls},
                 "round trip": lambda: curl_round_trip(manifest)}
        for start in kinds.values():  # warm-up: php.ini written, profiles and caches filled
            start()
        times = {name: [] for name in kinds}
        for _ in range(runs):
            for name, start in kinds.items():
                times[name].append(start())
        boxes = box.boxes()
    finally:
        box.close()
        silent.close()
        server.close()

    median = {name: statistics.median(values) for name, values in times.items()}
    noupdate = median["noupdate"]
    for name, values in times.items():
        print(f"{name:10} median {median[name] * 1000:7.1f} ms  min {min(values) * 1000:7.1f}  "
              f"max {max(values) * 1000:7.1f}  over noupdate {median[name] / noupdate:5.2f}x")
    asked = server.paths().count("/latest.json")
    print(f"manifest requests: {asked} (answering and round trip: {2 * (runs + 1)}); "
          f"connections held by the silent host: {len(held)} ({runs + 1} starts)")
    if boxes:
        sys.exit(f"message boxes were shown: {boxes}")
    bound = 1.1 * noupdate + median["round trip"]
    print(f"answering  {median['answering'] * 1000:.0f} ms, target within {bound * 1000:.0f} ms "
          "(1.1 times noupdate plus the round trip)")
    for name in ("silent", "refused", "unresolved"):
        print(f"{name:10} {median[name] / noupdate:.2f} times noupdate, target within 1.10")


if __name__ == "__main__":
    main()
