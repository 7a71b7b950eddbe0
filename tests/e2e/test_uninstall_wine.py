"""The real uninstall.exe under Wine: Wine's registry, taskkill and cmd.exe, with the watcher as the
person at the confirmation box. The removal script really removes the install folder."""

import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine_boxes  # noqa: E402
from e2e.harness import BUILD_WINDOWS, built_program, wait_until  # noqa: E402

TIMEOUT = 90  # a fresh Wine prefix needs seconds to start its first program
CONFIRM_CAPTION = "Απεγκατάσταση Tivara Kelm"
CONFIRM_HEAD = "Να απεγκατασταθεί το Tivara Kelm από αυτόν τον υπολογιστή;\n\n"
CONFIRM_TAIL = ("\n\nΜαζί διαγράφονται τα δεδομένα του καταστήματος (παραγγελίες, βάσεις δεδομένων, φωτογραφίες), "
                "εκτός αν επιλέξεις στην επόμενη ερώτηση να μείνουν.")
DELETE_DATA_HEAD = "Να διαγραφούν και τα δεδομένα του καταστήματος;\n\n"
KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\TivaraKelm"


@unittest.skipUnless(built_program(BUILD_WINDOWS, "uninstall.exe") and built_program(BUILD_WINDOWS, "watcher.exe"),
                     "the Windows build is not there")
class UninstallUnderWine(wine_boxes.WineTest):
    def setUp(self):
        super().setUp()
        self.install = self.root / "Tivara Kelm 100% test"
        self.install.mkdir()
        (self.install / "TivaraKelm.exe").write_bytes(b"MZ")
        (self.install / "app" / "public").mkdir(parents=True)
        (self.install / "app" / "public" / "index.php").write_text("<?php")
        self.uninstaller = self.install / "uninstall.exe"
        shutil.copy2(BUILD_WINDOWS / "src" / "uninstall.exe", self.uninstaller)
        self.per_user = wine_boxes.wine_folder(self.display.env, "LOCALAPPDATA") / "Tivara Kelm"
        (self.per_user / "data").mkdir(parents=True, exist_ok=True)
        self.addCleanup(shutil.rmtree, self.per_user, ignore_errors=True)
        (self.per_user / "data" / "kelm.sqlite").write_bytes(b"db")

    def wine(self, *args, check=False):
        # No pipes: a program that Wine starts beside (its desktop, its services) would hold them open
        # after the command has ended, and the wait would last until the time-out.
        return subprocess.run(["wine", *args], env=self.display.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=TIMEOUT, check=check)

    def key_exists(self, root):
        return self.wine("reg", "query", f"{root}\\{KEY}").returncode == 0

    def add_key(self, root):
        self.wine("reg", "add", f"{root}\\{KEY}", "/v", "DisplayName", "/d", "Tivara Kelm", "/f", check=True)
        self.addCleanup(self.wine, "reg", "delete", f"{root}\\{KEY}", "/f")
        self.assertTrue(self.key_exists(root))

    def wait_gone(self, path, timeout=30):
        return wait_until(lambda: not path.exists(), timeout, 0.2)

    def uninstall_answering(self, *answers):
        """Runs the uninstaller with the watcher pressing the answers at its questions; returns the boxes."""
        out = self.root / "boxes.jsonl"
        watcher = self.display.start_watcher(BUILD_WINDOWS, out, captions=[CONFIRM_CAPTION], answers=list(answers),
                                             count=len(answers), timeout=TIMEOUT)
        result = self.wine(str(self.uninstaller))
        watcher.wait(timeout=TIMEOUT)
        self.assertEqual(result.returncode, 0)
        return wine_boxes.read_boxes(out)

    def test_confirmed_uninstall_removes_keys_per_user_folder_and_install_folder(self):
        self.add_key("HKLM")
        self.add_key("HKCU")
        boxes = self.uninstall_answering("yes", "yes")
        self.assertEqual(boxes[0], {"caption": CONFIRM_CAPTION,
                                    "text": CONFIRM_HEAD + wine_boxes.windows_path(self.install) + CONFIRM_TAIL,
                                    "buttons": ["yes", "no"], "pressed": "yes"})
        self.assertTrue(boxes[1]["text"].startswith(DELETE_DATA_HEAD), boxes[1])
        self.assertFalse(self.key_exists("HKLM"))
        self.assertFalse(self.key_exists("HKCU"))
        self.assertFalse(self.per_user.exists())
        self.assertTrue(self.wait_gone(self.install), "the removal script did not remove the install folder")
        temp = wine_boxes.wine_folder(self.display.env, "TEMP")
        # Wine's cmd.exe holds the batch file open to its end, so its folder stays behind there, empty;
        # the cmd.exe of Windows reads the file line by line and removes the folder too.
        self.assertTrue(wait_until(lambda: not list(temp.glob("tivara-kelm-uninstall-*/*")), 30),
                        "the removal script did not delete itself")
        self.assertTrue(list(temp.glob("tivara-kelm-uninstall-*")), "the script had a folder of its own")

    def test_quiet_with_the_key_under_one_root_only(self):
        self.add_key("HKCU")
        self.assertFalse(self.key_exists("HKLM"))
        result = self.wine(str(self.uninstaller), "/S")
        self.assertEqual(result.returncode, 0)
        self.assertFalse(self.key_exists("HKCU"))
        self.assertTrue(self.wait_gone(self.install))

    def test_a_link_in_the_data_folder_is_not_followed(self):
        # Wine shows a POSIX link to a folder as a reparse point, as Windows shows a junction.
        elsewhere = self.root / "moved data"
        elsewhere.mkdir()
        (elsewhere / "kelm.sqlite").write_bytes(b"the user's only copy")
        (self.per_user / "data" / "link").symlink_to(elsewhere, target_is_directory=True)
        result = self.wine(str(self.uninstaller), "/S")
        self.assertEqual(result.returncode, 0)
        self.assertEqual((elsewhere / "kelm.sqlite").read_bytes(), b"the user's only copy")
        self.assertFalse((self.per_user / "data" / "kelm.sqlite").exists())
        self.assertTrue(self.wait_gone(self.install))

    def test_keeping_the_data_leaves_it_and_the_script_takes_only_the_uninstaller(self):
        for name, run in [("/S /KEEPDATA", lambda: self.assertEqual(self.wine(str(self.uninstaller), "/S",
                                                                                 "/KEEPDATA").returncode, 0)),
                          ("No to the data", lambda: self.uninstall_answering("yes", "no"))]:
            with self.subTest(name):
                (self.install / "app" / "data").mkdir(exist_ok=True)
                (self.install / "app" / "data" / "0001.json").write_text("{}")
                (self.install / "app" / "shop.sqlite").write_bytes(b"db")
                if not self.uninstaller.exists():
                    (self.install / "TivaraKelm.exe").write_bytes(b"MZ")
                    shutil.copy2(BUILD_WINDOWS / "src" / "uninstall.exe", self.uninstaller)
                run()
                self.assertTrue(self.wait_gone(self.uninstaller), "the removal script took the uninstaller")
                self.assertEqual(sorted(p.relative_to(self.install).as_posix() for p in self.install.rglob("*")),
                                 ["app", "app/data", "app/data/0001.json", "app/shop.sqlite"])
                self.assertEqual(sorted(p.name for p in self.per_user.iterdir()), ["data"])
                self.assertEqual((self.per_user / "data" / "kelm.sqlite").read_bytes(), b"db")

    def test_answer_no_keeps_everything(self):
        self.add_key("HKCU")
        self.assertEqual([b["pressed"] for b in self.uninstall_answering("no")], ["no"])
        self.assertTrue(self.key_exists("HKCU"))
        self.assertTrue(self.per_user.exists())
        self.assertTrue((self.install / "TivaraKelm.exe").exists())


if __name__ == "__main__":
    unittest.main()
