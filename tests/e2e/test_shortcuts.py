"""The launcher's application identity and shortcuts, seen from outside: the real TivaraKelm.exe
of the Linux build runs its shortcut script through a stand-in powershell that records it."""

import re
import unittest

from e2e.harness import Sandbox, update_log

INSTALL_DONE = "Η εγκατάσταση ολοκληρώθηκε.\nΣυντομεύσεις στην επιφάνεια εργασίας και στο μενού Έναρξη."
START_MENU = ("Microsoft", "Windows", "Start Menu", "Programs", "Tivara Kelm")
QUOTES = "'\u2018\u2019\u201a\u201b"
REPORT_LINK = "Αναφορά προβλήματος.lnk"
LOG_LINE = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d shortcuts: .+$")


def ps_literals(script):
    """Every single-quoted literal of the script as PowerShell reads it: any of the five quote
    characters ends the literal unless another one follows, and such a pair reads as one quote."""
    literals, i = [], 0
    while i < len(script):
        if script[i] not in QUOTES:
            i += 1
            continue
        i += 1
        text = ""
        while True:
            if i >= len(script):
                raise AssertionError("unterminated literal in\n" + script)
            if script[i] in QUOTES:
                if i + 1 < len(script) and script[i + 1] in QUOTES:
                    text += script[i + 1]
                    i += 2
                    continue
                i += 1
                break
            text += script[i]
            i += 1
        literals.append(text)
    return literals


class ShortcutsTest(unittest.TestCase):
    def make(self, install_name=None, launcher="TivaraKelm.exe"):
        box = Sandbox()
        self.addCleanup(box.close)
        if install_name:
            box.install = box.root / install_name / "Tivara Kelm"
            box.write("app/public/index.php", "<?php")
        box.write("php/php.exe", "shipped")  # an install run downloads none
        self.exe = box.add_launcher(launcher)
        return box

    def check_script(self, box, call):
        self.assertEqual(call["argv"][:4], ["-NoProfile", "-ExecutionPolicy", "Bypass", "-Command"])
        self.assertEqual(len(call["argv"]), 5)
        desktop = box.home / "Desktop"
        menu = box.roaming.joinpath(*START_MENU)
        target = str(box.install / "TivaraKelm.exe")
        kiosk, studio = "Κιόσκ εκτυπώσεων", "Studio παραγγελιών"
        self.assertEqual(ps_literals(call["argv"][4]), [
            "Stop", "WScript.Shell", target, str(box.install),
            str(desktop / "Tivara Kelm.lnk"), "", kiosk, str(desktop / "Tivara Kelm Studio.lnk"), "/studio", studio,
            str(menu / "Tivara Kelm.lnk"), "", kiosk, str(menu / "Tivara Kelm Studio.lnk"), "/studio", studio,
            str(menu / REPORT_LINK), "report", "Αναφορά προβλήματος για την υποστήριξη",
            ",0", ": "])

    def test_install_run_writes_the_shortcuts_before_the_completion_box(self):
        box = self.make()
        box.add_fakes("zenity", "powershell")
        result = box.run("--install")
        self.assertEqual(result.returncode, 0)
        self.assertEqual([c["name"] for c in box.fake_calls()], ["powershell", "zenity"])
        self.check_script(box, box.fake_calls("powershell")[0])
        self.assertEqual(box.boxes(), [("info", "Tivara Kelm", INSTALL_DONE)])
        self.assertTrue(box.roaming.joinpath(*START_MENU).is_dir(), "the Start-menu folder is created")
        self.assertFalse((box.home / "Desktop").exists(), "the desktop folder is not created")
        self.assertEqual(update_log(box.local / "Tivara Kelm").splitlines(), [])

    def test_odd_install_folder_and_another_file_name(self):
        box = self.make(install_name="O'Brien $HOME `n \u2018q\u2019 Τιβάρα", launcher="Kelm (copy).exe")
        box.add_fakes("zenity", "powershell")
        self.assertEqual(box.run("/install", exe=self.exe).returncode, 0)
        self.check_script(box, box.fake_calls("powershell")[0])

    def test_failing_script_is_logged_and_the_install_run_goes_on(self):
        box = self.make()
        box.add_fakes("zenity", "powershell", scenarios={"powershell": {"exit": 1}})
        self.assertEqual(box.run("--install").returncode, 0)
        self.assertEqual(box.boxes(), [("info", "Tivara Kelm", INSTALL_DONE)])
        log = update_log(box.local / "Tivara Kelm").splitlines()
        self.assertEqual(len(log), 1, log)
        self.assertRegex(log[0], LOG_LINE)
        self.assertIn("1", log[0].split("shortcuts: ", 1)[1], "the exit status is in the message")

    def test_a_fatal_start_still_logs_what_became_of_the_shortcuts(self):
        # A php.exe that cannot be started ends the run in the fatal box, beside the shortcut script:
        # one that is missing, and one that is still running (PowerShell's slow start) and fails;
        # the end waits for the running one, so its failure reaches the log.
        for case, fakes, scenarios, needle in (
                ("no PowerShell", ("zenity",), {}, "powershell"),
                ("a slow failing script", ("zenity", "powershell"), {"powershell": {"sleep_ms": 1500, "exit": 1}}, "1")):
            with self.subTest(case):
                box = self.make()
                box.add_fakes(*fakes, scenarios=scenarios)
                box.write("php/php.exe", "not a program")
                result = box.run("--noupdate")
                log = [line for line in update_log(box.local / "Tivara Kelm").splitlines() if "fatal: " not in line]
                self.assertEqual(len(log), 1, log)
                self.assertRegex(log[0], LOG_LINE)
                self.assertIn(needle, log[0].split("shortcuts: ", 1)[1])
                self.assertEqual(result.returncode, 1)
                self.assertEqual([b[0] for b in box.boxes()], ["error"], "no box for the shortcuts, the server's only")

    def test_quiet_install_run_shows_no_box(self):
        box = self.make()
        box.add_fakes("zenity", "powershell")
        self.assertEqual(box.run("install", "/S").returncode, 0)
        self.assertEqual([c["name"] for c in box.fake_calls()], ["powershell"])
        self.check_script(box, box.fake_calls("powershell")[0])

    def all_users(self, box, desktop=True, menu=True):
        """The setup's shortcuts for all users, and the per-user ones an earlier start left; returns
        the environment that names the all-users folders."""
        public, data = box.root / "Public", box.root / "ProgramData"
        for folder, present in ((public / "Desktop", desktop), (data.joinpath(*START_MENU), menu),
                                (box.home / "Desktop", True), (box.roaming.joinpath(*START_MENU), True)):
            folder.mkdir(parents=True, exist_ok=True)
            for name in ("Tivara Kelm.lnk", "Tivara Kelm Studio.lnk") + ((REPORT_LINK,) if "Start Menu" in str(folder) else ()):
                if present:
                    (folder / name).write_text("link")
        (box.home / "Desktop" / "notes.txt").write_text("the user's")
        return {"PUBLIC": str(public), "ProgramData": str(data)}

    def test_shortcuts_the_setup_gave_all_users_are_not_written_again_and_old_twins_go(self):
        box = self.make()
        box.add_fakes("zenity", "powershell")
        self.assertEqual(box.run("install", "/S", **self.all_users(box)).returncode, 0)
        self.assertEqual(box.fake_calls("powershell"), [], "nothing left to write")
        self.assertEqual(sorted(p.name for p in (box.home / "Desktop").iterdir()), ["notes.txt"])
        self.assertFalse(box.roaming.joinpath(*START_MENU).exists(), "the emptied Start-menu folder goes")
        self.assertEqual(update_log(box.local / "Tivara Kelm").splitlines(), [])

    def test_only_the_shortcuts_missing_for_all_users_are_written(self):
        box = self.make()
        box.add_fakes("zenity", "powershell")
        self.assertEqual(box.run("install", "/S", **self.all_users(box, menu=False)).returncode, 0)
        menu = box.roaming.joinpath(*START_MENU)
        literals = ps_literals(box.fake_calls("powershell")[0]["argv"][4])
        self.assertEqual([text for text in literals if text.endswith(".lnk")],
                         [str(menu / "Tivara Kelm.lnk"), str(menu / "Tivara Kelm Studio.lnk"), str(menu / REPORT_LINK)])
        self.assertFalse((box.home / "Desktop" / "Tivara Kelm.lnk").exists())
        self.assertTrue((menu / "Tivara Kelm.lnk").exists(), "the user's own stay where no all-users twin is")

    def test_elevated_apply_writes_no_shortcuts(self):
        box = self.make()
        box.add_fakes("zenity", "powershell")
        box.run("--apply-update", str(box.root / "staged"))
        self.assertEqual(box.fake_calls("powershell"), [])


if __name__ == "__main__":
    unittest.main()
