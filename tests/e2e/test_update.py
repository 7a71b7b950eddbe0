"""The self-update of the Linux build end to end: the real launcher against a local HTTPS update
server, with stand-ins for zenity (the person answering), cmd.exe and pkexec."""

import os
import shutil
import subprocess
import time
import unittest
from pathlib import Path

from e2e.harness import Sandbox, update_log, wait_until
from e2e.update_world import (AuthProxy, app_package, cut_then_resumable, dripping, module_server, package,
                               updated_text)

SERVER = None

QUESTION_160 = ("Υπάρχει νέα έκδοση 1.6.0\n(έχεις την 1.5.11).\n\nΗ αναβάθμιση είναι δωρεάν.\n"
                "\nΤι άλλαξε:\n• Ταχύτερη εκτύπωση\n• Νέο μενού\n"
                "\nΘέλεις να την εγκαταστήσεις τώρα;\nΜετά το Ναι κατεβαίνει η έκδοση — μην κλείσεις το πρόγραμμα.")
NOT_DONE_HEAD = "Η αναβάθμιση δεν ολοκληρώθηκε.\n\n"
NOT_DONE_TAIL = "\n\nΘα ανοίξει η έκδοση που έχεις τώρα."
SERVER_NOT_STARTED = "Δεν ξεκίνησε ο διακομιστής:\n"
UPDATE_URL_UNUSABLE = "Το αρχείο update.url δεν δίνει διεύθυνση https://, οπότε δεν έγινε έλεγχος για νέα έκδοση.\n"
PROXY_NEEDS_CREDENTIALS = (
    "Ο διακομιστής μεσολάβησης (proxy) του δικτύου ζητά όνομα χρήστη και κωδικό.\n"
    "Όρισέ τα στη μεταβλητή περιβάλλοντος HTTPS_PROXY, ως http://χρήστης:κωδικός@διακομιστής:θύρα, "
    "ή ζήτησε από τον υπεύθυνο του δικτύου να επιτρέψει την πρόσβαση σε αυτόν τον υπολογιστή.")
DAY = 24 * 3600


def setUpModule():
    global SERVER
    SERVER = module_server()


class UpdateTest(unittest.TestCase):
    """A sandbox with the launcher, the fakes, update.url pointing at the test server and an
    installed application 1.5.11. The server's php.exe cannot be started, so a start that goes on
    past the update check ends quickly with the server's error box."""

    def setUp(self):
        SERVER.reset()
        self.box = Sandbox()
        self.addCleanup(self.box.close)
        self.launcher = self.box.add_launcher().read_bytes()
        # icacls: to see that nobody is granted anything; powershell: the shortcuts.
        self.box.add_fakes("zenity", "cmd.exe", "icacls", "powershell")
        self.box.write("update.url", f"  {SERVER.base}/latest.json\r\n")
        self.box.write("app/VERSION", "1.5.11\n")
        self.box.write("app/data/kelm.sqlite", "user database")
        self.box.write("php/php.exe", "not a program")
        self.script_copy = self.box.root / "finish-script-copy.bat"
        self.scenario("cmd", {"copy_file": {"from": "${ARG:3}", "to": str(self.script_copy)}})
        self.per_user = self.box.local / "Tivara Kelm"
        self.work = self.per_user / "update"
        self.marker = self.per_user / "runtime" / "just-updated"

    def scenario(self, name, content):
        self.box.add_fakes(scenarios={name: content})

    def answer(self, *exits):
        self.scenario("zenity", {"exits": list(exits)})

    def boxes_before_server(self):
        """The boxes up to the server's error box, which must end the list."""
        boxes = self.box.boxes()
        self.assertTrue(boxes and boxes[-1][0] == "error" and boxes[-1][2].startswith(SERVER_NOT_STARTED), boxes)
        return boxes[:-1]

    def wait_for(self, name, timeout=30):
        calls = wait_until(lambda: self.box.fake_calls(name), timeout)
        if not calls:
            self.fail(f"{name} was not started")
        return calls

    def offer_160(self, **kwargs):
        kwargs.setdefault("notes", "  ")
        kwargs.setdefault("changelog", ["Ταχύτερη εκτύπωση", "   ", " Νέο μενού "])
        kwargs.setdefault("package", app_package())
        return SERVER.offer("1.6.0", **kwargs)

    def refused_with(self, prefix):
        """Yes to the question, then the not-done box whose reason starts with `prefix`."""
        self.answer(0)
        self.assertEqual(self.box.run().returncode, 1)
        boxes = self.boxes_before_server()
        self.assertEqual(len(boxes), 2, boxes)
        kind, _, text = boxes[1]
        self.assertEqual(kind, "info")
        self.assertTrue(text.startswith(NOT_DONE_HEAD + prefix) and text.endswith(NOT_DONE_TAIL), text)
        self.assertIn(" update: " + prefix, update_log(self.per_user))
        return text

    def assert_relaunch_started(self):
        """The finish script only starts the launcher again; the update is marked for its start."""
        calls = self.wait_for("cmd")
        self.assertEqual(calls[0]["argv"][:3], ["/C", "start", ""])
        script = Path(calls[0]["argv"][3])
        self.assertEqual(script.name, "tivara-kelm-finish-update.bat")
        self.assertEqual(script.parent.parent, self.box.temp)
        self.assertRegex(script.parent.name, r"^tivara-kelm-finish-update-[0-9a-f]{16}$")
        # The stand-in logs its call before it copies the script.
        self.assertTrue(wait_until(self.script_copy.exists, 10), "the finish script was not copied")
        data = self.script_copy.read_bytes()
        self.assertTrue(data.startswith(b"@echo off\r\nchcp 65001 >nul\r\n"))
        self.assertIn(f'start "" /D "{self.box.install}" "{self.box.install}/TivaraKelm.exe"\r\n'.encode(), data)
        self.assertTrue(data.endswith(b'rmdir /s /q "%~dp0"\r\n'))
        self.assertEqual(self.marker.read_text(), "1.6.0", "the next start tries the new version")

    def assert_launcher_unchanged(self):
        self.assertEqual((self.box.install / "TivaraKelm.exe").read_bytes(), self.launcher)
        self.assertFalse((self.box.install / "TivaraKelm.exe.partial").exists())

    def assert_install_folder_holds_only_the_program(self, updated=True):
        """Besides what an update brings, nothing of a start lies in the install folder, and nobody
        was granted anything on it. The installing run's own folder holds only the version an
        update replaced."""
        names = sorted(p.name for p in self.box.install.iterdir() if p.name != "runtime")
        self.assertEqual(names, ["TivaraKelm.exe", "app", "php", "update.url"])
        state = self.box.install / "runtime"
        self.assertEqual(sorted(p.name for p in state.iterdir()) if state.exists() else [],
                         ["previous-version"] if updated else [])
        self.assertEqual(self.box.fake_calls("icacls"), [])


class Check(UpdateTest):
    def test_no_question_when_not_newer(self):
        for version in ("1.5.11", "1.5.9", "1.5.11-rc1", ""):
            with self.subTest(version=version):
                SERVER.reset()
                self.box.fake_log.unlink(missing_ok=True)
                SERVER.offer(version, package=app_package())
                self.assertEqual(self.box.run().returncode, 1)
                self.assertEqual(self.boxes_before_server(), [])
                self.assertEqual(SERVER.paths(), ["/latest.json"])

    def test_request_headers(self):
        SERVER.offer("1.5.11")
        self.box.run()
        headers = {k.lower(): v for k, v in SERVER.requests[0]["headers"].items()}
        self.assertEqual(headers["cache-control"], "no-cache")
        self.assertEqual(headers["user-agent"], "TivaraKelm-Updater/1.5.11")

    def test_question_text_and_no(self):
        self.offer_160()
        self.answer(1)
        self.assertEqual(self.box.run().returncode, 1)
        self.assertEqual(self.boxes_before_server(), [("question", "Tivara Kelm", QUESTION_160)])
        self.assertEqual(SERVER.paths(), ["/latest.json"], "nothing is downloaded after No")
        self.assertEqual((self.box.install / "app/VERSION").read_text(), "1.5.11\n")

    def test_the_app_newer_than_the_launcher_is_asked_when_a_launcher_comes_with_it(self):
        self.box.write("app/VERSION", "1.6.0")
        SERVER.offer("1.6.0", package=app_package(), exe=b"next launcher")
        self.answer(1)
        self.box.run()
        boxes = self.boxes_before_server()
        self.assertEqual(len(boxes), 1)
        self.assertIn("(έχεις την 1.6.0)", boxes[0][2])

    def test_failures_of_the_check_are_shown_and_the_start_goes_on(self):
        def giant_header(handler):
            handler.send_response(200)
            handler.send_header("X-Padding", "a" * (1 << 20))
            handler.end_headers()

        manifest = "η περιγραφή της ενημέρωσης (latest.json) "
        cases = [
            (lambda: SERVER.routes.update({"/latest.json": 503}), "latest.json HTTP 503"),
            (lambda: SERVER.routes.update({"/latest.json": b'{"version": "2.0", "free": "yes"}'}), None),
            (lambda: SERVER.routes.update({"/latest.json": b""}), manifest + "είναι κενή"),
            (lambda: SERVER.routes.update({"/latest.json": b'{"version": "1.6.0'}),
             manifest + "δεν είναι έγκυρο JSON:\n[json.exception.parse_error.101]"),
            (lambda: SERVER.routes.update({"/latest.json": b'{"version": "1.6.0\\u0000 hidden"}'}),
             manifest + 'έχει χαρακτήρα NUL στο πεδίο "version"'),
            (lambda: SERVER.routes.update({"/latest.json": giant_header}),
             "ο διακομιστής έστειλε υπερβολικά μεγάλες κεφαλίδες απάντησης:\nOut of memory"),
        ]
        for serve, text in cases:
            with self.subTest(text=text):
                SERVER.reset()
                self.box.fake_log.unlink(missing_ok=True)
                serve()
                self.assertEqual(self.box.run().returncode, 1)
                [(kind, _, shown)] = self.boxes_before_server()
                self.assertEqual(kind, "info")
                self.assertTrue(shown.startswith(NOT_DONE_HEAD) and shown.endswith(NOT_DONE_TAIL), shown)
                if text:
                    self.assertTrue(shown.startswith(NOT_DONE_HEAD + text), shown)
                self.assertIn(" update: ", update_log(self.per_user))

    def test_noupdate_makes_no_request(self):
        self.offer_160()
        self.box.run("--noupdate")
        self.assertEqual(SERVER.paths(), [])
        self.assertEqual(self.boxes_before_server(), [])


class EndpointFile(UpdateTest):
    def test_the_first_line_is_taken_without_a_bom_and_with_the_scheme_in_any_case(self):
        self.box.write("update.url", f"\ufeff{SERVER.base.upper()}/latest.json\r\nhttps://localhost:9/second\r\n")
        self.offer_160()
        self.answer(1)
        self.box.run()
        self.assertEqual(self.boxes_before_server(), [("question", "Tivara Kelm", QUESTION_160)])
        self.assertEqual(SERVER.paths(), ["/latest.json"])

    def test_one_that_gives_no_address_is_logged_shown_once_and_checks_nothing(self):
        """The built-in host never takes its place; the box comes again only when the file changes."""
        self.offer_160()
        for content, shown in [("http://localhost/latest.json", True), ("http://localhost/latest.json", False),
                               ("\r\nhttps://localhost/latest.json", True)]:
            with self.subTest(content=content, shown=shown):
                self.box.fake_log.unlink(missing_ok=True)
                self.box.write("update.url", content)
                self.assertEqual(self.box.run().returncode, 1)
                line = content.split("\r\n")[0]
                reason = f'update.url: not an https address: "{line}"'
                expected = [("info", "Tivara Kelm", UPDATE_URL_UNUSABLE + reason)] if shown else []
                self.assertEqual(self.boxes_before_server(), expected)
                self.assertIn(f" update: {reason}; no update check\n", update_log(self.per_user))
        self.assertEqual(SERVER.paths(), [])


class Network(UpdateTest):
    """A shop's line: an update host that cannot be reached, a download it cuts, a proxy that wants
    credentials."""

    def note(self, name):
        return self.per_user / "runtime" / name

    def test_an_unreachable_host_is_logged_and_shown_only_after_a_week_without_a_check(self):
        self.box.write("update.url", "https://localhost:9/latest.json")
        self.assertEqual(self.box.run().returncode, 1)
        self.assertEqual(self.boxes_before_server(), [])
        self.assertIn(" update: ", update_log(self.per_user))
        first_failure = int(self.note("update-checked").read_text())
        self.assertLess(abs(first_failure - time.time()), 60, "the quiet week counts from the first failure")

        for days, shown in ((6.9, False), (7.1, True)):
            with self.subTest(days=days):
                self.note("update-checked").write_text(str(int(time.time() - days * DAY)))
                self.note("update-box-shown").unlink(missing_ok=True)
                self.box.fake_log.unlink(missing_ok=True)
                self.box.run()
                boxes = self.boxes_before_server()
                self.assertEqual(len(boxes), 1 if shown else 0, boxes)
                if shown:
                    self.assertTrue(boxes[0][2].startswith(NOT_DONE_HEAD) and boxes[0][2].endswith(NOT_DONE_TAIL))
        # Once a day: the next start says nothing again.
        self.box.fake_log.unlink()
        self.box.run()
        self.assertEqual(self.boxes_before_server(), [])

        # A check that goes through starts the week again.
        self.box.write("update.url", f"{SERVER.base}/latest.json")
        SERVER.offer("1.5.11")
        self.box.fake_log.unlink()
        self.box.run()
        self.assertEqual(self.boxes_before_server(), [])
        self.assertLess(abs(int(self.note("update-checked").read_text()) - time.time()), 60)

    def test_an_update_host_whose_packets_are_dropped_costs_the_limit_and_no_box(self):
        """nftables drops every packet to the update server's port: the connection never opens."""
        if not shutil.which("nft"):
            self.skipTest("nftables is not installed")
        links = subprocess.run(["ip", "-o", "link", "show"], capture_output=True, text=True).stdout.splitlines()
        if [line.split(":")[1].strip() for line in links] != ["lo"]:
            self.skipTest("not in a network namespace of loopback only (nsrun)")
        table = f"kelm_drop_{os.getpid()}"
        nft = lambda *args: subprocess.run(["nft", *args], check=True, capture_output=True)
        nft("add", "table", "inet", table)
        self.addCleanup(nft, "delete", "table", "inet", table)
        nft("add", "chain", "inet", table, "out", "{ type filter hook output priority 0 ; }")
        nft("add", "rule", "inet", table, "out", "tcp", "dport", str(SERVER.port), "drop")
        SERVER.offer("1.6.0", package=app_package())
        started = time.monotonic()
        self.assertEqual(self.box.run().returncode, 1)
        self.assertLess(time.monotonic() - started, 30, "the check's limit (12 s) ended the wait")
        self.assertEqual(self.boxes_before_server(), [])
        self.assertIn(" update: ", update_log(self.per_user))
        self.assertEqual(SERVER.paths(), [])

    def test_a_package_cut_half_way_is_resumed_at_the_next_start(self):
        body = app_package()
        sent = [0]
        self.offer_160()
        SERVER.routes["/app.zip"] = cut_then_resumable(body, sent)
        self.answer(0, 0)
        self.assertEqual(self.box.run().returncode, 1)
        self.assertTrue(self.boxes_before_server()[1][2].startswith(NOT_DONE_HEAD + "δεν κατέβηκε το πακέτο:\n"))
        self.assertEqual((self.work / "app-update.zip").read_bytes(), body[:len(body) // 2])

        self.box.fake_log.unlink()
        self.assertEqual(self.box.run().returncode, 0)
        self.assertEqual((self.box.install / "app/VERSION").read_text(), "1.6.0\n")
        [_, resumed] = [r for r in SERVER.requests if r["path"] == "/app.zip"]
        self.assertEqual(resumed["headers"].get("Range"), f"bytes={len(body) // 2}-")
        self.assertLessEqual(sent[0], len(body) * 1.02)

    def test_a_proxy_that_wants_credentials_is_said_so_once_a_day(self):
        proxy = AuthProxy()
        self.addCleanup(proxy.close)
        env = {"HTTPS_PROXY": f"http://kelm:secret-word@127.0.0.1:{proxy.port}", "NO_PROXY": ""}
        self.box.run(**env)
        self.assertEqual(self.boxes_before_server(),
                         [("info", "Tivara Kelm", NOT_DONE_HEAD + PROXY_NEEDS_CREDENTIALS + NOT_DONE_TAIL)])
        self.assertTrue(proxy.heads, "the proxy was asked")
        self.box.fake_log.unlink()
        self.box.run(**env)
        self.assertEqual(self.boxes_before_server(), [])
        for where in (update_log(self.per_user), self.box.fake_log.read_text(), str(self.box.boxes())):
            self.assertNotIn("secret-word", where)


class JustUpdated(UpdateTest):
    def test_the_message_waits_for_the_trial_and_nothing_is_asked_meanwhile(self):
        """The first start after an update checks nothing; its message comes once the window is open
        (see test_rollback). A PHP that cannot start at all ends the start as always: the trial is
        still to come."""
        self.box.write("app/VERSION", "1.6.0\n")
        self.marker.parent.mkdir(parents=True)
        self.marker.write_text("1.6.0")
        self.box.write("update.url", "https://localhost:9/unreachable.json")
        self.assertEqual(self.box.run().returncode, 1)
        self.assertEqual(self.boxes_before_server(), [])
        self.assertTrue(self.marker.exists())
        self.assertEqual([line for line in update_log(self.per_user).splitlines() if " fatal: " not in line], [])

    def test_the_marker_an_older_version_left_in_the_install_folder_is_announced_once(self):
        """It stays where it is (a start does not change the install folder); this account has seen it."""
        self.box.write("app/VERSION", "1.6.0\n")
        self.box.write("runtime/just-updated", "1")
        self.box.write("update.url", "https://localhost:9/unreachable.json")
        self.box.run()
        self.assertEqual(self.boxes_before_server(), [("info", "Tivara Kelm", updated_text("1.6.0", ""))])
        self.box.fake_log.unlink()
        self.box.run()
        # The check runs again instead; that its host cannot be reached is only logged.
        self.assertEqual(self.boxes_before_server(), [])
        self.assertIn(" update: ", update_log(self.per_user))
        self.assertEqual((self.box.install / "runtime/just-updated").read_text(), "1")


class Install(UpdateTest):
    def test_yes_with_a_writable_install_folder_copies_directly(self):
        self.box.write("app/public/only-here.php", "kept")
        exe = b"\x7fELF next launcher"
        self.offer_160(exe=exe)
        self.answer(0)
        result = self.box.run("--studio")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(self.box.boxes(), [("question", "Tivara Kelm", QUESTION_160)])
        app = self.box.install / "app"
        self.assertEqual((app / "VERSION").read_text(), "1.6.0\n")
        self.assertEqual((app / "public/index.php").read_text(), "<?php echo '1.6.0';\n")
        self.assertEqual((app / "public/data/deep.txt").read_text(), "deep data is copied\n")
        self.assertEqual((app / "public/only-here.php").read_text(), "kept")
        self.assertEqual((app / "data/kelm.sqlite").read_text(), "user database")
        self.assertEqual(sorted(p.name for p in (app / "data").iterdir()), ["kelm.sqlite"])
        # The new executable took the running one's place (a rename over it is allowed here).
        self.assertEqual((self.box.install / "TivaraKelm.exe").read_bytes(), exe)
        self.assertFalse((self.work / "app-update.zip").exists())
        self.assert_install_folder_holds_only_the_program()
        self.assert_relaunch_started()
        self.assertEqual(SERVER.paths(), ["/latest.json", "/app.zip", "/TivaraKelm.exe"])

    def test_yes_with_a_read_only_app_folder_goes_through_elevation(self):
        (self.box.install / "app/.write-test").mkdir()  # the write probe cannot be created there
        self.box.add_fakes("pkexec", scenarios={"pkexec": {"exec": True}})
        self.offer_160()
        self.answer(0)
        self.assertEqual(self.box.run().returncode, 0)
        self.assert_relaunch_started()
        [pkexec] = self.box.fake_calls("pkexec")
        self.assertEqual(pkexec["argv"], [str(self.box.install / "TivaraKelm.exe"), "--apply-update", str(self.work)])
        self.assertEqual(pkexec["cwd"], str(self.box.install))
        self.assertEqual((self.box.install / "app/VERSION").read_text(), "1.6.0\n")
        (self.box.install / "app/.write-test").rmdir()
        self.assert_install_folder_holds_only_the_program()
        self.assertEqual(len(self.box.boxes()), 1, "only the question")

    def test_elevation_refused_is_shown_and_the_start_goes_on(self):
        (self.box.install / "app/.write-test").mkdir()
        self.offer_160()  # no pkexec on PATH: the elevated start fails
        self.answer(0)
        self.assertEqual(self.box.run().returncode, 1)
        refused = ("για να περάσει η έκδοση 1.6.0 χρειάζεται έγκριση διαχειριστή (UAC).\n"
                   "ακυρώθηκε το παράθυρο διαχειριστή")
        self.assertEqual(self.boxes_before_server(), [("question", "Tivara Kelm", QUESTION_160),
                                                      ("info", "Tivara Kelm", NOT_DONE_HEAD + refused + NOT_DONE_TAIL)])
        self.assertIn(" update: " + refused + "\n", update_log(self.per_user))
        self.assertEqual((self.box.install / "app/VERSION").read_text(), "1.5.11\n")
        self.assertEqual(self.box.fake_calls("cmd"), [])

    def test_failed_direct_copy_is_logged_then_elevated_and_fails_there_too(self):
        """The asking run waits for the elevated one, which shows why it failed; the start then
        goes on with the installed version."""
        # A file where the new version's tree is to go: it cannot be written whole, either way.
        self.box.write("runtime/next-version", "in the way")
        self.box.add_fakes("pkexec", scenarios={"pkexec": {"exec": True}})
        self.offer_160()
        self.answer(0)
        self.assertEqual(self.box.run().returncode, 1)
        log = update_log(self.per_user)
        self.assertIn(" update apply: αντιγραφή αρχείων:\n", log)
        self.assertIn(" — trying elevated\n", log)
        self.assertIn(" update elevated apply: exit 1\n", log)
        kind, _, text = self.boxes_before_server()[1]
        self.assertEqual(kind, "error")
        self.assertTrue(text.startswith("Η αναβάθμιση απέτυχε:\nαντιγραφή αρχείων:\n"), text)
        self.assertEqual(self.box.fake_calls("cmd"), [], "nothing is relaunched after a failed apply")


class Staging(UpdateTest):
    def check_refused(self, message, **offer):
        self.offer_160(**offer)
        self.answer(0)
        self.assertEqual(self.box.run().returncode, 1)
        self.assertEqual(self.boxes_before_server()[1], ("info", "Tivara Kelm", NOT_DONE_HEAD + message + NOT_DONE_TAIL))
        self.assertEqual((self.box.install / "app/VERSION").read_text(), "1.5.11\n", "nothing installed")
        self.assert_install_folder_holds_only_the_program(updated=False)
        self.assertEqual(self.box.fake_calls("cmd"), [])

    def test_package_digest_mismatch(self):
        self.check_refused("το αρχείο ενημέρωσης δεν επαληθεύτηκε (sha256)", sha256="00" * 32)
        self.assertFalse((self.work / "app").exists(), "nothing unpacked")

    def test_package_without_digest(self):
        self.check_refused("το αρχείο ενημέρωσης δεν επαληθεύτηκε (sha256)", sha256="")

    def test_executable_without_digest(self):
        self.check_refused("το πρόγραμμα ενημέρωσης δεν επαληθεύτηκε (sha256)", exe=b"next", exe_sha256="")

    def test_package_under_an_extra_top_folder(self):
        self.check_refused("άκυρο πακέτο ενημέρωσης", package=package({"kelm/public/index.php": "x"}))

    def test_package_not_found(self):
        self.offer_160()
        SERVER.routes["/app.zip"] = 404
        self.answer(0)
        self.box.run()
        text = self.boxes_before_server()[1][2]
        self.assertTrue(text.startswith(NOT_DONE_HEAD + "δεν κατέβηκε το πακέτο:\n"), text)

    def test_a_second_staging_starts_from_an_empty_folder(self):
        (self.work / "app/stale.txt").parent.mkdir(parents=True)
        (self.work / "app/stale.txt").write_text("left from before")
        self.offer_160()
        self.answer(0)
        self.assertEqual(self.box.run().returncode, 0)
        self.assertFalse((self.work / "app/stale.txt").exists())
        self.assertFalse((self.box.install / "app/stale.txt").exists())


class Progress(UpdateTest):
    def test_slow_downloads_show_a_progress_window_that_is_gone_before_the_next_box(self):
        # The package is verified and unpacked; the executable's digest is wrong, so the start goes
        # on with the box that tells so, after both windows.
        app, exe = app_package(extra={"public/big.bin": os.urandom(300000)}), b"next launcher " * 5000
        self.offer_160(package=app, exe=exe, exe_sha256="00" * 32)
        SERVER.routes["/app.zip"] = dripping(app)
        SERVER.routes["/TivaraKelm.exe"] = dripping(exe)
        # Every zenity reads its input to the end, so a progress window is logged when it closes.
        self.scenario("zenity", {"read_stdin": True, "exits": [0]})
        self.assertEqual(self.box.run().returncode, 1)

        calls = [(c["argv"][0], c) for c in self.box.fake_calls("zenity")]
        self.assertEqual([kind for kind, _ in calls], ["--question", "--progress", "--progress", "--info", "--error"])
        for (_, call), what in zip(calls[1:3], ("Κατεβαίνει η νέα έκδοση…", "Κατεβαίνει το νέο πρόγραμμα…")):
            argv = call["argv"]
            self.assertEqual(argv[1], "--title=Tivara Kelm")
            self.assertTrue(argv[2].startswith(f"--text={what}\n0,0 από "), argv)
            self.assertIn("--no-cancel", argv)
            self.assertNotIn("--pulsate", argv, "the size is known")
            lines = call["stdin"].splitlines()
            bars = [int(line) for line in lines[0::2]]
            texts = lines[1::2]
            self.assertGreater(len(bars), 2, "updates while the body drips")
            self.assertEqual(bars, sorted(bars))
            self.assertLessEqual(bars[-1], 100)
            for text in texts:
                self.assertRegex(text, rf"^#{what}\\n\d+,\d από 0,\d MB \(\d+%\)$")
        self.assertEqual(self.box.boxes()[1][2], NOT_DONE_HEAD + "το πρόγραμμα ενημέρωσης δεν επαληθεύτηκε (sha256)"
                         + NOT_DONE_TAIL)


if __name__ == "__main__":
    unittest.main()
