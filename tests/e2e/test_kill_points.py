"""Pulling the plug anywhere: the test build of the launcher (tests/kill_points, live kill points)
ends itself at the Nth file-system step of one operation (KELM_KILL_AT="<operation>:<N>"); each
test walks N from 1 until the operation runs to its end, and after every kill starts the launcher
normally and checks what an interrupted operation must never break:

- app/VERSION names the version whose files are there (the app folder's digests are those of the
  old version, or of the old version with the package copied over it);
- the user's data (app/data and the per-user data folder) is byte for byte what it was;
- TivaraKelm.exe is the old one or the new one whole, the new one exactly when app/VERSION names the
  new version once the next start has finished the switch of trees;
- the next start goes on (to the server, which these sandboxes cannot start) or offers the update
  again, and a later update, accepted, installs the new version whole.

The keeping of the old version is part of the apply walks; the undo of a new version whose first
start fails has a walk of its own (RollbackWalk).

PHP provisioning runs through tests/kelm_ops.exe (the launcher's address of the PHP download is
fixed at build time); runtime/php must never be there incomplete."""

import hashlib
import io
import shutil
import unittest
import zipfile
from pathlib import Path

from e2e.app_sandbox import PHP, port_open
from e2e.harness import BUILD_LINUX, Sandbox, linux_program, update_log
from e2e.update_world import app_package, module_server

KILLED = 86  # os::kKilledExitCode
OLD_VERSION = "1.5.11"
NEW_VERSION = "1.6.0"
NEW_EXE = b"\x7fELF the next launcher " + bytes(range(256)) * 300
SERVER_NOT_STARTED = "Δεν ξεκίνησε ο διακομιστής:\n"
OLD_APP = {
    "public/index.php": "<?php echo 'old';\n",
    "public/router.php": "<?php return false;\n",
    "public/only-old.php": "kept by every update",
    "VERSION": OLD_VERSION + "\n",
    "CHANGELOG.md": "## 1.5.11\n- old\n",
}
USER_DATA = {"app/data/kelm.sqlite": b"SQLite format 3\x00 the user's database",
             "app/data/settings.json": b'{"printer": "Canon"}'}
PER_USER_DATA = {"kelm.sqlite": b"SQLite format 3\x00 per-user", "photos/1.jpg": b"\xff\xd8 a photo"}
SERVER = None


def setUpModule():
    global SERVER
    SERVER = module_server()


def kill_point_launcher():
    program = BUILD_LINUX / "tests" / "kill_points" / "TivaraKelm.exe"
    if not program.exists():
        raise unittest.SkipTest(f"the kill-point launcher is not built in {BUILD_LINUX}")
    return program


def digests(folder, skip_top=("data",)):
    """{relative path: SHA-256} of the files below folder, top-level names in skip_top left out."""
    result = {}
    for path in sorted(folder.rglob("*")):
        relative = path.relative_to(folder)
        if relative.parts[0] in skip_top or not path.is_file():
            continue
        result[relative.as_posix()] = hashlib.sha256(path.read_bytes()).hexdigest()
    return result


def package_digests(data):
    """What the package brings to the app folder: all but its top-level data folders (any case)."""
    with zipfile.ZipFile(io.BytesIO(data)) as archive:
        return {name: hashlib.sha256(archive.read(name)).hexdigest() for name in archive.namelist()
                if not name.endswith("/") and name.split("/")[0].lower() != "data"}


class KillWalk(unittest.TestCase):
    """One sandbox per kill: the old version installed with user data, an update to 1.6.0 (with a
    new executable) offered by the local server."""

    package = app_package(NEW_VERSION)

    def setUp(self):
        self.launcher = kill_point_launcher()
        SERVER.reset()
        SERVER.offer(NEW_VERSION, package=self.package, exe=NEW_EXE)
        old = {name: hashlib.sha256(text.encode()).hexdigest() for name, text in OLD_APP.items()}
        self.old_app = old
        self.new_app = {**old, **package_digests(self.package)}

    def sandbox(self):
        box = Sandbox(app=False)
        self.addCleanup(box.close)
        shutil.copy2(self.launcher, box.install / "TivaraKelm.exe")
        box.add_fakes("zenity", "cmd.exe", "icacls", "powershell", "pkexec")
        box.write("update.url", f"{SERVER.base}/latest.json\n")
        for name, text in OLD_APP.items():
            box.write(f"app/{name}", text)
        for name, data in USER_DATA.items():
            box.write(name, data)
        for name, data in PER_USER_DATA.items():
            box.write(name, data, base=box.local / "Tivara Kelm" / "data")
        box.write("php/php.exe", "not a program")
        return box

    def start(self, box, *args, answer, kill=None, **env):
        """One run of the launcher; zenity answers every question with `answer` (0 Yes, 1 No)."""
        box.fake_log.unlink(missing_ok=True)
        for leftover in box.scenarios.glob("*.runs"):
            leftover.unlink()
        box.add_fakes(scenarios={"zenity": {"exit": answer}, "pkexec": {"exec": True}})
        extra = {"KELM_KILL_AT": kill} if kill else {}
        return box.run(*args, **extra, **env)

    def walk(self, operation, interrupt):
        """Calls interrupt(box, kill) for N = 1, 2, … until a run is not killed, then checks the
        sandbox after each kill. Returns the number of kill points walked."""
        n = 0
        while True:
            n += 1
            box = self.sandbox()
            ran = interrupt(box, f"{operation}:{n}")
            if ran.returncode != KILLED:
                break
            with self.subTest(kill=ran.stderr.decode(errors="replace").strip()):
                self.check_after_kill(box)
        self.assertGreater(n, 3, f"{operation}: too few kill points; the last run: {ran.stderr!r}")
        return n - 1

    def next_starts(self, box):
        """Starts the launcher, answering No, until a start goes on to the server (which these
        sandboxes cannot start); the starts before it may hand over (finishing the interrupted
        copy). Returns the boxes of the last. The new executable, once in place, is not a program:
        the launcher stands in for it (its bytes are checked before)."""
        for _ in range(4):
            if (box.install / "TivaraKelm.exe").read_bytes() == NEW_EXE:
                shutil.copy2(self.launcher, box.install / "TivaraKelm.exe")
            ran = self.start(box, answer=1)
            self.assertIn(ran.returncode, (0, 1), ran.stderr)
            boxes = box.boxes()
            if boxes and boxes[-1][0] == "error" and boxes[-1][2].startswith(SERVER_NOT_STARTED):
                return boxes
            self.assertEqual(ran.returncode, 0, boxes)
        self.fail("no start went on to the server")

    def check_after_kill(self, box):
        exe = (box.install / "TivaraKelm.exe").read_bytes()
        self.assertIn(exe, (NEW_EXE, self.launcher.read_bytes()), "the executable is whole")
        boxes = self.next_starts(box)
        app = box.install / "app"
        version = (app / "VERSION").read_text().strip()
        self.assertIn(version, (OLD_VERSION, NEW_VERSION))
        self.assertEqual(digests(app), self.old_app if version == OLD_VERSION else self.new_app,
                         f"app/VERSION says {version}")
        self.assert_user_data(box)
        if exe == NEW_EXE:
            self.assertEqual(version, NEW_VERSION, "the new executable goes with the new application")
        if version == OLD_VERSION:
            self.assertIn("question", [b[0] for b in boxes], "the update is offered again")

        # The new version's first start is its trial, still to come while PHP cannot start here;
        # once it has held (its marker gone, the version held), a later update, accepted, installs
        # the new version whole. (The launcher standing in for the new one is the old version, so
        # the update is offered in any case.)
        marker = box.local / "Tivara Kelm" / "runtime" / "just-updated"
        if version == NEW_VERSION:
            self.assertEqual(marker.read_text(), NEW_VERSION)
            self.assertEqual(digests(box.install / "runtime/previous-version/app"), self.old_app)
            marker.unlink()
            (marker.parent / "held-version").write_text(NEW_VERSION)  # as a trial that held leaves it
        if (box.install / "TivaraKelm.exe").read_bytes() == NEW_EXE:
            shutil.copy2(self.launcher, box.install / "TivaraKelm.exe")
        self.assertEqual(self.start(box, answer=0).returncode, 0)
        self.assertEqual((app / "VERSION").read_text().strip(), NEW_VERSION)
        self.assertEqual(digests(app), self.new_app)
        self.assertEqual((box.install / "TivaraKelm.exe").read_bytes(), NEW_EXE)
        self.assertFalse((box.install / "TivaraKelm.exe.partial").exists())
        self.assertFalse((box.install / "runtime" / "next-version").exists())
        self.assert_user_data(box)

    def assert_user_data(self, box):
        for name, data in USER_DATA.items():
            self.assertEqual((box.install / name).read_bytes(), data, name)
        per_user = box.local / "Tivara Kelm" / "data"
        for name, data in PER_USER_DATA.items():
            self.assertEqual((per_user / name).read_bytes(), data, name)

    def test_staging(self):
        self.walk("stage", lambda box, kill: self.start(box, answer=0, kill=kill))

    def test_direct_apply(self):
        self.walk("apply", lambda box, kill: self.start(box, answer=0, kill=kill))

    def test_elevated_apply(self):
        def interrupt(box, kill):
            staged = box.local / "Tivara Kelm" / "update"
            with zipfile.ZipFile(io.BytesIO(self.package)) as archive:
                for name in archive.namelist():
                    if not (name.startswith("data/") or name.lower().endswith(".sqlite")):
                        box.write(name, archive.read(name), base=staged / "app")
            box.write("TivaraKelm.exe.new", NEW_EXE, base=staged)
            return self.start(box, "--apply-update", str(staged), answer=0, kill=kill)

        self.walk("elevated-apply", interrupt)


class RollbackWalk(KillWalk):
    """The undo of a new version whose first start fails, killed anywhere: 1.6.0, whose router does
    not parse, installed over 1.5.11 with real PHP; its trial gets HTTP 500 from the start page and
    the kept 1.5.11 is put back. After a kill the next start runs 1.6.0 with its trial still to come
    (and undoes it) or finishes putting 1.5.11 back: either way 1.5.11 ends up whole, never a mix,
    the user's data byte for byte as it was. There is no display: the restored version's start ends
    at its window. The kill-point build's trial waits 3 s for the start page, not 30."""

    package = app_package(NEW_VERSION, extra={"public/router.php": "<?php this does not parse\n",
                                              "public/added.php": "<?php echo 'new';\n"})

    def setUp(self):
        super().setUp()
        if port_open():
            self.skipTest("something else listens on 127.0.0.1:8091")
        SERVER.reset()
        SERVER.offer(NEW_VERSION, package=self.package)

    def installed_broken(self):
        box = self.sandbox()
        box.write("runtime/failed-trials", f"{NEW_VERSION}\n2\n")  # its last try: failed for all once undone
        (box.install / "php/php.exe").unlink()
        (box.install / "php/php.exe").symlink_to(PHP)
        self.assertEqual(self.start(box, answer=0).returncode, 0)
        self.assertEqual((box.install / "app/VERSION").read_text().strip(), NEW_VERSION)
        return box

    def test_rollback(self):
        n, walked = 0, 0
        while True:
            n += 1
            box = self.installed_broken()
            ran = self.start(box, answer=0, kill=f"rollback:{n}", DISPLAY="")
            if ran.returncode != KILLED:
                break
            walked += 1
            with self.subTest(kill=ran.stderr.decode(errors="replace").strip()):
                version_file = box.install / "app/VERSION"  # missing between the renames of the undo
                version = version_file.read_text().strip() if version_file.exists() else None
                if version == NEW_VERSION and not (box.install / "runtime/undone-version").exists():
                    self.assertEqual((box.install / "runtime/previous-version/app/VERSION").read_text().strip(),
                                     OLD_VERSION, "the trial is still to come, with the version to go back to")
                self.assertIn(self.start(box, answer=0, DISPLAY="").returncode, (0, 1))
                self.assert_rolled_back(box)
        self.assertGreater(walked, 2, f"too few kill points; the last run: {ran.stderr!r}")
        self.assert_rolled_back(box)
        self.assertIn(f"rollback: {NEW_VERSION} → {OLD_VERSION}: η αρχική σελίδα δεν απάντησε σωστά: HTTP 500",
                      update_log(box.local / "Tivara Kelm"))

    def assert_rolled_back(self, box):
        self.assertEqual((box.install / "app/VERSION").read_text().strip(), OLD_VERSION)
        self.assertEqual(digests(box.install / "app"), self.old_app)
        self.assertEqual((box.install / "runtime/failed-version").read_text().strip(), NEW_VERSION)
        for gone in ("runtime/previous-version", "runtime/undone-version", "TivaraKelm.exe.partial"):
            self.assertFalse((box.install / gone).exists(), gone)
        self.assertFalse((box.local / "Tivara Kelm" / "runtime" / "just-updated").exists())
        self.assert_user_data(box)

    # The update walks are KillWalk's.
    test_staging = test_direct_apply = test_elevated_apply = None


class MigrationWalk(unittest.TestCase):
    """The data in the app folder copied to the per-user data folder, killed anywhere: each file
    there is afterwards absent or whole, and after the next start whole; the app folder's own
    copy is never touched."""

    def test_migration(self):
        launcher = kill_point_launcher()
        n = 0
        while True:
            n += 1
            box = Sandbox()
            self.addCleanup(box.close)
            shutil.copy2(launcher, box.install / "TivaraKelm.exe")
            box.add_fakes("zenity", "powershell")
            for name, data in USER_DATA.items():
                box.write(name, data)
            box.write("php/php.exe", "not a program")
            ran = box.run("--noupdate", KELM_KILL_AT=f"migrate:{n}")
            if ran.returncode != KILLED:
                break
            per_user = box.local / "Tivara Kelm" / "data"
            with self.subTest(kill=ran.stderr.decode(errors="replace").strip()):
                for name, data in USER_DATA.items():
                    target = per_user / Path(name).name
                    if target.exists():
                        self.assertEqual(target.read_bytes(), data)
                box.run("--noupdate")
                for name, data in USER_DATA.items():
                    self.assertEqual((box.install / name).read_bytes(), data)
                    self.assertEqual((per_user / Path(name).name).read_bytes(), data)
        self.assertGreater(n, 3)


class PhpProvisioningWalk(unittest.TestCase):
    """The PHP download and unpacking, killed anywhere: the per-user runtime/php is afterwards absent
    or whole, and the next provisioning leaves it whole; nothing goes into the install folder."""

    def test_provisioning(self):
        ops = linux_program("kelm_ops.exe")
        files = {"php.exe": b"MZ php " * 500, "php8ts.dll": b"MZ dll " * 3000, "ext/php_gd.dll": b"MZ gd " * 800,
                 "ext/php_sqlite3.dll": b"MZ sqlite " * 800}
        out = io.BytesIO()
        with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
            for name, data in files.items():
                archive.writestr(name, data)
        SERVER.reset()
        SERVER.routes["/php.zip"] = out.getvalue()
        n = 0
        while True:
            n += 1
            box = Sandbox()
            self.addCleanup(box.close)
            box.add_fakes("zenity")
            run = lambda **extra: box.run("php", str(box.install), f"{SERVER.base}/php.zip",
                                          hashlib.sha256(out.getvalue()).hexdigest(), exe=ops, **extra)
            ran = run(KELM_KILL_AT=f"php:{n}")
            if ran.returncode != KILLED:
                self.assertEqual(ran.returncode, 0, ran.stderr)
                break
            runtime = box.local / "Tivara Kelm" / "runtime"
            php = runtime / "php"
            with self.subTest(kill=ran.stderr.decode(errors="replace").strip()):
                if php.exists():
                    self.assertEqual(digests(php), digests_of(files))
                self.assertEqual(run().returncode, 0)
                self.assertEqual(digests(php), digests_of(files))
                self.assertTrue((runtime / "php.ini").exists())
                self.assertEqual(sorted(p.name for p in box.install.iterdir()), ["app"])
        self.assertGreater(n, 3)


def digests_of(files):
    return {name: hashlib.sha256(data).hexdigest() for name, data in files.items()}


if __name__ == "__main__":
    unittest.main()
