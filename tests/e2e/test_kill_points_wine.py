"""The elevated apply of the Windows build under Wine, ended part-way.

The elevated apply is ended at chosen file-system steps by the kill-point launcher
(tests/kill_points/TivaraKelm.exe): the next start, with Wine's own cmd.exe running the real finish
script, must finish the copy, place the executable and start the new version, or start the old
version as it was. By default five steps (keeping the old version, writing the applying marker,
copying the new executable beside the old one, renaming it into place once the running one is aside,
the version file); KELM_KILL_WALK=all walks every step.

Windows cannot put a file in the place of a running program's in one step: the running file is
renamed aside (TivaraKelm.exe.old), then the new one into its place. Ended between the two renames,
the install folder holds both files whole and no TivaraKelm.exe; the walk then starts the program
from its side name, as a maintainer would, and that start puts the new one in place.

Run by hand with KELM_KILL_WALK=all on 2026-12-15 (Wine 8.0, the 2-core machine shared with other
test runs), before the executable was placed by the installing run: the elevated apply ended at each
of its 78 steps, about 6 s a step, and passed."""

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
from e2e.update_world import app_package

KILLED = 86
SERVER_NOT_STARTED = "Δεν ξεκίνησε ο διακομιστής:\n"
USER_DATABASE = b"SQLite format 3\x00 the user's"
PER_USER_DATA = {"kelm.sqlite": b"SQLite format 3\x00 per-user", "settings.json": b'{"printer": "Canon"}',
                 "photos/1.jpg": b"\xff\xd8 a photo"}


def setUpModule():
    if not BUILD_WINDOWS or not (BUILD_WINDOWS / "tests" / "kill_points" / "TivaraKelm.exe").exists():
        raise unittest.SkipTest("the Windows build with the kill-point launcher is needed")
    if not shutil.which("wine") or not shutil.which("Xvfb"):
        raise unittest.SkipTest("Wine and Xvfb are needed")


def digests(folder, skip_top=("data",)):
    return {p.relative_to(folder).as_posix(): hashlib.sha256(p.read_bytes()).hexdigest()
            for p in sorted(folder.rglob("*")) if p.is_file() and p.relative_to(folder).parts[0] not in skip_top}


class WineInstall(unittest.TestCase):
    """The old version installed under Wine, on a display of the test's own: the kill-point
    launcher as TivaraKelm.exe, the user's data in app\\data and in the per-user data folder, and
    the update to 1.6.0 staged in the per-user folder (the shipped launcher as its executable)."""

    package = app_package("1.6.0")

    def setUp(self):
        self.display = wine_boxes.WineDisplay().__enter__()
        self.addCleanup(self.display.__exit__, None, None, None)
        self.launcher = BUILD_WINDOWS / "tests" / "kill_points" / "TivaraKelm.exe"
        # The executable the update brings: the shipped build, so that the placing is visible.
        self.next_bytes = (BUILD_WINDOWS / "src" / "TivaraKelm.exe").read_bytes()

    def prepare(self, root=None):
        """A fresh install in `root` (by default a new folder); returns the root, the install
        folder and the staged update folder."""
        if root is None:
            root = Path(tempfile.mkdtemp(prefix="kelm-wine-kill-"))
            self.addCleanup(shutil.rmtree, root, ignore_errors=True)
        install = root / "Tivara Kelm"
        shutil.rmtree(install, ignore_errors=True)
        (install / "app/public").mkdir(parents=True)
        shutil.copy(self.launcher, install / "TivaraKelm.exe")
        (install / "app/public/index.php").write_text("<?php echo 'old';\n")
        (install / "app/public/router.php").write_text("<?php return false;\n")
        (install / "app/VERSION").write_text("1.5.11\n")
        (install / "app/data").mkdir()
        (install / "app/data/kelm.sqlite").write_bytes(USER_DATABASE)
        (install / "php").mkdir()
        (install / "php/php.exe").write_text("not a program")
        (install / "update.url").write_text("https://localhost:9/unreachable.json\n")
        per_user = per_user_folder(self.display.env)
        shutil.rmtree(per_user, ignore_errors=True)
        self.addCleanup(shutil.rmtree, per_user, ignore_errors=True)
        for name, data in PER_USER_DATA.items():
            (per_user / "data" / name).parent.mkdir(parents=True, exist_ok=True)
            (per_user / "data" / name).write_bytes(data)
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
        if not count:
            watcher.terminate()  # it would answer boxes until its time-out; none can come now
        watcher.wait(timeout=timeout + 30)
        return code, wine_boxes.read_boxes(out)

    def assert_user_data_kept(self, install):
        self.assertEqual((install / "app/data/kelm.sqlite").read_bytes(), USER_DATABASE)
        data = per_user_folder(self.display.env) / "data"
        self.assertEqual(digests(data, skip_top=()),
                         {name: hashlib.sha256(d).hexdigest() for name, d in PER_USER_DATA.items()})


class WineKillPoints(WineInstall):
    def kill_and_restart(self, n):
        """True when step n (a number, or "@" and a text of the step) ended the elevated apply;
        then checks the next start."""
        root, install, staged = self.prepare()
        step = str(n).replace("{install}", wine_boxes.windows_path(install))
        code, _ = self.run_wine(root, [install / "TivaraKelm.exe", "--apply-update", wine_boxes.windows_path(staged)],
                                kill=f"elevated-apply:{step}")
        if code != KILLED:
            return False
        app = install / "app"
        exe, side = install / "TivaraKelm.exe", install / "TivaraKelm.exe.old"
        start = exe
        if exe.exists():
            self.assertIn(exe.read_bytes(), (self.launcher.read_bytes(), self.next_bytes), "the executable is whole")
        else:
            # Between the two renames: both programs whole beside the missing name.
            self.assertEqual(side.read_bytes(), self.launcher.read_bytes())
            self.assertEqual((install / "runtime/next-version/TivaraKelm.exe").read_bytes(), self.next_bytes)
            start = side

        # The next start finishes the switch and relaunches, and the new version's first start goes
        # as far as the server (its trial is still to come, as this PHP cannot start); or, killed
        # before the new version was whole under its name (nothing switched yet), the old version
        # starts as it was (its update check, with no update host here, fails for the network and is
        # only logged).
        old_app = digests(app if app.exists() else install / "runtime/previous-version/app")
        boxes_expected = 1
        code, boxes = self.run_wine(root, [start], answers=["ok"] * boxes_expected, count=boxes_expected)
        texts = [b["text"] for b in boxes]
        self.assertIn(code, (0, 1), texts)
        self.assertEqual(len(texts), boxes_expected, texts)
        self.assertTrue(texts[-1].startswith(SERVER_NOT_STARTED), texts)
        self.assertFalse((install / "runtime/next-version").exists())
        self.assert_user_data_kept(install)
        if (app / "VERSION").read_text() == "1.5.11\n":
            self.assertEqual(digests(app), old_app)
            self.assertEqual(old_app["public/index.php"], hashlib.sha256(b"<?php echo 'old';\n").hexdigest())
            self.assertEqual(exe.read_bytes(), self.launcher.read_bytes())
            return True
        self.assertEqual((app / "VERSION").read_text(), "1.6.0\n")
        self.assertEqual((per_user_folder(self.display.env) / "runtime/just-updated").read_text(), "1.6.0")
        kept = install / "runtime/previous-version"
        self.assertEqual(digests(kept / "app")["public/index.php"], hashlib.sha256(b"<?php echo 'old';\n").hexdigest())
        self.assertEqual((kept / "TivaraKelm.exe").read_bytes(), self.launcher.read_bytes(), "the old version is kept")
        self.assertEqual(digests(app)["public/index.php"], hashlib.sha256(b"<?php echo '1.6.0';\n").hexdigest())
        self.assertEqual(exe.read_bytes(), self.next_bytes)
        self.assertFalse((install / "TivaraKelm.exe.partial").exists())
        return True

    def test_killed_elevated_apply_is_finished_by_the_next_start(self):
        if os.environ.get("KELM_KILL_WALK") == "all":
            n = 1
            while self.kill_and_restart(n):
                n += 1
            self.assertGreater(n, 10)
            return
        # Steps named by what they change: the new version written (nothing switched yet: the old
        # version starts as it was), the new version whole under its name, the running executable
        # renamed aside, the installed application moved to the kept place, the new one moved in.
        for chosen in ("@next-version.partial", "@rename {install}\\runtime\\next-version.partial",
                       "@rename {install}\\TivaraKelm.exe", "@rename {install}\\app",
                       "@rename {install}\\runtime\\next-version\\app"):
            with self.subTest(step=chosen):
                self.assertTrue(self.kill_and_restart(chosen), f"no step {chosen} in the apply")


if __name__ == "__main__":
    unittest.main()
