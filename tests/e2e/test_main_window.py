"""The main window of the real launcher under Xvfb: WebKitGTK showing the test application served
by real PHP, the page functions answered through the bridge, and the exit flag."""

import http.server
import json
import os
import subprocess
import threading
import time
import unittest

from e2e import x11_windows
from e2e.app_sandbox import WindowTest, port_open
from e2e.harness import update_log, wait_until

FOLDER = "C:\\Photos\\Clients 2026"  # PowerShell may print ASCII as UTF-16LE


def utf16le_hex(text):
    return text.encode("utf-16-le").hex()


FRAME_PAGE = b"""<!doctype html><html><body><script>
const seen = {addPrinter: typeof window.addPrinter, bridge: typeof window.__kelmBridge,
              channel: !!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kelm)};
if (seen.channel) {
  window.webkit.messageHandlers.kelm.postMessage(JSON.stringify({id: "f1", name: "addPrinter", args: []}));
  window.webkit.messageHandlers.kelm.postMessage(JSON.stringify({id: "f2", name: "addPrinter", args: [], secret: ""}));
}
if (seen.addPrinter === "function") window.addPrinter();
fetch("/report", {method: "POST", body: JSON.stringify(seen)});
</script></body></html>"""


class FrameHandler(http.server.BaseHTTPRequestHandler):
    """A page of another origin, embedded by the application, that goes for the page functions."""

    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(FRAME_PAGE)))
        self.end_headers()
        self.wfile.write(FRAME_PAGE)

    def do_POST(self):
        self.server.reports.append(json.loads(self.rfile.read(int(self.headers["Content-Length"]))))
        self.send_response(204)
        self.end_headers()

    def log_message(self, *args):
        pass


class MainWindow(WindowTest):
    def setUp(self):
        super().setUp()
        self.box.write("app/bin/pick-folder.ps1", "# picker")
        self.box.write("app/bin/pick-images.ps1", "# picker")
        self.pictures = self.box.root / "pictures"
        self.pictures.mkdir()

    def script(self, calls):
        self.box.data.mkdir(parents=True, exist_ok=True)
        (self.box.data / "script.json").write_text(json.dumps(calls))

    def picker_calls(self):
        """The PowerShell runs of the pickers (the shortcut script runs first at every start)."""
        return [c for c in self.box.fake_calls("powershell") if c["argv"][:1] == ["-STA"]]

    def run_page(self, *args):
        self.box.start("--noupdate", *args)
        done = self.box.wait_for_report(lambda r: r.get("event") == "done")
        self.assertTrue(done, f"the page did not finish: {self.box.reports()}")
        return {r["index"]: r for r in self.box.reports() if "index" in r}

    def test_page_functions_answer_as_the_bridge_says(self):
        (self.pictures / "a.JPG").write_bytes(b"\xff\xd8\xff\xe0 jpeg-a")
        (self.pictures / "b.gif").write_bytes(b"GIF89a gif")
        (self.pictures / "c.png").write_bytes(b"\x89PNG\r\n\x1a\n png-c")
        pick = json.dumps([str(self.pictures / "a.JPG"), str(self.pictures / "b.gif"), str(self.pictures / "c.png")])
        self.box.add_fakes(scenarios={"powershell": {
            "stdout_hex": utf16le_hex(FOLDER + "\r\n"),
            "write_file": {"path": "${ARG_AFTER:-OutFile}", "content": pick},
        }})
        self.script([
            {"fn": "browseFolder", "args": ["C:\\start here"]},
            {"fn": "browseFolder", "args": [42]},
            {"fn": "browseFolder", "args": []},
            {"fn": "pickImages", "args": []},
            {"fn": "addPrinter", "args": []},
            {"fn": "pickImages", "args": ["x"]},
        ])
        answers = self.run_page()
        self.assertEqual(answers[0]["value"], FOLDER)
        self.assertIn("type must be string", answers[1]["error"])
        self.assertEqual(answers[2]["error"], "function arguments mismatch")
        staging = self.box.temp / "tivara-import"
        self.assertEqual(answers[3]["value"], [str(staging / "0001.jpg"), str(staging / "0002.png")])
        self.assertEqual((staging / "0002.png").read_bytes(), b"\x89PNG\r\n\x1a\n png-c")
        self.assertIsNone(answers[4]["value"])
        self.assertEqual(answers[5]["error"], "function arguments mismatch")
        self.assertEqual([answers[i]["order"] for i in range(6)], list(range(6)), "answered in call order")

        calls = self.picker_calls()
        self.assertEqual(calls[0]["argv"][:6], ["-STA", "-NoProfile", "-ExecutionPolicy", "Bypass", "-File",
                                                str(self.box.install / "app" / "bin" / "pick-folder.ps1")])
        self.assertEqual(calls[0]["argv"][6:], ["-Title", "Επιλογή φακέλου", "-Start", "C:\\start here"])
        picker = calls[1]["argv"]
        self.assertEqual(picker[picker.index("-Title") + 1], "Διάλεξε φωτογραφίες")
        self.assertNotEqual(picker[picker.index("-Owner") + 1], "0")
        self.assertFalse(os.path.exists(picker[picker.index("-OutFile") + 1]), "the pick file is removed")
        self.assertEqual(self.box.fake_calls("rundll32")[0]["argv"], ["printui.dll,PrintUIEntry", "/il"])
        self.assertEqual(self.box.close_by_flag(), 0)

    def pick(self, paths):
        """The picker script chooses `paths` at every pick."""
        self.box.add_fakes(scenarios={"powershell": {
            "write_file": {"path": "${ARG_AFTER:-OutFile}", "content": json.dumps(paths)}}})

    def test_paths_that_fail_the_checks_are_never_handed_to_the_page(self):
        (self.pictures / "folder.jpg").mkdir()
        (self.pictures / "script.png").write_text("#!/bin/sh\nrm -rf ~\n")
        self.pick([str(self.pictures / "folder.jpg"), str(self.pictures / "script.png"), "relative/a.jpg",
                   str(self.pictures / "missing.jpg"), str(self.pictures / "notes.txt")])
        self.script([{"fn": "pickImages", "args": []}])
        self.assertEqual(self.run_page()[0]["value"], [])
        self.assertEqual(self.box.close_by_flag(), 0)

    def test_no_photo_outlasts_the_run_or_a_killed_one(self):
        staging = self.box.temp / "tivara-import"
        (self.pictures / "a.jpg").write_bytes(b"\xff\xd8\xff\xe0 jpeg-a")
        self.pick([str(self.pictures / "a.jpg")])
        self.script([{"fn": "pickImages", "args": []}])
        for end in ("exit", "kill"):
            with self.subTest(end=end):
                self.assertEqual(self.run_page()[0]["value"], [str(staging / "0001.jpg")])
                self.assertTrue((staging / "0001.jpg").exists())
                if end == "exit":
                    self.assertEqual(self.box.close_by_flag(), 0)
                    self.assertFalse(staging.exists(), "emptied when the launcher ends")
                else:
                    self.box.process.kill()
                    self.box.process.wait(timeout=10)
                    self.assertTrue(wait_until(lambda: not port_open(), 5), "php ends with the launcher")
                    self.assertTrue(staging.exists(), "a killed launcher cannot clear it")
                (self.box.data / "reports.jsonl").unlink()
        # The next start clears what the killed one left, before any pick.
        self.script([])
        self.run_page()
        self.assertFalse(staging.exists(), "emptied at the start")
        self.assertEqual(self.box.close_by_flag(), 0)

    def test_a_frame_of_another_origin_reaches_no_page_function(self):
        frame_server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), FrameHandler)
        frame_server.reports = []
        threading.Thread(target=frame_server.serve_forever, daemon=True).start()
        self.addCleanup(frame_server.server_close)
        self.addCleanup(frame_server.shutdown)
        self.box.data.mkdir(parents=True, exist_ok=True)
        (self.box.data / "frame.url").write_text(f"http://127.0.0.1:{frame_server.server_port}/")
        self.script([])
        self.run_page()
        wait_until(lambda: frame_server.reports, 20)
        self.assertTrue(frame_server.reports, "the frame did not report")
        seen = frame_server.reports[0]
        self.assertFalse(seen["channel"], "the host's channel is in a script world no frame reaches")
        self.assertEqual(seen["addPrinter"], "undefined", "the bridge is installed in the top frame only")
        self.assertEqual(seen["bridge"], "undefined")
        time.sleep(1)
        self.assertEqual(self.box.fake_calls("rundll32"), [], "the frame's own requests were refused")
        self.assertEqual(self.box.close_by_flag(), 0)

    def test_other_addresses_go_to_the_browser_from_staff_and_online_faces_and_nowhere_from_the_kiosk(self):
        self.box.add_fakes("xdg-open")
        self.box.data.mkdir(parents=True, exist_ok=True)
        (self.box.data / "leave.txt").write_text("")
        self.script([])
        for args, opened in ((["web"], [["https://shop.example/away"], ["https://shop.example/popup"],
                                        ["mailto:info@shop.example"]]),
                             ([], [])):
            with self.subTest(args=args):
                self.box.fake_log.unlink(missing_ok=True)
                self.run_page(*args)
                wait_until(lambda: len(self.box.fake_calls("xdg-open")) >= 3
                           or update_log(self.box.local / "Tivara Kelm").count(" held: ") >= 3, 20)
                time.sleep(1)
                self.assertEqual(sorted(c["argv"] for c in self.box.fake_calls("xdg-open")), opened, "ftp is dropped")
                self.assertEqual(self.box.close_by_flag(), 0)
                (self.box.data / "reports.jsonl").unlink()
        held = [line.split(" ", 2)[2] for line in update_log(self.box.local / "Tivara Kelm").splitlines()
                if "held" in line]
        self.assertEqual(sorted(held), sorted(f"window: a link to {place} held: this window opens no other site"
                                              for place in ("https://shop.example", "https://shop.example",
                                                            "mailto:")))

    # What a browser does for its user with keys, the wheel and the mouse's side buttons: zoom and
    # history. The page reports where it is and how wide its layout is.
    PUBLIC_KEYS = [["key", "ctrl+plus", "ctrl+plus", "ctrl+equal", "ctrl+KP_Add"],
                   ["keydown", "ctrl"], ["click", "--repeat", "3", "4"], ["keyup", "ctrl"],
                   ["key", "alt+Left", "XF86Back", "ctrl+minus"],
                   ["click", "8"]]

    def press_browser_keys(self, title):
        (window,) = x11_windows.find(title, visible=True)
        subprocess.run(["xdotool", "mousemove", "--window", str(window), "400", "300", "click", "1"], check=True)
        for command in self.PUBLIC_KEYS:
            subprocess.run(["xdotool", *command], check=True)
            time.sleep(0.2)

    def test_keys_wheel_and_buttons_neither_zoom_nor_leave_a_public_page(self):
        (self.box.data).mkdir(parents=True, exist_ok=True)
        (self.box.data / "keys.txt").write_text("")
        self.script([])
        for args, title in (([], "Tivara Kelm 2.0.1"), (["web"], "Tivara Kelm — Online")):
            with self.subTest(title=title):
                self.box.start("--noupdate", *args)

                def states():
                    return [r for r in self.box.reports() if r.get("event") == "state"]

                self.assertTrue(wait_until(lambda: len(states()) >= 2, 40), self.box.reports())
                before = states()[-1]
                self.press_browser_keys(title)
                time.sleep(1.5)
                after = states()[-1]
                self.assertGreater(after["keys"], before["keys"], "the keys reached the window")
                self.assertGreater(after["wheels"], before["wheels"])
                self.assertEqual(after["search"], "?second", "the page stayed")
                self.assertEqual((after["width"], after["ratio"]), (before["width"], before["ratio"]), "not zoomed")
                self.assertEqual(self.box.close_by_flag(), 0)
                (self.box.data / "reports.jsonl").unlink()

    def test_a_failing_picker_script_falls_back_to_the_built_in_dialog(self):
        self.box.add_fakes(scenarios={"powershell": {"exits": [0, 1, 0], "stdout": "\ufeffC:\\Φωτογραφίες\\it's\r\n"}})
        self.script([{"fn": "browseFolder", "args": ["  "]}])
        answers = self.run_page()
        self.assertEqual(answers[0]["value"], "C:\\Φωτογραφίες\\it's")
        calls = self.picker_calls()
        self.assertEqual(calls[0]["argv"][-1], str(self.box.home), "blank start: the user's folder")
        self.assertEqual(calls[1]["argv"][:5], ["-STA", "-NoProfile", "-ExecutionPolicy", "Bypass", "-Command"])
        self.assertIn("$dialog.SelectedPath = '" + str(self.box.home) + "'", calls[1]["argv"][5])
        self.assertEqual(self.box.close_by_flag(), 0)

    def test_the_exit_flag_closes_the_window_and_ends_php(self):
        self.box.data.mkdir(parents=True)
        (self.box.data / "exit.flag").mkdir()  # a stale flag from an earlier run, even a folder
        self.script([])
        self.run_page()
        time.sleep(1)
        self.assertIsNone(self.box.process.poll(), "a stale flag must not close the new window")
        started = time.monotonic()
        self.assertEqual(self.box.close_by_flag(), 0)
        self.assertLess(time.monotonic() - started, 5)
        self.assertFalse((self.box.data / "exit.flag").exists())
        self.assertTrue(wait_until(lambda: not port_open(), 3), "php was not killed")

    def test_without_the_web_view_library_the_box_names_the_module_and_why(self):
        """Not the WebView2 runtime of the Windows build: the Linux build's window module, which a
        broken libwebkit2gtk-4.1 keeps from opening."""
        broken = self.box.root / "broken-libraries"
        broken.mkdir()
        (broken / "libwebkit2gtk-4.1.so.0").write_bytes(b"not a library")
        self.script([])
        process = self.box.start("--noupdate", LD_LIBRARY_PATH=str(broken))
        self.assertEqual(process.wait(timeout=60), 1)
        [(kind, _, text)] = self.box.boxes()
        self.assertEqual(kind, "error")
        self.assertTrue(text.startswith("Δεν άνοιξε το παράθυρο Tivara Kelm.\nΔεν φορτώθηκε η προβολή σελίδων "
                                        "WebKitGTK 4.1 (πακέτο libwebkit2gtk-4.1-0):\ndlopen: "), text)
        self.assertIn("libwebkit2gtk-4.1.so.0", text)

    def test_titles_per_mode(self):
        for args, title in ((["--studio"], "Tivara Kelm — Studio"), (["/WEB"], "Tivara Kelm — Online"),
                            ([], "Tivara Kelm 2.0.1")):
            with self.subTest(title=title):
                self.script([])
                self.run_page(*args)
                self.assertIn(title, x11_windows.titles())
                path = {"Tivara Kelm — Studio": "/studio/login", "Tivara Kelm — Online": "/web"}.get(title, "/")
                loaded = [r for r in self.box.reports() if r.get("event") == "loaded"][-1]
                self.assertEqual(loaded["path"], path)
                self.assertEqual(loaded["functions"], ["function"] * 3)
                self.assertEqual(self.box.close_by_flag(), 0)
                (self.box.data / "reports.jsonl").unlink()

    def test_screenshot_shows_the_page(self):
        self.script([])
        self.run_page()
        shot = self.box.root / "window.png"
        time.sleep(0.5)
        subprocess.run(["import", "-window", "root", str(shot)], check=True, timeout=30)
        pixel = subprocess.run(["convert", str(shot), "-format", "%[pixel:p{700,600}]", "info:"],
                               capture_output=True, text=True, check=True).stdout
        self.assertIn(pixel.strip(), ("srgb(31,111,92)", "rgb(31,111,92)"), "the page's background fills the window")
        keep = os.environ.get("KELM_SCREENSHOT_DIR")
        if keep:
            subprocess.run(["cp", str(shot), os.path.join(keep, "kiosk-window.png")])
        self.assertEqual(self.box.close_by_flag(), 0)


if __name__ == "__main__":
    unittest.main()
