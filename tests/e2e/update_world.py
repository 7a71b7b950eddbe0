"""What the update tests share: an HTTPS server on 127.0.0.1 (certificate for "localhost", its CA
trusted by the system for the module's lifetime) that serves a manifest, a package and an
executable from a table, and builders for packages."""

import datetime
import hashlib
import importlib.util
import io
import json
import shutil
import socket
import socketserver
import ssl
import tempfile
import threading
import time
import unittest
import zipfile
from http.server import BaseHTTPRequestHandler
from pathlib import Path
from urllib.parse import urlsplit

from support import servers

REPO = Path(__file__).resolve().parents[2]
# The key of the launcher's signed test build (TivaraKelm-signed.exe).
TEST_KEY = REPO / "tests" / "support" / "update-test-key.pem"


def release_tool():
    """tools/release.py as a module, for its signing."""
    spec = importlib.util.spec_from_file_location("release", REPO / "tools" / "release.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


# What offer() writes as "expires" by default, and what leaves it out.
A_DAY_AHEAD, NO_EXPIRES = object(), object()


def rfc3339(delta):
    """The time `delta` from now, as RFC 3339 in UTC."""
    moment = datetime.datetime.now(datetime.timezone.utc) + delta
    return moment.strftime("%Y-%m-%dT%H:%M:%SZ")


class FileServer:
    """Serves `routes` ({path: bytes, an int status, or a function that answers the request
    handler itself}) over HTTPS and records each request. Its certificate names localhost and any
    other `names` given."""

    def __init__(self, port=0, same_ca_as=None, names=()):
        """`same_ca_as`: another FileServer whose trusted certificate this one serves too (the
        trust store holds one test CA per process)."""
        self.folder = tempfile.mkdtemp(prefix="kelm-update-server-")
        if same_ca_as:
            self.trusted, cert, key = None, same_ca_as.cert, same_ca_as.key
        else:
            try:
                ca, cert, key = servers.make_certificates(self.folder, ("localhost", *names))
                self.trusted = servers.trust_ca(ca)
            except Exception as error:  # no openssl, no right to change the trust store
                shutil.rmtree(self.folder, ignore_errors=True)
                raise unittest.SkipTest(f"no trusted test CA: {error}")
        self.cert, self.key = cert, key
        self.routes = {}
        self.requests = []
        world = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                # Wine's WinHTTP names the whole URL in the request line inside a proxy's tunnel.
                if self.path.startswith("https://"):
                    parts = urlsplit(self.path)
                    self.path = parts.path + ("?" + parts.query if parts.query else "")
                world.requests.append({"path": self.path, "headers": dict(self.headers.items())})
                body = world.routes.get(self.path, 404)
                if callable(body):
                    return body(self)
                status = 200
                if isinstance(body, int):
                    status, body = body, f"status {body}".encode()
                self.send_response(status)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.server = servers.TlsServer(("127.0.0.1", port), Handler, context)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.port = self.server.server_address[1]
        self.base = f"https://localhost:{self.port}"

    def reset(self):
        self.routes.clear()
        self.requests.clear()

    def paths(self):
        return [r["path"] for r in self.requests]

    def offer(self, version, package=None, exe=None, sha256=None, exe_sha256=None, expires=A_DAY_AHEAD, **fields):
        """Serves a manifest for `version` with the package (and executable) beside it; "expires" a
        day ahead unless given (NO_EXPIRES leaves it out)."""
        manifest = {"version": version, **fields}
        if expires is A_DAY_AHEAD:
            expires = rfc3339(datetime.timedelta(days=1))
        if expires is not NO_EXPIRES:
            manifest["expires"] = expires
        if package is not None:
            self.routes["/app.zip"] = package
            manifest["url"] = self.base + "/app.zip"
            manifest["sha256"] = hashlib.sha256(package).hexdigest().upper() if sha256 is None else sha256
        if exe is not None:
            self.routes["/TivaraKelm.exe"] = exe
            manifest["exe_url"] = self.base + "/TivaraKelm.exe"
            manifest["exe_sha256"] = hashlib.sha256(exe).hexdigest() if exe_sha256 is None else exe_sha256
        self.routes["/latest.json"] = json.dumps(manifest).encode()
        return manifest

    def sign(self, key=TEST_KEY):
        """Serves latest.json.sig: the signature of the manifest's exact bytes."""
        self.routes["/latest.json.sig"] = release_tool().sign(key, self.routes["/latest.json"]).encode()

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        if self.trusted:
            servers.remove_trusted([self.trusted])
        shutil.rmtree(self.folder, ignore_errors=True)


def module_server(**options):
    """A FileServer (with these options) for the tests of the module being set up, to be called from
    its setUpModule: closed after the module's tearDownModule, or at once when its setUpModule fails
    later on."""
    server = FileServer(**options)
    unittest.addModuleCleanup(server.close)
    return server


def dripping(body, pieces=12, pause=0.1):
    """A route that sends `body` with its length in `pieces`, one every `pause` seconds."""
    def answer(handler):
        handler.send_response(200)
        handler.send_header("Content-Length", str(len(body)))
        handler.end_headers()
        step = -(-len(body) // pieces)
        for start in range(0, len(body), step):
            handler.wfile.write(body[start:start + step])
            handler.wfile.flush()
            time.sleep(pause)
    return answer


def cut_then_resumable(body, sent):
    """A route whose first answer is cut after half of `body`; later ones honour "Range: bytes=K-"
    when If-Range names its ETag (206 with the rest). Every body byte sent is added to sent[0]."""
    etag = '"kelm-%d"' % len(body)
    answers = []

    def answer(handler):
        answers.append(1)
        asked = handler.headers.get("Range", "")
        first = int(asked[6:-1]) if asked.startswith("bytes=") and handler.headers.get("If-Range") == etag else 0
        piece = body[first:] if len(answers) > 1 else body[:len(body) // 2]
        handler.send_response(206 if first else 200)
        handler.send_header("ETag", etag)
        if first:
            handler.send_header("Content-Range", f"bytes {first}-{len(body) - 1}/{len(body)}")
        handler.send_header("Content-Length", str(len(body) - first))
        handler.end_headers()
        handler.wfile.write(piece)
        handler.wfile.flush()
        sent[0] += len(piece)
        if len(answers) == 1:
            handler.close_connection = True
            handler.connection.shutdown(socket.SHUT_RDWR)
    return answer


class LocalProxy:
    """An HTTP proxy on 127.0.0.1: each connection's request head is recorded in `heads` and given,
    with the socket, to `answer`."""

    def __init__(self, answer):
        self.heads = []
        world = self

        class Handler(socketserver.BaseRequestHandler):
            def handle(self):
                head = b""
                while b"\r\n\r\n" not in head:
                    piece = self.request.recv(4096)
                    if not piece:
                        return
                    head += piece
                world.heads.append(head.decode("latin-1"))
                answer(self.request, head)

        self.server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class AuthProxy(LocalProxy):
    """A proxy that answers every request with 407 for Basic authentication."""

    def __init__(self):
        super().__init__(lambda sock, _: sock.sendall(
            b"HTTP/1.1 407 Proxy Authentication Required\r\n"
            b"Proxy-Authenticate: Basic realm=\"shop\"\r\nContent-Length: 0\r\n\r\n"))


class TunnelProxy(LocalProxy):
    """A proxy that tunnels every CONNECT, whatever host it names, to the local port `target`: with
    a FileServer whose certificate carries a fixed server's name, a client that uses the proxy
    reaches that server here."""

    def __init__(self, target):
        def tunnel(sock, head):
            if not head.startswith(b"CONNECT "):
                sock.sendall(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
                return
            upstream = socket.create_connection(("127.0.0.1", target))
            sock.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            try:
                servers.relay(sock, upstream)
            finally:
                upstream.close()

        super().__init__(tunnel)


def package(files):
    """A ZIP archive whose root is the application's root; `files` maps names to text or bytes."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, content in files.items():
            archive.writestr(name, content.encode() if isinstance(content, str) else content)
    return out.getvalue()


CHANGELOG = "# Αλλαγές\r\n## 1.6.0 — 2026-08-14\r\n- Γρηγορότερη εκτύπωση\r\n  - indented\r\n* star\r\n## 1.5.11\r\n- old\r\n"


def app_package(version="1.6.0", extra=None):
    files = {
        "public/index.php": f"<?php echo '{version}';\n",
        "public/router.php": "<?php return false;\n",
        "public/data/deep.txt": "deep data is copied\n",
        "VERSION": version + "\n",
        "CHANGELOG.md": CHANGELOG,
        "data/kelm.sqlite": "package database, never unpacked",
        "Data/settings.json": "unpacked, never copied",
    }
    files.update(extra or {})
    return package(files)


def updated_text(version, items):
    text = f"Το Tivara Kelm ενημερώθηκε στην έκδοση {version}.\nΗ αναβάθμιση ήταν δωρεάν."
    return text + ("\n\nΤι άλλαξε:\n" + items if items else "")
