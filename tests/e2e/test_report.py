"""`TivaraKelm.exe report`: one ZIP on the desktop with what support needs, and none of the
secrets planted where a careless report would find them."""

import os
import unittest

from e2e import report_world
from e2e.app_sandbox import PHP
from e2e.harness import Sandbox

WRITTEN = "Η αναφορά γράφτηκε στην επιφάνεια εργασίας:\n{}\n\nΣτείλε αυτό το αρχείο στην υποστήριξη."


class Report(unittest.TestCase):
    def test_the_report_holds_what_support_needs_and_none_of_the_secrets(self):
        box = Sandbox()
        self.addCleanup(box.close)
        box.add_launcher()
        box.add_fakes("zenity")
        (box.install / "php").mkdir()
        (box.install / "php" / "php.exe").symlink_to(PHP)
        per_user = box.local / "Tivara Kelm"
        env = report_world.plant(box.install, per_user, per_user)
        ran = box.run("report", **env)
        self.assertEqual(ran.returncode, 0, ran.stderr)
        reports = list((box.home / "Desktop").iterdir())
        self.assertEqual(len(reports), 1)
        self.assertRegex(reports[0].name, report_world.report_name())
        self.assertEqual(box.boxes(), [("info", "Tivara Kelm", WRITTEN.format(reports[0]))])
        report_world.check_report(self, reports[0].read_bytes())
        # A second report of the day takes the first one's place.
        self.assertEqual(box.run("report", **env).returncode, 0)
        self.assertEqual(list((box.home / "Desktop").iterdir()), reports)

    def test_without_a_profile_folder_the_box_says_why(self):
        box = Sandbox()
        self.addCleanup(box.close)
        box.add_launcher()
        box.add_fakes("zenity")
        ran = box.run("report", USERPROFILE="")
        self.assertEqual(ran.returncode, 1)
        self.assertEqual(box.boxes(), [("error", "Tivara Kelm", "Δεν γράφτηκε η αναφορά:\nUSERPROFILE is not set")])


if __name__ == "__main__":
    unittest.main()
