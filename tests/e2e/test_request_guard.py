"""The request guard in front of the application: the real launcher starts real PHP with the demo
application's own router, and requests with chosen Host, Origin and Sec-Fetch-Site headers show
what reaches the application (POST /close creates the exit flag) and what is refused."""

import http.client
import os
import time
import unittest

from e2e.app_sandbox import DEMO_APP, AppSandbox, port_open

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
        return response.status, response.read()
    finally:
        connection.close()


@unittest.skipUnless(os.environ.get("DISPLAY"), "needs an X display")
class RequestGuard(unittest.TestCase):
    def setUp(self):
        if port_open():
            self.skipTest("something else listens on 127.0.0.1:8091")
        self.box = AppSandbox(app=DEMO_APP)
        self.addCleanup(self.box.close)
        self.box.add_fakes("zenity", "powershell", "rundll32")
        self.box.start("--noupdate")
        deadline = time.monotonic() + 30
        while not port_open() and time.monotonic() < deadline and self.box.process.poll() is None:
            time.sleep(0.1)
        self.assertTrue(port_open(), "the server did not start")
        self.flag = self.box.data / "exit.flag"

    def wait_for_the_window(self):
        """Until the window's page has asked for its style sheet: from then on the exit flag is watched."""
        log = self.box.local / "Tivara Kelm" / "runtime" / "kelm.log"
        deadline = time.monotonic() + 40
        while time.monotonic() < deadline:
            if log.exists() and "GET /assets/demo.css" in log.read_text(errors="replace"):
                return
            time.sleep(0.1)
        self.fail("the window did not load the page")

    def test_only_the_windows_own_requests_reach_the_application(self):
        cases = [
            ("foreign Host (DNS rebinding)", 403, "GET", "/", {"Host": "rebind.attacker.example:8091"}),
            ("rebinding page closing the kiosk", 403, "POST", "/close",
             {"Host": "rebind.attacker.example:8091", "Origin": "http://rebind.attacker.example:8091"}),
            ("our address on another port", 403, "GET", "/", {"Host": "127.0.0.1:8092"}),
            ("no Host at all", 403, "GET", "/", {}),
            ("foreign Origin", 403, "POST", "/close", {"Host": OWN, "Origin": "https://shop.example"}),
            ("opaque Origin", 403, "POST", "/close", {"Host": OWN, "Origin": "null"}),
            ("https Origin of our address", 403, "POST", "/close", {"Host": OWN, "Origin": "https://127.0.0.1:8091"}),
            ("cross-site no-cors fetch", 403, "POST", "/close", {"Host": OWN, "Sec-Fetch-Site": "cross-site"}),
            ("page of the window", 200, "GET", "/", {"Host": OWN, "Sec-Fetch-Site": "same-origin"}),
            ("the application calling itself as localhost", 200, "GET", "/studio/login", {"Host": "localhost:8091"}),
            ("address typed in", 200, "GET", "/web", {"Host": OWN, "Sec-Fetch-Site": "none"}),
            ("script of the page", 200, "GET", "/assets/demo.js", {"Host": OWN, "Origin": "http://localhost:8091"}),
        ]
        for label, expected, method, path, headers in cases:
            with self.subTest(label):
                status, _ = request(method, path, headers)
                self.assertEqual(status, expected)
        time.sleep(0.6)  # longer than one turn of the exit flag watcher
        self.assertFalse(self.flag.exists(), "a refused request reached the application")
        self.assertIsNone(self.box.process.poll(), "the window closed")

        self.wait_for_the_window()
        status, body = request("POST", "/close", {"Host": OWN, "Origin": "http://127.0.0.1:8091",
                                               "Sec-Fetch-Site": "same-origin"})
        self.assertEqual(status, 200, body)
        self.assertEqual(self.box.process.wait(timeout=10), 0, "the window's own close request ends the launcher")
        guard = self.box.local / "Tivara Kelm" / "runtime" / "request-guard.php"
        self.assertTrue(guard.read_text().startswith("<?php\n"))
        self.assertEqual(len((self.box.install / "php" / "php.ini").read_bytes()), 366)


if __name__ == "__main__":
    unittest.main()
