#!/usr/bin/env python3
"""A download on a shop's line, with the launcher's own download (build/linux/bench/transfer_bench):

  (a) a file the size of the PHP archive sent at 100 KB/s: it completes, however long it takes;
  (b) a file cut half-way, fetched again: the bytes that crossed the line in both tries, against
      the file's size (headers included).

The bytes are counted by a relay of our own between the client and tests/support/servers.py, so
that neither side's word is taken for them.
    python3 bench/slow_line.py [--size MB] [--rate BYTES_PER_SECOND]   (run it through nsrun)
"""

import argparse
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
BENCH = ROOT / "build" / "linux" / "bench" / "transfer_bench"


class CountingRelay:
    """Listens on 127.0.0.1 and relays each connection to `port`, counting the bytes sent back."""

    def __init__(self, port):
        self.down = 0
        self.lock = threading.Lock()
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self.accept, args=(port,), daemon=True).start()

    def accept(self, port):
        while True:
            client, _ = self.listener.accept()
            upstream = socket.create_connection(("127.0.0.1", port))
            threading.Thread(target=self.pump, args=(client, upstream, False), daemon=True).start()
            threading.Thread(target=self.pump, args=(upstream, client, True), daemon=True).start()

    def pump(self, src, dst, counted):
        try:
            while data := src.recv(65536):
                if counted:
                    with self.lock:
                        self.down += len(data)
                dst.sendall(data)
        except OSError:
            pass
        finally:
            for s in (src, dst):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass


def download(url, dest):
    started = time.monotonic()
    done = subprocess.run([str(BENCH), "download", url, str(dest)], capture_output=True, text=True)
    return done.returncode, time.monotonic() - started, (done.stdout + done.stderr).strip()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--size", type=float, default=34, help="megabytes (10^6 bytes) of the slow file")
    parser.add_argument("--rate", type=int, default=100_000, help="bytes a second of the slow file")
    args = parser.parse_args()
    if not BENCH.exists():
        sys.exit(f"build {BENCH} first")
    work = Path(tempfile.mkdtemp(prefix="kelm-slow-line-"))
    server = subprocess.Popen([sys.executable, str(ROOT / "tests/support/servers.py"), "--state-dir", str(work)],
                              stdout=subprocess.DEVNULL, start_new_session=True)
    try:
        for _ in range(600):
            if (work / "servers.json").exists():
                break
            time.sleep(0.1)
        http = json.loads((work / "servers.json").read_text())["http"]
        relay = CountingRelay(http)
        base = f"http://127.0.0.1:{relay.port}"

        size = int(args.size * 1_000_000)
        code, seconds, said = download(f"{base}/rate/{size}/{args.rate}", work / "slow.bin")
        whole = code == 0 and (work / "slow.bin").stat().st_size == size
        print(f"(a) {size} bytes at {args.rate} B/s: {'complete' if whole else 'FAILED: ' + said} "
              f"in {seconds:.0f} s (the line alone: {size / args.rate:.0f} s)")

        cut_size = 10_000_000
        relay.down = 0
        url = f"{base}/resumable/{cut_size}/{cut_size // 2}"
        first = download(url, work / "cut.bin")
        part = (work / "cut.bin").stat().st_size
        second = download(url, work / "cut.bin")
        whole = second[0] == 0 and (work / "cut.bin").stat().st_size == cut_size
        print(f"(b) {cut_size} bytes cut after {part} (first try exit {first[0]}), then "
              f"{'complete' if whole else 'FAILED: ' + second[2]}: {relay.down} bytes crossed the line, "
              f"{relay.down / cut_size:.4f} times the file")
    finally:
        os.killpg(server.pid, signal.SIGTERM)
        server.wait()
        subprocess.run(["rm", "-rf", str(work)])


if __name__ == "__main__":
    main()
