"""scripts/check-floors on small source trees: each a few files with their includes, and the faults
the check must print for them (none for a tree that keeps the floors)."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECK = Path(__file__).resolve().parents[2] / "scripts" / "check-floors"

CLEAN = {
    "base/result.h": ["<expected>"],
    "base/path.h": ["base/result.h", "base/version.h"],  # version.h is generated in the build folder
    "os/fs.h": ["base/path.h"],
    "os/fs.cpp": ["os/fs.h", "os/fs_internal.h", "<nlohmann/json.hpp>"],
    "os/fs_internal.h": ["os/fs.h"],  # the private part of the unit fs, no circle
    "os/posix/fs_posix.cpp": ["os/fs_internal.h", "<unistd.h>"],
    "archive/zip.h": ["os/fs.h"],
    "webhost/host.h": ["base/result.h"],
    "launcher/start.cpp": ["launcher/start.h", "launcher/update/apply.h", "archive/zip.h", "webhost/host.h"],
    "launcher/start.h": [],
    "launcher/layout.h": [],
    "launcher/update/apply.h": ["launcher/layout.h"],
    "launcher/build_settings.cpp.in": ["launcher/start.h"],
    "uninstall/cleanup.cpp": ["os/fs.h", "local.h"],  # read beside the file
    "uninstall/local.h": [],
}

CASES = [
    ("a tree that keeps its floors", {}, []),
    ("base includes os", {"base/path.h": ["os/fs.h"]},
     ["base/path.h:1: base includes os/fs.h of os, a floor not below its own"]),
    ("os includes a header of the top floor", {"os/posix/fs_posix.cpp": ["os/fs.h", "launcher/start.h"]},
     ["os/posix/fs_posix.cpp:2: os includes launcher/start.h of launcher, a floor not below its own"]),
    ("archive includes webhost, a folder of its own floor", {"archive/zip.h": ["webhost/host.h"]},
     ["archive/zip.h:1: archive includes webhost/host.h of webhost, a floor not below its own"]),
    ("uninstall includes launcher", {"uninstall/local.h": ["launcher/start.h"]},
     ["uninstall/local.h:1: uninstall includes launcher/start.h of launcher, a floor not below its own"]),
    ("an angle include of a floor above", {"base/path.h": ["<os/fs.h>"]},
     ["base/path.h:1: base includes os/fs.h of os, a floor not below its own"]),
    ("a generated header of a floor above", {"os/fs.h": ["webhost/embedded.h"]},
     ["os/fs.h:1: os includes webhost/embedded.h of webhost, a floor not below its own"]),
    ("a header read beside the file of a floor above", {"base/path.h": ["../launcher/start.h"]},
     ["base/path.h:1: base includes ../launcher/start.h of launcher, a floor not below its own"]),
    ("an include that names no folder of ours", {"os/fs.cpp": ["os/fs.h", "json.hpp", "../config.h"], "config.h": []},
     ["config.h: in a folder with no floor (scripts/check-floors names them)",
      'os/fs.cpp:2: includes "json.hpp", which names no folder of src/',
      'os/fs.cpp:3: includes "../config.h", which names no folder of src/']),
    ("a folder with no floor", {"tools/x.cpp": ["base/path.h"]},
     ["tools/x.cpp: in a folder with no floor (scripts/check-floors names them)"]),
    ("two sources that include each other's headers",
     {"launcher/update/stage.h": [], "launcher/update/stage.cpp": ["launcher/update/swap.h"],
      "launcher/update/swap.h": [], "launcher/update/swap.cpp": ["launcher/update/stage.h"]},
     ["include circle: launcher/update/stage (launcher/update/stage.cpp) -> "
      "launcher/update/swap (launcher/update/swap.cpp) -> launcher/update/stage"]),
    ("a circle of three headers across two folders",
     {"launcher/start.h": ["launcher/update/apply.h"], "launcher/update/apply.h": ["launcher/update/check.h"],
      "launcher/update/check.h": ["launcher/start.h"]},
     ["include circle: launcher/start (launcher/start.cpp) -> launcher/update/apply (launcher/update/apply.h) -> "
      "launcher/update/check (launcher/update/check.h) -> launcher/start"]),
]


def include_line(name):
    return f"#include {name}" if name.startswith("<") else f'#include "{name}"'


class CheckFloors(unittest.TestCase):
    def run_on(self, files):
        with tempfile.TemporaryDirectory() as folder:
            src = Path(folder) / "src"
            for name, includes in files.items():
                path = src / name
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text("".join(include_line(i) + "\n" for i in includes) + "namespace kelm {}\n")
            return subprocess.run([sys.executable, CHECK, src], capture_output=True, text=True)

    def test_cases(self):
        for title, change, faults in CASES:
            with self.subTest(title):
                done = self.run_on(dict(CLEAN, **change))
                printed = [line.removeprefix("check-floors: ") for line in done.stdout.splitlines()]
                self.assertEqual(printed, faults)
                self.assertEqual(done.returncode, 1 if faults else 0, done.stderr)

    def test_the_tree_of_this_repository(self):
        done = subprocess.run([sys.executable, CHECK], capture_output=True, text=True)
        self.assertEqual((done.returncode, done.stdout), (0, ""))


if __name__ == "__main__":
    unittest.main()
