"""The real Windows launcher under Wine: its fatal boxes read by the watcher, and a normal start
that gets as far as the window with a stand-in php.exe (Wine has no WebView2 runtime; a stand-in
WebView2Loader.dll that fails shows the same box)."""

import io
import json
import os
import shutil
import socket
import subprocess
import sys
import threading
import time
import unittest
import urllib.parse
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine_boxes  # noqa: E402
from e2e.app_sandbox import port_open  # noqa: E402
from e2e.harness import BUILD_WINDOWS, wait_until  # noqa: E402
from e2e.test_update_wine import per_user_folder  # noqa: E402
from e2e.test_webhost_wine import PUBLIC_SETTINGS, STAFF_SETTINGS, settings_of  # noqa: E402
from e2e.update_world import FileServer, TunnelProxy, dripping  # noqa: E402
from support.servers import hold_silently  # noqa: E402

TIMEOUT = 90
FACE_PAGES = ["http://127.0.0.1:8091/", "http://127.0.0.1:8091/studio/login", "http://127.0.0.1:8091/web"]
MISSING_APP = "Λείπει ο φάκελος app δίπλα στο TivaraKelm.exe.\nΑντέγραψε ολόκληρο τον φάκελο TivaraKelm στο PC."
PHP_NOTICE = ("Δεν βρέθηκε η PHP στο πακέτο. Την κατεβάζω τώρα (~33 MB).\nΧρειάζεται internet. Πάτα OK.\n\n"
              "Η λήψη γίνεται μία φορά για αυτόν τον λογαριασμό των Windows.")
PHP_RELEASE_HOST = "windows.php.net"
PHP_ARCHIVE_PATH = "/downloads/releases/php-8.4.24-nts-Win32-vs17-x64.zip"
PHP_NOT_VERIFIED = ("Δεν μπόρεσε να ετοιμαστεί η PHP:\nτο αρχείο της PHP δεν επαληθεύτηκε (sha256)\n\n"
                    "Βεβαιώσου ότι ο φάκελος php είναι δίπλα στο TivaraKelm.exe και ότι υπάρχει το Visual C++ "
                    "Redistributable.")
INSTALL_DONE = "Η εγκατάσταση ολοκληρώθηκε.\nΣυντομεύσεις στην επιφάνεια εργασίας και στο μενού Έναρξη."
NO_WINDOW = ("Δεν άνοιξε το παράθυρο Tivara Kelm.\nΕγκατέστησε το Microsoft Edge WebView2 Runtime:\n"
             "https://developer.microsoft.com/microsoft-edge/webview2/")


@unittest.skipUnless(BUILD_WINDOWS and (BUILD_WINDOWS / "src" / "TivaraKelm.exe").exists()
                     and (BUILD_WINDOWS / "tests" / "watcher.exe").exists(), "the Windows build is not there")
class LauncherUnderWine(wine_boxes.WineTest):
    def setUp(self):
        super().setUp()
        self.install = self.root / "Tivara Kelm"
        self.install.mkdir()
        shutil.copy2(BUILD_WINDOWS / "src" / "TivaraKelm.exe", self.install / "TivaraKelm.exe")
        self.boxes = self.root / "boxes.jsonl"

    def run_launcher(self, *args, env=None, count=1):
        watcher = self.display.start_watcher(BUILD_WINDOWS, self.boxes, answers=["ok"] * count, count=count,
                                             timeout=TIMEOUT)
        self.addCleanup(watcher.kill)
        result = subprocess.run(["wine", str(self.install / "TivaraKelm.exe"), *args], env={**self.display.env, **(env or {})},
                                capture_output=True, timeout=TIMEOUT)
        watcher.wait(timeout=TIMEOUT)
        return result.returncode, wine_boxes.read_boxes(self.boxes)

    def test_missing_app_is_fatal(self):
        code, boxes = self.run_launcher("--apply-update", "X")
        self.assertEqual(code, 1)
        self.assertEqual([(b["caption"], b["text"], b["buttons"]) for b in boxes], [("Tivara Kelm", MISSING_APP, ["ok"])])
        log = per_user_folder(self.display.env) / "kelm-update.log"
        self.assertIn("fatal: " + MISSING_APP.replace("\n", " ") + "\n", log.read_text(encoding="utf-8"))

    def run_to_the_window(self, env=None, shipped_php=True, count=1):
        """A start with a stand-in php.exe serving 127.0.0.1:8091 (shipped in the php folder, or
        left to the download); returns exit status, boxes and the stand-in's log."""
        stand_ins, log = self.prepare_window_start(shipped_php)
        code, boxes = self.run_launcher("--noupdate", count=count, env={**stand_ins, **(env or {})})
        return code, boxes, log

    def prepare_window_start(self, shipped_php=True):
        """The application and the stand-in php.exe; returns the stand-ins' environment and log."""
        if port_open():
            self.skipTest("something else listens on 127.0.0.1:8091")
        (self.install / "app" / "public").mkdir(parents=True)
        (self.install / "app" / "public" / "index.php").write_text("<?php")
        if shipped_php:
            (self.install / "php").mkdir()
            shutil.copy2(BUILD_WINDOWS / "tests" / "fake.exe", self.install / "php" / "php.exe")
        scenarios = self.root / "scenarios"
        scenarios.mkdir()
        (scenarios / "php.json").write_text(json.dumps({"listen": {"port": 8091, "after_ms": 0}}))
        log = self.root / "fake-log.jsonl"
        return {"KELM_FAKE_SCENARIOS": wine_boxes.windows_path(scenarios), "KELM_FAKE_LOG": wine_boxes.windows_path(log)}, log

    def assert_php_stopped(self):
        self.assertTrue(wait_until(lambda: not port_open(), 10, 0.2), "the stand-in server outlived the launcher")

    def test_without_a_web_view_runtime_the_window_box_names_the_download_and_php_is_stopped(self):
        code, boxes, log = self.run_to_the_window()
        self.assertEqual(code, 1)
        self.assertEqual([(b["caption"], b["text"]) for b in boxes], [("Tivara Kelm", NO_WINDOW)])

        php = [json.loads(line) for line in log.read_text(encoding="utf-8").splitlines() if '"php"' in line]
        self.assertEqual(len(php), 1)
        install = wine_boxes.windows_path(self.install)
        # Everything the start writes lies in the per-user runtime folder; the install folder is read.
        runtime = per_user_folder(self.display.env) / "runtime"
        runtime_seen = php[0]["argv"][1].rsplit("\\", 1)[0]  # as the launcher names it: C:\users\…
        self.assertTrue(runtime_seen.endswith("\\AppData\\Local\\Tivara Kelm\\runtime"), runtime_seen)
        guard = runtime_seen + "\\request-guard.php"
        self.assertEqual(php[0]["argv"], ["-c", runtime_seen + "\\php.ini",
                                          "-d", "auto_prepend_file=" + guard,
                                          "-S", "127.0.0.1:8091", "-t", install + "\\app\\public", guard])
        self.assertEqual(php[0]["cwd"].rstrip("\\"), install + "\\app")
        self.assertEqual(len((runtime / "php.ini").read_bytes()), 366)
        self.assertTrue((runtime / "kelm.log").exists())
        self.assertFalse((self.install / "runtime").exists())
        self.assertFalse((self.install / "php" / "php.ini").exists())
        self.assert_php_stopped()

    def add_stand_in_web_view(self):
        """The stand-in WebView2Loader.dll beside the program; returns the path of its log."""
        fake = BUILD_WINDOWS / "tests" / "fake_webview2" / "WebView2Loader.dll"
        if not fake.exists():
            self.skipTest("the stand-in WebView2Loader.dll is not built")
        shutil.copy2(fake, self.install / "WebView2Loader.dll")
        return self.root / "webview2.jsonl"

    def test_a_web_view_that_fails_to_start_gives_the_same_box(self):
        # The stand-in web view: the window exists, then the controller's creation fails.
        webview_log = self.add_stand_in_web_view()
        code, boxes, _ = self.run_to_the_window(env={
            "KELM_FAKE_WV2_LOG": wine_boxes.windows_path(webview_log),
            "KELM_FAKE_WV2_SCENARIO": json.dumps({"controllerResult": 0x80004005})})
        self.assertEqual(code, 1)
        self.assertEqual([(b["caption"], b["text"]) for b in boxes], [("Tivara Kelm", NO_WINDOW)])
        calls = [json.loads(line)["event"] for line in webview_log.read_text(encoding="utf-8").splitlines()]
        self.assertIn("CreateCoreWebView2Controller", calls)
        self.assertNotIn("Navigate", calls)
        self.assert_php_stopped()

    def test_later_starts_hand_their_mode_to_the_running_launcher(self):
        # The stand-in web view gives every window a web view that logs its navigations.
        webview_log = self.add_stand_in_web_view()
        stand_ins, log = self.prepare_window_start()
        env = {**self.display.env, **stand_ins, "KELM_FAKE_WV2_LOG": wine_boxes.windows_path(webview_log)}
        launcher = str(self.install / "TivaraKelm.exe")
        first = subprocess.Popen(["wine", launcher, "--noupdate"], env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        self.addCleanup(first.kill)

        def navigations():
            """The pages the windows were sent to, through the start address that sets the server's cookie."""
            lines = webview_log.read_text(encoding="utf-8").splitlines() if webview_log.exists() else []
            pages = []
            for uri in (e["uri"] for e in map(json.loads, lines) if e["event"] == "Navigate"):
                address = urllib.parse.urlsplit(uri)
                query = urllib.parse.parse_qs(address.query)
                self.assertEqual(address.path, "/__kelm/start", uri)
                self.assertRegex(query["token"][0], "^[0-9a-f]{64}$")
                pages.append("http://127.0.0.1:8091" + query["to"][0])
            return pages

        self.assertTrue(wait_until(lambda: navigations() == ["http://127.0.0.1:8091/"], TIMEOUT), navigations())
        # Later starts, as double-clicks make them (the update check included, were it reached).
        for args in (["--studio"], [], ["/STUDIO"], ["web"]):
            later = subprocess.run(["wine", launcher, *args], env=env, capture_output=True, timeout=TIMEOUT)
            self.assertEqual(later.returncode, 0, args)
        self.assertTrue(wait_until(lambda: len(navigations()) > 2, 30), "no studio and online windows")
        time.sleep(2)
        self.assertEqual(navigations(), FACE_PAGES)

        # Each window's settings, from its get_Settings on: the kiosk and the online page are for the
        # public, the studio keeps the browser's own but for the developer tools and the context menu.
        events = [json.loads(line) for line in webview_log.read_text(encoding="utf-8").splitlines()]
        starts = [i for i, e in enumerate(events) if e["event"] == "get_Settings"]
        per_window = [settings_of(events[start:end]) for start, end in zip(starts, starts[1:] + [len(events)])]
        self.assertEqual(per_window, [{**STAFF_SETTINGS, **PUBLIC_SETTINGS}, STAFF_SETTINGS,
                                      {**STAFF_SETTINGS, **PUBLIC_SETTINGS}])
        calls = [json.loads(line)["name"] for line in log.read_text(encoding="utf-8").splitlines()]
        self.assertEqual(calls.count("php"), 1, "one server for every window")

        # An install run is its own: it shows its box beside the running launcher.
        code, boxes = self.run_launcher("--install", env=stand_ins)
        self.assertEqual((code, [b["text"] for b in boxes]), (0, [INSTALL_DONE]))

        # The exit flag closes every window, and the launcher ends with its server.
        flag = per_user_folder(self.display.env) / "data" / "exit.flag"
        flag.write_text("")
        self.assertEqual(first.wait(timeout=TIMEOUT), 0)
        self.assert_php_stopped()
        self.assertEqual(navigations(), FACE_PAGES)

    def test_an_update_host_that_never_answers_holds_neither_the_window_nor_the_end(self):
        """It accepts the connection and never answers the handshake: the window opens without a box
        while the check waits, and the exit flag ends the program at once, the check stopped before
        its 12 s limit (whose time-out would be logged as "update: …")."""
        webview_log = self.add_stand_in_web_view()
        stand_ins, _ = self.prepare_window_start()
        silent = socket.create_server(("127.0.0.1", 0))
        self.addCleanup(silent.close)
        threading.Thread(target=hold_silently, args=(silent,), daemon=True).start()
        (self.install / "update.url").write_text(f"https://localhost:{silent.getsockname()[1]}/latest.json\n")
        log = per_user_folder(self.display.env) / "kelm-update.log"
        before = log.stat().st_size if log.exists() else 0

        def logged():
            return log.read_bytes()[before:].decode("utf-8") if log.exists() else ""

        env = {**self.display.env, **stand_ins, "KELM_FAKE_WV2_LOG": wine_boxes.windows_path(webview_log)}
        launcher = subprocess.Popen(["wine", str(self.install / "TivaraKelm.exe")], env=env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(launcher.kill)
        self.assertTrue(wait_until(lambda: webview_log.exists() and '"Navigate"' in webview_log.read_text(
            encoding="utf-8"), TIMEOUT), "the window was not shown")
        self.assertTrue(wait_until(lambda: "the check goes on with the window open" in logged(), 30), logged())
        (per_user_folder(self.display.env) / "data" / "exit.flag").write_text("")
        self.assertEqual(launcher.wait(timeout=TIMEOUT), 0)
        self.assert_php_stopped()
        self.assertNotIn(" update: ", logged().split("the check goes on with the window open")[1], logged())

    def test_a_slow_php_download_shows_a_progress_window_until_the_next_box(self):
        # An archive comes from the local HTTPS server, reached through a proxy under the release
        # server's name, slowly enough for the watcher to read the window several times. It is not
        # the pinned archive, so the launcher refuses it once it is whole: the window is gone before
        # that box, and nothing of the archive stays.
        archive = io.BytesIO()
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_STORED) as z:
            z.write(BUILD_WINDOWS / "tests" / "fake.exe", "php.exe")
        server = FileServer(names=(PHP_RELEASE_HOST,))
        self.addCleanup(server.close)
        server.routes[PHP_ARCHIVE_PATH] = dripping(archive.getvalue(), pieces=25, pause=0.15)
        proxy = TunnelProxy(server.port)
        self.addCleanup(proxy.close)
        code, boxes, _ = self.run_to_the_window(shipped_php=False, count=2, env={
            "HTTPS_PROXY": f"http://127.0.0.1:{proxy.port}", "NO_PROXY": ""})
        self.assertEqual(code, 1)
        self.assertEqual([b["text"] for b in boxes], [PHP_NOTICE, PHP_NOT_VERIFIED])
        self.assertEqual(server.paths(), [PHP_ARCHIVE_PATH])
        progress = wine_boxes.read_progress(self.boxes)
        self.assertGreater(len(progress), 1, "the window was read while the archive came")
        for line in progress:
            self.assertEqual(line["caption"], "Tivara Kelm")
            self.assertRegex(line["text"], r"^Κατεβαίνει η PHP…\n\d+,\d από \d+,\d MB \(\d+%\)$")
        positions = [line["progress"] for line in progress]
        self.assertEqual(positions, sorted(positions))
        runtime = per_user_folder(self.display.env) / "runtime"
        self.assertFalse((runtime / "php.zip").exists())
        self.assertFalse((runtime / "php").exists())
        self.assertFalse((self.install / "runtime").exists())


if __name__ == "__main__":
    unittest.main()
