"""The web view host of the Linux build in a real WebKitGTK window on the test display.

One probe run serves the whole class: webhost_probe opens tests/e2e/webhost_page (served on
127.0.0.1), whose script calls the bound functions across three documents of one tab and reports
what it saw; the test then looks at the live window (title, class, a screenshot), dispatches tasks
from another thread and ends the loop."""

import functools
import http.server
import json
import os
import queue
import shutil
import subprocess
import tempfile
import threading
import time
import unittest
from pathlib import Path

from e2e.harness import BUILD_LINUX, linux_program, needs_display

PAGE = Path(__file__).resolve().parent / "webhost_page"
TITLE = "Tivara Kelm — Δοκιμή"
PAGE_BACKGROUND = (0x1D, 0x7A, 0x6F)


def needs_build():
    if BUILD_LINUX is None:
        raise unittest.SkipTest("the Linux build is not there")


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Probe:
    """webhost_probe as a child process (`program`: the command that starts it, when not the Linux
    build's; `only_origin`: the one origin the window shows; `face`: "public" or "kiosk", a window for
    the public that hands links outside or not); its events are read on a thread of their own."""

    def __init__(self, url, data_dir, env=None, program=None, only_origin=None, face=None):
        program = program or [str(linux_program("webhost_probe"))]
        origin = [only_origin] if only_origin else []
        if face:
            origin.append(face)
        self.proc = subprocess.Popen([*program, url, str(data_dir), *origin],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     env=env)
        self.events = []
        self._queue = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self._queue.put(json.loads(line))
        self._queue.put(None)

    def wait_for(self, kind, timeout=60):
        deadline = time.monotonic() + timeout
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise AssertionError(f"no '{kind}' event; events so far: {self.events}")
            try:
                event = self._queue.get(timeout=remaining)
            except queue.Empty:
                continue
            if event is None:
                raise AssertionError(f"the probe ended before '{kind}'; events: {self.events}")
            self.events.append(event)
            if event["event"] == kind:
                return event

    def send(self, line):
        self.proc.stdin.write(line.encode() + b"\n")
        self.proc.stdin.flush()

    TASKS = 40

    def finish(self, timeout=60):
        """Dispatches TASKS numbered tasks from the probe's reader thread, then ends the loop the same
        way; returns the exit status."""
        self.send(f"dispatch {self.TASKS}")
        self.send("quit")
        self.wait_for("ended", timeout=timeout)
        return self.proc.wait(timeout=30)

    def of_kind(self, kind):
        return [e for e in self.events if e["event"] == kind]

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self.proc.stdin.close()
        self.proc.stdout.close()


def pixel(image, x, y):
    text = subprocess.run(["convert", str(image), "-format", f"%[fx:int(255*p{{{x},{y}}}.r)],"
                           f"%[fx:int(255*p{{{x},{y}}}.g)],%[fx:int(255*p{{{x},{y}}}.b)]", "info:"],
                          capture_output=True, text=True, check=True).stdout
    return tuple(int(v) for v in text.split(","))


class EndOfTheRun:
    """For a test class whose probe ran to its end with Probe.finish(), exit status in exit_code."""

    def test_dispatched_tasks_run_in_order_on_the_window_thread_and_terminate_ends_the_loop(self):
        tasks = self.probe.of_kind("task")
        self.assertEqual([t["seq"] for t in tasks], list(range(Probe.TASKS)))
        self.assertTrue(all(t["onWindowThread"] for t in tasks))
        self.assertEqual(self.probe.events[-1]["event"], "ended")
        self.assertEqual(self.exit_code, 0)


@needs_display
class WebKitGtkWindow(EndOfTheRun, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        needs_build()
        cls.work = Path(tempfile.mkdtemp(prefix="kelm-webhost-"))
        cls.server = http.server.ThreadingHTTPServer(
            ("127.0.0.1", 0), functools.partial(QuietHandler, directory=str(PAGE)))
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.origin = f"http://127.0.0.1:{cls.server.server_address[1]}"
        cls.probe = Probe(cls.origin + "/index.html", cls.work / "webview data")
        try:
            cls.created = cls.probe.wait_for("created")
            cls.probe.wait_for("page-done", timeout=90)
            cls.look_at_window()
            cls.exit_code = cls.probe.finish()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def look_at_window(cls):
        handle = str(cls.created["handle"])
        cls.window_name = subprocess.run(["xdotool", "getwindowname", handle], capture_output=True).stdout
        cls.window_class = subprocess.run(["xprop", "-id", handle, "WM_CLASS"], capture_output=True,
                                          text=True).stdout
        # The page needs a moment to paint after its last call.
        cls.screenshot = Path(os.environ.get("KELM_TEST_WORK", cls.work)) / "webhost-window.png"
        time.sleep(1)
        subprocess.run(["import", "-window", "root", str(cls.screenshot)], check=True, timeout=30)

    @classmethod
    def tearDownClass(cls):
        cls.probe.close()
        cls.server.shutdown()
        cls.server.server_close()
        shutil.rmtree(cls.work, ignore_errors=True)

    def reports(self):
        return {r["data"]["phase"]: r["data"] for r in self.probe.of_kind("report") if "phase" in r["data"]}

    def requests(self, name=None):
        return [r for r in self.probe.of_kind("request") if name is None or r["name"] == name]

    def test_the_page_saw_only_the_bound_names_in_every_document(self):
        reports = self.reports()
        self.assertEqual(sorted(reports), ["first", "second", "third"], self.probe.events)
        for phase, report in reports.items():
            self.assertEqual(report["types"], ["function", "function", "undefined"], phase)

    def test_answers_settle_their_own_calls_in_order(self):
        first, second, third = (self.reports()[p] for p in ("first", "second", "third"))
        self.assertEqual(first["order"], ["a", "b"])
        # undefined travels as null; values come back as the data they were.
        self.assertEqual(first["values"], [[1, "a"], [None, None, {"k": [True, 2.5]}]])
        self.assertEqual(second["order"], [1, 2, 3, 4, 5])
        self.assertEqual(third["order"], [1, 2, 3])

    def test_answers_are_data_never_code(self):
        first = self.reports()["first"]
        self.assertTrue(first["trickyBack"], "a text full of script syntax came back unchanged")
        self.assertEqual(first["failed"], "boom", "an error answer rejects with its value")

    def test_an_answer_for_an_earlier_document_never_settles_a_current_call(self):
        holds = self.requests("hold")
        self.assertEqual(len(holds), 2)
        old, new = holds[0]["id"], holds[1]["id"]
        # The earlier document's answer was sent first, into the new document, and was ignored.
        self.assertEqual(self.reports()["second"]["heldValue"], f"answer for {new} (held 1)")
        # Both holds were the first call of their document: only the per-document part differs.
        self.assertEqual(old.rsplit(".", 1)[1], new.rsplit(".", 1)[1])
        self.assertNotEqual(old, new)

    def test_requests_carry_the_documents_origin_and_arrive_on_the_window_thread(self):
        requests = self.requests()
        self.assertTrue(requests)
        for request in requests:
            self.assertEqual(request["origin"], self.origin)
            self.assertTrue(request["onWindowThread"], request)
        ids = [r["id"] for r in requests]
        self.assertEqual(len(ids), len(set(ids)), "every call has an id of its own")

    def test_the_window_has_the_given_title_and_the_application_class(self):
        self.assertNotEqual(self.created["handle"], 0)
        self.assertEqual(self.window_name.decode().strip(), TITLE, "the page's own title does not change it")
        self.assertIn('"Halvenor.TivaraKelm"', self.window_class)

    def test_the_page_fills_the_window_at_screen_size(self):
        width, height = self.created["screen"]
        for x, y in ((5, 5), (width - 5, height - 5), (width // 10, height // 2)):
            with self.subTest(x=x, y=y):
                self.assertEqual(pixel(self.screenshot, x, y), PAGE_BACKGROUND)



class NoDisplay(unittest.TestCase):
    def test_without_a_display_the_host_gives_no_window(self):
        needs_build()
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        probe = Probe("http://127.0.0.1:9/", tempfile.gettempdir(), env=env)
        self.addCleanup(probe.close)
        probe.wait_for("no-window", timeout=30)
        self.assertEqual(probe.proc.wait(timeout=30), 2)


if __name__ == "__main__":
    unittest.main()
