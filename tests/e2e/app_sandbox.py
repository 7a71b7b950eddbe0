"""A sandbox with the test application, Debian's PHP as php\\php.exe, and helpers to run the
launcher in the background until the page has done its work."""

import json
import shutil
import socket
import subprocess
import unittest
from pathlib import Path

from e2e.harness import Sandbox, needs_display, update_log, wait_until

FIXTURE_APP = Path(__file__).resolve().parent / "fixture_app"
DEMO_APP = Path(__file__).resolve().parents[2] / "examples" / "demo-app"
PHP = shutil.which("php") or "/usr/bin/php"


def port_open(port=8091):
    with socket.socket() as s:
        s.settimeout(0.3)
        return s.connect_ex(("127.0.0.1", port)) == 0


class AppSandbox(Sandbox):
    def __init__(self, php=True, app=FIXTURE_APP):
        super().__init__(app=False)
        shutil.copytree(app, self.install / "app")
        if php:
            (self.install / "php").mkdir()
            (self.install / "php" / "php.exe").symlink_to(PHP)
        self.data = self.local / "Tivara Kelm" / "data"
        self.process = None

    def start(self, *args, **extra_env):
        self.add_launcher()
        self.process = subprocess.Popen([str(self.install / "TivaraKelm.exe"), *args], env=self.env(**extra_env),
                                        cwd=self.root, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        return self.process

    def reports(self):
        path = self.data / "reports.jsonl"
        if not path.exists():
            return []
        return [json.loads(line) for line in path.read_text().splitlines() if line.strip()]

    def requests(self):
        path = self.data / "requests.jsonl"
        if not path.exists():
            return []
        return [json.loads(line) for line in path.read_text().splitlines() if line.strip()]

    def wait_for_report(self, predicate, timeout=40):
        """Whether a report matches, waiting until one does, the launcher has ended or the time is up."""
        def reported():
            return any(predicate(r) for r in self.reports())

        def ended():
            return self.process is not None and self.process.poll() is not None

        wait_until(lambda: reported() or ended(), timeout)
        return reported()

    def close_by_flag(self, timeout=10):
        (self.data / "exit.flag").write_text("")
        return self.process.wait(timeout=timeout)

    def close(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        super().close()


@needs_display
class WindowTest(unittest.TestCase):
    """A test of the launcher's windows: the port free, a sandbox with the test application and the
    stand-ins for the outside programs that every start may call."""

    def setUp(self):
        if port_open():
            self.skipTest("something else listens on 127.0.0.1:8091")
        self.box = AppSandbox()
        self.addCleanup(self.box.close)
        self.box.add_fakes("zenity", "powershell", "rundll32")
        self.per_user = self.box.local / "Tivara Kelm"

    def answer(self, *exits):
        """The person at the boxes: the exit codes of zenity's answers, in order."""
        self.box.add_fakes(scenarios={"zenity": {"exits": list(exits)}})

    def run_to_the_page(self, until=None):
        """A start that must come as far as its window's page and, once `until` (a condition) holds,
        is closed by the exit flag."""
        self.box.start()
        loaded = self.box.wait_for_report(lambda r: r.get("event") == "loaded", timeout=90)
        self.assertTrue(loaded, (self.box.boxes(), update_log(self.per_user)))
        if until:
            self.assertTrue(wait_until(until, 30), update_log(self.per_user))
        self.assertEqual(self.box.close_by_flag(), 0)
        (self.box.data / "reports.jsonl").unlink()
