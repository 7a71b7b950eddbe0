"""The update check beside the start, end to end on Linux: the real launcher with Debian's PHP and
its window under Xvfb, against a local HTTPS update server that answers late or never. The window
waits for the check's answer 1.5 s at most; a later answer is acted on in the background and left
for the next start."""

import json
import socket

from e2e.app_sandbox import WindowTest
from e2e.harness import update_log, wait_until
from e2e.update_world import dripping, module_server, package

SERVER = None
INSTALLED = "2.0.1"  # the test application's version
NEXT = "2.1.0"
STAGED_LINE = f"update: {NEXT} staged; offered at the next start"
GOES_ON_LINE = "update: no answer within 1500 ms; the check goes on with the window open"


def setUpModule():
    global SERVER
    SERVER = module_server()


def release(version):
    return package({"public/index.php": f"<?php echo '{version}';\n",
                    "public/router.php": "<?php return false;\n", "VERSION": version + "\n"})


class BesideTheStart(WindowTest):
    def setUp(self):
        super().setUp()
        SERVER.reset()
        self.box.add_fakes("cmd.exe", "icacls")
        self.box.write("update.url", f"{SERVER.base}/latest.json\n")
        self.work = self.per_user / "update"

    def offer_late(self, pause=2.5):
        """The next release, its manifest's answer done only `pause` seconds after its headers."""
        SERVER.offer(NEXT, package=release(NEXT))
        SERVER.routes["/latest.json"] = dripping(SERVER.routes["/latest.json"], pieces=2, pause=pause)

    def logged(self, line, times=1):
        """A condition: `line` is in the update log `times` times or more."""
        return lambda: update_log(self.per_user).count(line) >= times

    def test_a_host_that_never_answers_holds_neither_the_window_nor_the_end(self):
        """It accepts the connection and never answers the handshake: the window comes without a box,
        and closing it ends the program without waiting for the check's 12 s limit."""
        silent = socket.socket()
        self.addCleanup(silent.close)
        silent.bind(("127.0.0.1", 0))
        silent.listen(8)
        self.box.write("update.url", f"https://localhost:{silent.getsockname()[1]}/latest.json\n")
        self.run_to_the_page(until=self.logged(GOES_ON_LINE))
        self.assertEqual(self.box.boxes(), [])
        log = update_log(self.per_user)
        self.assertNotIn("timed out", log, "the window did not wait for the check's limit")

    def test_a_late_answer_is_staged_in_the_background_and_offered_at_the_next_start(self):
        self.offer_late()
        self.run_to_the_page(until=self.logged(STAGED_LINE))
        self.assertEqual(self.box.boxes(), [], "nothing is asked while the page is in use")
        self.assertEqual((self.work / "ready").read_text(), NEXT)
        self.assertEqual((self.box.install / "app/VERSION").read_text().strip(), INSTALLED)

        # No: the window opens with the installed version; the same version is neither asked
        # again in that start nor staged again, and waits for the next.
        self.box.fake_log.unlink()
        self.answer(1)
        self.run_to_the_page(until=self.logged(GOES_ON_LINE, 2))
        [(kind, _, text)] = self.box.boxes()
        self.assertTrue(kind == "question" and text.startswith(f"Υπάρχει νέα έκδοση {NEXT}\n"), text)
        self.assertTrue(wait_until(lambda: SERVER.paths().count("/latest.json") == 2, 10))

        # Yes: installed at once from what was staged, with no download and no window.
        self.box.fake_log.unlink()
        self.answer(0)
        self.assertEqual(self.box.start().wait(timeout=60), 0, self.box.boxes())
        self.assertEqual((self.box.install / "app/VERSION").read_text(), NEXT + "\n")
        self.assertEqual(SERVER.paths().count("/app.zip"), 1, SERVER.paths())
        self.assertEqual(SERVER.paths().count("/latest.json"), 2, "the staged update was offered without a check")
        self.assertEqual((self.per_user / "runtime/just-updated").read_text(), NEXT)
        self.assertEqual(self.box.reports(), [], "no window was opened")

    def test_a_staged_update_that_changed_on_disk_is_dropped_and_not_asked(self):
        self.offer_late()
        self.run_to_the_page(until=self.logged(STAGED_LINE))
        changes = (("app/VERSION", "9.9.9\n"),
                   ("latest.json", json.dumps({"version": "9.9.9", "url": SERVER.base + "/app.zip"})))
        for staged, (name, content) in enumerate(changes, start=2):
            with self.subTest(changed=name):
                kept = (self.work / name).read_text()
                (self.work / name).write_text(content)
                self.box.fake_log.unlink(missing_ok=True)
                # Dropped, and staged anew by the check of that start, which answers late again.
                self.run_to_the_page(until=self.logged(STAGED_LINE, staged))
                self.assertEqual(self.box.boxes(), [])
                self.assertIn("update: the staged update is dropped: ", update_log(self.per_user))
                self.assertEqual((self.box.install / "app/VERSION").read_text().strip(), INSTALLED)
                self.assertEqual((self.work / name).read_text(), kept)

    def test_a_late_failure_that_is_to_be_shown_waits_for_the_next_start(self):
        """A manifest that does not decode is always shown; with the window open, the next start
        shows it once, before its window."""
        SERVER.routes["/latest.json"] = dripping(b"{not json", pieces=2, pause=2.5)
        notice = self.per_user / "runtime/update-notice"
        self.run_to_the_page(until=notice.exists)
        self.assertEqual(self.box.boxes(), [])
        SERVER.offer(INSTALLED)
        self.run_to_the_page()
        [(kind, _, text)] = self.box.boxes()
        self.assertTrue(kind == "info" and text.startswith("Η αναβάθμιση δεν ολοκληρώθηκε.\n\n"), text)
        self.assertFalse(notice.exists())
