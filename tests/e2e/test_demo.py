"""scripts/demo without a display: the real launcher on the demo application under its own Xvfb,
a screenshot of the window, the script's own POST /close refused (only the window talks to the
server), the close through the exit flag, and the exit code."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from e2e.app_sandbox import port_open
from e2e.harness import BUILD_LINUX, linux_program

ROOT = Path(__file__).resolve().parents[2]
BACKGROUND = (46, 74, 98)  # #2e4a62, the demo page's background
CARD = (251, 246, 236)     # #fbf6ec, the cards of the page's column


def pixels(image, geometry):
    """The colours of the pixels of `geometry` (WxH+X+Y), row by row, as (r, g, b)."""
    text = subprocess.run(["convert", str(image), "-crop", geometry, "+repage", "-depth", "8", "txt:-"],
                          capture_output=True, text=True, check=True).stdout
    return [tuple(int(v) for v in m) for m in re.findall(r"\((\d+),(\d+),(\d+)", text)]


@unittest.skipUnless(shutil.which("xvfb-run") and shutil.which("xdotool") and shutil.which("import"),
                     "needs xvfb-run, xdotool and ImageMagick")
class HeadlessDemo(unittest.TestCase):
    def setUp(self):
        if port_open():
            self.skipTest("something else listens on 127.0.0.1:8091")
        linux_program("TivaraKelm.exe")
        self.folder = Path(tempfile.mkdtemp(prefix="kelm-demo-"))
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        self.demo = self.folder / "demo"

    def run_demo(self, *args, path=None):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(KELM_DEMO_BUILD=str(BUILD_LINUX), KELM_DEMO_DIR=str(self.demo))
        if path:
            env["PATH"] = path
        return subprocess.run([str(ROOT / "scripts" / "demo"), *args], env=env, capture_output=True,
                              text=True, timeout=180)

    def test_each_face_is_shown_and_closed(self):
        for args, face, title in (([], "kiosk", "Tivara Kelm 1.5.11"), (["--studio"], "studio", "Tivara Kelm — Studio"),
                                  (["WEB"], "web", "Tivara Kelm — Online")):
            with self.subTest(face=face):
                result = self.run_demo(*args)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                shot = self.demo / f"screenshot-{face}.png"
                self.assertIn(f"demo: screenshot: {shot}\n", result.stdout)
                self.assertTrue(shot.is_file())
                self.assertIn("demo: launcher exit code: 0\n", result.stdout)
                self.assertIn("demo: POST /close from outside the window: 403\n", result.stdout)

                colours = subprocess.run(["identify", "-format", "%k", str(shot)], capture_output=True, text=True,
                                         check=True).stdout
                self.assertGreater(int(colours), 1, "the screenshot is of one colour: the page was not drawn")
                self.assertEqual(set(pixels(shot, "10x600+5+100")), {BACKGROUND}, "the page fills the window")
                self.assertIn(CARD, pixels(shot, "1x800+640+0"), "the page's content is drawn")
                self.assertIn(f"demo: window: {title}\n", result.stdout)
                self.assertFalse(port_open(), "php ended with the launcher")

    def test_a_launcher_that_fails_fails_the_demo(self):
        # A php that ends at once: the server never answers, the launcher shows its error box
        # (a stand-in zenity answers it) and ends with 1.
        bin_folder = self.folder / "bin"
        bin_folder.mkdir()
        for name in ("php", "zenity"):
            os.symlink(linux_program("fake"), bin_folder / name)
        result = self.run_demo(path=f"{bin_folder}:{os.environ.get('PATH', '/usr/bin:/bin')}")
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("the launcher ended before its window showed the page (exit code 1)", result.stdout)
        self.assertFalse(list(self.demo.glob("screenshot-*.png")))


if __name__ == "__main__":
    unittest.main()
