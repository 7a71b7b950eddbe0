"""The application server started by the real launcher: real PHP, the test application, the
per-user data folder, and the server log."""

import os
import signal
import socket
import time
import unittest

from e2e import x11_windows
from e2e.app_sandbox import PHP, AppSandbox, port_open
from e2e.harness import needs_display, update_log, wait_until

NO_PORT = "Ο διακομιστής δεν άνοιξε στη θύρα 8091.\nΔες το runtime\\kelm.log"
KEEPS_ENDING = "Ο διακομιστής σταμάτησε πολλές φορές ενώ ήταν ανοιχτό το παράθυρο.\nΔες το runtime\\kelm.log"
PORT_TAKEN = "Η θύρα 8091 χρησιμοποιείται από άλλο πρόγραμμα.\nΚλείσε εκείνο το πρόγραμμα και άνοιξε ξανά το Tivara Kelm."


class ServerTest(unittest.TestCase):
    def sandbox(self, **kwargs):
        box = AppSandbox(**kwargs)
        self.addCleanup(box.close)
        box.add_fakes("zenity", "powershell", "rundll32")
        return box

    def setUp(self):
        if port_open():
            self.skipTest("something else listens on 127.0.0.1:8091")


@needs_display
class ServerEnvironment(ServerTest):
    def test_the_application_sees_our_environment_and_folders(self):
        box = self.sandbox()
        box.install.rename(box.root / "Tivara Κέλμ σπίτι")
        box.install = box.root / "Tivara Κέλμ σπίτι"
        box.start("--noupdate", KELM_DATA_DIR="/wrong", KELM_KIOSK="0", kelm_kiosk="no")
        self.assertTrue(box.wait_for_report(lambda r: r.get("event") == "loaded"), box.process.stderr)
        request = box.requests()[0]
        self.assertEqual(request["kiosk"], "1")
        self.assertEqual(request["data_dir"], str(box.data))
        self.assertEqual(request["cwd"], str(box.install / "app"))
        self.assertEqual(box.close_by_flag(), 0)
        ini = (box.local / "Tivara Kelm" / "runtime" / "php.ini").read_bytes()
        self.assertEqual(len(ini), 366)
        self.assertTrue(ini.startswith(b"[PHP]\nextension_dir = \"ext\"\n"))

    def test_the_server_log_grows_across_starts(self):
        box = self.sandbox()
        log = box.local / "Tivara Kelm" / "runtime" / "kelm.log"
        sizes = []
        for _ in range(2):
            box.start("--noupdate")
            self.assertTrue(box.wait_for_report(lambda r: r.get("event") == "loaded"))
            self.assertEqual(box.close_by_flag(), 0)
            (box.data / "reports.jsonl").unlink()
            sizes.append(log.stat().st_size)
            time.sleep(0.3)
        self.assertGreater(sizes[0], 0)
        self.assertGreater(sizes[1], sizes[0])

    def test_a_flood_of_server_output_leaves_both_logs_under_their_bound_with_the_last_lines(self):
        limit = 10 * 1024 * 1024
        box = self.sandbox()
        box.add_fakes(scenarios={"powershell": {"exit": 1}})  # the shortcuts' failure is a launcher line
        per_user = box.local / "Tivara Kelm"
        runtime = per_user / "runtime"
        box.data.mkdir(parents=True)
        (box.data / "flood.txt").write_text("50")
        seed = b"seeded line\n" * ((limit - 20) // 12)
        (per_user / "kelm-update.log").write_bytes(seed)
        box.start("--noupdate")
        self.assertTrue(box.wait_for_report(lambda r: r.get("event") == "loaded", timeout=60), box.process.stderr)
        self.assertEqual(box.close_by_flag(timeout=30), 0)
        for name in ("kelm.log", "kelm.log.1", "kelm-update.log", "kelm-update.log.1"):
            folder = per_user if name.startswith("kelm-update") else runtime
            self.assertLessEqual((folder / name).stat().st_size, limit, name)
        # The two generations of the server log end with the flood's last lines, none lost or cut.
        lines = ((runtime / "kelm.log.1").read_bytes() + (runtime / "kelm.log").read_bytes()).split(b"\n")
        flood = [line for line in lines if line.startswith(b"flood ")]
        self.assertEqual(flood[-1], b"flood done")
        numbers = [int(line.split()[1]) for line in flood[:-1]]
        self.assertEqual(numbers[-1], 50 * 1048576 // 100 - 1)
        self.assertEqual(numbers, list(range(numbers[0], numbers[-1] + 1)))
        self.assertTrue(all(len(line) == 99 for line in flood[:-1]))
        self.assertEqual((per_user / "kelm-update.log.1").read_bytes(), seed)
        self.assertRegex(update_log(per_user), r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d shortcuts: ")

    def test_the_port_opens_before_a_slow_shortcut_script_ends_and_its_failure_is_still_logged(self):
        box = self.sandbox()
        ended = box.root / "shortcut-script-ended"
        box.add_fakes(scenarios={"powershell": {"steps": [{"sleep_ms": 8000},
                                                          {"write_file": {"path": str(ended), "content": ""}}],
                                                "exit": 1}})
        box.start("--noupdate")
        self.assertTrue(box.wait_for_report(lambda r: r.get("event") == "loaded"), box.process.stderr)
        self.assertTrue(box.fake_calls("powershell"), "the script was started")
        self.assertFalse(ended.exists(), "the page is served while the shortcut script still runs")
        self.assertEqual(box.close_by_flag(timeout=30), 0)
        log = update_log(box.local / "Tivara Kelm")
        self.assertRegex(log, r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d shortcuts: .*1")

    def test_no_server_outlives_a_killed_launcher(self):
        box = self.sandbox()
        box.start("--noupdate")
        self.assertTrue(box.wait_for_report(lambda r: r.get("event") == "loaded"))
        self.assertTrue(port_open())
        box.process.send_signal(signal.SIGKILL)
        box.process.wait()
        self.assertTrue(wait_until(lambda: not port_open(), 5), "php still serves after the launcher was killed")


def php_children(parent):
    """The PHP processes whose parent is `parent`."""
    php = os.path.realpath(PHP)
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                ppid = int(stat.read().rsplit(")", 1)[1].split()[1])
            if ppid == parent and os.path.realpath(f"/proc/{entry}/exe") == php:
                found.append(int(entry))
        except (OSError, IndexError, ValueError):
            continue
    return found


@needs_display
class ServerWatchdog(ServerTest):
    """PHP killed from outside while the window is open."""

    def loads(self, box):
        return len([r for r in box.reports() if r.get("event") == "loaded"])

    def kill_php(self, box):
        (pid,) = wait_until(lambda: php_children(box.process.pid), 20) or [None]
        self.assertIsNotNone(pid, "the launcher has a PHP child")
        os.kill(pid, signal.SIGKILL)
        return pid

    def test_the_server_comes_back_and_the_page_is_loaded_again(self):
        box = self.sandbox()
        box.start("--noupdate")
        self.assertTrue(box.wait_for_report(lambda r: r.get("event") == "loaded"), box.process.stderr)
        first = self.kill_php(box)
        self.assertTrue(wait_until(lambda: self.loads(box) >= 2, 40), "the page was not loaded again")
        self.assertNotIn(first, php_children(box.process.pid))
        self.assertIsNone(box.process.poll())
        self.assertEqual(box.boxes(), [])
        # The exit flag still ends the run, and with it the server.
        self.assertEqual(box.close_by_flag(), 0)
        self.assertTrue(wait_until(lambda: not port_open(), 5))

    def test_a_fourth_end_within_a_minute_is_fatal(self):
        box = self.sandbox()
        box.start("--noupdate")
        self.assertTrue(box.wait_for_report(lambda r: r.get("event") == "loaded"), box.process.stderr)
        for loads in range(2, 5):
            self.kill_php(box)
            self.assertTrue(wait_until(lambda: self.loads(box) >= loads, 40), f"load {loads} did not come")
        self.kill_php(box)
        self.assertEqual(box.process.wait(timeout=30), 1)
        self.assertEqual(box.boxes()[-1], ("error", "Tivara Kelm", KEEPS_ENDING))
        self.assertTrue(wait_until(lambda: not port_open(), 5), "php still serves after the fatal end")


class ServerFailures(ServerTest):
    @needs_display
    def test_a_server_that_never_listens_ends_in_the_fatal_box_after_the_wait_with_no_window_shown(self):
        box = self.sandbox(php=False)
        (box.install / "php").mkdir()
        os.symlink(box.bin / "zenity", box.install / "php" / "php.exe")  # the fake: exits at once
        started = time.monotonic()
        box.start("--noupdate")
        # The window is made while the server starts, and stays hidden while the port is waited for.
        title = "Tivara Kelm 2.0.1"
        self.assertTrue(wait_until(lambda: x11_windows.find(title), 10), "the window is made ahead")
        self.assertEqual(x11_windows.find(title, visible=True), [], "no window is shown before the server")
        self.assertEqual(box.process.wait(timeout=60), 1)
        waited = time.monotonic() - started
        self.assertEqual(box.boxes()[-1], ("error", "Tivara Kelm", NO_PORT))
        self.assertGreater(waited, 11)

    def test_a_window_that_fails_at_once_is_judged_only_after_the_server_that_never_listens(self):
        """Without a display the window made ahead fails at once, long before the port wait ends:
        the box is still the server's, as the server comes first in a start."""
        box = self.sandbox(php=False)
        (box.install / "php").mkdir()
        os.symlink(box.bin / "zenity", box.install / "php" / "php.exe")  # the fake: exits at once
        box.start("--noupdate", DISPLAY="", WAYLAND_DISPLAY="")
        self.assertEqual(box.process.wait(timeout=60), 1)
        self.assertEqual(box.boxes(), [("error", "Tivara Kelm", NO_PORT)])
        self.assertIn("window kiosk not made ahead", update_log(box.local / "Tivara Kelm"))

    def test_a_program_that_holds_the_port_first_is_not_taken_for_our_server(self):
        squatter = socket.socket()
        self.addCleanup(squatter.close)
        squatter.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        squatter.bind(("127.0.0.1", 8091))
        squatter.listen(16)
        box = self.sandbox()
        box.add_launcher()
        result = box.run("--noupdate", timeout=60)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(box.boxes()[-1], ("error", "Tivara Kelm", PORT_TAKEN))
        self.assertIn("fatal: " + PORT_TAKEN.replace("\n", " ") + "\n", update_log(box.local / "Tivara Kelm"))
        squatter.settimeout(0.2)
        requests = []
        while True:
            try:
                connection, _ = squatter.accept()
            except OSError:
                break
            connection.settimeout(0.2)
            try:
                requests.append(connection.recv(100))
            except OSError:
                requests.append(b"")
            connection.close()
        self.assertTrue(requests, "the launcher's port check connected")
        self.assertEqual(set(requests), {b""}, "no page was asked of the squatter")

    def test_a_missing_php_download_failure_is_fatal_after_the_notice(self):
        box = self.sandbox(php=False)
        # No PHP and no network: the release server of the build cannot be reached from here.
        box.add_launcher()
        result = box.run("--noupdate", timeout=200)
        self.assertEqual(result.returncode, 1)
        kinds = [b[0] for b in box.boxes()]
        self.assertEqual(kinds, ["info", "error"])
        self.assertTrue(box.boxes()[0][2].startswith("Δεν βρέθηκε η PHP στο πακέτο."))
        fatal = box.boxes()[1][2]
        self.assertTrue(fatal.startswith("Δεν μπόρεσε να ετοιμαστεί η PHP:\n"), fatal)
        self.assertTrue(fatal.endswith("υπάρχει το Visual C++ Redistributable."), fatal)


if __name__ == "__main__":
    unittest.main()
