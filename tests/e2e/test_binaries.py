"""What the Windows executables carry: windowed subsystem, no DLL outside Windows' own (they must
start on a bare system), icon group 1 with its seven sizes, the application manifest and the
version block. Checks the launcher and the uninstaller, and boxdemo.exe, which carries the
launcher's resources too."""

import os
import re
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pe_resources as pe  # noqa: E402
from e2e.harness import BUILD_WINDOWS  # noqa: E402


GUI, CONSOLE = 2, 3
ICON_SIZES = [16, 20, 24, 32, 48, 64, 256]

# DLLs every Windows 10 has; anything else (the compiler's runtime, zlib …) must be linked in.
SYSTEM_DLLS = {
    "advapi32.dll", "bcrypt.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "gdi32.dll",
    "kernel32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll", "shell32.dll", "shlwapi.dll",
    "ucrtbase.dll", "user32.dll", "userenv.dll", "uxtheme.dll", "version.dll", "winhttp.dll",
    "ws2_32.dll", "ntdll.dll", "secur32.dll", "dwmapi.dll",
}

# The DLLs that Windows always loads from System32 (the KnownDLLs list of every Windows 10). Any
# other DLL in the import table is looked for in the program's folder first, before main can narrow
# the search, so the two programs import everything else with delay.
KNOWN_DLLS = {
    "advapi32.dll", "combase.dll", "comdlg32.dll", "gdi32.dll", "gdiplus.dll", "imagehlp.dll", "imm32.dll",
    "kernel32.dll", "msctf.dll", "msvcrt.dll", "normaliz.dll", "nsi.dll", "ole32.dll", "oleaut32.dll",
    "psapi.dll", "rpcrt4.dll", "sechost.dll", "setupapi.dll", "shcore.dll", "shell32.dll", "shlwapi.dll",
    "user32.dll", "wldap32.dll", "ws2_32.dll",
}

WINDOWS_10 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
NS = {
    "asm1": "urn:schemas-microsoft-com:asm.v1",
    "asm3": "urn:schemas-microsoft-com:asm.v3",
    "compat": "urn:schemas-microsoft-com:compatibility.v1",
    "ws2005": "http://schemas.microsoft.com/SMI/2005/WindowsSettings",
    "ws2016": "http://schemas.microsoft.com/SMI/2016/WindowsSettings",
    "ws2019": "http://schemas.microsoft.com/SMI/2019/WindowsSettings",
}


def objdump(path):
    return subprocess.run(["x86_64-w64-mingw32-objdump", "-p", str(path)], check=True,
                          capture_output=True, text=True).stdout


def built_version():
    cache = (BUILD_WINDOWS / "CMakeCache.txt").read_text()
    return re.search(r"^KELM_VERSION:\w+=(.*)$", cache, re.M).group(1)


def find_uninstaller():
    found = [p for p in BUILD_WINDOWS.rglob("uninstall.exe") if "CMakeFiles" not in p.parts]
    return found[0] if found else None


@unittest.skipUnless(BUILD_WINDOWS, "KELM_BUILD_WINDOWS is not set")
class BinariesTest(unittest.TestCase):
    def programs(self):
        """(path, subsystem, file description, internal name) of each executable to check."""
        return [
            (BUILD_WINDOWS / "src" / "TivaraKelm.exe", GUI, "Tivara Kelm", "TivaraKelm"),
            (find_uninstaller(), GUI, "Απεγκατάσταση Tivara Kelm", "uninstall"),
            (BUILD_WINDOWS / "tests" / "boxdemo.exe", CONSOLE, "Tivara Kelm", "TivaraKelm"),
        ]

    def each_program(self):
        for path, subsystem, description, internal in self.programs():
            name = path.name if path else "uninstall.exe"
            with self.subTest(program=name):
                if not path or not path.exists():
                    self.skipTest(f"{name} is not built")
                image = pe.PeFile(path.read_bytes())
                yield path, image, subsystem, description, internal

    def test_subsystem_and_only_system_dlls(self):
        for path, _image, subsystem, _d, _i in self.each_program():
            dump = objdump(path)
            self.assertRegex(dump, rf"Subsystem\s+0*{subsystem}\b")
            dlls = {name.lower() for name in re.findall(r"DLL Name: (\S+)", dump)}
            self.assertIn("kernel32.dll", dlls)
            self.assertEqual(dlls - SYSTEM_DLLS, set())
            if path.name != "boxdemo.exe":
                self.assertEqual(dlls - KNOWN_DLLS, set(), "a DLL outside KnownDLLs is imported without delay")

    def test_icon_group_one_holds_the_seven_sizes(self):
        for _path, image, _s, _d, _i in self.each_program():
            resources = image.resources()
            self.assertIn(1, resources.get(pe.RT_GROUP_ICON, {}))
            images = pe.icon_group(resources, 1)
            # Each image is the size its group entry declares, and the sizes are exactly these.
            for actual, declared in images:
                self.assertEqual(actual, declared)
            self.assertEqual(sorted(width for (width, height), _ in images), ICON_SIZES)
            self.assertTrue(all(width == height for (width, height), _ in images))

    def test_manifest(self):
        for _path, image, _s, _d, _i in self.each_program():
            manifests = image.resources().get(pe.RT_MANIFEST, {})
            # One manifest, id 1: the one the loader reads for a program.
            self.assertEqual(list(manifests), [1])
            root = ET.fromstring(pe.only_language(manifests[1]))
            level = root.find(".//asm3:requestedExecutionLevel", NS)
            self.assertEqual(level.get("level"), "asInvoker")
            self.assertEqual(root.find(".//ws2019:activeCodePage", NS).text, "UTF-8")
            self.assertEqual(root.find(".//ws2005:dpiAware", NS).text, "true/pm")
            self.assertEqual(root.find(".//ws2016:dpiAwareness", NS).text.split(",")[0].strip(), "PerMonitorV2")
            self.assertEqual(root.find(".//ws2016:longPathAware", NS).text, "true")
            self.assertIn(WINDOWS_10, [entry.get("Id") for entry in root.findall(".//compat:supportedOS", NS)])
            dependencies = [(a.get("name"), a.get("version"))
                            for a in root.findall("asm1:dependency/asm1:dependentAssembly/asm1:assemblyIdentity", NS)]
            self.assertIn(("Microsoft.Windows.Common-Controls", "6.0.0.0"), dependencies)

    def test_version_block(self):
        version = built_version()
        numbers = tuple(int(n) for n in version.split(".")) + (0,)
        for _path, image, _s, description, internal in self.each_program():
            block = pe.only_language(image.resources()[pe.RT_VERSION][1])
            file_version, product_version, strings = pe.version_info(block)
            self.assertEqual((file_version, product_version), (numbers, numbers))
            self.assertEqual(strings, {
                "CompanyName": "Halvenor",
                "FileDescription": description,
                "FileVersion": version,
                "InternalName": internal,
                "OriginalFilename": internal + ".exe",
                "ProductName": "Tivara Kelm",
                "ProductVersion": version,
            })


if __name__ == "__main__":
    unittest.main()
