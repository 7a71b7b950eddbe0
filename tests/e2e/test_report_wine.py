"""`TivaraKelm.exe report` of the Windows build under Wine: the same ZIP as on Linux, written with
the real Win32 file calls, and the box that says where it is."""

import os
import shutil
import subprocess
import unittest
from pathlib import Path

from e2e import report_world, wine_boxes
from e2e.harness import BUILD_WINDOWS
from e2e.test_update_wine import per_user_folder

TIMEOUT = 90
WRITTEN = "Η αναφορά γράφτηκε στην επιφάνεια εργασίας:\n"


@unittest.skipUnless(BUILD_WINDOWS and (BUILD_WINDOWS / "src" / "TivaraKelm.exe").exists()
                     and (BUILD_WINDOWS / "tests" / "watcher.exe").exists(), "the Windows build is not there")
class ReportUnderWine(wine_boxes.WineTest):
    def test_the_report_holds_what_support_needs_and_none_of_the_secrets(self):
        install = self.root / "Tivara Kelm"
        (install / "app" / "public").mkdir(parents=True)
        (install / "app" / "public" / "index.php").write_text("<?php")
        shutil.copy2(BUILD_WINDOWS / "src" / "TivaraKelm.exe", install / "TivaraKelm.exe")
        per_user = per_user_folder(self.display.env)
        shutil.rmtree(per_user, ignore_errors=True)
        self.addCleanup(shutil.rmtree, per_user, ignore_errors=True)
        desktop = wine_boxes.wine_folder(self.display.env, "USERPROFILE") / "Desktop"
        # Wine's Desktop leads to the home folder: the run's own, never that of whoever runs the tests.
        work = Path(os.environ["KELM_TEST_WORK"]).resolve()
        self.assertTrue(desktop.resolve().is_relative_to(work), desktop.resolve())
        for old in desktop.glob("Tivara Kelm *.zip"):
            old.unlink()
        env = report_world.plant(install, per_user, per_user)
        boxes = self.root / "boxes.jsonl"
        watcher = self.display.start_watcher(BUILD_WINDOWS, boxes, answers=["ok"], count=1, timeout=TIMEOUT)
        self.addCleanup(watcher.kill)
        ran = subprocess.run(["wine", str(install / "TivaraKelm.exe"), "report"], env={**self.display.env, **env},
                             capture_output=True, timeout=TIMEOUT)
        watcher.wait(timeout=TIMEOUT)
        self.assertEqual(ran.returncode, 0)
        reports = list(desktop.glob("Tivara Kelm *.zip"))
        self.assertEqual(len(reports), 1)
        self.addCleanup(reports[0].unlink)
        self.assertRegex(reports[0].name, report_world.report_name())
        shown = wine_boxes.read_boxes(boxes)
        self.assertEqual(len(shown), 1)
        self.assertTrue(shown[0]["text"].startswith(WRITTEN), shown[0]["text"])
        self.assertTrue(shown[0]["text"].split("\n")[1].endswith("\\Desktop\\" + reports[0].name), shown[0]["text"])
        files = report_world.check_report(self, reports[0].read_bytes(), php_expected=False)
        self.assertRegex(files["versions.txt"].decode(), r"(?m)^system: Windows \d+\.\d+\.\d+")
        self.assertRegex(files["folders/install.txt"].decode(), r"(?m)^TivaraKelm\.exe\t\d+\t")


if __name__ == "__main__":
    unittest.main()
