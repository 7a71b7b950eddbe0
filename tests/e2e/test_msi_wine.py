"""The Windows Installer package under Wine's msiexec, in a Wine prefix of its own: a quiet install
whose install run provisions PHP from a local HTTPS server, the major upgrade by a newer package
that keeps what the shop and the program wrote, an older package refused, and the quiet removal,
which takes only what was installed; and a missing Visual C++ runtime that stops the install."""

import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from e2e import setup_world, wine_boxes
from e2e.harness import BUILD_WINDOWS
from e2e.shell_links import read_link
from e2e.test_setup_wine import PHP_PATH, PHP_PORT
from e2e.update_world import module_server

# msiexec's "fatal error during installation" (1603), as a Unix exit status keeps it: its low byte.
ERROR_INSTALL_FAILURE = 1603 % 256
PROGRAM_FILES = r"C:\Program Files\Tivara Kelm"
NEXT_VERSION = "1.60.0"
LINKS = {"Tivara Kelm.lnk": ("", "Κιόσκ εκτυπώσεων"), "Tivara Kelm Studio.lnk": ("/studio", "Studio παραγγελιών")}
MENU_LINKS = {**LINKS, "Αναφορά προβλήματος.lnk": ("report", "Αναφορά προβλήματος για την υποστήριξη")}
TIMEOUT = 120
WORLD = {}


def setUpModule():
    setup_world.require_wine_setup(("tests/TivaraKelm-signed.exe", "tests/php-test-archive.zip"), packer="wixl")
    folder = Path(tempfile.mkdtemp(prefix="kelm-msi-wine-"))
    unittest.addModuleCleanup(shutil.rmtree, folder, ignore_errors=True)
    # A package without PHP whose launcher (the test launcher) takes PHP from the local server.
    made, WORLD["msi"] = setup_world.make_setup(folder / "first", msi=True,
                                                launcher=BUILD_WINDOWS / "tests" / "TivaraKelm-signed.exe")
    if made.returncode != 0:
        raise AssertionError(made.stdout + made.stderr)
    WORLD["stage"] = folder / "first" / "stage" / "Tivara Kelm"
    # The next release: another version, a file gone and a file new.
    stage = folder / "next" / "Tivara Kelm"
    shutil.copytree(WORLD["stage"], stage)
    (stage / "app" / "VERSION").write_text(NEXT_VERSION + "\n")
    (stage / "app" / "public" / "close.php").unlink()
    (stage / "app" / "public" / "next.php").write_text("<?php // of the next version\n")
    WORLD["next_stage"] = stage
    WORLD["next_msi"] = folder / "next" / "TivaraKelm.msi"
    subprocess.run(["python3", str(setup_world.REPO / "cmake" / "make_msi.py"),
                    str(setup_world.REPO / "installer" / "kelm.wxs"), str(stage), NEXT_VERSION,
                    str(setup_world.REPO / "resources" / "tivara-kelm.ico"), str(WORLD["next_msi"])],
                   check=True, capture_output=True, timeout=300)
    WORLD["prefix"] = folder / "prefix"
    WORLD["server"] = module_server(port=PHP_PORT)


def tree(folder):
    return {p.relative_to(folder).as_posix(): p.read_bytes() for p in folder.rglob("*") if p.is_file()}


class MsiTest(wine_boxes.WineTest):
    def setUp(self):
        super().setUp()
        self.env = dict(self.display.env, WINEPREFIX=str(WORLD["prefix"]))
        self.display.env = self.env  # the display's end stops this prefix's Wine server
        self.server = WORLD["server"]
        self.server.reset()
        self.server.routes[PHP_PATH] = (BUILD_WINDOWS / "tests" / "php-test-archive.zip").read_bytes()
        self.vc_runtime()
        # Wine's shell folders of the account are links to the home folder: the shortcuts msiexec
        # writes stay in the prefix, in a desktop that holds nothing else.
        for link in (WORLD["prefix"] / "drive_c" / "users").glob("*/Desktop"):
            if link.is_symlink():
                link.unlink()
                link.mkdir()
        self.install = (WORLD["prefix"] / "dosdevices" / "c:").resolve() / "Program Files" / "Tivara Kelm"

    def wine(self, *argv):
        return subprocess.run(["wine", *map(str, argv)], env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=TIMEOUT).returncode

    def vc_runtime(self, version=(14, 38)):
        for command in setup_world.vc_runtime_commands(version):
            self.wine(*command)

    def msiexec(self, action, package):
        """msiexec's exit status for /i or /x of `package`, quiet, with its log in the test's folder."""
        self.log = self.root / "msiexec.log"
        return self.wine("msiexec", action, wine_boxes.windows_path(package), "/qn",
                         "/l*v", wine_boxes.windows_path(self.log))

    def msi_log(self):
        return self.log.read_bytes().decode("utf-8", errors="replace")

    def links(self):
        """{folder name/link name: the link's fields} for every shortcut of the prefix."""
        drive = WORLD["prefix"] / "drive_c"
        found = {}
        for path in [*drive.glob("users/**/*.lnk"), *drive.glob("ProgramData/**/*.lnk")]:
            link = read_link(path)
            found[f"{path.parent.name}/{path.name}"] = (link["target"], link["arguments"], link["working_dir"],
                                                         link["description"])
        return found


class Life(MsiTest):
    def test_install_upgrade_refused_downgrade_and_removal_keep_the_shops_data(self):
        self.assertEqual(self.msiexec("/i", WORLD["msi"]), 0)
        installed = tree(self.install)
        php = installed.pop("php/php.exe")
        self.assertEqual(php, b"not a program\n", "the install run provisioned PHP for every account")
        self.assertEqual(self.server.paths(), [PHP_PATH])
        self.assertEqual({k: v for k, v in installed.items() if not k.startswith("php/")}, tree(WORLD["stage"]))
        exe = PROGRAM_FILES + r"\TivaraKelm.exe"
        # The working folder is the install folder as Windows Installer names a folder, with its "\\".
        expected = {f"{folder}/{name}": (exe, arguments or None, PROGRAM_FILES + "\\", description)
                    for folder, links in (("Desktop", LINKS), ("Tivara Kelm", MENU_LINKS))
                    for name, (arguments, description) in links.items()}
        self.assertEqual(self.links(), expected)

        # What the shop and the program write after the install.
        written = {"app/data/orders/0001.json": b"{}", "app/shop.sqlite": b"the shop's database",
                   "update.url": b"https://updates.example/latest.json\n"}
        # What updates of the version replaced left: a new executable waiting for its swap, the
        # markers of an update and of its rollback, the kept tree.
        update_state = {"TivaraKelm.exe.new": b"waiting", "runtime/update-applying": b"1.0.0",
                        "runtime/rollback-applying": b"1.0.0", "runtime/previous-version/app/VERSION": b"1.0.0"}
        for relative, content in {**written, **update_state}.items():
            (self.install / relative).parent.mkdir(parents=True, exist_ok=True)
            (self.install / relative).write_bytes(content)

        self.assertEqual(self.msiexec("/i", WORLD["next_msi"]), 0)
        upgraded = tree(self.install)
        self.assertEqual(upgraded["app/VERSION"], (NEXT_VERSION + "\n").encode())
        self.assertIn("app/public/next.php", upgraded)
        self.assertNotIn("app/public/close.php", upgraded, "the old version's files went")
        for relative, content in written.items():
            self.assertEqual(upgraded[relative], content, relative)
        self.assertEqual([r for r in update_state if r in upgraded], [], "no update state of the old version")
        # PHP is there after the upgrade. (Windows removes the old version with UPGRADINGPRODUCTCODE
        # set, and its PHP stays; Wine's msiexec removes it as a plain removal, which takes PHP, and
        # the new version's install run brings it again.)
        self.assertEqual(upgraded["php/php.exe"], php)
        self.assertEqual(len(self.links()), 5)

        self.assertEqual(self.msiexec("/i", WORLD["msi"]), ERROR_INSTALL_FAILURE)
        self.assertIn("WIX_DOWNGRADE_DETECTED", self.msi_log())
        self.assertEqual(tree(self.install), upgraded, "the older package changed nothing")

        (self.install / "runtime").mkdir(exist_ok=True)
        (self.install / "runtime" / "last-check").write_text("written by a start")
        self.assertEqual(self.msiexec("/x", WORLD["next_msi"]), 0)
        self.assertEqual(self.links(), {})
        # Only the shop's data stays: PHP (which the install run brought) and runtime\ go as well.
        self.assertEqual(tree(self.install), written)

    def test_a_missing_or_older_vc_runtime_stops_the_install(self):
        for version in (None, (14, 29), (14, 0)):
            with self.subTest(version):
                self.vc_runtime(version)
                self.assertEqual(self.msiexec("/i", WORLD["msi"]), ERROR_INSTALL_FAILURE)
                self.assertFalse((self.install / "TivaraKelm.exe").exists())
                self.assertEqual(self.server.paths(), [])


if __name__ == "__main__":
    unittest.main()
