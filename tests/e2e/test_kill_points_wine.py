"""The elevated apply of the Windows build under Wine, ended at chosen file-system steps by the
kill-point launcher (tests/kill_points/TivaraKelm.exe): the next start, with Wine's own cmd.exe
running the real finish script, must finish the copy, swap the executable and announce the
update. By default three steps (writing the applying marker, placing the executable, the version
file); KELM_KILL_WALK=all walks every step (a run by hand: about 20 s a step)."""

import hashlib
import io
import os
import shutil
import tempfile
import unittest
import zipfile
from pathlib import Path

from e2e import wine_boxes
from e2e.harness import BUILD_WINDOWS
from e2e.test_update_wine import per_user_folder
from e2e.update_world import app_package, updated_text

KILLED = 86
SERVER_NOT_STARTED = "Δεν ξεκίνησε ο διακομιστής:\n"


def setUpModule():
    if not BUILD_WINDOWS or not (BUILD_WINDOWS / "tests" / "kill_points" / "TivaraKelm.exe").exists():
        raise unittest.SkipTest("the Windows build with the kill-point launcher is needed")
    if not shutil.which("wine") or not shutil.which("Xvfb"):
        raise unittest.SkipTest("Wine and Xvfb are needed")


def digests(folder):
    return {p.relative_to(folder).as_posix(): hashlib.sha256(p.read_bytes()).hexdigest()
            for p in sorted(folder.rglob("*")) if p.is_file() and p.relative_to(folder).parts[0] != "data"}


class WineKillPoints(unittest.TestCase):
    package = app_package("1.6.0")

    def setUp(self):
        self.display = wine_boxes.WineDisplay().__enter__()
        self.addCleanup(self.display.__exit__, None, None, None)
        self.launcher = BUILD_WINDOWS / "tests" / "kill_points" / "TivaraKelm.exe"
        # The executable the update brings: the shipped build, so that the swap is visible.
        self.next_bytes = (BUILD_WINDOWS / "src" / "TivaraKelm.exe").read_bytes()

    def prepare(self):
        root = Path(tempfile.mkdtemp(prefix="kelm-wine-kill-"))
        self.addCleanup(shutil.rmtree, root, ignore_errors=True)
        install = root / "Tivara Kelm"
        (install / "app/public").mkdir(parents=True)
        shutil.copy(self.launcher, install / "TivaraKelm.exe")
        (install / "app/public/index.php").write_text("<?php echo 'old';\n")
        (install / "app/public/router.php").write_text("<?php return false;\n")
        (install / "app/VERSION").write_text("1.5.11\n")
        (install / "app/data").mkdir()
        (install / "app/data/kelm.sqlite").write_bytes(b"SQLite format 3\x00 the user's")
        (install / "php").mkdir()
        (install / "php/php.exe").write_text("not a program")
        (install / "update.url").write_text("https://localhost:9/unreachable.json\n")
        per_user = per_user_folder(self.display.env)
        shutil.rmtree(per_user, ignore_errors=True)
        self.addCleanup(shutil.rmtree, per_user, ignore_errors=True)
        staged = per_user / "update"
        with zipfile.ZipFile(io.BytesIO(self.package)) as archive:
            for name in archive.namelist():
                if not (name.startswith("data/") or name.lower().endswith(".sqlite")):
                    target = staged / "app" / name
                    target.parent.mkdir(parents=True, exist_ok=True)
                    target.write_bytes(archive.read(name))
        (staged / "TivaraKelm.exe.new").write_bytes(self.next_bytes)
        return root, install, staged

    def run_wine(self, root, argv, answers=(), count=0, kill=None, timeout=120):
        out = root / f"boxes-{len(list(root.glob('boxes-*')))}.jsonl"
        watcher = self.display.start_watcher(BUILD_WINDOWS, out, answers=answers, count=count, timeout=timeout)
        saved = self.display.env
        self.display.env = dict(saved, **({"KELM_KILL_AT": kill} if kill else {}))
        try:
            process = self.display.start(argv)
        finally:
            self.display.env = saved
        code = process.wait(timeout=timeout)
        process.stdout.close()
        watcher.wait(timeout=timeout + 30)
        return code, wine_boxes.read_boxes(out)

    def kill_and_restart(self, n):
        """True when step n (a number, or "@" and a text of the step) ended the elevated apply;
        then checks the next start."""
        root, install, staged = self.prepare()
        code, _ = self.run_wine(root, [install / "TivaraKelm.exe", "--apply-update", wine_boxes.windows_path(staged)],
                                kill=f"elevated-apply:{n}")
        if code != KILLED:
            return False
        app = install / "app"
        self.assertEqual((install / "TivaraKelm.exe").read_bytes(), self.launcher.read_bytes())
        pending = install / "TivaraKelm.exe.new"
        self.assertTrue(not pending.exists() or pending.read_bytes() == self.next_bytes, "pending is whole")

        # The next start finishes the copy, swaps, relaunches and announces; or, killed before the
        # marker named the staged folder (nothing copied yet), it starts the old version as it was.
        old_app = digests(app)
        code, boxes = self.run_wine(root, [install / "TivaraKelm.exe"], answers=["ok", "ok"], count=2)
        texts = [b["text"] for b in boxes]
        self.assertIn(code, (0, 1), texts)
        self.assertEqual(len(texts), 2, texts)
        self.assertTrue(texts[1].startswith(SERVER_NOT_STARTED), texts)
        self.assertFalse((install / "runtime/update-applying").exists())
        self.assertEqual((app / "data/kelm.sqlite").read_bytes(), b"SQLite format 3\x00 the user's")
        if (app / "VERSION").read_text() == "1.5.11\n":
            self.assertEqual(digests(app), old_app)
            self.assertEqual(old_app["public/index.php"], hashlib.sha256(b"<?php echo 'old';\n").hexdigest())
            self.assertEqual((install / "TivaraKelm.exe").read_bytes(), self.launcher.read_bytes())
            self.assertFalse(pending.exists())
            return True
        self.assertEqual(texts[0], updated_text("1.6.0", "• Γρηγορότερη εκτύπωση"))
        self.assertEqual((app / "VERSION").read_text(), "1.6.0\n")
        self.assertEqual(digests(app)["public/index.php"], hashlib.sha256(b"<?php echo '1.6.0';\n").hexdigest())
        self.assertEqual((install / "TivaraKelm.exe").read_bytes(), self.next_bytes)
        self.assertFalse(pending.exists())
        return True

    def test_killed_elevated_apply_is_finished_by_the_next_start(self):
        if os.environ.get("KELM_KILL_WALK") == "all":
            n = 1
            while self.kill_and_restart(n):
                n += 1
            self.assertGreater(n, 10)
            return
        # Steps named by what they write: the applying marker (nothing copied yet: the old version
        # starts as it was), the new executable being placed (its first chunk), the version file
        # (all else copied).
        for chosen in ("@write", "@TivaraKelm.exe.new.partial", "@VERSION"):
            with self.subTest(step=chosen):
                self.assertTrue(self.kill_and_restart(chosen), f"no step {chosen} in the apply")

if __name__ == "__main__":
    unittest.main()
