#!/usr/bin/env python3
"""Local HTTP and HTTPS servers on 127.0.0.1 for the download and update tests.

    python3 tests/support/servers.py --state-dir D [--trust]

Generates a test CA and a certificate for "localhost" (subjectAltName DNS:localhost) in D, starts
an HTTP and an HTTPS server on free ports and writes D/servers.json:
    {"http": PORT, "https": PORT, "silent": PORT, "ca": "D/ca.pem"}
("silent" accepts connections and never answers them: no TLS handshake, no HTTP answer.)
Where Debian's squid is installed, two squid proxies run beside them, one open to 127.0.0.1 and one
that asks for Basic authentication (user "kelm", password "p@ss:w/rd%"); servers.json then names
"squid" and "squid_auth" as {"port": PORT, "access_log": PATH}.
(also printed as one line). Runs until SIGTERM or SIGINT. With --trust the CA is added to the
system's trust store (/usr/local/share/ca-certificates, update-ca-certificates; needs root) for the
lifetime of the servers and removed again on exit. `--remove-ca` removes any left behind.

Routes (any query string is ignored by the route and kept in the log, so tests tag their requests):
    /ok                 200 "kelm-ok"
    /empty              200 with an empty body
    /status/N           status N, body "status N" (none for 204 and 304)
    /chain/N            302 to /chain/N-1 ... /chain/0 answers 200 "end of chain"
    /redirect?to=URL    302 to URL
    /cookie             302 to /ok, setting a cookie
    /gzip               200, Content-Encoding: gzip whatever was asked; the body is gzip("kelm-gzip")
    /big/N              200 with N bytes: 0, 1, ..., 255, 0, 1, ...
    /slow/N/MS          200 announcing N bytes, one byte every MS milliseconds
    /short/N/M          announces N bytes, sends M of them, then closes the connection
    /unsized/N          200 with N bytes and no Content-Length: the closed connection ends the body
    /rate/N/BPS         200 with N bytes at BPS bytes a second (a tenth of a second's worth at a time)
    /resumable/N/CUT    N bytes with an ETag and Last-Modified, honouring "Range: bytes=K-" when
                        If-Range names the ETag (206 with the rest, 416 from N on); the first 200
                        answer to the path is cut after CUT bytes unless the query has "whole"; the query "weak" makes
                        the ETag weak, "nolm" leaves Last-Modified out; "changed" makes If-Range
                        never match (the resource changed: 200 with the whole body)
    /norange/N/CUT      the same, but a server that ignores Range: every answer is 200
    /_log               JSON list of every request so far (not itself): method, path, scheme,
                        proxied, headers as [name, value] pairs in the order received
The HTTP server also acts as a proxy for the tests: an absolute URL in the request line is served
from its path, and CONNECT to 127.0.0.1 or localhost is tunnelled; both, and every request that
comes through such a tunnel, are logged as proxied.
"""

import argparse
import glob
import gzip
import json
import os
import select
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit, parse_qs

TRUST_DIR = "/usr/local/share/ca-certificates"
TRUST_PREFIX = "kelm-test-ca-"

LOG = []
LOG_LOCK = threading.Lock()
CUT = set()  # the paths of /resumable and /norange whose first answer has been cut
TUNNELS = set()  # local addresses of the tunnels' connections to the HTTPS server
PATTERN = bytes(range(256)) * 256  # 64 KiB


def make_certificates(folder, names=("localhost",)):
    """A CA and a server certificate for localhost (or the given host names) signed by it; returns
    (ca, cert, key) paths."""
    ca_key, ca = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.pem")
    key, csr, cert = (os.path.join(folder, n) for n in ("server.key", "server.csr", "server.pem"))
    ext = os.path.join(folder, "server.ext")
    run = lambda *a: subprocess.run(["openssl", *a], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca, "-days", "3",
        "-subj", "/CN=Kelm Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr, "-subj", "/CN=localhost")
    with open(ext, "w") as f:
        f.write("subjectAltName=" + ",".join(f"DNS:{n}" for n in names) + "\nbasicConstraints=CA:FALSE\n"
                "keyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n")
    run("x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-out", cert,
        "-days", "2", "-sha256", "-extfile", ext)
    return ca, cert, key


def trust_ca(ca):
    target = os.path.join(TRUST_DIR, f"{TRUST_PREFIX}{os.getpid()}.crt")
    os.makedirs(TRUST_DIR, exist_ok=True)
    with open(ca, "rb") as src, open(target, "wb") as dst:
        dst.write(src.read())
    subprocess.run(["update-ca-certificates"], check=True, stdout=subprocess.DEVNULL)
    return target


def remove_trusted(paths):
    for p in paths:
        try:
            os.remove(p)
        except FileNotFoundError:
            pass
    # --fresh: a plain update leaves the links and the bundle entry of a removed certificate behind.
    subprocess.run(["update-ca-certificates", "--fresh"], check=False, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def relay(one, other, idle=30):
    """Copies bytes both ways between two sockets until either closes or both are idle `idle` s."""
    peers = {one: other, other: one}
    try:
        while True:
            ready, _, _ = select.select(list(peers), [], [], idle)
            if not ready:
                return
            for s in ready:
                data = s.recv(65536)
                if not data:
                    return
                peers[s].sendall(data)
    except OSError:
        pass


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    scheme = "http"

    def log_message(self, *args):
        pass

    def record(self, proxied):
        with LOG_LOCK:
            proxied = proxied or self.client_address in TUNNELS
            LOG.append({"method": self.command, "path": self.path, "scheme": self.scheme, "proxied": proxied,
                        "headers": [[k, v] for k, v in self.headers.items()]})

    def send(self, status, body=b"", headers=()):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        if status not in (204, 304):
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if status not in (204, 304):
            self.wfile.write(body)

    def do_GET(self):
        # The absolute form: what a proxy is sent (and what some clients send through a tunnel).
        proxied = self.path.startswith(("http://", "https://"))
        if proxied:
            parts = urlsplit(self.path)
            self.path = parts.path + ("?" + parts.query if parts.query else "")
        route, _, query = self.path.partition("?")
        if route == "/_log":
            with LOG_LOCK:
                body = json.dumps(LOG).encode()
            return self.send(200, body, [("Content-Type", "application/json")])
        self.record(proxied)
        parts = route.strip("/").split("/")
        try:
            self.serve(parts, parse_qs(query))
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True

    def serve(self, parts, query):
        name = parts[0]
        if name == "ok":
            self.send(200, b"kelm-ok")
        elif name == "empty":
            self.send(200)
        elif name == "status":
            status = int(parts[1])
            self.send(status, f"status {status}".encode())
        elif name == "chain":
            n = int(parts[1])
            if n == 0:
                self.send(200, b"end of chain")
            else:
                self.send(302, headers=[("Location", f"/chain/{n - 1}?{self.path.partition('?')[2]}")])
        elif name == "redirect":
            self.send(302, headers=[("Location", query["to"][0])])
        elif name == "cookie":
            self.send(302, headers=[("Set-Cookie", "kelm=1; Path=/"), ("Location", "/ok?" + self.path.partition("?")[2])])
        elif name == "gzip":
            self.send(200, gzip.compress(b"kelm-gzip"), [("Content-Encoding", "gzip")])
        elif name == "big":
            self.stream(int(parts[1]))
        elif name == "slow":
            self.stream(int(parts[1]), pause=int(parts[2]) / 1000.0)
        elif name == "short":
            self.stream(int(parts[1]), stop_after=int(parts[2]))
        elif name == "unsized":
            self.stream(int(parts[1]), sized=False)
        elif name == "endless":
            self.endless()
        elif name == "rate":
            self.stream(int(parts[1]), rate=int(parts[2]))
        elif name in ("resumable", "norange"):
            self.resumable(int(parts[1]), int(parts[2]), query, ranges=name == "resumable")
        else:
            self.send(404, b"no such route")

    def stream(self, size, pause=0.0, stop_after=None, sized=True, rate=0, first=0, status=200, headers=()):
        """Bytes first..size-1 of the pattern (sent from `first`, so a resumed body continues it)."""
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        if sized:
            self.send_header("Content-Length", str(size - first))
        else:
            self.send_header("Connection", "close")
        self.end_headers()
        sent, limit = first, size if stop_after is None else stop_after
        while sent < limit:
            n = 1 if pause else min(len(PATTERN) - 256, limit - sent, max(rate // 10, 1) if rate else len(PATTERN))
            self.wfile.write(PATTERN[sent % 256:sent % 256 + n])
            sent += n
            if pause or rate:
                self.wfile.flush()
                time.sleep(pause or 0.1)
        if stop_after is not None or not sized:
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)

    def resumable(self, size, cut, _, ranges):
        query = self.path.partition("?")[2].split("&")
        etag = ('W/"kelm-%d"' if "weak" in query else '"kelm-%d"') % size
        headers = [("ETag", etag), ("Accept-Ranges", "bytes" if ranges else "none")]
        if "nolm" not in query:
            headers.append(("Last-Modified", "Mon, 04 Jan 2027 08:00:00 GMT"))
        asked = self.headers.get("Range", "")
        matches = self.headers.get("If-Range") in (etag, "Mon, 04 Jan 2027 08:00:00 GMT") and "changed" not in query
        if ranges and asked.startswith("bytes=") and asked.endswith("-") and matches:
            first = int(asked[6:-1])
            if first >= size:
                return self.send(416, headers=[("Content-Range", f"bytes */{size}")])
            return self.stream(size, first=first, status=206,
                               headers=headers + [("Content-Range", f"bytes {first}-{size - 1}/{size}")])
        with LOG_LOCK:
            first_answer = self.path not in CUT
            CUT.add(self.path)
        self.stream(size, stop_after=cut if first_answer and "whole" not in query else None, headers=headers)

    def endless(self):
        """A body without a length that never ends: only the client can stop it."""
        self.send_response(200)
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        while True:
            self.wfile.write(PATTERN)

    def do_CONNECT(self):
        host, _, port = self.path.rpartition(":")
        self.record(True)
        if host not in ("127.0.0.1", "localhost"):
            return self.send(403, b"only local tunnels")
        upstream = socket.create_connection(("127.0.0.1", int(port)))
        with LOG_LOCK:
            TUNNELS.add(upstream.getsockname())
        self.send_response(200, "Connection established")
        self.end_headers()
        self.wfile.flush()
        try:
            relay(self.connection, upstream)
        finally:
            upstream.close()
            self.close_connection = True


class HttpsHandler(Handler):
    scheme = "https"


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


class TlsServer(Server):
    """Wraps each accepted connection on its own thread, so a slow handshake blocks no one."""

    def __init__(self, address, handler, context):
        super().__init__(address, handler)
        self.context = context

    def finish_request(self, request, client_address):
        try:
            request = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        super().finish_request(request, client_address)


def hold_silently(listener, held=None):
    """Accepts connections and never sends a byte: a TLS handshake or a request that gets no answer.
    Each connection is kept in `held` (a list of the caller's, when given)."""
    held = [] if held is None else held
    while True:
        connection, _ = listener.accept()
        held.append(connection)


SQUID = "/usr/sbin/squid"
SQUID_USER, SQUID_PASSWORD = "kelm", "p@ss:w/rd%"


def free_port():
    with socket.create_server(("127.0.0.1", 0)) as s:
        return s.getsockname()[1]


def start_squid(folder, name, auth):
    """One squid on a free port of 127.0.0.1, logging each request (CONNECT among them) to its
    access log; returns (process, {"port", "access_log"}). Nothing is cached."""
    # Squid started as root works as its own user, who may not enter the state folder.
    home = os.path.join(folder, name)
    os.makedirs(home)
    os.chmod(home, 0o777)
    port = free_port()
    access_log = os.path.join(home, "access.log")
    lines = [f"http_port 127.0.0.1:{port}", f"pid_filename {home}/squid.pid", f"cache_log {home}/cache.log",
             f"access_log stdio:{access_log}", "cache deny all", f"coredump_dir {home}",
             "shutdown_lifetime 0 seconds", "strip_query_terms off", "dns_nameservers 127.0.0.1",
             "acl local src 127.0.0.1"]
    if auth:
        passwords = os.path.join(home, "passwords")
        digest = subprocess.run(["openssl", "passwd", "-apr1", SQUID_PASSWORD], check=True, capture_output=True,
                                text=True).stdout.strip()
        with open(passwords, "w") as f:
            f.write(f"{SQUID_USER}:{digest}\n")
        os.chmod(passwords, 0o644)
        lines += [f"auth_param basic program /usr/lib/squid/basic_ncsa_auth {passwords}",
                  "auth_param basic realm kelm-test", "acl known proxy_auth REQUIRED",
                  "http_access allow local known"]
    else:
        lines += ["http_access allow local"]
    lines += ["http_access deny all"]
    config = os.path.join(home, "squid.conf")
    with open(config, "w") as f:
        f.write("\n".join(lines) + "\n")
    proc = subprocess.Popen([SQUID, "-N", "-f", config], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(200):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
            break
        except OSError:
            time.sleep(0.05)
    return proc, {"port": port, "access_log": access_log}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--state-dir", help="folder for the certificates and servers.json")
    parser.add_argument("--trust", action="store_true", help="trust the test CA system-wide while running")
    parser.add_argument("--remove-ca", action="store_true", help="remove test CAs left in the trust store, then exit")
    args = parser.parse_args()
    if args.remove_ca:
        remove_trusted(glob.glob(os.path.join(TRUST_DIR, TRUST_PREFIX + "*.crt")))
        return 0
    if not args.state_dir:
        parser.error("--state-dir is required")
    os.makedirs(args.state_dir, exist_ok=True)
    ca, cert, key = make_certificates(args.state_dir)
    trusted = [trust_ca(ca)] if args.trust else []

    http = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    https = TlsServer(("127.0.0.1", 0), HttpsHandler, context)
    for server in (http, https):
        threading.Thread(target=server.serve_forever, daemon=True).start()

    silent = socket.create_server(("127.0.0.1", 0))
    threading.Thread(target=hold_silently, args=(silent,), daemon=True).start()

    state = {"http": http.server_address[1], "https": https.server_address[1], "silent": silent.getsockname()[1],
             "ca": os.path.abspath(ca)}
    proxies = []
    if os.access(SQUID, os.X_OK):
        squid_home = tempfile.mkdtemp(prefix="kelm-squid-")
        os.chmod(squid_home, 0o755)
        for name, auth in (("squid", False), ("squid_auth", True)):
            proc, state[name] = start_squid(squid_home, name, auth)
            proxies.append(proc)
    path = os.path.join(args.state_dir, "servers.json")
    with open(path + ".tmp", "w") as f:
        json.dump(state, f)
    os.replace(path + ".tmp", path)  # readers never see half a file
    print(json.dumps(state), flush=True)

    stop = threading.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: stop.set())
    try:
        while not stop.wait(0.5):
            pass
    finally:
        for proc in proxies:
            proc.terminate()
        for proc in proxies:
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
        if proxies:
            shutil.rmtree(squid_home, ignore_errors=True)
        if trusted:
            remove_trusted(trusted)
    return 0


if __name__ == "__main__":
    sys.exit(main())
