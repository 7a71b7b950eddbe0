"""Runs Windows programs under Wine with the message-box watcher (tests/support/watcher.cpp) acting
as the person at the boxes. Wine's MessageBoxW needs an X display: each WineDisplay starts a private
Xvfb server. The WINEPREFIX of the environment is used as it is (the test runner prepares it)."""

import json
import os
import pathlib
import shutil
import subprocess
import tempfile
import unittest


class WineDisplay:
    """A private Xvfb display; `env` is the environment for Wine programs shown on it."""

    def __enter__(self):
        read_fd, write_fd = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-nolisten", "tcp", "-screen", "0", "1024x768x24"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            self.server.kill()
            raise RuntimeError("Xvfb did not start")
        self.env = dict(os.environ, DISPLAY=":" + number, WINEDEBUG="-all")
        return self

    def __exit__(self, *exc):
        # Nothing a test started outlives its display: a launcher left waiting at a box would
        # otherwise show that box to the watcher of a later test (Wine lists the windows of every
        # process of the prefix, whatever display it draws on).
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=60)
        # -k only asks the server to end: the next test's first Wine program must not meet it still
        # ending (winepath and reg then failed now and then right after a setup had run).
        subprocess.run(["wineserver", "-w"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=60)
        self.server.terminate()
        self.server.wait()

    def start_watcher(self, build, out, captions=(), answers=(), count=0, timeout=60):
        """Starts the watcher writing its JSON lines to `out`; returns the process."""
        argv = ["wine", str(build / "tests" / "watcher.exe"), "--out", str(out),
                "--count", str(count), "--timeout", str(timeout)]
        for caption in captions:
            argv += ["--caption", caption]
        if answers:
            argv += ["--answers", ",".join(answers)]
        return subprocess.Popen(argv, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def start(self, argv, **kwargs):
        """Starts a Windows program under Wine; standard output is piped, as text."""
        return subprocess.Popen(["wine", *map(str, argv)], env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True, encoding="utf-8", **kwargs)


def windows_path(path):
    """An absolute path as Wine's programs name it through the drive Z:, the root of the file system
    in every prefix (without starting Wine, which costs seconds when no Wine program runs)."""
    return "Z:" + str(path).replace("/", "\\")


def wine_folder(env, variable):
    """A folder of the prefix's Windows environment (LOCALAPPDATA, TEMP …) as a path of this machine;
    asks Wine twice, which costs seconds when no Wine program runs."""
    shown = subprocess.run(["wine", "cmd.exe", "/C", "echo", f"%{variable}%"], env=env, capture_output=True,
                           timeout=120, check=True).stdout.decode(errors="replace").strip()
    unix = subprocess.run(["winepath", "-u", shown], env=env, capture_output=True, text=True, timeout=120,
                          check=True).stdout.strip()
    return pathlib.Path(unix)


class WineTest(unittest.TestCase):
    """A test class whose Wine programs show on a private display, `display`: one for the class, or
    a fresh one for each test where DISPLAY_PER_TEST is set. Each test has a fresh folder, `root`,
    removed after it."""

    DISPLAY_PER_TEST = False

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if not cls.DISPLAY_PER_TEST:
            cls.display = open_display(cls.addClassCleanup)

    def setUp(self):
        super().setUp()
        if self.DISPLAY_PER_TEST:
            self.display = open_display(self.addCleanup)
        self.root = pathlib.Path(tempfile.mkdtemp(prefix=f"kelm-{type(self).__name__}-"))
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)


def open_display(add_cleanup):
    display = WineDisplay().__enter__()
    add_cleanup(display.__exit__, None, None, None)
    return display


class FileHolder:
    """Another Wine process (tests/support/file_holder.cpp) that holds `path` open for reading and
    shares it for reading only, from the moment the constructor returns until release(): others may
    run or read the file, but neither write, replace nor delete it. Wine's server refuses them just
    as Windows does ("Sharing violation"), across processes."""

    def __init__(self, display, build, path):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="kelm-holder-"))
        self.stop = self.folder / "stop"
        self.process = display.start([build / "tests" / "file_holder.exe", "--path", windows_path(path),
                                      "--share", "r", "--stop", windows_path(self.stop), "--ms", "600000"])
        held = self.process.stdout.readline().strip()
        if held != "held":
            self.release()
            raise RuntimeError(f"file_holder did not hold {path}")

    def release(self):
        """Lets go of the file and waits until the holder has ended; once is enough."""
        if self.process.returncode is None:
            self.stop.touch()
            self.process.wait(timeout=60)
            self.process.stdout.close()
            shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.release()


def read_lines(out):
    path = pathlib.Path(out)
    if not path.exists():
        return []
    return [json.loads(line) for line in path.read_text(encoding="utf-8").splitlines()]


def read_boxes(out):
    """The boxes the watcher recorded (and pressed), as dicts."""
    return [line for line in read_lines(out) if "progress" not in line]


def read_progress(out):
    """What the watcher read of progress windows, as dicts with caption, text and progress."""
    return [line for line in read_lines(out) if "progress" in line]
