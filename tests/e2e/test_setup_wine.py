"""The setup program under Wine, in a Wine prefix of its own: one life of an installation (silent
setup, its uninstall key and shortcuts, a start of the kiosk with the stand-in web view, a self-update
to the next version over HTTPS, the uninstall through the key's QuietUninstallString, nothing left),
and a setup run over an installation: the data kept, an older setup refused, a program file in use a
failure that changes nothing."""

import hashlib
import json
import os
import shutil
import subprocess
import tempfile
import unittest
import urllib.parse
from pathlib import Path

from e2e import setup_world, wine_boxes
from e2e.app_sandbox import port_open
from e2e.harness import BUILD_WINDOWS, wait_until
from e2e.shell_links import read_link
from e2e.test_update_wine import NEXT_VERSION, build_next_launcher
from e2e.update_world import app_package, module_server, updated_text

PHP_PORT = 8453  # the release server of the test launcher (TivaraKelm-signed.exe)
PHP_PATH = "/downloads/releases/php-8.4.24-nts-Win32-vs17-x64.zip"

KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TivaraKelm"
PROGRAM_FILES = r"C:\Program Files\Tivara Kelm"
START_MENU = ("Microsoft", "Windows", "Start Menu", "Programs", "Tivara Kelm")
LINKS = {"Tivara Kelm.lnk": ("", "Κιόσκ εκτυπώσεων"), "Tivara Kelm Studio.lnk": ("/studio", "Studio παραγγελιών")}
EXIT_NEWER_INSTALLED, EXIT_IN_USE, EXIT_NO_VC_RUNTIME, EXIT_OTHER_FOLDER, EXIT_NO_RIGHTS, EXIT_NO_PHP = 3, 4, 7, 8, 9, 10
MENU_LINKS = {**LINKS, "Αναφορά προβλήματος.lnk": ("report", "Αναφορά προβλήματος για την υποστήριξη")}
TIMEOUT = 120
WORLD = {}


def setUpModule():
    setup_world.require_wine_setup(("src/TivaraKelm.exe", "tests/watcher.exe", "tests/fake.exe",
                                    "tests/file_holder.exe", "tests/fake_webview2/WebView2Loader.dll"))
    folder = Path(tempfile.mkdtemp(prefix="kelm-setup-wine-"))
    unittest.addModuleCleanup(shutil.rmtree, folder, ignore_errors=True)
    # The setup carries a PHP (the stand-in), as one built with KELM_PACKAGE_PHP_DIR does.
    php = folder / "php"
    php.mkdir()
    shutil.copy2(BUILD_WINDOWS / "tests" / "fake.exe", php / "php.exe")
    made, WORLD["setup"] = setup_world.make_setup(folder / "setup", php=php)
    if made.returncode != 0:
        raise AssertionError(made.stdout + made.stderr)
    WORLD["prefix"] = folder / "prefix"
    WORLD["folder"] = folder


class SetupTest(wine_boxes.WineTest):
    """Every Wine program of these tests runs in the module's own prefix, made fresh by its first one."""

    def setUp(self):
        super().setUp()
        # Wine runs its own icacls (a stub) unless told to take the stand-in put in its place.
        overrides = ";".join(filter(None, [self.display.env.get("WINEDLLOVERRIDES"), "icacls.exe=n"]))
        self.env = dict(self.display.env, WINEPREFIX=str(WORLD["prefix"]), WINEDLLOVERRIDES=overrides)
        self.display.env = self.env  # the display's end stops this prefix's Wine server
        # The stand-ins' scenarios and their log (fake.exe as php.exe and icacls.exe).
        self.scenarios = self.root / "scenarios"
        self.scenarios.mkdir(exist_ok=True)
        self.fake_log = self.root / "fake.jsonl"
        self.env.update({"KELM_FAKE_SCENARIOS": wine_boxes.windows_path(self.scenarios),
                         "KELM_FAKE_LOG": wine_boxes.windows_path(self.fake_log)})
        self.vc_runtime()
        self.record_icacls()

    def vc_runtime(self, version=(14, 38)):
        for command in setup_world.vc_runtime_commands(version):
            self.wine(*command)

    def record_icacls(self, exit_status=0):
        """The stand-in in the place of Wine's icacls (a stub: Wine has no ACLs), which logs its
        arguments to icacls.jsonl and ends with `exit_status`."""
        system = self.unix(r"C:\windows\system32")
        shutil.copy2(BUILD_WINDOWS / "tests" / "fake.exe", system / "icacls.exe")
        (self.scenarios / "icacls.json").write_text(json.dumps({"exit": exit_status}))

    def fake_calls(self, name):
        if not self.fake_log.exists():
            return []
        calls = [json.loads(line) for line in self.fake_log.read_text(encoding="utf-8").splitlines()]
        return [c["argv"] for c in calls if c["name"] == name]

    def setup_log(self):
        return (self.folder("TEMP") / "tivara-kelm-setup.log").read_bytes().decode("utf-16")

    def wine(self, *argv, timeout=TIMEOUT):
        return subprocess.run(["wine", *map(str, argv)], env=self.env, capture_output=True, timeout=timeout)

    def run_setup(self, *args, setup=None):
        """The silent setup's exit code. Its output is not read: a program that Wine starts beside it
        (the desktop's explorer) may keep a pipe open long after the setup has ended."""
        try:
            return subprocess.run(["wine", str(setup or WORLD["setup"]), "/S", *args], env=self.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=TIMEOUT).returncode
        except subprocess.TimeoutExpired:
            raise AssertionError("the setup did not end; its log:\n" + self.setup_log())

    def unix(self, windows_path):
        """A path on the drive C: as a path of this machine, through the prefix's link for the drive
        (winepath would start Wine, and failed now and then when its server was just ending)."""
        drive, _, rest = windows_path.partition(":\\")
        self.assertEqual(drive.upper(), "C", windows_path)
        return (WORLD["prefix"] / "dosdevices" / "c:").resolve().joinpath(*rest.split("\\"))

    def folder(self, variable):
        return wine_boxes.wine_folder(self.env, variable)

    def key_values(self):
        """The uninstall key's values in the 64-bit view as {name: text}; None without the key."""
        shown = self.wine("reg", "query", KEY, "/reg:64")
        if shown.returncode != 0:
            return None
        values = {}
        for line in shown.stdout.decode("utf-8", errors="replace").splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) == 3 and parts[1].startswith("REG_"):
                values[parts[0]] = parts[2]
        return values

    def stand_ins(self, install, close=True):
        """The stand-in php.exe (listening on the application's port and, when `close`, asking the
        window to close through the exit flag every 2 s) and web view beside the installed programs;
        sets the environment that names their logs."""
        (install / "php").mkdir(exist_ok=True)
        shutil.copy2(BUILD_WINDOWS / "tests" / "fake.exe", install / "php" / "php.exe")
        shutil.copy2(BUILD_WINDOWS / "tests" / "fake_webview2" / "WebView2Loader.dll", install / "WebView2Loader.dll")
        close_flag = {"write_file": {"path": "${ENV:KELM_DATA_DIR}\\exit.flag", "content": ""}}
        steps = [step for _ in range(30) for step in ({"sleep_ms": 2000}, close_flag)] if close else []
        (self.scenarios / "php.json").write_text(json.dumps({"listen": {"port": 8091, "after_ms": 0}, "steps": steps}))
        self.web_view_log = self.root / "webview2.jsonl"
        self.env.update({"KELM_FAKE_WV2_LOG": wine_boxes.windows_path(self.web_view_log)})

    def php_runs(self):
        return len(self.fake_calls("php"))

    def navigations(self):
        if not self.web_view_log.exists():
            return []
        events = [json.loads(line) for line in self.web_view_log.read_text(encoding="utf-8").splitlines()]
        # The pages, each reached through the start address that gives the window the server's cookie.
        pages = []
        for uri in (e.get("uri") for e in events if e["event"] == "Navigate"):
            address = urllib.parse.urlsplit(uri)
            pages.append("http://127.0.0.1:8091" + urllib.parse.parse_qs(address.query).get("to", [address.path])[0])
        return pages

    def start_kiosk(self, install):
        self.stand_ins(install)
        started = self.wine(install / "TivaraKelm.exe", "noupdate")
        self.assertEqual(started.returncode, 0)
        self.assertIn("http://127.0.0.1:8091/", self.navigations())
        self.assertEqual(self.php_runs(), 1)
        self.assertTrue(wait_until(lambda: not port_open(), 10, 0.2), "the server ended with the launcher")


class OneLife(SetupTest):
    DISPLAY_PER_TEST = True

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.server = module_server()
        cls.next_exe = build_next_launcher()
        cls.pfx, cls.trust_root = setup_world.make_signer(Path(tempfile.mkdtemp(prefix="kelm-signer-", dir=WORLD["folder"])))

    def test_silent_setup_kiosk_update_and_quiet_uninstall_leave_nothing(self):
        if port_open():
            self.skipTest("something else listens on 127.0.0.1:8091")
        self.assertEqual(self.run_setup(), 0)
        install = self.unix(PROGRAM_FILES)
        self.assertEqual((install / "app" / "VERSION").read_text().strip(), "1.5.11")

        values = self.key_values()
        uninstaller = PROGRAM_FILES + r"\uninstall.exe"
        self.assertEqual({k: v for k, v in values.items() if k != "EstimatedSize"}, {
            "DisplayName": "Tivara Kelm", "DisplayVersion": "1.5.11", "Publisher": "Halvenor",
            "DisplayIcon": PROGRAM_FILES + r"\TivaraKelm.exe,0", "UninstallString": f'"{uninstaller}"',
            "QuietUninstallString": f'"{uninstaller}" /S', "InstallLocation": PROGRAM_FILES,
            "NoModify": "0x1", "NoRepair": "0x1"})
        self.assertGreater(int(values["EstimatedSize"], 16), 100, "kilobytes of the install folder")

        public_desktop = self.folder("PUBLIC") / "Desktop"
        all_users_menu = self.folder("ProgramData").joinpath(*START_MENU)
        self.check_links(public_desktop, LINKS)
        self.check_links(all_users_menu, MENU_LINKS)

        self.start_kiosk(install)
        self.assertFalse((self.folder("USERPROFILE") / "Desktop" / "Tivara Kelm.lnk").exists())
        self.assertFalse(self.folder("APPDATA").joinpath(*START_MENU).exists(),
                         "no per-user twin of the all-users shortcuts")

        served = self.update_to_next(install)
        self.assertEqual((install / "app" / "VERSION").read_text(), NEXT_VERSION + "\n")
        self.assertTrue(setup_world.verify(self.trust_root, install / "TivaraKelm.exe"), "the signed executable")
        self.assertEqual(hashlib.sha256((install / "TivaraKelm.exe").read_bytes()).hexdigest(), served)

        quiet = values["QuietUninstallString"]
        program, switch = quiet.rsplit(" ", 1)
        self.assertEqual(self.wine(program.strip('"'), switch).returncode, 0)
        self.assertTrue(wait_until(lambda: not install.exists(), 60, 0.5), "the removal script took the folder")
        self.assertIsNone(self.key_values())
        for gone in (public_desktop / "Tivara Kelm.lnk", public_desktop / "Tivara Kelm Studio.lnk", all_users_menu,
                     self.folder("LOCALAPPDATA") / "Tivara Kelm"):
            self.assertFalse(gone.exists(), gone)

    def check_links(self, folder, links):
        self.assertEqual(sorted(p.name for p in folder.glob("*.lnk")), sorted(links))
        for name, (arguments, description) in links.items():
            link = read_link(folder / name)
            self.assertEqual((link["target"], link["arguments"], link["working_dir"], link["description"]),
                             (PROGRAM_FILES + r"\TivaraKelm.exe", arguments, PROGRAM_FILES, description), name)
            self.assertEqual(link["icon_location"], PROGRAM_FILES + r"\TivaraKelm.exe")

    def update_to_next(self, install):
        """Yes to the offer of NEXT_VERSION (its executable signed like a release's); returns the
        SHA-256 of the executable served, once the relaunched launcher has ended."""
        signed = self.root / "TivaraKelm.exe"
        shutil.copy(self.next_exe, signed)
        self.assertEqual(setup_world.sign(self.pfx, signed).returncode, 0)
        self.server.offer(NEXT_VERSION, package=app_package(), exe=signed.read_bytes(),
                          changelog=["Γρηγορότερη εκτύπωση"])
        (install / "update.url").write_text(f"{self.server.base}/latest.json\n")
        out = self.root / "boxes.jsonl"
        watcher = self.display.start_watcher(BUILD_WINDOWS, out, answers=["yes", "ok"], count=2, timeout=TIMEOUT)
        self.assertEqual(self.wine(install / "TivaraKelm.exe").returncode, 0)
        watcher.wait(timeout=TIMEOUT + 30)
        texts = [b["text"] for b in wine_boxes.read_boxes(out)]
        self.assertEqual(len(texts), 2, texts)
        self.assertTrue(texts[0].startswith(f"Υπάρχει νέα έκδοση {NEXT_VERSION}\n"), texts[0])
        self.assertEqual(texts[1], updated_text(NEXT_VERSION, "• Γρηγορότερη εκτύπωση"))
        # PHP ran for the kiosk, beside the check of the start that asked, and for the relaunched one.
        self.assertTrue(wait_until(lambda: self.php_runs() == 3 and not port_open(), 60, 0.5),
                        "the relaunched launcher served its window and ended")
        return hashlib.sha256(signed.read_bytes()).hexdigest()


class OverAnInstallation(SetupTest):
    def setUp(self):
        super().setUp()
        # No blank: a program started by Wine gets an argument with one in quotes, and "/D=" is read
        # only unquoted (the life test installs into "Program Files").
        self.target = "C:\\Kelm-" + self.id().rsplit(".", 1)[1][-24:]
        self.wine("reg", "delete", KEY, "/f", "/reg:64")  # each test's own installation
        self.assertEqual(self.run_setup("/D=" + self.target), 0)
        self.install = self.unix(self.target)
        self.addCleanup(shutil.rmtree, self.install, ignore_errors=True)

    def write(self, relative, text):
        path = self.install / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)

    def snapshot(self):
        return {p.relative_to(self.install).as_posix(): p.read_bytes() for p in self.install.rglob("*") if p.is_file()}

    def test_a_second_run_keeps_the_data_and_replaces_the_rest(self):
        self.assertEqual(self.key_values()["InstallLocation"], self.target)
        self.write("app/data/orders/0001.json", "{}")
        self.write("app/shop.sqlite", "the shop's database")
        self.write("app/public/gone.php", "<?php // of the version before")
        self.write("app/public/index.php", "<?php // changed")
        self.write("update.url", "https://updates.example/latest.json\n")
        self.write("TivaraKelm.exe.new", "a new executable waiting for its swap")
        # What updates left in runtime\: the kept, incoming and undone trees, older versions' markers, a
        # failed version, a verified copy.
        update_state = ["runtime/previous-version/TivaraKelm.exe", "runtime/previous-version.partial/app/VERSION",
                        "runtime/next-version/app/VERSION", "runtime/next-version.partial/app/VERSION",
                        "runtime/undone-version/app/VERSION", "runtime/rollback-applying", "runtime/update-applying",
                        "runtime/failed-version", "runtime/update-verified/latest.json"]
        for relative in update_state:
            self.write(relative, "1.0.0")
        self.assertEqual(self.run_setup("/D=" + self.target), 0)
        self.assertEqual(sorted(p.name for p in (self.install / "runtime").iterdir()), [])
        self.assertEqual((self.install / "app/data/orders/0001.json").read_text(), "{}")
        self.assertEqual((self.install / "app/shop.sqlite").read_text(), "the shop's database")
        self.assertEqual((self.install / "update.url").read_text(), "https://updates.example/latest.json\n")
        self.assertFalse((self.install / "app/public/gone.php").exists())
        self.assertFalse((self.install / "TivaraKelm.exe.new").exists())
        demo = setup_world.REPO / "examples" / "demo-app"
        self.assertEqual((self.install / "app/public/index.php").read_bytes(), (demo / "public/index.php").read_bytes())
        self.assertEqual(self.key_values()["DisplayVersion"], (demo / "VERSION").read_text().strip())

    def test_an_older_setup_is_refused_and_changes_nothing(self):
        self.write("app/VERSION", "1.60.0\n")  # raised by a self-update since
        self.write("app/public/index.php", "<?php // of 1.60.0")
        before = self.snapshot()
        self.assertEqual(self.run_setup("/D=" + self.target), EXIT_NEWER_INSTALLED)
        self.assertEqual(self.snapshot(), before)

    def test_without_d_the_setup_goes_to_the_remembered_folder_and_another_is_refused(self):
        self.write("app/public/gone.php", "<?php // of the version before")
        self.assertEqual(self.run_setup(), 0)
        self.assertFalse((self.install / "app/public/gone.php").exists(), "the upgrade went to the installed folder")
        self.assertFalse(self.unix(PROGRAM_FILES).exists())
        self.assertEqual(self.key_values()["InstallLocation"], self.target)

        before = self.snapshot()
        other = self.target + "-moved"
        self.assertEqual(self.run_setup("/D=" + other), EXIT_OTHER_FOLDER)
        self.assertFalse(self.unix(other).exists())
        self.assertEqual(self.snapshot(), before)
        self.assertIn(f"exit {EXIT_OTHER_FOLDER}: Το Tivara Kelm είναι ήδη εγκατεστημένο στον φάκελο {self.target} ",
                      self.setup_log())
        # An older setup is refused first, whatever folder it was told.
        self.write("app/VERSION", "1.60.0\n")
        self.assertEqual(self.run_setup("/D=" + other), EXIT_NEWER_INSTALLED)

    def test_a_missing_or_older_vc_runtime_is_named_and_changes_nothing(self):
        before = self.snapshot()
        # The PHP build needs the runtime of Visual Studio 2022, 14.30 or later.
        for version in (None, (14, 29), (14, 0), (13, 40)):
            with self.subTest(version):
                self.vc_runtime(version)
                self.assertEqual(self.run_setup("/D=" + self.target), EXIT_NO_VC_RUNTIME)
                self.assertEqual(self.snapshot(), before)
                self.assertIn("Λείπει το Microsoft Visual C++ 2015-2022 Redistributable (x64), έκδοση 14.30 ή νεότερη",
                              self.setup_log())
                self.assertIn("https://aka.ms/vs/17/release/vc_redist.x64.exe", self.setup_log())
        for version in ((14, 30), (15, 0)):
            with self.subTest(version):
                self.vc_runtime(version)
                self.assertEqual(self.run_setup("/D=" + self.target), 0)

    def test_the_folder_gets_the_rights_of_program_files_or_the_setup_fails(self):
        # Wine keeps no ACLs: what is seen is the command the setup runs (the checklist of README
        # shows the rights on Windows).
        owner = [self.target, "/setowner", "*S-1-5-32-544", "/T", "/C", "/Q"]
        rights = [self.target, "/inheritance:r", "/grant:r", "*S-1-5-32-544:(OI)(CI)F", "*S-1-5-18:(OI)(CI)F",
                  "*S-1-5-32-545:(OI)(CI)RX", "/Q"]
        self.assertEqual(self.fake_calls("icacls"), [owner, rights], "a new folder, before any file is there")
        self.fake_log.unlink()
        self.assertEqual(self.run_setup("/D=" + self.target), 0)
        # Over an installation, what lay there keeps only the folder's rights, nothing of its own.
        self.assertEqual(self.fake_calls("icacls"), [owner, rights, [self.target + "\\*", "/reset", "/T", "/C", "/Q"]])
        self.record_icacls(exit_status=5)
        self.assertEqual(self.run_setup("/D=" + self.target), EXIT_NO_RIGHTS)
        self.assertIn("Δεν μπόρεσαν να οριστούν τα δικαιώματα του φακέλου", self.setup_log())

    def test_a_program_file_in_use_fails_and_changes_nothing(self):
        self.write("app/public/index.php", "<?php // installed")
        self.write("TivaraKelm.exe.new", "waiting")
        before = self.snapshot()
        with wine_boxes.FileHolder(self.display, BUILD_WINDOWS, self.install / "TivaraKelm.exe"):
            self.assertEqual(self.run_setup("/D=" + self.target), EXIT_IN_USE)
        self.assertEqual(self.snapshot(), before)

    def test_a_running_launcher_and_its_server_are_closed_first(self):
        if port_open():
            self.skipTest("something else listens on 127.0.0.1:8091")
        self.stand_ins(self.install, close=False)
        launcher = self.display.start([self.install / "TivaraKelm.exe", "noupdate"])
        self.addCleanup(launcher.kill)
        self.assertTrue(wait_until(lambda: self.navigations() and port_open(), 60, 0.2), "the kiosk is open")
        self.assertEqual(self.run_setup("/D=" + self.target), 0)
        self.assertTrue(wait_until(lambda: launcher.poll() is not None, 30, 0.2), "the launcher was ended")
        launcher.stdout.close()
        self.assertEqual(launcher.returncode, 0, "it ended on its exit flag, as the application ends it")
        # The silent upgrade starts the kiosk again through the shell, as the session's user: Wine's
        # explorer does not start programs that way, so the log shows it (README's checklist, 14).
        log = self.setup_log()
        for line in ("the launcher of this session runs", "asked to end: ",
                     f'starting the launcher again: explorer.exe "{self.target}\\TivaraKelm.exe"'):
            self.assertIn(line, log)


class ProvisionedPhp(SetupTest):
    """A setup that carries no PHP: its install run downloads the pinned archive into the install
    folder, here the test launcher's (TivaraKelm-signed.exe) from a local release server."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.server = module_server(port=PHP_PORT)
        made, cls.setup = setup_world.make_setup(WORLD["folder"] / "bare",
                                                 launcher=BUILD_WINDOWS / "tests" / "TivaraKelm-signed.exe")
        if made.returncode != 0:
            raise AssertionError(made.stdout + made.stderr)

    def setUp(self):
        super().setUp()
        self.server.reset()
        self.wine("reg", "delete", KEY, "/f", "/reg:64")
        self.target = "C:\\Kelm-" + self.id().rsplit(".", 1)[1][-24:]
        self.install = self.unix(self.target)
        self.addCleanup(shutil.rmtree, self.install, ignore_errors=True)

    def test_the_install_run_provisions_php_and_a_start_downloads_nothing(self):
        self.server.routes[PHP_PATH] = (BUILD_WINDOWS / "tests" / "php-test-archive.zip").read_bytes()
        self.assertEqual(self.run_setup("/D=" + self.target, setup=self.setup), 0)
        self.assertEqual(self.server.paths(), [PHP_PATH])
        self.assertEqual((self.install / "php" / "php.exe").read_bytes(), b"not a program\n")
        self.assertFalse((self.install / "php.zip").exists())
        self.assertIn(f"install run (PHP into {self.target}\\php): exit 0", self.setup_log())
        # The start of an account (the stand-in server in the place of the archive's php.exe) finds it.
        self.start_kiosk(self.install)
        self.assertEqual(self.server.paths(), [PHP_PATH], "no download at the start")
        self.assertFalse((self.folder("LOCALAPPDATA") / "Tivara Kelm" / "runtime" / "php").exists())

    def test_a_failed_download_leaves_a_whole_installation_and_exit_code_10(self):
        self.assertEqual(self.run_setup("/D=" + self.target, setup=self.setup), EXIT_NO_PHP)
        self.assertEqual(self.key_values()["InstallLocation"], self.target)
        self.assertTrue((self.install / "TivaraKelm.exe").exists())
        self.assertFalse((self.install / "php" / "php.exe").exists())
        self.assertIn(f"install run (PHP into {self.target}\\php): exit 2", self.setup_log())
        update_log = self.folder("LOCALAPPDATA") / "Tivara Kelm" / "kelm-update.log"
        self.assertIn("php: λήψη: HTTP 404", update_log.read_text(encoding="utf-8"))


if __name__ == "__main__":
    unittest.main()
