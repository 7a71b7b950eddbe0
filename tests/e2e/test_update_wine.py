"""The update of the Windows build under Wine: a launcher built as 1.5.11 updates itself to one
built as 1.6.0, served over HTTPS from 127.0.0.1; the watcher answers the boxes. The installing run
places the new executable while the old one runs (renamed aside to TivaraKelm.exe.old), and Wine's own
cmd.exe runs the real finish script, which starts the new one."""

import hashlib
import os
import shutil
import socket
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from e2e import wine_boxes
from e2e.harness import BUILD_WINDOWS, update_log
from e2e.update_world import app_package, cut_then_resumable, module_server

REPO = Path(__file__).resolve().parents[2]
NEXT_VERSION = "1.6.0"
SERVER = None
NEXT_EXE = None
PER_USER = None
SERVER_NOT_STARTED = "Δεν ξεκίνησε ο διακομιστής:\n"
PLACING_FAILED = "Η αναβάθμιση απέτυχε:\nαντιγραφή προγράμματος:\n"
NO_PORT = "Ο διακομιστής δεν άνοιξε στη θύρα 8091.\nΔες το runtime\\kelm.log"
ROLLED_BACK = ("Η νέα έκδοση 1.6.0 δεν ξεκίνησε σωστά.\n"
               "Επανήλθε η προηγούμενη έκδοση 1.5.11, που είναι ξανά ανοιχτή.")
QUESTION = ("Υπάρχει νέα έκδοση 1.6.0\n(έχεις την 1.5.11).\n\nΗ αναβάθμιση είναι δωρεάν.\n"
            "\nΤι άλλαξε:\n• Γρηγορότερη εκτύπωση\n"
            "\nΘέλεις να την εγκαταστήσεις τώρα;\nΜετά το Ναι κατεβαίνει η έκδοση — μην κλείσεις το πρόγραμμα.")


def build_next_launcher():
    """The launcher once more, built as NEXT_VERSION, in a folder of the test run's own."""
    work = Path(os.environ.get("KELM_TEST_WORK") or tempfile.mkdtemp(prefix="kelm-next-"))
    folder = work / "build-next"
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT, check=True, cwd=REPO)
    subprocess.run(["cmake", "--preset", "windows", "-B", str(folder), f"-DKELM_VERSION={NEXT_VERSION}",
                    "-DKELM_TESTS=OFF"], **quiet)
    subprocess.run(["cmake", "--build", str(folder), "--target", "TivaraKelm", "-j2"], **quiet)
    return folder / "src" / "TivaraKelm.exe"


def setUpModule():
    global SERVER, NEXT_EXE
    if (not BUILD_WINDOWS or not (BUILD_WINDOWS / "src" / "TivaraKelm.exe").exists()
            or not (BUILD_WINDOWS / "tests" / "watcher.exe").exists()):
        raise unittest.SkipTest("the Windows build with the watcher is needed")
    if not shutil.which("wine") or not shutil.which("Xvfb"):
        raise unittest.SkipTest("Wine and Xvfb are needed")
    NEXT_EXE = build_next_launcher()
    SERVER = module_server()


def per_user_folder(env):
    """The launcher's folder in LOCALAPPDATA of the prefix's user; asked of Wine once, as each
    question costs seconds when no Wine program runs."""
    global PER_USER
    if PER_USER is None:
        PER_USER = wine_boxes.wine_folder(env, "LOCALAPPDATA") / "Tivara Kelm"
    return PER_USER


class WineUpdate(wine_boxes.WineTest):
    DISPLAY_PER_TEST = True

    def setUp(self):
        SERVER.reset()
        super().setUp()
        self.install = self.root / "Tivara Kelm"
        old = self.install / "TivaraKelm.exe"
        old.parent.mkdir(parents=True)
        shutil.copy(BUILD_WINDOWS / "src" / "TivaraKelm.exe", old)
        self.old_bytes = old.read_bytes()
        self.write("app/public/index.php", "<?php echo 'old';\n")
        self.write("app/public/router.php", "<?php return false;\n")
        self.write("app/VERSION", "1.5.11\n")
        self.write("php/php.exe", "not a program")  # the start after the update stops at the server
        self.write("update.url", f"{SERVER.base}/latest.json\n")
        per_user = per_user_folder(self.display.env)
        shutil.rmtree(per_user, ignore_errors=True)
        self.addCleanup(shutil.rmtree, per_user, ignore_errors=True)
        self.per_user = per_user
        self.marker = per_user / "runtime" / "just-updated"

    def write(self, relative, content):
        path = self.install / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content if isinstance(content, bytes) else content.encode())

    def run_launcher(self, *args, answers=(), count=0, timeout=120, meanwhile=None):
        """Runs the installed launcher; returns its exit code and the boxes of `count` boxes, which
        may come from the launchers that the finish script starts after it. `meanwhile` is called
        once the launcher has ended, while the watcher still waits for the boxes."""
        out = self.root / f"boxes-{time.monotonic_ns()}.jsonl"
        watcher = self.display.start_watcher(BUILD_WINDOWS, out, answers=answers, count=count, timeout=timeout)
        launcher = self.display.start([self.install / "TivaraKelm.exe", *args])
        code = launcher.wait(timeout=timeout)
        launcher.stdout.close()
        if meanwhile:
            meanwhile()
        watcher.wait(timeout=timeout + 30)
        return code, wine_boxes.read_boxes(out)

    def hold(self, relative):
        """Another Wine process holds the install folder's file open, sharing it for reading only."""
        holder = wine_boxes.FileHolder(self.display, BUILD_WINDOWS, self.install / relative)
        self.addCleanup(holder.release)
        return holder

    def offer_next(self, extra=None):
        """Offers the launcher built as NEXT_VERSION with the app package; returns its bytes."""
        next_bytes = NEXT_EXE.read_bytes()
        SERVER.offer(NEXT_VERSION, package=app_package(extra=extra), exe=next_bytes,
                     changelog=["Γρηγορότερη εκτύπωση"])
        return next_bytes

    def assert_yes_updates_to_next(self, next_bytes):
        """Yes to the offer: the app and the executable are replaced and the new launcher starts; its
        trial (and the message) is still to come, as this PHP cannot start."""
        code, boxes = self.run_launcher(answers=["yes", "ok"], count=2)
        self.assertEqual(code, 0)
        texts = [b["text"] for b in boxes]
        self.assertEqual(texts[0], QUESTION)
        self.assertTrue(texts[1].startswith(SERVER_NOT_STARTED), texts[1])
        self.assertEqual(hashlib.sha256((self.install / "TivaraKelm.exe").read_bytes()).hexdigest(),
                         hashlib.sha256(next_bytes).hexdigest(), "the new executable replaced the old one")
        # Placed while the old one ran: the old file was renamed aside, and waits for a restart.
        self.assertEqual((self.install / "TivaraKelm.exe.old").read_bytes(), self.old_bytes)
        self.assertFalse((self.install / "TivaraKelm.exe.partial").exists())
        self.assertEqual(self.marker.read_text(), NEXT_VERSION, "the new version's trial is still to come")
        self.assertEqual((self.install / "runtime/previous-version/TivaraKelm.exe").read_bytes(), self.old_bytes)
        self.assertEqual((self.install / "app/VERSION").read_text(), "1.6.0\n")
        self.assertEqual((self.install / "app/public/index.php").read_text(), "<?php echo '1.6.0';\n")

    def test_a_new_version_whose_server_never_opens_its_port_is_undone_executable_and_all(self):
        """The stand-in php.exe starts and ends at once: the new launcher's first start fails, puts
        the old executable back through the placing while it runs, and the old one starts again,
        without the update offered anew. Its server does not open either, so the failed trial waits
        for a start of the old version that serves: the new one is not failed for good."""
        shutil.copy2(BUILD_WINDOWS / "tests" / "fake.exe", self.install / "php" / "php.exe")
        self.offer_next()
        code, boxes = self.run_launcher(answers=["yes", "ok", "ok"], count=3, timeout=180)
        self.assertEqual(code, 0)
        self.assertEqual([b["text"] for b in boxes], [QUESTION, ROLLED_BACK, NO_PORT])
        self.assertEqual((self.install / "TivaraKelm.exe").read_bytes(), self.old_bytes)
        self.assertEqual((self.install / "app/VERSION").read_text(), "1.5.11\n")
        self.assertEqual((self.install / "app/public/index.php").read_text(), "<?php echo 'old';\n")
        self.assertFalse((self.install / "runtime/failed-version").exists())
        self.assertEqual((self.install / "runtime/trial-failed").read_text(), NEXT_VERSION)
        self.assertFalse((self.install / "runtime/previous-version").exists())
        self.assertFalse(self.marker.exists())
        self.assertIn(f" rollback: {NEXT_VERSION} → 1.5.11: Ο διακομιστής δεν άνοιξε στη θύρα 8091. Δες το ",
                      update_log(self.per_user))

    def test_an_update_host_that_never_answers_the_handshake_is_only_logged(self):
        """The check's limit ends it, the request's clean-up waits for nothing, and the start goes
        on without a box of the update."""
        silent = socket.create_server(("127.0.0.1", 0))
        self.addCleanup(silent.close)
        self.write("update.url", f"https://localhost:{silent.getsockname()[1]}/latest.json\n")
        started = time.monotonic()
        code, boxes = self.run_launcher(answers=["ok"], count=1)
        self.assertEqual(code, 1)
        self.assertEqual(len(boxes), 1)
        self.assertTrue(boxes[0]["text"].startswith(SERVER_NOT_STARTED), boxes[0]["text"])
        # Not a measure of speed: the 12 s limit, and no wait on the handle's close after it.
        self.assertLess(time.monotonic() - started, 40)
        self.assertIn(" update: ", update_log(self.per_user))

    def test_a_package_cut_half_way_is_resumed_at_the_next_start(self):
        next_bytes = self.offer_next()
        body = SERVER.routes["/app.zip"]
        sent = [0]
        SERVER.routes["/app.zip"] = cut_then_resumable(body, sent)
        code, boxes = self.run_launcher(answers=["yes", "ok", "ok"], count=3)
        self.assertEqual(code, 1)
        self.assertTrue(boxes[1]["text"].startswith("Η αναβάθμιση δεν ολοκληρώθηκε.\n\nδεν κατέβηκε το πακέτο:\n"),
                        boxes[1]["text"])
        self.assert_yes_updates_to_next(next_bytes)
        resumed = [r for r in SERVER.requests if r["path"] == "/app.zip"][-1]
        self.assertEqual(resumed["headers"].get("Range"), f"bytes={len(body) // 2}-")
        self.assertLessEqual(sent[0], len(body) * 1.02)

    def test_previous_version_updates_itself_and_the_new_one_announces_it(self):
        self.assert_yes_updates_to_next(self.offer_next())
        self.assertEqual(SERVER.requests[0]["headers"].get("User-Agent"), "TivaraKelm-Updater/1.5.11")
        self.assertEqual(SERVER.paths(), ["/latest.json", "/app.zip", "/TivaraKelm.exe"],
                         "the start after the update makes no request")

    def test_a_link_in_the_work_folder_is_not_followed_and_deep_paths_are_copied(self):
        """The update's work folder holds a link to a folder outside (Wine shows a POSIX link as a
        reparse point, as Windows shows a junction): clearing the work folder leaves what it points
        to alone. The package holds a file deeper than the classic 260 characters of a path."""
        outside = self.root / "outside"
        outside.mkdir()
        (outside / "photo.jpg").write_bytes(b"the user's photo")
        work = per_user_folder(self.display.env) / "update"
        work.mkdir(parents=True, exist_ok=True)
        (work / "link").symlink_to(outside, target_is_directory=True)
        deep = "public/" + "/".join(f"φάκελος-σε-βάθος-{i:02}" for i in range(16)) + "/deep.txt"
        self.assertGreater(len(wine_boxes.windows_path(self.install / "app" / deep)), 300)
        self.assert_yes_updates_to_next(self.offer_next(extra={deep: "deep\n"}))
        self.assertEqual((outside / "photo.jpg").read_bytes(), b"the user's photo")
        self.assertEqual((self.install / "app" / deep).read_text(), "deep\n")

    def test_signed_update_through_the_elevated_run(self):
        """The signed test build with a signed manifest, and an app folder that refuses the write
        probe: the elevated copy verifies and installs, the executable too, removing the file an
        earlier update set aside; the asking run waits for it and schedules the relaunch itself, and
        the new launcher announces the update."""
        signed = BUILD_WINDOWS / "tests" / "TivaraKelm-signed.exe"
        if not signed.exists():
            self.skipTest("the signed test build is needed")
        shutil.copy(signed, self.install / "TivaraKelm.exe")
        self.old_bytes = signed.read_bytes()
        self.write("TivaraKelm.exe.old", b"the executable an earlier update replaced")
        (self.install / "app/.write-test").mkdir()
        next_bytes = self.offer_next()
        SERVER.sign()
        self.assert_yes_updates_to_next(next_bytes)
        self.assertEqual(SERVER.paths(), ["/latest.json", "/latest.json.sig", "/app.zip", "/TivaraKelm.exe"],
                         "the start after the update makes no request")
        self.assertFalse((self.install / "runtime/update-verified").exists(), "the verified copy is removed")

    def test_an_executable_held_by_another_program_is_not_replaced(self):
        """Another program holds TivaraKelm.exe without sharing its deletion: the executable cannot
        be renamed aside, neither directly nor by the elevated run, which says so; nothing of the
        application has changed, and the old executable runs on whole. The new version waits whole
        for the next start that can finish the switch."""
        self.offer_next()
        with self.hold("TivaraKelm.exe"):
            code, boxes = self.run_launcher(answers=["yes", "ok", "ok"], count=3)
        self.assertEqual(code, 1, "the start went on to the server")
        self.assertEqual(boxes[0]["text"], QUESTION)
        self.assertTrue(boxes[1]["text"].startswith(PLACING_FAILED), boxes[1]["text"])
        self.assertTrue(boxes[2]["text"].startswith(SERVER_NOT_STARTED), boxes[2]["text"])
        self.assertEqual((self.install / "TivaraKelm.exe").read_bytes(), self.old_bytes)
        self.assertFalse((self.install / "TivaraKelm.exe.partial").exists())
        self.assertEqual((self.install / "app/VERSION").read_text(), "1.5.11\n")
        self.assertEqual((self.install / "runtime/next-version/app/VERSION").read_text(), "1.6.0\n")

    def test_app_file_held_open_while_the_update_switches(self):
        """Another program holds a file of the installed application: the update writes nothing over
        it. The switch moves the whole folder, the held file with it, to the kept place (Wine renames
        a folder whatever is open in it; Windows refuses, the rename is retried, and a switch left
        cut short is finished by the next start), and the new launcher starts on the new version."""
        next_bytes = self.offer_next()
        with self.hold("app/public/index.php"):
            code, boxes = self.run_launcher(answers=["yes", "ok"], count=2)
        self.assertEqual(code, 0)
        texts = [b["text"] for b in boxes]
        self.assertEqual(texts[0], QUESTION)
        self.assertTrue(texts[1].startswith(SERVER_NOT_STARTED), texts[1])
        self.assertEqual((self.install / "app/VERSION").read_text(), "1.6.0\n")
        self.assertEqual((self.install / "app/public/index.php").read_text(), "<?php echo '1.6.0';\n")
        self.assertEqual((self.install / "runtime/previous-version/app/public/index.php").read_text(),
                         "<?php echo 'old';\n", "the held file is the kept version's, untouched")
        self.assertEqual((self.install / "TivaraKelm.exe").read_bytes(), next_bytes)
        self.assertFalse((self.install / "runtime/next-version").exists(), "nothing is left to finish")
        self.assertEqual(self.marker.read_text(), NEXT_VERSION)

if __name__ == "__main__":
    unittest.main()
