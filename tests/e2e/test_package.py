"""The install-folder ZIP of the Windows build, made by CPack from the built programs."""

import shutil
import subprocess
import tempfile
import unittest
import zipfile
from pathlib import Path

from e2e.harness import BUILD_WINDOWS, windows_program

ROOT = Path(__file__).resolve().parents[2]
TOP = "Tivara Kelm/"


class InstallFolderZip(unittest.TestCase):
    def test_holds_the_programs_the_demo_app_and_the_update_url_example(self):
        windows_program("TivaraKelm.exe")
        config = BUILD_WINDOWS / "CPackConfig.cmake"
        if not config.exists() or not shutil.which("cpack"):
            self.skipTest("no CPack configuration in the Windows build")
        out = Path(tempfile.mkdtemp(prefix="kelm-package-"))
        self.addCleanup(shutil.rmtree, out, ignore_errors=True)
        subprocess.run(["cpack", "--config", str(config), "-B", str(out)], check=True, capture_output=True,
                       timeout=300)
        [package] = out.glob("TivaraKelm-*-win64.zip")

        with zipfile.ZipFile(package) as archive:
            files = {name for name in archive.namelist() if not name.endswith("/")}
            demo = ROOT / "examples" / "demo-app"
            expected = {TOP + "app/" + p.relative_to(demo).as_posix() for p in demo.rglob("*") if p.is_file()}
            expected |= {TOP + "TivaraKelm.exe", TOP + "uninstall.exe", TOP + "update.url.example"}
            self.assertEqual(files, expected, "no php/ unless asked for, nothing of the tests")
            for program in ("TivaraKelm.exe", "uninstall.exe"):
                self.assertEqual(archive.read(TOP + program)[:2], b"MZ", program)
            self.assertTrue(archive.read(TOP + "update.url.example").startswith(b"https://"))
            self.assertEqual(archive.read(TOP + "app/bin/pick-images.ps1")[:3], b"\xef\xbb\xbf",
                             "Windows PowerShell needs the byte-order mark to read the Greek texts")


if __name__ == "__main__":
    unittest.main()
