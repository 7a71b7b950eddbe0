"""A crash of the Windows build under Wine: the kill-point launcher crashes at a chosen step
(KELM_KILL_HOW=crash) and leaves a minidump in the per-user crashes folder, which the next start
tells the log of."""

import shutil
import unittest

from e2e import wine_boxes
from e2e.harness import BUILD_WINDOWS
from e2e.test_update_wine import per_user_folder

ACCESS_VIOLATION = 0xC0000005  # ends the process; wine hands its low byte on as the exit status


def setUpModule():
    if not BUILD_WINDOWS or not (BUILD_WINDOWS / "tests" / "kill_points" / "TivaraKelm.exe").exists():
        raise unittest.SkipTest("the Windows build with the kill-point launcher is needed")
    if not shutil.which("wine") or not shutil.which("Xvfb"):
        raise unittest.SkipTest("Wine and Xvfb are needed")


class WineCrash(wine_boxes.WineTest):
    def test_a_crash_leaves_a_minidump_that_the_next_start_tells_of(self):
        install = self.root / "Tivara Kelm"
        (install / "app/public").mkdir(parents=True)
        (install / "app/public/index.php").write_text("<?php echo 'x';\n")
        (install / "php").mkdir()
        (install / "php/php.exe").write_text("not a program")
        shutil.copy(BUILD_WINDOWS / "tests" / "kill_points" / "TivaraKelm.exe", install / "TivaraKelm.exe")
        per_user = per_user_folder(self.display.env)
        shutil.rmtree(per_user, ignore_errors=True)
        self.addCleanup(shutil.rmtree, per_user, ignore_errors=True)
        saved = self.display.env
        self.display.env = dict(saved, KELM_KILL_AT="migrate:1", KELM_KILL_HOW="crash")
        try:
            process = self.display.start([install / "TivaraKelm.exe", "--noupdate"])
        finally:
            self.display.env = saved
        self.assertEqual(process.wait(timeout=120), ACCESS_VIOLATION & 0xFF)
        process.stdout.close()
        dumps = list((per_user / "crashes").glob("crash-*.dmp"))
        self.assertEqual(len(dumps), 1, list((per_user / "crashes").iterdir()))
        self.assertRegex(dumps[0].name, r"^crash-\d{8}-\d{6}-\d+\.dmp$")
        self.assertEqual(dumps[0].read_bytes()[:4], b"MDMP")
        # The next run (one without boxes) tells of it.
        process = self.display.start([install / "TivaraKelm.exe", "install", "/S"])
        process.wait(timeout=120)
        process.stdout.close()
        log = (per_user / "kelm-update.log").read_text(encoding="utf-8")
        self.assertIn("crash: a dump was written: ", log)
        self.assertIn(dumps[0].name, log)


if __name__ == "__main__":
    unittest.main()
