"""The install-folder ZIP of the Windows build, made by CPack from the built programs: refused for a
launcher without an update key, and its content as installed for one whose build allows that."""

import shutil
import subprocess
import tempfile
import unittest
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


def build_has_key():
    cache = (BUILD_WINDOWS / "CMakeCache.txt").read_text()
    return any(line.startswith("KELM_UPDATE_PUBLIC_KEY:") and line.split("=", 1)[1].strip()
               for line in cache.splitlines())


class InstallFolderZip(unittest.TestCase):
    def setUp(self):
        windows_program("TivaraKelm.exe")
        self.config = BUILD_WINDOWS / "CPackConfig.cmake"
        if not self.config.exists() or not shutil.which("cpack"):
            self.skipTest("no CPack configuration in the Windows build")
        self.out = Path(tempfile.mkdtemp(prefix="kelm-package-"))
        self.addCleanup(shutil.rmtree, self.out, ignore_errors=True)

    def test_refused_without_an_update_key(self):
        if build_has_key():
            self.skipTest("the Windows build has a key")
        made = subprocess.run(["cpack", "--config", str(self.config), "-B", str(self.out)], capture_output=True,
                              text=True, timeout=300)
        self.assertNotEqual(made.returncode, 0)
        self.assertIn("no package without KELM_UPDATE_PUBLIC_KEY", made.stdout + made.stderr)
        self.assertEqual(list(self.out.glob("*.zip")), [])

    def test_holds_the_programs_the_demo_app_and_the_update_url_example(self):
        """What CPack puts into the ZIP: the component "shell" installed, here by its install script
        with the build's permission for a launcher without a key."""
        root = self.out / "root"
        subprocess.run(["cmake", "-DKELM_ALLOW_UNSIGNED_UPDATES=ON", "-DCMAKE_INSTALL_COMPONENT=shell",
                        "-DCMAKE_INSTALL_DO_STRIP=1", f"-DCMAKE_INSTALL_PREFIX={root}", "-P", str(BUILD_WINDOWS / "cmake_install.cmake")],
                       check=True, capture_output=True, timeout=300)
        files = {p.relative_to(root).as_posix() for p in root.rglob("*") if p.is_file()}
        demo = ROOT / "examples" / "demo-app"
        expected = {TOP + "app/" + p.relative_to(demo).as_posix() for p in demo.rglob("*") if p.is_file()}
        expected |= {TOP + "TivaraKelm.exe", TOP + "uninstall.exe", TOP + "update.url.example"}
        self.assertEqual(files, expected, "no php/ unless asked for, nothing of the tests")
        for program in ("TivaraKelm.exe", "uninstall.exe"):
            self.assertEqual((root / TOP / program).read_bytes()[:2], b"MZ", program)
            self.assertEqual(debug_sections((root / TOP / program).read_bytes(), self.out), [], f"{program} is stripped")
        self.assertTrue((root / TOP / "update.url.example").read_bytes().startswith(b"https://"))
        self.assertEqual((root / TOP / "app/bin/pick-images.ps1").read_bytes()[:3], b"\xef\xbb\xbf",
                         "Windows PowerShell needs the byte-order mark to read the Greek texts")

if __name__ == "__main__":
    unittest.main()
