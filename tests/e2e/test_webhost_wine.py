"""The web view host of the Windows build under Wine. This machine has no WebView2 runtime, so the
stand-in WebView2Loader.dll (tests/support/fake_webview2) lies beside webhost_probe.exe: it records
every call the host makes into its own independently declared vtables and plays a scripted page
that posts bridge requests after the navigation."""

import json
import os
import shutil
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine_boxes  # noqa: E402
from e2e.harness import BUILD_WINDOWS, REPO, wait_until  # noqa: E402
from e2e.test_webhost import EndOfTheRun, Probe  # noqa: E402

BRIDGE_JS = (REPO / "src" / "webhost" / "bridge.js").read_text(encoding="utf-8")
PAGE = "http://127.0.0.1:8091/index.php"
BOUND = ["echo", "fail", "hold", "release", "report", "done"]
E_FAIL = 0x80004005
GENERAL_AUTOFILL, PASSWORD_AUTOSAVE = 1 << 10, 1 << 11
FILE_NOT_FOUND = 0x80070002
INVALID_WINDOW_HANDLE = 0x80070578
# Signs of a fault on the host's side, whatever the scenario.
FAULTS = ("unexpected", "handler-refused", "over-release", "call-after-close")


def request(request_id, name, *args, source=PAGE):
    return {"source": source, "string": json.dumps({"id": request_id, "name": name, "args": list(args)})}


def available():
    return BUILD_WINDOWS and all((BUILD_WINDOWS / "tests" / p).exists()
                         for p in ("webhost_probe.exe", "fake_webview2/WebView2Loader.dll"))


@unittest.skipUnless(available(), "the Windows build with webhost_probe.exe and the stand-in is not there")
class WineCase(wine_boxes.WineTest):
    @classmethod
    def start_probe(cls, scenario, only_origin=None, env=None, face=None):
        """webhost_probe.exe with the stand-in beside it, in a fresh folder; returns probe, log path."""
        cls.work = Path(tempfile.mkdtemp(prefix="kelm-webhost-wine-"))
        cls.addClassCleanup(shutil.rmtree, cls.work, ignore_errors=True)
        shutil.copy2(BUILD_WINDOWS / "tests" / "webhost_probe.exe", cls.work)
        shutil.copy2(BUILD_WINDOWS / "tests" / "fake_webview2" / "WebView2Loader.dll", cls.work)
        log = cls.work / "webview2.jsonl"
        env = dict(env or cls.display.env, KELM_FAKE_WV2_LOG=wine_boxes.windows_path(log),
                   KELM_FAKE_WV2_SCENARIO=json.dumps(scenario))
        probe = Probe(PAGE, wine_boxes.windows_path(cls.work / "webview data"), env=env,
                      program=["wine", str(cls.work / "webhost_probe.exe")], only_origin=only_origin, face=face)
        cls.addClassCleanup(probe.close)
        return probe, log

    @classmethod
    def run_page(cls, scenario, **options):
        """Runs the probe on the scenario to its end: sets probe, exit_code and log (the stand-in's)."""
        cls.probe, log = cls.start_probe(scenario, **options)
        try:
            cls.probe.wait_for("created", timeout=120)
            cls.probe.wait_for("page-done", timeout=60)
            cls.exit_code = cls.probe.finish()
        except AssertionError as error:
            # What the host did to the stand-in usually says why.
            raise AssertionError(f"{error}\nstand-in log: {log.read_text(encoding='utf-8') if log.exists() else ''}")
        cls.log = read_log(log)


def read_log(path):
    return [json.loads(line) for line in path.read_text(encoding="utf-8").splitlines()]


class HostOnTheStandIn(EndOfTheRun, WineCase):
    """One run for the class: the page's requests, then dispatched tasks, then the end of the loop."""

    SCRIPT = [
        request("x1", "echo", 1),
        request("x2", "echo", "Ελληνικά \u2028 </script>", {"k": [True, 2.5]}, None),
        request("x3", "fail", "boom"),
        request("x4", "echo", source="https://example.test/other/page"),
        # postMessage of an object instead of the request text: not the bridge's, ignored.
        {"source": PAGE, "value": {"id": "x5", "name": "echo", "args": []}},
        request("h1", "hold"),
        request("h2", "hold"),
        request("r1", "release"),
        request("d1", "done"),
    ]

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.run_page({"messages": cls.SCRIPT})

    def events(self, kind):
        return [e for e in self.log if e["event"] == kind]

    def index(self, kind):
        return next(i for i, e in enumerate(self.log) if e["event"] == kind)

    def test_no_wrong_slot_thread_interface_or_count(self):
        self.assertEqual([e for e in self.log if e["event"] in FAULTS or e.get("wrongThread")], [])

    def test_environment_is_created_on_an_apartment_thread_with_the_data_folder(self):
        (create,) = self.events("CreateCoreWebView2EnvironmentWithOptions")
        self.assertEqual(create["apartment"], "sta")
        self.assertIsNone(create["browserExecutableFolder"], "the installed runtime, not a fixed one")
        self.assertEqual(create["userDataFolder"], wine_boxes.windows_path(self.work / "webview data"))
        (controller,) = self.events("CreateCoreWebView2Controller")
        self.assertTrue(controller["parentIsWindow"])

    def test_settings_are_made_before_the_navigation(self):
        self.assertEqual(settings_of(self.log), STAFF_SETTINGS, "a window for staff keeps the browser's own")
        self.assertEqual(self.events("ClearBrowsingData"), [])
        last_setting = max(i for i, e in enumerate(self.log) if e["event"] == "setting")
        self.assertLess(last_setting, self.index("Navigate"))

    def test_each_binding_is_a_document_start_script_in_place_before_the_navigation(self):
        scripts = [e["script"] for e in self.events("AddScriptToExecuteOnDocumentCreated")]
        # No origin given: the functions go into top documents of every origin.
        self.assertEqual(scripts, [f"{BRIDGE_JS}({json.dumps(name)}, \"probe-secret\", \"\");\n" for name in BOUND])
        (navigate,) = self.events("Navigate")
        self.assertEqual(navigate["uri"], PAGE)
        self.assertEqual(navigate["scriptsReady"], len(BOUND), "the host waits for every script's completion")

    def test_requests_reach_the_handler_with_their_origin_on_the_window_thread(self):
        requests = self.probe.of_kind("request")
        self.assertEqual([(r["id"], r["origin"]) for r in requests], [
            ("x1", "http://127.0.0.1:8091"), ("x2", "http://127.0.0.1:8091"), ("x3", "http://127.0.0.1:8091"),
            ("x4", "https://example.test"), ("h1", "http://127.0.0.1:8091"), ("h2", "http://127.0.0.1:8091"),
            ("r1", "http://127.0.0.1:8091"), ("d1", "http://127.0.0.1:8091")])
        self.assertEqual(requests[1]["args"], ["Ελληνικά \u2028 </script>", {"k": [True, 2.5]}, None])
        self.assertTrue(all(r["onWindowThread"] for r in requests))
        self.assertEqual(self.probe.of_kind("unreadable"), [])

    def test_answers_come_back_in_order_as_the_message_the_page_script_reads(self):
        answers = [json.loads(e["message"]) for e in self.events("PostWebMessageAsJson")]
        self.assertEqual(answers, [
            {"id": "x1", "answer": {"result": [1]}},
            {"id": "x2", "answer": {"result": ["Ελληνικά \u2028 </script>", {"k": [True, 2.5]}, None]}},
            {"id": "x3", "answer": {"error": "boom"}},
            {"id": "x4", "answer": {"result": []}},
            {"id": "h1", "answer": {"result": "answer for h1 (held 0)"}},
            {"id": "h2", "answer": {"result": "answer for h2 (held 1)"}},
            {"id": "r1", "answer": {"result": None}},
            {"id": "d1", "answer": {"result": None}}])
        self.assertEqual(self.events("ExecuteScript") + self.events("PostWebMessageAsString"), [])
        # Each answer is sent after its request has come back from the handler: never inside it.
        delivered = [i for i, e in enumerate(self.log) if e["event"] == "deliver"]
        posted = [i for i, e in enumerate(self.log) if e["event"] == "PostWebMessageAsJson"]
        self.assertLess(delivered[0], posted[0])

    def test_the_page_runs_in_the_shown_maximised_window_filling_its_client_area(self):
        deliveries = self.events("deliver")
        self.assertEqual(len(deliveries), len(self.SCRIPT))
        self.assertLess(self.index("Navigate"), self.index("deliver"))
        last = deliveries[-1]
        self.assertTrue(last["window"]["visible"])
        self.assertTrue(last["window"]["maximized"])
        self.assertEqual(last["bounds"], last["window"]["client"])
        self.assertTrue(last["controllerVisible"])

    def test_destroy_closes_the_controller_and_lets_go_of_everything(self):
        self.assertEqual(len(self.events("Close")), 1)
        released = self.events("handler-released")
        # Handlers that completed, and the message handler that Close let go of, are freed: the
        # host kept no reference of its own.
        for name in ("controller", "script added", "WebMessageReceived", "NavigationStarting", "NewWindowRequested"):
            with self.subTest(handler=name):
                self.assertTrue([e for e in released if e["handler"] == name])
                self.assertEqual({e["refsLeft"] for e in released if e["handler"] == name}, {0})
        (unloaded,) = self.events("unloaded")
        self.assertEqual(unloaded["refs"], dict.fromkeys(unloaded["refs"], 0))
        self.assertEqual(unloaded["handlersHeld"], 0)


# What a window for the public turns off, beyond a staff window's settings.
PUBLIC_SETTINGS = {
    "IsZoomControlEnabled": False, "AreBrowserAcceleratorKeysEnabled": False, "IsPasswordAutosaveEnabled": False,
    "IsGeneralAutofillEnabled": False, "IsPinchZoomEnabled": False, "IsSwipeNavigationEnabled": False,
    "AllowExternalDrop": False}
STAFF_SETTINGS = {
    "IsScriptEnabled": True, "IsWebMessageEnabled": True, "AreDefaultScriptDialogsEnabled": True,
    "IsStatusBarEnabled": False, "AreDevToolsEnabled": False, "AreDefaultContextMenusEnabled": False}


def settings_of(events):
    return {e["name"]: e["value"] for e in events if e["event"] == "setting"}


def with_browser(display_env):
    """A stand-in xdg-open first on the search path (winebrowser hands web addresses to it); returns
    the environment and the file it appends each address to."""
    folder = Path(tempfile.mkdtemp(prefix="kelm-browser-"))
    opened = folder / "opened.txt"
    browser = folder / "xdg-open"
    browser.write_text(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{opened}"\n')
    browser.chmod(0o755)
    return dict(display_env, PATH=f"{folder}:{display_env['PATH']}"), opened, folder


class OnlyItsOwnOrigin(WineCase):
    """A window that shows only its origin: the page follows links and redirects, asks for new
    windows and starts downloads. Under Wine, ShellExecuteW "open" of a web address runs winebrowser, which starts the
    first of its browsers found on the Unix search path: a stand-in xdg-open there records what the
    user's browser was given."""

    ORIGIN = "http://127.0.0.1:8091"
    NAVIGATIONS = [
        ({"navigate": ORIGIN + "/studio/login.php"}, False),
        ({"navigate": "https://shop.example/away"}, True),
        ({"navigate": "javascript:alert(1)"}, True),
        ({"navigate": "file:///C:/windows/win.ini"}, True),
        ({"newWindow": "https://shop.example/popup"}, True),
        ({"newWindow": ORIGIN + "/help.php"}, True),
        ({"newWindow": "file:///C:/windows/win.ini"}, True),
        ({"download": ORIGIN + "/files/order.bat"}, True),
        ({"download": "https://shop.example/print.cmd"}, True),
    ]

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        env, cls.opened_file, folder = with_browser(cls.display.env)
        cls.addClassCleanup(shutil.rmtree, folder, ignore_errors=True)
        scenario = {"pageNavigations": [step for step, _ in cls.NAVIGATIONS], "messages": [request("d1", "done")]}
        cls.run_page(scenario, only_origin=cls.ORIGIN, env=env)

    def opened(self, count):
        """What the browser was given, once `count` addresses have come (winebrowser runs apart)."""
        def lines():
            return self.opened_file.read_text().splitlines() if self.opened_file.exists() else []

        if wait_until(lambda: len(lines()) >= count, 60, interval=0.5):
            time.sleep(2)  # anything the browser should not have been given would come by now
        return sorted(lines())

    def test_no_wrong_slot_thread_interface_or_count(self):
        self.assertEqual([e for e in self.log if e["event"] in FAULTS or e.get("wrongThread")], [])
        (unloaded,) = [e for e in self.log if e["event"] == "unloaded"]
        self.assertEqual(unloaded["refs"], dict.fromkeys(unloaded["refs"], 0))
        self.assertEqual(unloaded["handlersHeld"], 0)

    def test_the_top_frame_stays_on_the_origin_and_the_rest_is_cancelled(self):
        expected = [(PAGE, False)] + [(step["navigate"], cancel) for step, cancel in self.NAVIGATIONS
                                      if "navigate" in step]
        expected.append((self.ORIGIN + "/help.php", False))  # the new-window request shown in the window
        self.assertEqual([(e["uri"], e["cancel"]) for e in self.log if e["event"] == "NavigationStarting"], expected)

    def test_new_window_requests_never_make_a_second_web_view(self):
        requests = [(e["uri"], e["handled"]) for e in self.log if e["event"] == "NewWindowRequested"]
        self.assertEqual(requests, [(step["newWindow"], True) for step, _ in self.NAVIGATIONS if "newWindow" in step])
        # The one of our origin is shown in this window instead.
        self.assertEqual([e["uri"] for e in self.log if e["event"] == "Navigate"], [PAGE, self.ORIGIN + "/help.php"])

    def test_the_page_functions_go_into_documents_of_the_origin_only(self):
        scripts = [e["script"] for e in self.log if e["event"] == "AddScriptToExecuteOnDocumentCreated"]
        self.assertTrue(scripts)
        self.assertTrue(all(s.endswith(f', "probe-secret", "{self.ORIGIN}");\n') for s in scripts), scripts[0][-80:])

    def test_every_download_is_cancelled_with_no_download_ui(self):
        downloads = [(e["uri"], e["cancel"], e["handled"]) for e in self.log if e["event"] == "DownloadStarting"]
        self.assertEqual(downloads, [(step["download"], True, True) for step, _ in self.NAVIGATIONS
                                     if "download" in step])

    def test_web_addresses_elsewhere_open_in_the_users_browser_and_other_schemes_nowhere(self):
        self.assertEqual(self.opened(2), ["https://shop.example/away", "https://shop.example/popup"])


class TheKioskForThePublic(WineCase):
    """A kiosk window: for the public, and no link leads out of it."""

    ORIGIN = "http://127.0.0.1:8091"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        env, cls.opened_file, folder = with_browser(cls.display.env)
        cls.addClassCleanup(shutil.rmtree, folder, ignore_errors=True)
        scenario = {"pageNavigations": [{"navigate": "https://shop.example/away?mail=a%40b.example"},
                                        {"newWindow": "https://shop.example/popup"},
                                        {"navigate": "mailto:info@shop.example"}],
                    "messages": [request("d1", "done")]}
        cls.run_page(scenario, only_origin=cls.ORIGIN, env=env, face="kiosk")

    def test_every_public_setting_is_made_before_the_navigation_with_no_fault(self):
        self.assertEqual([e for e in self.log if e["event"] in FAULTS or e.get("wrongThread")], [])
        self.assertEqual(settings_of(self.log), {**STAFF_SETTINGS, **PUBLIC_SETTINGS})
        last_setting = max(i for i, e in enumerate(self.log) if e["event"] in ("setting", "ClearBrowsingData"))
        self.assertLess(last_setting, next(i for i, e in enumerate(self.log) if e["event"] == "Navigate"))

    def test_form_data_and_passwords_saved_before_are_cleared(self):
        self.assertEqual([e["kinds"] for e in self.log if e["event"] == "ClearBrowsingData"],
                         [GENERAL_AUTOFILL | PASSWORD_AUTOSAVE])
        (unloaded,) = [e for e in self.log if e["event"] == "unloaded"]
        self.assertEqual(unloaded["refs"], dict.fromkeys(unloaded["refs"], 0))

    def test_links_elsewhere_go_nowhere_and_are_logged_by_their_origin(self):
        cancelled = [(e["uri"], e["cancel"]) for e in self.log if e["event"] == "NavigationStarting"]
        self.assertEqual(cancelled[1:], [("https://shop.example/away?mail=a%40b.example", True),
                                         ("mailto:info@shop.example", True)])
        self.assertEqual([e["handled"] for e in self.log if e["event"] == "NewWindowRequested"], [True])
        self.assertEqual([e["text"] for e in self.probe.of_kind("log")], [
            f"window: a link to {origin} held: this window opens no other site"
            for origin in ("https://shop.example", "https://shop.example", "mailto:")])
        time.sleep(3)  # winebrowser runs apart: what it should not have been given would come by now
        self.assertFalse(self.opened_file.exists())


class AnOlderRuntime(WineCase):
    """A runtime without the later settings and controller: the window opens all the same, with each
    missing one logged."""

    def test_missing_interfaces_are_logged_and_the_page_runs(self):
        self.run_page({"withheld": ["ICoreWebView2Settings5", "ICoreWebView2Controller4", "ICoreWebView2_13"],
                       "messages": [request("d1", "done")]}, only_origin="http://127.0.0.1:8091", face="public")
        self.assertEqual(self.exit_code, 0)
        self.assertEqual([e for e in self.log if e["event"] in FAULTS], [])
        settings = settings_of(self.log)
        self.assertNotIn("IsPinchZoomEnabled", settings)
        self.assertNotIn("AllowExternalDrop", settings)
        self.assertEqual(settings["IsSwipeNavigationEnabled"], False, "a later version is asked for on its own")
        self.assertEqual([e["text"] for e in self.probe.of_kind("log")], [
            "window: this WebView2 runtime cannot turn off pinch zoom; left on",
            "window: this WebView2 runtime cannot turn off drops from outside; left on",
            "window: this WebView2 runtime cannot clear the form data and passwords saved before"])


class CreationFailures(WineCase):
    """Every failing step of the creation gives no window, and the host keeps nothing of ours."""

    CASES = [
        ("the loader's export fails", {"createResult": E_FAIL}),
        ("the environment completes with a failure", {"environmentResult": FILE_NOT_FOUND}),
        ("creating the controller fails", {"createControllerResult": E_FAIL}),
        ("the controller completes with a failure", {"controllerResult": INVALID_WINDOW_HANDLE}),
    ]

    def test_no_window(self):
        for name, scenario in self.CASES:
            with self.subTest(name):
                probe, log = self.start_probe(scenario)
                probe.wait_for("no-window", timeout=120)
                self.assertEqual(probe.proc.wait(timeout=60), 2)
                events = read_log(log)
                self.assertEqual([e for e in events if e["event"] in FAULTS or e.get("wrongThread")], [])
                self.assertEqual([e for e in events if e["event"] == "Navigate"], [])
                (unloaded,) = [e for e in events if e["event"] == "unloaded"]
                self.assertEqual(unloaded["refs"], dict.fromkeys(unloaded["refs"], 0))


if __name__ == "__main__":
    unittest.main()
