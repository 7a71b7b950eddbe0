"""The update of the Windows build under Wine: a launcher built as 1.5.11 updates itself to one
built as 1.6.0, served over HTTPS from 127.0.0.1; the watcher answers the boxes and Wine's own
cmd.exe runs the real finish script, which swaps the executable and starts the new one."""

import hashlib
import os
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from e2e import wine_boxes
from e2e.update_world import FileServer, app_package, updated_text

REPO = Path(__file__).resolve().parents[2]
NEXT_VERSION = "1.6.0"
SERVER = None
BUILD = None
NEXT_EXE = None
SERVER_NOT_STARTED = "Δεν ξεκίνησε ο διακομιστής:\n"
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
    global SERVER, BUILD, NEXT_EXE
    BUILD = wine_boxes.windows_build()
    if not BUILD or not (BUILD / "src" / "TivaraKelm.exe").exists() or not (BUILD / "tests" / "watcher.exe").exists():
        raise unittest.SkipTest("the Windows build with the watcher is needed")
    if not shutil.which("wine") or not shutil.which("Xvfb"):
        raise unittest.SkipTest("Wine and Xvfb are needed")
    NEXT_EXE = build_next_launcher()
    SERVER = FileServer()


def tearDownModule():
    if SERVER:
        SERVER.close()


def wine_env_value(name, env):
    out = subprocess.run(["wine", "cmd", "/c", f"echo %{name}%"], env=env, capture_output=True, timeout=120)
    return out.stdout.decode(errors="replace").strip()


def unix_path(windows_path, env):
    out = subprocess.run(["winepath", "-u", windows_path], env=env, capture_output=True, timeout=120)
    return Path(out.stdout.decode().strip())


class WineUpdate(unittest.TestCase):
    def setUp(self):
        SERVER.reset()
        self.display = wine_boxes.WineDisplay().__enter__()
        self.addCleanup(self.display.__exit__, None, None, None)
        self.root = Path(tempfile.mkdtemp(prefix="kelm-wine-update-"))
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        self.install = self.root / "Tivara Kelm"
        old = self.install / "TivaraKelm.exe"
        old.parent.mkdir(parents=True)
        shutil.copy(BUILD / "src" / "TivaraKelm.exe", old)
        self.old_bytes = old.read_bytes()
        self.write("app/public/index.php", "<?php echo 'old';\n")
        self.write("app/public/router.php", "<?php return false;\n")
        self.write("app/VERSION", "1.5.11\n")
        self.write("php/php.exe", "not a program")  # the start after the update stops at the server
        self.write("update.url", f"{SERVER.base}/latest.json\n")
        per_user = unix_path(wine_env_value("LOCALAPPDATA", self.display.env), self.display.env) / "Tivara Kelm"
        shutil.rmtree(per_user, ignore_errors=True)
        self.addCleanup(shutil.rmtree, per_user, ignore_errors=True)
        self.log_file = per_user / "kelm-update.log"

    def write(self, relative, content):
        path = self.install / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content if isinstance(content, bytes) else content.encode())

    def run_launcher(self, *args, answers=(), count=0, timeout=120):
        """Runs the installed launcher; returns its exit code and the boxes of `count` boxes, which
        may come from the launchers that the finish script starts after it."""
        out = self.root / f"boxes-{time.monotonic_ns()}.jsonl"
        watcher = self.display.start_watcher(BUILD, out, answers=answers, count=count, timeout=timeout)
        launcher = self.display.start([self.install / "TivaraKelm.exe", *args])
        code = launcher.wait(timeout=timeout)
        watcher.wait(timeout=timeout + 30)
        return code, wine_boxes.read_boxes(out)

    def update_log(self):
        return self.log_file.read_text() if self.log_file.exists() else ""

    def test_previous_version_updates_itself_and_the_new_one_announces_it(self):
        next_bytes = NEXT_EXE.read_bytes()
        SERVER.offer(NEXT_VERSION, package=app_package(), exe=next_bytes, changelog=["Γρηγορότερη εκτύπωση"])
        code, boxes = self.run_launcher(answers=["yes", "ok", "ok"], count=3)
        self.assertEqual(code, 0)
        texts = [b["text"] for b in boxes]
        self.assertEqual(texts[0], QUESTION)
        self.assertEqual(texts[1], updated_text(NEXT_VERSION, "• Γρηγορότερη εκτύπωση"))
        self.assertTrue(texts[2].startswith(SERVER_NOT_STARTED), texts[2])
        self.assertEqual(hashlib.sha256((self.install / "TivaraKelm.exe").read_bytes()).hexdigest(),
                         hashlib.sha256(next_bytes).hexdigest(), "the new executable replaced the old one")
        self.assertFalse((self.install / "TivaraKelm.exe.new").exists())
        self.assertFalse((self.install / "runtime/just-updated").exists(), "the new launcher took the marker")
        self.assertEqual((self.install / "app/VERSION").read_text(), "1.6.0\n")
        self.assertEqual(SERVER.requests[0]["headers"].get("User-Agent"), "TivaraKelm-Updater/1.5.11")
        self.assertEqual(SERVER.paths(), ["/latest.json", "/app.zip", "/TivaraKelm.exe"],
                         "the start after the update makes no request")

    def test_pending_executable_is_swapped_at_the_next_start(self):
        next_bytes = NEXT_EXE.read_bytes()
        self.write("TivaraKelm.exe.new", next_bytes)
        code, boxes = self.run_launcher("--noupdate", "--studio", answers=["ok", "ok"], count=2)
        self.assertEqual(code, 0)
        # The finish script copied the new executable and started it, without arguments.
        self.assertEqual((self.install / "TivaraKelm.exe").read_bytes(), next_bytes)
        self.assertFalse((self.install / "TivaraKelm.exe.new").exists())
        self.assertEqual(boxes[0]["text"], updated_text("1.5.11", ""))
        self.assertTrue(boxes[1]["text"].startswith(SERVER_NOT_STARTED))
        self.assertRegex((self.install / "runtime/exe-swap.lock").read_text(), r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        self.assertIn(" pending exe swap\n", self.update_log())

if __name__ == "__main__":
    unittest.main()
