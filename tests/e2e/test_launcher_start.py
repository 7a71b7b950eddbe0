"""The launcher's first stages, run for real from a temporary install folder."""

import subprocess
import unittest

from e2e.harness import Sandbox, SandboxTest, linux_program

MISSING_APP = "Λείπει ο φάκελος app δίπλα στο TivaraKelm.exe.\nΑντέγραψε ολόκληρο τον φάκελο TivaraKelm στο PC."
INSTALL_DONE = "Η εγκατάσταση ολοκληρώθηκε.\nΣυντομεύσεις στην επιφάνεια εργασίας και στο μενού Έναρξη."


class MissingApp(unittest.TestCase):
    def test_every_kind_of_run_refuses_to_start_without_the_app(self):
        for args in ([], ["--install"], ["--apply-update", "X"], ["--noupdate", "--studio"]):
            with self.subTest(args=args):
                box = Sandbox(app=False)
                try:
                    box.write("app/public/router.php", "<?php")
                    box.add_launcher()
                    box.add_fakes("zenity")
                    result = box.run(*args)
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(box.boxes(), [("error", "Tivara Kelm", MISSING_APP)])
                    self.assertEqual(result.stdout, b"", "the launcher writes nothing to standard output")
                finally:
                    box.close()

    def test_a_folder_named_index_php_counts(self):
        box = Sandbox(app=False)
        self.addCleanup(box.close)
        (box.install / "app" / "public" / "index.php").mkdir(parents=True)
        box.write("php/php.exe", "shipped")  # the install run downloads none
        box.add_launcher()
        box.add_fakes("zenity")
        self.assertEqual(box.run("--install").returncode, 0)
        self.assertEqual(box.boxes(), [("info", "Tivara Kelm", INSTALL_DONE)])

    def test_the_fatal_end_does_not_need_the_box(self):
        # zenity missing: the box fails, the process still ends with exit code 1.
        box = Sandbox(app=False)
        self.addCleanup(box.close)
        box.add_launcher()
        self.assertEqual(box.run(PATH=str(box.bin)).returncode, 1)


class ProgramStart(unittest.TestCase):
    def test_the_programs_load_the_web_view_only_with_their_first_window(self):
        # WebKitGTK, GTK and GLib come with the window module the programs carry, opened when the
        # first window is made: the start (the application server above all) does not wait for them.
        for name in ("TivaraKelm.exe", "webhost_probe"):
            with self.subTest(program=name):
                libraries = subprocess.run(["ldd", str(linux_program(name))], capture_output=True, text=True,
                                           check=True).stdout
                for library in ("libwebkit2gtk", "libjavascriptcoregtk", "libgtk-3", "libglib-2.0"):
                    self.assertNotIn(library, libraries)


class InstallRun(SandboxTest):
    def setUp(self):
        super().setUp()
        self.box.write("php/php.exe", "shipped")  # the install run downloads none

    def test_shows_the_completion_box_and_exits_0(self):
        self.box.add_launcher()
        self.box.add_fakes("zenity")
        result = self.box.run("--install", "--web")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(self.box.boxes(), [("info", "Tivara Kelm", INSTALL_DONE)])

    def test_runs_under_another_file_name_too(self):
        self.box.add_launcher("Kelm (copy).exe")
        self.box.add_fakes("zenity")
        result = self.box.run("/INSTALL", exe=self.box.install / "Kelm (copy).exe")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(self.box.boxes(), [("info", "Tivara Kelm", INSTALL_DONE)])


if __name__ == "__main__":
    unittest.main()
