"""The request guard in front of the application: the real launcher starts real PHP with the demo
application's own router and its window; a second local client, plain HTTP from the test, shows
what reaches the application (POST /close creates the exit flag) and what is refused. Only the
window holds the start's cookie; the test takes it from PHP's environment where a request needs
it, as only a program of the same account could."""

import http.client
import re
import subprocess
import time
import unittest
from pathlib import Path

from e2e.app_sandbox import DEMO_APP, PHP, AppSandbox, port_open
from e2e.harness import REPO, needs_display, wait_until

OWN = "127.0.0.1:8091"


def request(method, path, headers):
    connection = http.client.HTTPConnection("127.0.0.1", 8091, timeout=5)
    try:
        connection.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
        for name, value in headers.items():
            connection.putheader(name, value)
        connection.putheader("Content-Length", "0")
        connection.endheaders()
        response = connection.getresponse()
        return response.status, response.read(), response.headers
    finally:
        connection.close()


def server_process(launcher_pid):
    """The command line and the environment of the launcher's PHP child."""
    for stat in Path("/proc").glob("[0-9]*/stat"):
        try:
            fields = stat.read_text().rsplit(")", 1)[1].split()
            if int(fields[1]) == launcher_pid:
                raw = (stat.parent / "environ").read_bytes().decode(errors="replace")
                return ((stat.parent / "cmdline").read_bytes().decode(errors="replace"),
                        dict(e.split("=", 1) for e in raw.split("\0") if "=" in e))
        except (OSError, IndexError, ValueError):
            continue
    raise AssertionError("no PHP child of the launcher")


@needs_display
class RequestGuard(unittest.TestCase):
    def setUp(self):
        if port_open():
            self.skipTest("something else listens on 127.0.0.1:8091")
        self.box = AppSandbox(app=DEMO_APP)
        self.addCleanup(self.box.close)
        self.box.add_fakes("zenity", "powershell", "rundll32")
        self.box.start("--noupdate")
        wait_until(lambda: port_open() or self.box.process.poll() is not None, 30)
        self.assertTrue(port_open(), "the server did not start")
        self.flag = self.box.data / "exit.flag"

    def wait_for_the_window(self):
        """Until the window's page has got its style sheet: the window holds the cookie, and from then
        on the exit flag is watched."""
        log = self.box.local / "Tivara Kelm" / "runtime" / "kelm.log"
        if not wait_until(lambda: log.exists() and re.search(r"\[200\]: GET /assets/demo\.css",
                                                             log.read_text(errors="replace")), 40):
            self.fail("the window did not load the page")

    def test_only_the_windows_own_requests_reach_the_application(self):
        self.wait_for_the_window()
        command_line, secret = server_process(self.box.process.pid)
        self.assertNotIn(secret["KELM_WINDOW_SECRET"], command_line)
        self.assertNotIn(secret["KELM_WINDOW_START"], command_line)
        cookie = {"Cookie": "kelm_window=" + secret["KELM_WINDOW_SECRET"]}
        kiosk, studio, web = secret["KELM_WINDOW_START"].split(",")
        start = "/__kelm/start?token=" + kiosk + "&to="
        cases = [
            # Another local client, with whatever headers it likes, but without the window's cookie.
            ("any local client", 403, "GET", "/", {"Host": OWN}),
            ("a local client closing the kiosk", 403, "POST", "/close",
             {"Host": OWN, "Origin": "http://127.0.0.1:8091", "Sec-Fetch-Site": "same-origin"}),
            ("a guessed cookie", 403, "POST", "/close", {"Host": OWN, "Cookie": "kelm_window=00"}),
            ("an empty cookie", 403, "GET", "/", {"Host": OWN, "Cookie": "kelm_window="}),
            ("a wrong start token", 403, "GET", "/__kelm/start?token=00&to=/", {"Host": OWN}),
            ("the start token a second time", 403, "GET", start + "/", {"Host": OWN}),
            # The other faces' windows have tokens of their own, each good once: a window that starts
            # beside another does not depend on which of the two reaches the server first.
            ("the studio's token before its window", 303, "GET", f"/__kelm/start?token={studio}&to=/", {"Host": OWN}),
            ("the studio's token a second time", 403, "GET", f"/__kelm/start?token={studio}&to=/", {"Host": OWN}),
            ("the web's token before its window", 303, "GET", f"/__kelm/start?token={web}&to=/", {"Host": OWN}),
            ("all tokens as one", 403, "GET", "/__kelm/start?token=" + secret["KELM_WINDOW_START"], {"Host": OWN}),
            ("a static file", 403, "GET", "/assets/demo.js", {"Host": OWN}),
            # With the cookie, the guard's other rules still hold.
            ("foreign Host (DNS rebinding)", 403, "GET", "/", {**cookie, "Host": "rebind.attacker.example:8091"}),
            ("our address on another port", 403, "GET", "/", {**cookie, "Host": "127.0.0.1:8092"}),
            ("no Host at all", 403, "GET", "/", cookie),
            ("foreign Origin", 403, "POST", "/close", {**cookie, "Host": OWN, "Origin": "https://shop.example"}),
            ("opaque Origin", 403, "POST", "/close", {**cookie, "Host": OWN, "Origin": "null"}),
            ("https Origin of our address", 403, "POST", "/close",
             {**cookie, "Host": OWN, "Origin": "https://127.0.0.1:8091"}),
            ("cross-site no-cors fetch", 403, "POST", "/close", {**cookie, "Host": OWN, "Sec-Fetch-Site": "cross-site"}),
            ("the application calling itself as localhost", 200, "GET", "/studio/login",
             {**cookie, "Host": "localhost:8091"}),
            ("script of the page", 200, "GET", "/assets/demo.js", {**cookie, "Host": OWN,
                                                                  "Origin": "http://localhost:8091"}),
        ]
        for label, expected, method, path, headers in cases:
            with self.subTest(label):
                status, _, _ = request(method, path, headers)
                self.assertEqual(status, expected)
        time.sleep(0.6)  # longer than one turn of the exit flag watcher
        self.assertFalse(self.flag.exists(), "a refused request reached the application")
        self.assertIsNone(self.box.process.poll(), "the window closed")

        # The start address sends a window that holds the cookie on to a page of ours only.
        for to, location in (("/web", "/web"), ("//shop.example/", "/"), ("/\\shop.example", "/"),
                             ("https://shop.example/", "/"), ("/a%0d%0aSet-Cookie:x=1", "/")):
            with self.subTest(to=to):
                status, _, headers = request("GET", start + to, {**cookie, "Host": OWN})
                self.assertEqual((status, headers["Location"]), (303, location))

        status, body, _ = request("POST", "/close", {**cookie, "Host": OWN, "Origin": "http://127.0.0.1:8091",
                                                  "Sec-Fetch-Site": "same-origin"})
        self.assertEqual(status, 200, body)
        self.assertEqual(self.box.process.wait(timeout=10), 0, "a close request with the cookie ends the launcher")
        # The guard is written as request_guard.php holds it, and it is PHP that real PHP reads.
        guard = self.box.local / "Tivara Kelm" / "runtime" / "request-guard.php"
        self.assertEqual(guard.read_bytes(), (REPO / "src" / "launcher" / "request_guard.php").read_bytes())
        lint = subprocess.run([PHP, "-l", str(guard)], capture_output=True, text=True)
        self.assertEqual(lint.returncode, 0, lint.stdout + lint.stderr)
        self.assertNotIn(secret["KELM_WINDOW_SECRET"], guard.read_text(), "the secret is in PHP's environment only")


if __name__ == "__main__":
    unittest.main()
