"""The real uninstall.exe of the Linux build in a temporary install folder, with stand-ins for
zenity (the person at the boxes), taskkill, cmd.exe and pkexec."""

import json
import os
import shutil
import stat
import subprocess
import time
import unittest
from pathlib import Path

from e2e.harness import Sandbox, linux_program, wait_until

CONFIRM_CAPTION = "Απεγκατάσταση Tivara Kelm"
CONFIRM_HEAD = "Να απεγκατασταθεί το Tivara Kelm από αυτόν τον υπολογιστή;\n\n"
CONFIRM_TAIL = ("\n\nΜαζί διαγράφονται τα δεδομένα του καταστήματος (παραγγελίες, βάσεις δεδομένων, φωτογραφίες), "
                "εκτός αν επιλέξεις στην επόμενη ερώτηση να μείνουν.")
DELETE_DATA = ("Να διαγραφούν και τα δεδομένα του καταστήματος;\n\n"
               "Ναι: διαγράφονται οι παραγγελίες, οι βάσεις δεδομένων και οι φωτογραφίες (app\\data, τα αρχεία "
               ".sqlite της εφαρμογής και ο φάκελος δεδομένων αυτού του λογαριασμού).\n"
               "Όχι: μένουν στον υπολογιστή, για μια επόμενη εγκατάσταση.")
NOT_HERE = "Το Tivara Kelm δεν βρέθηκε σε αυτόν τον φάκελο."
NEEDS_ADMIN = "Η απεγκατάσταση από το Program Files χρειάζεται έγκριση διαχειριστή."
CANNOT_START = "Δεν μπόρεσε να ξεκινήσει η απεγκατάσταση:\n"
SCRIPT_NAME = "tivara-kelm-uninstall.bat"
START_MENU = ("Microsoft", "Windows", "Start Menu", "Programs", "Tivara Kelm")
SHORTCUTS = ("Tivara Kelm.lnk", "Tivara Kelm Studio.lnk")
YES, NO = {"exit": 0}, {"exit": 1}


def removal_script(install, keep_data=False):
    path = str(install / "uninstall.exe" if keep_data else install).replace("%", "%%")
    removal = "del /f /q" if keep_data else "rmdir /s /q"
    return ("chcp 65001 >nul\r\n@echo off\r\nping 127.0.0.1 -n 3 >nul\r\n"
            f"{removal} \"{path}\"\r\nrmdir /s /q \"%~dp0\"\r\n").encode()


def confirm_box(install):
    return ("question", CONFIRM_CAPTION, CONFIRM_HEAD + str(install) + CONFIRM_TAIL)


class Machine(Sandbox):
    """A sandbox with an installed system: launcher and uninstaller in an install folder whose path
    has Greek letters and a percent sign, shortcuts on both desktops, both Start-menu folders and
    the per-user folder."""

    def __init__(self):
        super().__init__(app=False)
        self.install = self.root / "Προγράμματα 100%" / "Tivara Kelm"
        self.public = self.root / "Public"
        self.program_data = self.root / "ProgramData"
        self.write("TivaraKelm.exe", "launcher")
        self.write("app/public/index.php", "<?php")
        self.uninstaller = self.install / "uninstall.exe"
        shutil.copy2(linux_program("uninstall.exe"), self.uninstaller)
        self.desktops = [self.public / "Desktop", self.home / "Desktop"]
        self.start_menus = [self.program_data.joinpath(*START_MENU), self.roaming.joinpath(*START_MENU)]
        self.per_user = self.local / "Tivara Kelm"
        for desktop in self.desktops:
            for name in (*SHORTCUTS, "Other.lnk"):
                self.write(name, "lnk", base=desktop)
        for menu in self.start_menus:
            self.write("Tivara Kelm.lnk", "lnk", base=menu)
            self.write("sub/readme.txt", "x", base=menu)
            self.write("Other/Other.lnk", "lnk", base=menu.parent)
        self.write("data/kelm.sqlite", "db", base=self.per_user)
        self.write("kelm-update.log", "log", base=self.per_user)
        self.add_fakes("zenity", "taskkill", "cmd.exe", scenarios={
            "cmd": {"copy_file": {"from": "${ARG:2}", "to": str(self.root / "script-seen-by-cmd.bat")}}})
        self.installed = self.leftovers()

    def env(self, **extra):
        return super().env(PUBLIC=str(self.public), ProgramData=str(self.program_data), **extra)

    def uninstall(self, *args, answer=YES, **extra_env):
        (self.scenarios / "zenity.json").write_text(json.dumps(answer))
        return self.run(*args, exe=self.uninstaller, **extra_env)

    def script(self):
        """The removal script in its own folder in the temporary folder (a path that does not exist
        when none was written)."""
        return next(self.temp.glob(f"tivara-kelm-uninstall-*/{SCRIPT_NAME}"), self.temp / "none" / SCRIPT_NAME)

    def leftovers(self):
        """Which of the removable things still exist."""
        found = [str(d / n) for d in self.desktops for n in SHORTCUTS if (d / n).exists()]
        found += [str(m) for m in self.start_menus if m.exists()]
        if self.per_user.exists():
            found.append(str(self.per_user))
        return found

    def untouched_neighbours(self):
        return all((d / "Other.lnk").exists() for d in self.desktops) and \
            all((m.parent / "Other" / "Other.lnk").exists() for m in self.start_menus)


class UninstallTest(unittest.TestCase):
    def setUp(self):
        self.box = Machine()
        self.addCleanup(self.box.close)

    def assert_everything_removed(self):
        self.assertEqual(self.box.leftovers(), [])
        self.assertTrue(self.box.untouched_neighbours())
        self.assertEqual(self.box.script().read_bytes(), removal_script(self.box.install))
        self.assertTrue(wait_until(lambda: self.box.fake_calls("cmd"), 20, 0.05), "cmd.exe was not started")
        cmd = self.box.fake_calls("cmd")[0]
        self.assertEqual(cmd["argv"], ["/D", "/C", str(self.box.script())])
        self.assertEqual(cmd["cwd"], str(self.box.bin), "cmd.exe runs in its own folder")
        self.assertTrue(wait_until(lambda: (self.box.root / "script-seen-by-cmd.bat").exists(), 20, 0.05))
        self.assertEqual((self.box.root / "script-seen-by-cmd.bat").read_bytes(), removal_script(self.box.install))
        self.assertTrue((self.box.install / "TivaraKelm.exe").exists(), "the install folder is the script's job")

    def test_answer_yes_removes_everything_and_starts_the_script(self):
        # A script of the name once used, planted for anyone to rewrite, is neither used nor changed.
        planted = self.box.temp / SCRIPT_NAME
        planted.write_bytes(b"echo injected\r\n")
        planted.chmod(0o666)
        result = self.box.uninstall("--foo")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(self.box.boxes(),
                         [confirm_box(self.box.install), ("question", CONFIRM_CAPTION, DELETE_DATA)])
        self.assert_everything_removed()
        log = (self.box.temp / "tivara-kelm-uninstall.log").read_bytes().decode()
        self.assertEqual(log, f"uninstall: {self.box.install}; the shop's data removed\r\n"
                              f"removal script: {self.box.script()}\r\n")
        script = self.box.script().read_bytes()
        self.assertEqual(len(script), 91 + len(str(self.box.install).replace("%", "%%").encode()))
        self.assertIn("Προγράμματα 100%%".encode(), script)
        self.assertEqual(planted.read_bytes(), b"echo injected\r\n")
        self.assertEqual(stat.S_IMODE(self.box.script().parent.stat().st_mode), 0o700)
        names = [c["name"] for c in self.box.fake_calls() if c["name"] != "zenity"]
        self.assertEqual(names[0], "taskkill", "the launcher is stopped before anything is removed")
        self.assertEqual(self.box.fake_calls("taskkill")[0]["argv"], ["/IM", "TivaraKelm.exe", "/F"])

    def test_answer_no_changes_nothing(self):
        result = self.box.uninstall(answer=NO)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(len(self.box.boxes()), 1)
        self.assertEqual(self.box.leftovers(), self.box.installed)
        self.assertEqual(self.box.fake_calls("taskkill") + self.box.fake_calls("cmd"), [])
        self.assertFalse(self.box.script().exists())

    def test_a_failed_box_counts_as_no(self):
        # zenity's status 5 is its time-out: the box gave no answer.
        self.assertEqual(self.box.uninstall(answer={"exit": 5}).returncode, 0)
        self.assertEqual(self.box.leftovers(), self.box.installed)

    def test_quiet_switch_asks_nothing(self):
        for switch in ("/S", "--s", "/QUIET", "/\u017f"):
            with self.subTest(switch=switch):
                box = Machine()
                try:
                    result = box.run(switch, exe=box.uninstaller)
                    self.assertEqual(result.returncode, 0)
                    self.assertEqual(box.boxes(), [])
                    self.assertEqual(box.leftovers(), [])
                finally:
                    box.close()

    def test_keeping_the_data_leaves_it_and_removes_the_rest(self):
        # /KEEPDATA, quiet or asking; or No to the second question. A box that gives no answer keeps too.
        for name, args, answer, boxes in [
            ("quiet", ("/S", "/KEEPDATA"), YES, 0),
            ("switch, asked", ("/keepdata",), YES, 1),
            ("No to the data", (), {"exits": [0, 1]}, 2),
            ("no answer about the data", (), {"exits": [0, 5]}, 2),
        ]:
            with self.subTest(name):
                box = Machine()
                try:
                    box.write("app/data/orders/0001.json", "{}")
                    box.write("app/shop.sqlite", "db")
                    box.write("php/php.exe", "php")
                    box.write("runtime/failed-version", "1.6.0")
                    self.assertEqual(box.uninstall(*args, answer=answer).returncode, 0)
                    self.assertEqual(len(box.boxes()), boxes)
                    self.assertEqual(sorted(p.relative_to(box.install).as_posix() for p in box.install.rglob("*")),
                                     ["app", "app/data", "app/data/orders", "app/data/orders/0001.json",
                                      "app/shop.sqlite", "uninstall.exe"])
                    self.assertEqual(sorted(p.name for p in box.per_user.iterdir()), ["data"])
                    self.assertEqual((box.per_user / "data/kelm.sqlite").read_text(), "db")
                    self.assertFalse(any(Path(p).exists() for p in box.leftovers() if p != str(box.per_user)))
                    self.assertEqual(box.script().read_bytes(), removal_script(box.install, keep_data=True))
                    self.assertIn("the shop's data kept",
                                  (box.temp / "tivara-kelm-uninstall.log").read_text(encoding="utf-8"))
                finally:
                    box.close()

    def test_not_beside_the_launcher_ends_before_any_question(self):
        elsewhere = self.box.root / "Downloads"
        elsewhere.mkdir()
        copy = elsewhere / "uninstall.exe"
        shutil.copy2(self.box.uninstaller, copy)
        for args in ([], ["/S"]):
            with self.subTest(args=args):
                self.box.fake_log.unlink(missing_ok=True)
                result = self.box.run(*args, exe=copy)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(self.box.boxes(), [("error", "Tivara Kelm", NOT_HERE)])
                self.assertEqual(self.box.fake_calls("taskkill"), [])
                self.assertEqual(self.box.leftovers(), self.box.installed)

    def test_blank_local_app_data_keeps_the_per_user_folder(self):
        os.unlink(self.box.bin / "taskkill")  # no taskkill either: that is no problem
        result = self.box.uninstall(LOCALAPPDATA=" \t ")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(self.box.leftovers(), [str(self.box.per_user)])
        self.assertTrue((self.box.per_user / "data" / "kelm.sqlite").exists())
        self.assertEqual(self.box.script().read_bytes(), removal_script(self.box.install))

    def test_script_that_cannot_be_written_keeps_the_install_folder(self):
        result = self.box.uninstall(TMPDIR=str(self.box.root / "no such folder"))
        self.assertEqual(result.returncode, 1)
        boxes = self.box.boxes()
        self.assertEqual([b[:2] for b in boxes],
                         [("question", CONFIRM_CAPTION), ("question", CONFIRM_CAPTION), ("error", "Tivara Kelm")])
        self.assertTrue(boxes[2][2].startswith(CANNOT_START) and len(boxes[2][2]) > len(CANNOT_START), boxes[2][2])
        self.assertEqual(self.box.leftovers(), [], "what came before the script is already gone")
        self.assertEqual(self.box.fake_calls("cmd"), [])
        self.assertTrue((self.box.install / "TivaraKelm.exe").exists())


NOBODY = 65534


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"), "needs root and setpriv")
class WithoutAdministratorRights(unittest.TestCase):
    """The first instance runs as an ordinary user (setpriv); the stand-in pkexec is a set-user-ID
    root copy of the fake, so the instance it starts really runs with effective user 0, as under
    the real pkexec."""

    def setUp(self):
        self.box = Machine()
        self.addCleanup(self.box.close)
        # The ordinary user must reach the programs and the fakes' log.
        for folder in [self.box.root, *self.box.root.rglob("*")]:
            if folder.is_dir():
                folder.chmod(0o777)
        self.box.fake_log.touch(mode=0o666)
        self.box.fake_log.chmod(0o666)
        self.pkexec = self.box.bin / "pkexec"
        shutil.copy2(linux_program("fake"), self.pkexec)
        os.chown(self.pkexec, 0, 0)
        self.pkexec.chmod(0o755 | stat.S_ISUID)
        (self.box.scenarios / "pkexec.json").write_text('{"exec": true}')
        (self.box.scenarios / "zenity.json").write_text('{"exit": 1}')

    def run_as_nobody(self, *args):
        return subprocess.run(["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups",
                               str(self.box.uninstaller), *args],
                              env=self.box.env(), cwd=self.box.root, capture_output=True, timeout=60)

    def test_quiet_switch_does_not_reach_the_elevated_instance(self):
        result = self.run_as_nobody("/S")
        self.assertEqual(result.returncode, 0)
        self.assertTrue(wait_until(self.box.boxes, 20, 0.05), "the elevated instance did not ask")
        self.assertEqual(self.box.fake_calls("pkexec")[0]["argv"], [str(self.box.uninstaller)])
        self.assertEqual(self.box.boxes(), [confirm_box(self.box.install)])
        time.sleep(0.5)  # the answer was No: nothing may follow
        self.assertEqual(self.box.leftovers(), self.box.installed)
        self.assertEqual(self.box.fake_calls("taskkill"), [])

    def test_elevation_that_cannot_start_is_an_error(self):
        self.pkexec.unlink()
        result = self.run_as_nobody("/S")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(self.box.boxes(), [("error", "Tivara Kelm", NEEDS_ADMIN)])
        self.assertEqual(self.box.leftovers(), self.box.installed)


if __name__ == "__main__":
    unittest.main()
