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


def debug_sections(image, folder):
    """The names of the PE image's sections that hold symbols or debugging data."""
    path = folder / "program.exe"
    path.write_bytes(image)
    objdump = shutil.which("x86_64-w64-mingw32-objdump") or "objdump"
    headers = subprocess.run([objdump, "-h", str(path)], check=True, capture_output=True, text=True).stdout
    return [line.split()[1] for line in headers.splitlines()
            if len(line.split()) > 1 and line.split()[0].isdigit() and line.split()[1].startswith((".debug", ".stab"))]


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
                self.assertEqual(debug_sections(archive.read(TOP + program), out), [], f"{program} is stripped")
            self.assertTrue(archive.read(TOP + "update.url.example").startswith(b"https://"))
            self.assertEqual(archive.read(TOP + "app/bin/pick-images.ps1")[:3], b"\xef\xbb\xbf",
                             "Windows PowerShell needs the byte-order mark to read the Greek texts")


if __name__ == "__main__":
    unittest.main()
