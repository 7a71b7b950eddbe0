"""A shop PC's accounts on the Linux build: the install folder belongs to root (as Program Files
belongs to the administrators), the launcher runs as unprivileged accounts (setpriv), and the
stand-in of the elevation is a set-uid copy of the pkexec stand-in. Real PHP, real windows on an Xvfb
display of the test's own that every account may use (-ac).

What must hold: a staff account starts the kiosk and it serves, with everything it writes in its own
per-user folder; an update through the elevation leaves the install folder root's, with no grant, and
both accounts then run the new version; what a user can plant (a marker in its own folder) makes
nothing copy into the install folder, and a link found at the destination is replaced, never written
through."""

import hashlib
import json
import os
import pwd
import shutil
import stat
import subprocess
import unittest
from pathlib import Path

from e2e.app_sandbox import AppSandbox, port_open
from e2e.harness import linux_program, wait_until
from e2e.update_world import app_package, module_server

STAFF, OTHER = 1000, 1001
SERVER = None
DISPLAY = None


def setUpModule():
    global SERVER, DISPLAY
    SERVER = module_server()
    if os.geteuid() == 0 and shutil.which("Xvfb"):
        DISPLAY = open_display()


def tearDownModule():
    if DISPLAY is not None:
        DISPLAY[1].kill()
        DISPLAY[1].wait()


def open_display():
    """An Xvfb display without access control, so that other accounts' windows may use it; (name,
    process), or None."""
    for number in range(400, 500):
        if Path(f"/tmp/.X11-unix/X{number}").exists() or Path(f"/tmp/.X{number}-lock").exists():
            continue
        process = subprocess.Popen(["Xvfb", f":{number}", "-ac", "-nolisten", "tcp", "-screen", "0", "1280x800x24"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if wait_until(lambda: Path(f"/tmp/.X11-unix/X{number}").exists() or process.poll() is not None, 10) \
                and process.poll() is None:
            return f":{number}", process
        process.kill()
        process.wait()
    return None


def tree(folder):
    """{relative path: (owner, mode, SHA-256 or link target or None)} of everything below folder."""
    result = {}
    for path in sorted(folder.rglob("*")):
        info = path.lstat()
        if path.is_symlink():
            content = "-> " + os.readlink(path)
        elif path.is_file():
            content = hashlib.sha256(path.read_bytes()).hexdigest()
        else:
            content = None
        result[path.relative_to(folder).as_posix()] = (info.st_uid, stat.S_IMODE(info.st_mode), content)
    return result


def account_name(uid):
    """The name the launcher gives the account: its passwd name, or its number without one."""
    try:
        return pwd.getpwuid(uid).pw_name
    except KeyError:
        return str(uid)


class Account:
    """One account's side of the sandbox: its home with the per-user folders, its temporary folder
    and the log of the stand-ins it starts; all of it owned by that account."""

    def __init__(self, box, uid):
        self.uid = uid
        self.home = box.root / f"home-{uid}"
        self.local = self.home / "AppData" / "Local"
        self.runtime = self.local / "Tivara Kelm" / "runtime"
        self.data = self.local / "Tivara Kelm" / "data"
        self.temp = self.home / "temp"
        self.fake_log = self.home / "fake-log.jsonl"
        for folder in (self.local, self.home / "AppData" / "Roaming", self.temp):
            folder.mkdir(parents=True)
        for path in [self.home, *self.home.rglob("*")]:
            os.chown(path, uid, uid)

    def env(self, box, **extra):
        values = dict(LOCALAPPDATA=str(self.local), APPDATA=str(self.home / "AppData" / "Roaming"),
                      USERPROFILE=str(self.home), HOME=str(self.home), TMPDIR=str(self.temp),
                      KELM_FAKE_LOG=str(self.fake_log), XDG_RUNTIME_DIR=str(self.temp), DISPLAY=DISPLAY[0])
        values.update(extra)
        return box.env(**values)

    def boxes(self, box):
        return self.seen(box, box.boxes)

    def calls(self, box, name):
        return self.seen(box, lambda: box.fake_calls(name))

    def seen(self, box, read):
        """What `read` finds in this account's log of the stand-ins."""
        saved, box.fake_log = box.fake_log, self.fake_log
        try:
            return read()
        finally:
            box.fake_log = saved

    def served(self):
        """Whether this account's PHP serves: its own log says so and the port answers."""
        log = self.runtime / "kelm.log"
        return log.exists() and "Development Server" in log.read_text(errors="replace") and port_open()

    def close(self, process):
        """Closes the launcher by its exit flag: written until it ends, as a flag written before the
        window opened is removed as an earlier run's. Its exit code."""
        flag = self.data / "exit.flag"

        def ended():
            if not flag.exists():
                flag.write_text("")
            return process.poll() is not None
        wait_until(ended, 30, 0.5)
        return process.wait(timeout=5)


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv") and shutil.which("Xvfb"),
                     "needs root (for a root-owned install folder), setpriv and Xvfb")
class Accounts(unittest.TestCase):
    def setUp(self):
        if DISPLAY is None:
            self.skipTest("no display for other accounts")
        if port_open():
            self.skipTest("something else listens on 127.0.0.1:8091")
        SERVER.reset()
        self.box = AppSandbox()
        self.addCleanup(self.box.close)
        self.box.add_launcher()
        self.box.add_fakes("zenity", "powershell", "rundll32", "cmd.exe", "icacls")
        self.box.write("app/VERSION", "1.5.11\n")
        self.box.write("update.url", f"{SERVER.base}/latest.json\n")
        # The elevation: a set-uid copy of the stand-in, which runs the launcher as root.
        elevate = self.box.root / "elevate"
        elevate.mkdir()
        shutil.copy(linux_program("fake"), elevate / "pkexec")
        os.chmod(elevate / "pkexec", 0o4755)
        (self.box.scenarios / "pkexec.json").write_text('{"exec": true}')
        self.box.root.chmod(0o755)
        self.box.bin.chmod(0o755)
        self.box.scenarios.chmod(0o755)
        self.path = f"{self.box.bin}:{elevate}:/usr/bin:/bin"
        for path in [self.box.install, *self.box.install.rglob("*")]:
            os.lchown(path, 0, 0)
        self.staff = Account(self.box, STAFF)
        self.other = Account(self.box, OTHER)
        self.processes = []
        self.addCleanup(self.stop_all)

    def stop_all(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()

    def start(self, account, *args, answers=None, program="TivaraKelm.exe", **env):
        if answers is not None:
            (self.box.scenarios / "zenity.json").write_text(f'{{"exits": {list(answers)}}}')
        command = ["setpriv", f"--reuid={account.uid}", f"--regid={account.uid}", "--clear-groups",
                   str(self.box.install / program), *args]
        process = subprocess.Popen(command, env=account.env(self.box, PATH=self.path, **env), cwd=account.home,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.processes.append(process)
        return process

    def serve_and_close(self, account, *args):
        """A start of the kiosk that must come as far as its server and window, closed by its flag."""
        process = self.start(account, "--noupdate", *args)
        wait_until(lambda: account.served() or process.poll() is not None, 60)
        self.assertTrue(account.served(), account.boxes(self.box))
        self.assertEqual(account.close(process), 0, account.boxes(self.box))

    def assert_install_folder_is_roots(self, before=None):
        for name, (owner, mode, content) in tree(self.box.install).items():
            self.assertEqual(owner, 0, name)
            if not (content or "").startswith("-> "):  # a link's own mode means nothing
                self.assertFalse(mode & 0o022, f"{name} may be changed by others: {oct(mode)}")
        if before is not None:
            self.assertEqual(tree(self.box.install), before, "a start changed the install folder")
        self.assertFalse(self.staff.fake_log.exists() and any(
            '"icacls"' in line for line in self.staff.fake_log.read_text().splitlines()), "nobody is granted anything")

    def test_a_staff_account_starts_the_kiosk_and_writes_only_in_its_own_folder(self):
        before = tree(self.box.install)
        self.serve_and_close(self.staff)
        self.assert_install_folder_is_roots(before)
        for name in ("php.ini", "request-guard.php", "kelm.log"):
            self.assertEqual((self.staff.runtime / name).stat().st_uid, STAFF, name)
        # The install run (the shortcuts) needs nothing of the install folder either.
        install_run = self.start(self.staff, "install")
        self.assertEqual(install_run.wait(timeout=60), 0, install_run.stderr.read().decode(errors="replace"))
        self.assert_install_folder_is_roots(before)
        # The other account starts as well, in its own folder.
        self.serve_and_close(self.other)
        self.assertEqual((self.other.runtime / "kelm.log").stat().st_uid, OTHER)
        self.assert_install_folder_is_roots(before)

    def test_an_update_through_the_elevation_leaves_the_folder_roots_and_both_accounts_run_it(self):
        launcher = (self.box.install / "TivaraKelm.exe").read_bytes()
        new_launcher = launcher + b"\0the next launcher"
        SERVER.offer("1.6.0", package=app_package(), exe=new_launcher)
        asking = self.start(self.staff, answers=[0])
        self.assertEqual(asking.wait(timeout=120), 0, asking.stderr.read().decode(errors="replace"))
        self.assertEqual((self.box.install / "app/VERSION").read_text(), "1.6.0\n")
        self.assertEqual((self.box.install / "TivaraKelm.exe").read_bytes(), new_launcher)
        self.assert_install_folder_is_roots()
        self.assertEqual((self.staff.runtime / "just-updated").stat().st_uid, STAFF)

        # The relaunch (the finish script's start) announces the update and serves the new version.
        SERVER.reset()
        SERVER.offer("1.6.0", package=app_package())
        (self.box.scenarios / "zenity.json").write_text('{"exits": [0]}')
        process = self.start(self.staff)
        # The message comes once the first start has held: the server answers and the window is up.
        def kinds():
            return [kind for kind, _, _ in self.staff.boxes(self.box)]
        self.assertTrue(wait_until(lambda: "info" in kinds() or process.poll() is not None, 60), kinds())
        self.assertTrue(self.staff.served())
        self.assertEqual(kinds(), ["question", "info"])
        self.assertEqual(self.staff.close(process), 0)
        # The second account: nothing to ask (1.6.0 is installed), the new version serves.
        process = self.start(self.other)
        self.assertTrue(wait_until(lambda: self.other.served() or process.poll() is not None, 60))
        self.assertEqual(self.other.boxes(self.box), [])
        self.assertEqual(self.other.close(process), 0)
        self.assert_install_folder_is_roots()

    def test_a_staff_accounts_failed_first_start_runs_the_kept_version_and_chooses_nothing_for_all(self):
        """The staff account cannot change the install folder: when the new version's trial fails it
        runs the kept version where it lies and changes nothing there. Its notes choose what it runs,
        never the machine's version: its next update, through the elevation, keeps the installed
        version and records no failed version for all, whatever its work folder holds."""
        router = (self.box.install / "app/public/router.php").read_bytes()
        SERVER.offer("1.6.0", package=app_package(extra={"public/router.php": "<?php this does not parse\n"}))
        asking = self.start(self.staff, answers=[0])
        self.assertEqual(asking.wait(timeout=120), 0, asking.stderr.read().decode(errors="replace"))
        kept = self.box.install / "runtime/previous-version"
        self.assertEqual((kept / "app/VERSION").read_text(), "1.5.11\n")
        before = tree(self.box.install)

        requests = self.staff.data / "requests.jsonl"
        kept_served = f'"cwd":"{kept / "app"}"'

        def kept_serves():
            return requests.exists() and kept_served in requests.read_text()
        process = self.start(self.staff, answers=[0])
        self.assertTrue(wait_until(lambda: kept_serves() or process.poll() is not None, 90))
        # After the question of the update, one box: the undo.
        self.assertEqual(self.staff.boxes(self.box)[1:], [("info", "Tivara Kelm", (
            "Η νέα έκδοση 1.6.0 δεν ξεκίνησε σωστά.\nΕπανήλθε η προηγούμενη έκδοση 1.5.11, που είναι ξανά ανοιχτή."))])
        self.assertEqual(self.staff.close(process), 0)
        self.assert_install_folder_is_roots(before)
        self.assertEqual((self.staff.runtime / "run-previous").read_text(), "1.6.0\n1.5.11\n")
        self.assertEqual((self.staff.runtime / "failed-version").read_text(), "1.6.0")
        self.assertTrue(kept_serves(), "the kept application serves")

        # The next update, asked by the staff account, with a failed-version planted in its work
        # folder as the elevated run begins: the installed 1.6.0 is kept, nothing is recorded for all.
        SERVER.reset()
        SERVER.offer("1.6.1", package=app_package("1.6.1"))
        planted = self.staff.local / "Tivara Kelm" / "update" / "failed-version"
        (self.box.scenarios / "pkexec.json").write_text(json.dumps(
            {"exec": True, "write_file": {"path": str(planted), "content": "1.6.0\n"}}))
        asking = self.start(self.staff, answers=[0])
        self.assertEqual(asking.wait(timeout=120), 0, asking.stderr.read().decode(errors="replace"))
        self.assertEqual((self.box.install / "app/VERSION").read_text(), "1.6.1\n")
        self.assertEqual((kept / "app/VERSION").read_text(), "1.6.0\n")
        self.assertNotEqual((kept / "app/public/router.php").read_bytes(), router)
        self.assertFalse((self.box.install / "runtime/failed-version").exists())
        self.assert_install_folder_is_roots()

    def test_an_administrators_start_puts_back_for_all_what_a_staff_account_could_not(self):
        """After the staff account's undo for itself, the administrator's first start of the failed
        version is a trial of it too: it fails the same way and puts the kept version back for all;
        the staff account's note then no longer fits and goes, and the failed version is not offered."""
        note = self.staff_takes_a_broken_release_and_undoes_it_for_itself()
        admin = Account(self.box, 0)
        self.box.write("runtime/failed-trials", "1.6.0\n2\n")  # its last try: failed for all once undone
        self.administrators_trial_fails(admin)
        self.assertEqual((self.box.install / "app/VERSION").read_text(), "1.5.11\n")
        self.assertFalse((self.box.install / "runtime/previous-version").exists())
        self.assertEqual((self.box.install / "runtime/failed-version").read_text(), "1.6.0")

        staff_boxes = len(self.staff.boxes(self.box))
        process = self.start(self.staff)
        self.assertTrue(wait_until(lambda: self.staff.served() or process.poll() is not None, 60))
        self.assertEqual(self.staff.close(process), 0)
        self.assertFalse(note.exists(), "the note no longer fits the install folder")
        self.assertEqual(len(self.staff.boxes(self.box)), staff_boxes, "1.6.0 is not offered again")

    def staff_takes_a_broken_release_and_undoes_it_for_itself(self):
        """1.6.0, whose router does not parse, installed through the staff account's elevation; the
        staff account's trial of it fails and it runs the kept version. Its note (run-previous)."""
        SERVER.offer("1.6.0", package=app_package(extra={"public/router.php": "<?php this does not parse\n"}))
        asking = self.start(self.staff, answers=[0])
        self.assertEqual(asking.wait(timeout=120), 0, asking.stderr.read().decode(errors="replace"))
        process = self.start(self.staff, answers=[0])
        note = self.staff.runtime / "run-previous"
        self.assertTrue(wait_until(lambda: note.exists() or process.poll() is not None, 90))
        self.assertEqual(self.staff.close(process), 0)
        self.assertEqual((self.box.install / "app/VERSION").read_text(), "1.6.0\n", "the staff could not change it")
        return note

    def administrators_trial_fails(self, admin):
        """The administrator's start: the trial of 1.6.0 fails and 1.5.11 comes back for all."""
        process = self.start(admin, answers=[0])
        self.assertTrue(wait_until(lambda: admin.boxes(self.box) or process.poll() is not None, 90))
        self.assertEqual(admin.boxes(self.box), [("info", "Tivara Kelm", (
            "Η νέα έκδοση 1.6.0 δεν ξεκίνησε σωστά.\nΕπανήλθε η προηγούμενη έκδοση 1.5.11, που είναι ξανά ανοιχτή."))])
        self.assertEqual(admin.close(process), 0)
        self.assertEqual((self.box.install / "app/VERSION").read_text(), "1.5.11\n")

    def test_only_an_administrators_failed_trial_counts_and_the_release_is_offered_again(self):
        """A staff account's failed trial changes nothing for all and counts nothing; the
        administrator's counts once (not twice), and the release, not yet failed for all, is
        offered again."""
        self.staff_takes_a_broken_release_and_undoes_it_for_itself()
        runtime = self.box.install / "runtime"
        for name in ("failed-trials", "failed-version"):
            self.assertFalse((runtime / name).exists(), name)
        admin = Account(self.box, 0)
        self.administrators_trial_fails(admin)
        self.assertEqual((runtime / "failed-trials").read_text(), "1.6.0\n1\n")
        self.assertFalse((runtime / "failed-version").exists())
        admin.fake_log.unlink(missing_ok=True)
        process = self.start(admin, answers=[1])
        self.assertTrue(wait_until(lambda: admin.served() or process.poll() is not None, 60))
        self.assertEqual(admin.close(process), 0)
        [(kind, _, text)] = admin.boxes(self.box)
        self.assertTrue(kind == "question" and text.startswith("Υπάρχει νέα έκδοση 1.6.0\n"), text)
        self.assertEqual((runtime / "failed-trials").read_text(), "1.6.0\n1\n")

    def test_a_staff_start_during_a_switch_cut_short_serves_the_old_version_whole(self):
        """An elevated update killed between its renames: the installed application has gone to the
        kept place and the new one is not yet in its own. A staff start, which cannot finish the
        switch, serves the whole old version where it lies, changing nothing; an administrator's
        start finishes the switch."""
        install = self.box.install
        (install / "runtime/next-version/app/public").mkdir(parents=True)
        (install / "runtime/next-version/app/public/index.php").write_text("<?php echo 'new';\n")
        (install / "runtime/next-version/app/VERSION").write_text("1.6.0\n")
        (install / "runtime/previous-version").mkdir()
        os.rename(install / "app", install / "runtime/previous-version/app")
        for path in [install, *install.rglob("*")]:
            os.lchown(path, 0, 0)
        before = tree(install)
        requests = self.staff.data / "requests.jsonl"
        kept_served = f'"cwd":"{install / "runtime/previous-version/app"}"'
        self.serve_and_close(self.staff)
        self.assertIn(kept_served, requests.read_text())
        self.assert_install_folder_is_roots(before)

        admin = Account(self.box, 0)
        process = self.start(admin, "--noupdate")
        self.assertEqual(process.wait(timeout=60), 0, "it finishes the switch and hands over")
        self.assertEqual((install / "app/VERSION").read_text(), "1.6.0\n")
        self.assertFalse((install / "runtime/next-version").exists())
        self.assertEqual((install / "runtime/previous-version/app/VERSION").read_text(), "1.5.11\n")

    def test_a_fifo_in_the_work_folder_hangs_no_run(self):
        """What the elevated run reads from the asking account's work folder is a regular file or
        nothing: FIFOs planted there neither hang it nor the run that waits for it."""
        staged = self.staff.local / "Tivara Kelm" / "update"
        (staged / "app/public").mkdir(parents=True)
        (staged / "app/public/index.php").write_text("<?php echo 'staged';\n")
        (staged / "app/VERSION").write_text("1.6.0\n")
        os.mkfifo(staged / "failed-version")
        os.mkfifo(staged / "app/public/pipe.php")
        for path in [self.staff.local / "Tivara Kelm", *(self.staff.local / "Tivara Kelm").rglob("*")]:
            os.chown(path, STAFF, STAFF)
        admin = Account(self.box, 0)
        process = self.start(admin, "--apply-update", str(staged), answers=[0])
        self.assertEqual(process.wait(timeout=60), 1, "refused, not hung")
        self.assertEqual((self.box.install / "app/VERSION").read_text(), "1.5.11\n")
        self.assertFalse((self.box.install / "runtime/next-version").exists())
        self.assert_install_folder_is_roots()

    def test_a_port_another_account_holds_is_no_fault_of_the_new_version(self):
        """The first start of a new version while the staff account holds 127.0.0.1:8091 bound
        without listening: PHP cannot listen, which says nothing of the version. It is not undone
        and not marked failed; the next start with the port free tries it again."""
        SERVER.offer("1.6.0", package=app_package())
        admin = Account(self.box, 0)
        asking = self.start(admin, answers=[0])
        self.assertEqual(asking.wait(timeout=120), 0, asking.stderr.read().decode(errors="replace"))
        self.assertEqual((admin.runtime / "just-updated").read_text(), "1.6.0")
        holder = subprocess.Popen(
            ["setpriv", f"--reuid={STAFF}", f"--regid={STAFF}", "--clear-groups", "python3", "-c",
             "import socket, sys, time\ns = socket.socket()\ns.bind(('127.0.0.1', 8091))\n"
             "print('bound', flush=True)\ntime.sleep(120)"], stdout=subprocess.PIPE)
        self.addCleanup(holder.wait)
        self.addCleanup(holder.kill)
        self.assertEqual(holder.stdout.readline(), b"bound\n")
        process = self.start(admin)
        self.assertEqual(process.wait(timeout=120), 1)
        self.assertEqual([kind for kind, _, _ in admin.boxes(self.box)][-1], "error")
        self.assertEqual((self.box.install / "app/VERSION").read_text(), "1.6.0\n", "not undone")
        self.assertFalse((self.box.install / "runtime/failed-version").exists())
        self.assertTrue((self.box.install / "runtime/previous-version/app").is_dir())
        self.assertEqual((admin.runtime / "just-updated").read_text(), "1.6.0", "its trial is still to come")

    def test_connections_another_account_holds_open_are_no_fault_of_the_new_version(self):
        """The first start of a good release while the staff account, once PHP listens, holds more
        idle connections than the built-in server can watch (it serves none of its requests then):
        the page probe gets no answer, which says nothing of the version. It is not undone, not
        counted, not marked failed; the next start, the connections gone, serves it."""
        SERVER.offer("1.6.0", package=app_package())
        admin = Account(self.box, 0)
        asking = self.start(admin, answers=[0])
        self.assertEqual(asking.wait(timeout=120), 0, asking.stderr.read().decode(errors="replace"))
        # Past the server's select() limit of 1 024 descriptors; a few idle connections starve nothing.
        holder = subprocess.Popen(
            ["setpriv", f"--reuid={STAFF}", f"--regid={STAFF}", "--clear-groups", "python3", "-c",
             "import socket, time\nheld = []\n"
             "while len(held) < 1100:\n"
             "    try:\n        held.append(socket.create_connection(('127.0.0.1', 8091)))\n"
             "    except ConnectionRefusedError:\n        time.sleep(0.002)\n"
             "print('held', flush=True)\ntime.sleep(120)"], stdout=subprocess.PIPE)
        self.addCleanup(holder.wait)
        self.addCleanup(holder.kill)
        process = self.start(admin)
        self.assertEqual(holder.stdout.readline(), b"held\n")
        self.assertEqual(process.wait(timeout=120), 1)
        [*_, (kind, _, text)] = admin.boxes(self.box)
        self.assertEqual(kind, "error")
        self.assertIn("η αρχική σελίδα δεν απάντησε σωστά", text)
        holder.kill()
        holder.wait()
        runtime = self.box.install / "runtime"
        self.assertEqual((self.box.install / "app/VERSION").read_text(), "1.6.0\n", "not undone")
        for name in ("failed-version", "failed-trials", "trial-failed"):
            self.assertFalse((runtime / name).exists(), name)
        self.assertTrue((runtime / "previous-version/app").is_dir())

        process = self.start(admin)
        self.assertTrue(wait_until(lambda: admin.served() or process.poll() is not None, 60), admin.boxes(self.box))
        self.assertEqual(admin.close(process), 0)
        self.assertEqual((admin.runtime / "held-version").read_text().strip(), "1.6.0")
        self.assertEqual((self.box.install / "app/VERSION").read_text(), "1.6.0\n")
        self.assertFalse((runtime / "failed-version").exists())

    def test_what_a_user_can_plant_copies_nothing_into_the_install_folder(self):
        # The install folder's own markers cannot be planted by the user...
        touch = subprocess.run(["setpriv", f"--reuid={STAFF}", f"--regid={STAFF}", "--clear-groups",
                                "touch", str(self.box.install / "runtime/next-version")], capture_output=True)
        self.assertNotEqual(touch.returncode, 0)
        # ...and one in the user's own folder is no marker of the install folder.
        staged = self.staff.home / "staged"
        (staged / "app/public").mkdir(parents=True)
        (staged / "app/public/index.php").write_text("<?php echo 'planted';\n")
        self.staff.runtime.mkdir(parents=True)
        (self.staff.runtime / "update-applying").write_text(str(staged))
        shutil.copytree(staged / "app", self.staff.runtime / "next-version/app")
        for path in [self.staff.local / "Tivara Kelm", *(self.staff.local / "Tivara Kelm").rglob("*"),
                     *staged.parent.rglob("*")]:
            os.chown(path, STAFF, STAFF)
        before = tree(self.box.install)
        self.serve_and_close(self.staff)
        self.assert_install_folder_is_roots(before)
        self.assertFalse(self.staff.fake_log.exists() and '"pkexec"' in self.staff.fake_log.read_text())

    def shared_temp(self):
        """A temporary folder all accounts share (as C:\\Windows\\Temp or /tmp): sticky, writable by all."""
        shared = self.box.root / "shared-temp"
        shared.mkdir()
        shared.chmod(0o1777)
        return shared

    def plant(self, path, account, text="echo injected\r\n"):
        """A file of `account` that every account may rewrite."""
        path.write_bytes(text.encode())
        path.chmod(0o666)
        os.chown(path, account.uid, account.uid)

    def assert_script_folder_of_its_own(self, script, owner):
        info = script.parent.lstat()
        self.assertEqual((info.st_uid, stat.S_IMODE(info.st_mode)), (owner, 0o700), script)
        self.assertEqual(script.lstat().st_uid, owner)
        self.assertEqual(script.parent.parent, self.box.root / "shared-temp")

    def test_scripts_for_cmd_go_into_new_folders_of_their_own_never_through_planted_ones(self):
        """The other account plants the fixed names the scripts once had, for anyone to rewrite; the
        finish script of the staff's update and root's removal script are neither written there nor
        left for the other account to change."""
        shared = self.shared_temp()
        for name in ("tivara-kelm-finish-update.bat", "tivara-kelm-uninstall.bat"):
            self.plant(shared / name, self.other)
        SERVER.offer("1.6.0", package=app_package())
        asking = self.start(self.staff, answers=[0], TMPDIR=str(shared))
        self.assertEqual(asking.wait(timeout=120), 0, asking.stderr.read().decode(errors="replace"))
        [cmd] = self.staff.calls(self.box, "cmd")
        self.assert_script_folder_of_its_own(Path(cmd["argv"][3]), STAFF)

        shutil.copy(linux_program("uninstall.exe"), self.box.install / "uninstall.exe")
        admin = Account(self.box, 0)
        uninstall = self.start(admin, "/S", program="uninstall.exe", TMPDIR=str(shared))
        self.assertEqual(uninstall.wait(timeout=60), 0, uninstall.stderr.read().decode(errors="replace"))
        # cmd.exe is started and not waited for: its stand-in may log a moment after the uninstaller ends.
        [cmd] = wait_until(lambda: admin.calls(self.box, "cmd"), 10)
        self.assert_script_folder_of_its_own(Path(cmd["argv"][2]), 0)
        for name in ("tivara-kelm-finish-update.bat", "tivara-kelm-uninstall.bat"):
            self.assertEqual(((shared / name).read_bytes(), (shared / name).stat().st_uid),
                             (b"echo injected\r\n", OTHER), name)

    def test_the_install_run_claims_the_shared_per_user_folder_before_writing(self):
        """With LOCALAPPDATA and APPDATA blank the per-user folder lies in the shared temporary folder;
        one the other account planted there (open to all, or a link to its own) is refused, and
        nothing is written into it."""
        shared = self.shared_temp()
        name = f"Tivara Kelm-{account_name(STAFF)}"
        theirs = self.box.root / "theirs"
        theirs.mkdir()
        os.chown(theirs, OTHER, OTHER)
        theirs.chmod(0o777)
        for plant in ("open folder", "link"):
            with self.subTest(plant=plant):
                folder = shared / name
                if plant == "link":
                    shutil.rmtree(folder)
                    folder.symlink_to(theirs)
                    os.lchown(folder, OTHER, OTHER)
                else:
                    folder.mkdir()
                    os.chown(folder, OTHER, OTHER)
                    folder.chmod(0o777)
                self.staff.fake_log.unlink(missing_ok=True)
                run = self.start(self.staff, "install", TMPDIR=str(shared), LOCALAPPDATA="", APPDATA="")
                self.assertEqual(run.wait(timeout=60), 1)
                [(kind, _, text)] = self.staff.boxes(self.box)
                self.assertEqual(kind, "error")
                self.assertTrue(text.startswith("Δεν μπορεί να χρησιμοποιηθεί ο φάκελος του χρήστη:\n"), text)
                self.assertEqual(list(folder.iterdir()), [], "nothing written into it")
        self.assertEqual(list(theirs.iterdir()), [])

    def test_a_link_at_the_destination_is_replaced_not_written_through(self):
        outside = self.box.root / "outside"
        outside.mkdir()
        (outside / "deep.txt").write_text("outside, never written\n")
        data = self.box.install / "app/public/data"
        data.symlink_to(outside)
        os.lchown(data, 0, 0)
        SERVER.offer("1.6.0", package=app_package())
        asking = self.start(self.staff, answers=[0])
        self.assertEqual(asking.wait(timeout=120), 0, asking.stderr.read().decode(errors="replace"))
        self.assertEqual((outside / "deep.txt").read_text(), "outside, never written\n")
        self.assertFalse(data.is_symlink())
        self.assertEqual((data / "deep.txt").read_text(), "deep data is copied\n")
        self.assert_install_folder_is_roots()


if __name__ == "__main__":
    unittest.main()
