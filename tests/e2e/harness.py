"""Shared pieces of the end-to-end tests: the build folders, waiting for a condition, a temporary
install folder with the real launcher, the per-user environment pointed into the test's own folder,
and the fake outside programs on PATH."""

import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]


def build_folder(target):
    """The build folder of a target ("linux" or "windows"): KELM_BUILD_LINUX or KELM_BUILD_WINDOWS
    (relative to the repository), else the preset's build/<target>; None when that folder is absent."""
    value = os.environ.get(f"KELM_BUILD_{target.upper()}")
    folder = (REPO / value).resolve() if value else REPO / "build" / target
    return folder if folder.is_dir() else None


BUILD_LINUX = build_folder("linux")
BUILD_WINDOWS = build_folder("windows")


def built_program(build, name):
    """A program of a build folder (the programs in src/, the test programs in tests/), or None."""
    for folder in ("src", "tests"):
        if build is not None and (build / folder / name).exists():
            return build / folder / name
    return None


def linux_program(name):
    return built_program(BUILD_LINUX, name) or skip_unbuilt(name, BUILD_LINUX)


def windows_program(name):
    return built_program(BUILD_WINDOWS, name) or skip_unbuilt(name, BUILD_WINDOWS)


def skip_unbuilt(name, build):
    raise unittest.SkipTest(f"{name} is not built in {build}")


def wait_until(condition, timeout, interval=0.1):
    """Calls `condition` until it returns something true or `timeout` seconds have passed; returns
    its last value (asked once more at the deadline)."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


def processes_with_command_line(marker):
    """The ids of the processes of this machine whose command line holds the bytes `marker`."""
    found = []
    for entry in Path("/proc").iterdir():
        try:
            if entry.name.isdigit() and marker in (entry / "cmdline").read_bytes():
                found.append(int(entry.name))
        except OSError:
            pass
    return found


def needs_display(test):
    """Skips the test (a function or a class) when there is no X display."""
    return unittest.skipUnless(os.environ.get("DISPLAY"), "needs an X display")(test)


def update_log(per_user):
    """The text of the update log in the launcher's per-user folder; "" while there is none."""
    path = Path(per_user) / "kelm-update.log"
    return path.read_text(encoding="utf-8") if path.exists() else ""


class Sandbox:
    """One test's world: install folder, per-user folders, fakes and their log."""

    def __init__(self, app=True):
        self.root = Path(tempfile.mkdtemp(prefix="kelm-e2e-"))
        self.install = self.root / "Tivara Kelm"
        self.install.mkdir()
        self.home = self.root / "home"
        self.local = self.home / "AppData" / "Local"
        self.roaming = self.home / "AppData" / "Roaming"
        self.temp = self.root / "temp"
        self.bin = self.root / "bin"
        self.scenarios = self.root / "scenarios"
        for folder in (self.local, self.roaming, self.temp, self.bin, self.scenarios):
            folder.mkdir(parents=True)
        self.fake_log = self.root / "fake-log.jsonl"
        if app:
            self.write("app/public/index.php", "<?php echo 'kiosk';\n")
            self.write("app/public/router.php", "<?php return false;\n")

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def write(self, relative, text, base=None):
        path = (base or self.install) / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(text.encode() if isinstance(text, str) else text)
        return path

    def add_launcher(self, name="TivaraKelm.exe"):
        target = self.install / name
        shutil.copy2(linux_program("TivaraKelm.exe"), target)
        return target

    def add_fakes(self, *names, scenarios=None):
        fake = linux_program("fake")
        for name in names:
            os.symlink(fake, self.bin / name)
        for name, scenario in (scenarios or {}).items():
            (self.scenarios / f"{name}.json").write_text(json.dumps(scenario))

    def env(self, **extra):
        env = {k: v for k, v in os.environ.items() if not k.startswith("KELM_FAKE")}
        env.update({
            "PATH": f"{self.bin}:/usr/bin:/bin",
            "LOCALAPPDATA": str(self.local),
            "APPDATA": str(self.roaming),
            "USERPROFILE": str(self.home),
            "TMPDIR": str(self.temp),
            "KELM_FAKE_LOG": str(self.fake_log),
            "KELM_FAKE_SCENARIOS": str(self.scenarios),
        })
        env.update(extra)
        return env

    def run(self, *args, exe=None, timeout=60, **extra_env):
        exe = exe or self.install / "TivaraKelm.exe"
        return subprocess.run([str(exe), *args], env=self.env(**extra_env), cwd=self.root,
                              capture_output=True, timeout=timeout)

    def fake_calls(self, name=None):
        if not self.fake_log.exists():
            return []
        calls = [json.loads(line) for line in self.fake_log.read_text().splitlines() if line.strip()]
        return [c for c in calls if name is None or c["name"] == name]

    def boxes(self):
        """The message boxes shown through zenity, each as (kind, title, text)."""
        result = []
        for call in self.fake_calls("zenity"):
            argv = call["argv"]
            if "--progress" in argv:
                continue
            kind = next((a[2:] for a in argv if a in ("--error", "--info", "--question")), None)
            title = next((a[len("--title="):] for a in argv if a.startswith("--title=")), None)
            text = next((a[len("--text="):] for a in argv if a.startswith("--text=")), None)
            result.append((kind, title, text))
        return result


class SandboxTest(unittest.TestCase):
    def setUp(self):
        self.box = Sandbox()
        self.addCleanup(self.box.close)
