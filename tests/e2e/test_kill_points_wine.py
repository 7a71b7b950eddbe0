"""The elevated apply and the finish script of the Windows build under Wine, ended part-way.

The elevated apply is ended at chosen file-system steps by the kill-point launcher
(tests/kill_points/TivaraKelm.exe): the next start, with Wine's own cmd.exe running the real finish
script, must finish the copy, swap the executable and announce the update. By default three steps
(writing the applying marker, placing the executable, the version file); KELM_KILL_WALK=all walks
every step.

The finish script is ended after one of its commands: Wine's cmd.exe runs a copy of the real script
(the one the launcher writes into the temporary folder) cut after its Nth line. cmd.exe reads a
batch file a line at a time and finishes each command before it reads the next, and a batch file
that ends has nothing left to run, no clean-up of any kind; the script has one command a line and
no blocks. So a script cut after line N leaves the files exactly as a cmd.exe killed between lines
N and N+1 does. By default three cuts (after the copy beside the executable, after the rename over
it, after the marker); KELM_KILL_WALK=all cuts after every command before the relaunch. A kill
during the copy leaves TivaraKelm.exe.partial cut short, which stands here as a file of half the
bytes.

Run by hand with KELM_KILL_WALK=all on 2026-12-15 (Wine 8.0, the 2-core machine shared with other
test runs): the elevated apply ended at each of its 78 steps, about 6 s a step, and the finish
script cut after each of its 18 commands before the relaunch, about 8 s a cut; the whole file took
11 min 18 s and passed. The default run takes under 2 min."""

import hashlib
import io
import os
import shutil
import tempfile
import time
import unittest
import zipfile
from pathlib import Path

from e2e import wine_boxes
from e2e.harness import BUILD_WINDOWS, wait_until
from e2e.test_update_wine import per_user_folder
from e2e.update_world import app_package, updated_text

KILLED = 86
SERVER_NOT_STARTED = "Δεν ξεκίνησε ο διακομιστής:\n"
UPDATED = updated_text("1.6.0", "• Γρηγορότερη εκτύπωση")
FINISH_SCRIPT = "tivara-kelm-finish-update.bat"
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
        # The executable the update brings: the shipped build, so that the swap is visible.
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
        self.assert_user_data_kept(install)
        if (app / "VERSION").read_text() == "1.5.11\n":
            self.assertEqual(digests(app), old_app)
            self.assertEqual(old_app["public/index.php"], hashlib.sha256(b"<?php echo 'old';\n").hexdigest())
            self.assertEqual((install / "TivaraKelm.exe").read_bytes(), self.launcher.read_bytes())
            self.assertFalse(pending.exists())
            return True
        self.assertEqual(texts[0], UPDATED)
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


class WineFinishScriptKills(WineInstall):
    """The elevated apply has put the app folder and TivaraKelm.exe.new in place and written the
    just-updated marker; the finish script, swapping the executable, is ended part-way. The next
    start must find TivaraKelm.exe the old or the new one whole, swap it (or have it swapped), and
    announce the update; the app folder stays 1.6.0 throughout and the user's data untouched."""

    def applied(self, root=None):
        """The install after the elevated apply; returns the root and the install folder."""
        root, install, staged = self.prepare(root)
        shutil.copytree(staged / "app", install / "app", dirs_exist_ok=True)
        shutil.copy(staged / "TivaraKelm.exe.new", install / "TivaraKelm.exe.new")
        (install / "runtime").mkdir()
        (install / "runtime/just-updated").write_text("1")
        return root, install

    def finish_script_lines(self, root):
        """The finish script that the kill-point launcher writes for an install in `root`, as its
        lines. Another process holds TivaraKelm.exe meanwhile, so that the script's tries last long
        enough to read it from the temporary folder; let go, the script swaps and starts the new
        launcher, which announces the update."""
        _, install = self.applied(root)
        script = wine_boxes.wine_folder(self.display.env, "TEMP") / FINISH_SCRIPT
        script.unlink(missing_ok=True)
        holder = wine_boxes.FileHolder(self.display, BUILD_WINDOWS, install / "TivaraKelm.exe")
        self.addCleanup(holder.release)
        out = root / "boxes-script.jsonl"
        watcher = self.display.start_watcher(BUILD_WINDOWS, out, answers=["ok", "ok"], count=2, timeout=120)
        launcher = self.display.start([install / "TivaraKelm.exe"])
        self.assertEqual(launcher.wait(timeout=120), 0, "the start scheduled the swap")
        launcher.stdout.close()
        text = wait_until(lambda: script.exists() and script.read_bytes(), 20)
        holder.release()
        watcher.wait(timeout=150)
        self.assertTrue(text, "the launcher wrote the finish script")
        self.assertEqual([b["text"] for b in wine_boxes.read_boxes(out)][:1], [UPDATED])
        self.assertEqual((install / "TivaraKelm.exe").read_bytes(), self.next_bytes)
        return text.decode().split("\r\n")[:-1]

    def restart(self, root, install):
        """Starts the launcher as the shortcut does; asserts that it, or the new launcher that its
        finish script starts, announces the update and goes on to the server."""
        code, boxes = self.run_wine(root, [install / "TivaraKelm.exe"], answers=["ok", "ok"], count=2)
        texts = [b["text"] for b in boxes]
        self.assertIn(code, (0, 1), texts)
        self.assertEqual(len(texts), 2, texts)
        self.assertEqual(texts[0], UPDATED)
        self.assertTrue(texts[1].startswith(SERVER_NOT_STARTED), texts)

    def assert_swapped(self, install, app_before):
        self.assertEqual((install / "TivaraKelm.exe").read_bytes(), self.next_bytes)
        self.assertFalse((install / "TivaraKelm.exe.new").exists())
        self.assertFalse((install / "TivaraKelm.exe.partial").exists())
        self.assertEqual((install / "app/VERSION").read_text(), "1.6.0\n")
        self.assertEqual(digests(install / "app"), app_before)
        self.assert_user_data_kept(install)

    def cut_and_restart(self, root, lines, n):
        """Runs the script's first n lines on a fresh install in `root`, then starts the launcher."""
        _, install = self.applied(root)
        app_before = digests(install / "app")
        cut = root / "cut.bat"
        cut.write_bytes("".join(line + "\r\n" for line in lines[:n]).encode())
        process = self.display.start(["cmd.exe", "/C", wine_boxes.windows_path(cut)])
        process.wait(timeout=120)
        process.stdout.close()
        exe = (install / "TivaraKelm.exe").read_bytes()
        self.assertIn(exe, (self.launcher.read_bytes(), self.next_bytes), "the executable is whole")
        pending = install / "TivaraKelm.exe.new"
        self.assertTrue(pending.exists() or exe == self.next_bytes, "the pending file stays until the swap")

        self.restart(root, install)
        self.assert_swapped(install, app_before)

    def test_finish_script_ended_after_each_command(self):
        root = Path(tempfile.mkdtemp(prefix="kelm-wine-cut-"))
        self.addCleanup(shutil.rmtree, root, ignore_errors=True)
        lines = self.finish_script_lines(root)
        relaunch = next(i for i, line in enumerate(lines) if line.startswith("start "))
        commands = [i + 1 for i, line in enumerate(lines[:relaunch]) if not line.startswith(":")]
        if os.environ.get("KELM_KILL_WALK") != "all":
            # After the copy beside the executable, after the rename over it, after the marker.
            chosen = ("copy ", "move ", "echo 1>")
            commands = [n for n in commands if lines[n - 1].startswith(chosen)]
            self.assertEqual(len(commands), len(chosen), lines)
        for n in commands:
            with self.subTest(after=lines[n - 1]):
                self.cut_and_restart(root, lines, n)

    def test_copy_cut_short_beside_the_executable_is_never_run(self):
        """A script killed during its copy leaves TivaraKelm.exe.partial cut short beside the old
        executable. A start moments later skips the swap it just tried and runs the old executable
        whole; a start after the swap lock's span swaps, overwriting the partial file."""
        root, install = self.applied()
        app_before = digests(install / "app")
        (install / "TivaraKelm.exe.partial").write_bytes(self.next_bytes[:len(self.next_bytes) // 2])
        (install / "runtime/exe-swap.lock").write_text(time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime()))
        self.restart(root, install)
        self.assertEqual((install / "TivaraKelm.exe").read_bytes(), self.launcher.read_bytes())
        self.assertIn(" pending exe swap skipped (recent try)\n",
                      (per_user_folder(self.display.env) / "kelm-update.log").read_text())

        (install / "runtime/exe-swap.lock").write_text("2020-01-01T00:00:00Z\n")
        self.restart(root, install)
        self.assert_swapped(install, app_before)


if __name__ == "__main__":
    unittest.main()
