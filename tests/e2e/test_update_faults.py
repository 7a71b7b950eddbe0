"""The self-update under faults, end to end on Linux: broken transfers, packages that do not verify
or do not unpack, manifests of the wrong shape, and folders that stop being writable between
staging and applying. After each: nothing is installed, the user is told in the update's own words,
and the next start goes on normally."""

import hashlib
import io
import socket
import struct
import subprocess
import unittest
import zipfile

from e2e.test_update import NOT_DONE_HEAD, NOT_DONE_TAIL, UpdateTest
from e2e import test_update
from e2e.update_world import app_package

NOT_DOWNLOADED = "δεν κατέβηκε το πακέτο:\n"
PROGRAM_NOT_DOWNLOADED = "δεν κατέβηκε το πρόγραμμα:\n"
UNPACK_FAILED = "αποσυμπίεση:\n"
APPLY_FAILED = "Η αναβάθμιση απέτυχε:\n"


def setUpModule():
    test_update.setUpModule()


def cut_short(body, keep, reset):
    """A route that announces all of `body`, sends `keep` bytes of it and ends the connection:
    with a reset (RST) when `reset`, else with an orderly close."""
    def answer(handler):
        handler.send_response(200)
        handler.send_header("Content-Length", str(len(body)))
        handler.end_headers()
        handler.wfile.write(body[:keep])
        handler.wfile.flush()
        handler.close_connection = True
        if reset:
            handler.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            handler.connection.close()
        else:
            handler.connection.shutdown(socket.SHUT_RDWR)
    return answer


def corrupt_crc(package_bytes):
    """The package with one byte of a stored entry's data changed: the archive reads, the entry's
    CRC does not match."""
    out = io.BytesIO()
    with zipfile.ZipFile(io.BytesIO(package_bytes)) as source, zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as target:
        for info in source.infolist():
            target.writestr(info.filename, source.read(info))
    data = bytearray(out.getvalue())
    marker = b"<?php echo '1.6.0';"
    at = data.index(marker)
    data[at] ^= 0x20
    return bytes(data)


def immutable(path, on):
    flag = "+i" if on else "-i"
    return subprocess.run(["chattr", "-R", flag, str(path)], capture_output=True).returncode == 0


class Faults(UpdateTest):
    def installed_nothing(self):
        self.assertEqual((self.box.install / "app/VERSION").read_text(), "1.5.11\n", "the app is not touched")
        self.assertEqual((self.box.install / "app/public/index.php").read_text(), "<?php echo 'kiosk';\n")
        self.assert_launcher_unchanged()
        self.assertFalse(self.marker.exists())
        self.assertEqual(self.box.fake_calls("cmd"), [], "nothing is relaunched")

    def next_start_works(self):
        """A later start with nothing newer offered asks nothing and goes on to the server."""
        test_update.SERVER.reset()
        test_update.SERVER.offer("1.5.11", package=app_package())
        self.box.fake_log.unlink(missing_ok=True)
        self.assertEqual(self.box.run().returncode, 1)
        self.assertEqual(self.boxes_before_server(), [])

    def test_broken_transfers_of_the_package_and_the_program(self):
        package = app_package()
        exe = b"\x7fELF next launcher" * 4000
        cases = [  # (route, how it breaks, reason shown)
            ("/app.zip", dict(keep=len(package) // 2, reset=True), NOT_DOWNLOADED),
            ("/app.zip", dict(keep=len(package) - 1, reset=False), NOT_DOWNLOADED),
            ("/app.zip", dict(keep=0, reset=False), NOT_DOWNLOADED),
            ("/TivaraKelm.exe", dict(keep=len(exe) // 3, reset=True), PROGRAM_NOT_DOWNLOADED),
            ("/TivaraKelm.exe", dict(keep=len(exe) - 10, reset=False), PROGRAM_NOT_DOWNLOADED),
        ]
        for route, breaks, reason in cases:
            with self.subTest(route=route, **breaks):
                test_update.SERVER.reset()
                self.box.fake_log.unlink(missing_ok=True)
                self.offer_160(package=package, exe=exe)
                whole = package if route == "/app.zip" else exe
                test_update.SERVER.routes[route] = cut_short(whole, **breaks)
                self.refused_with(reason)
                self.installed_nothing()
                self.next_start_works()

    def test_package_that_does_not_match_its_digest(self):
        other = app_package(extra={"public/extra.php": "not in the package that was signed off"})
        self.offer_160(package=other, sha256=hashlib.sha256(app_package()).hexdigest())
        self.refused_with("το αρχείο ενημέρωσης δεν επαληθεύτηκε (sha256)")
        self.installed_nothing()
        self.assertFalse((self.work / "app").exists(), "nothing unpacked")
        self.next_start_works()

    def test_package_whose_entry_fails_its_crc(self):
        self.offer_160(package=corrupt_crc(app_package()))  # the digest is that of the damaged bytes
        text = self.refused_with(UNPACK_FAILED)
        self.assertIn("index.php", text)
        self.installed_nothing()
        self.next_start_works()

    def test_manifest_with_wrong_types(self):
        cases = [
            (b'{"version": "1.6.0", "url": 5}', 'manifest: "url" is number, not a string'),
            (b'{"version": ["1.6.0"]}', 'manifest: "version" is array, not a string'),
            (b'{"version": "1.6.0", "changelog": "one"}', 'manifest: "changelog" is string, not an array of strings'),
            (b'{"version": "1.6.0", "changelog": ["a", 2]}', 'manifest: "changelog" is number, not a string in the list'),
            (b'{"version": "1.6.0", "sha256": {"hex": "00"}}', 'manifest: "sha256" is object, not a string'),
            (b'"1.6.0"', "manifest: string, not an object"),
        ]
        for body, reason in cases:
            with self.subTest(body=body):
                test_update.SERVER.reset()
                self.box.fake_log.unlink(missing_ok=True)
                test_update.SERVER.routes["/latest.json"] = body
                self.assertEqual(self.box.run().returncode, 1)
                self.assertEqual(self.boxes_before_server(),
                                 [("info", "Tivara Kelm", NOT_DONE_HEAD + reason + NOT_DONE_TAIL)])
                self.assertEqual(test_update.SERVER.paths(), ["/latest.json"], "nothing is downloaded")
                self.installed_nothing()
                self.next_start_works()


class FoldersTurningReadOnly(UpdateTest):
    """The folders become immutable (chattr +i: as root, permissions alone do not stop writes) while
    the launcher downloads the program, that is after the package is staged and before it is applied."""

    def setUp(self):
        super().setUp()
        probe = self.box.root / "chattr-probe"
        probe.mkdir()
        if not immutable(probe, True):
            self.skipTest("this file system cannot mark folders immutable (chattr +i)")
        immutable(probe, False)
        # A launcher that runs (the running one with bytes of its own after its end), so that the
        # start after a failed copy, which finds it in place, can finish the update.
        self.exe = (self.box.install / "TivaraKelm.exe").read_bytes() + b"\0next launcher"

    def lock_while_the_program_downloads(self, folder, recursive):
        exe = self.exe

        def answer(handler):
            command = ["chattr", "-R", "+i", str(folder)] if recursive else ["chattr", "+i", str(folder)]
            subprocess.run(command, check=True)
            self.addCleanup(immutable, folder, False)
            handler.send_response(200)
            handler.send_header("Content-Length", str(len(exe)))
            handler.end_headers()
            handler.wfile.write(exe)
        self.offer_160(exe=exe)
        test_update.SERVER.routes["/TivaraKelm.exe"] = answer

    def assert_not_updated(self):
        self.assertEqual((self.box.install / "app/VERSION").read_text(), "1.5.11\n")
        self.assert_launcher_unchanged()
        self.assertFalse(self.marker.exists())
        self.assertEqual(self.box.fake_calls("cmd"), [], "nothing is relaunched")

    def test_app_folder_read_only_and_no_elevation(self):
        self.lock_while_the_program_downloads(self.box.install / "app", recursive=True)
        self.answer(0)
        self.assertEqual(self.box.run().returncode, 1)
        refused = ("για να περάσει η έκδοση 1.6.0 χρειάζεται έγκριση διαχειριστή (UAC).\n"
                   "ακυρώθηκε το παράθυρο διαχειριστή")
        self.assertEqual(self.boxes_before_server()[1], ("info", "Tivara Kelm", NOT_DONE_HEAD + refused + NOT_DONE_TAIL))
        self.assert_not_updated()
        immutable(self.box.install / "app", False)
        test_update.SERVER.reset()
        test_update.SERVER.offer("1.5.11")
        self.box.fake_log.unlink(missing_ok=True)
        self.assertEqual(self.box.run().returncode, 1)
        self.assertEqual(self.boxes_before_server(), [])

    def assert_the_elevated_copy_fails(self, folder, recursive, failure):
        """Yes, the folder turns read-only, the elevated copy runs and shows the error box that
        starts with `failure`."""
        self.lock_while_the_program_downloads(folder, recursive)
        self.box.add_fakes("pkexec", scenarios={"pkexec": {"exec": True}})
        self.answer(0)
        self.assertEqual(self.box.run().returncode, 1, "the asking run goes on after the elevated run's error")
        kind, _, text = self.boxes_before_server()[1]
        self.assertEqual(kind, "error")
        self.assertTrue(text.startswith(APPLY_FAILED + failure), text)

    def test_app_folder_read_only_also_for_the_elevated_copy(self):
        self.assert_the_elevated_copy_fails(self.box.install / "app", True, "αντιγραφή αρχείων:\n")
        # The program went first and is in place, whole; the switch is left to finish.
        self.assertEqual((self.box.install / "app/VERSION").read_text(), "1.5.11\n")
        self.assertEqual((self.box.install / "TivaraKelm.exe").read_bytes(), self.exe)
        self.assertFalse((self.box.install / "TivaraKelm.exe.partial").exists())
        self.assertTrue((self.box.install / "runtime/next-version/app").is_dir())
        self.assertFalse(self.marker.exists())
        self.assertEqual(self.box.fake_calls("cmd"), [], "nothing is relaunched")

        # Once the folder can be written, the next start finishes the switch and hands over.
        immutable(self.box.install / "app", False)
        test_update.SERVER.reset()
        self.box.fake_log.unlink(missing_ok=True)
        self.assertEqual(self.box.run().returncode, 0)
        self.assertEqual(self.box.boxes(), [])
        self.assertEqual(test_update.SERVER.paths(), [], "finishing needs no download")
        self.assertEqual((self.box.install / "app/VERSION").read_text(), "1.6.0\n")
        self.assertFalse((self.box.install / "runtime/next-version").exists())
        self.assert_relaunch_started()

    def test_install_folder_read_only_also_for_the_elevated_copy(self):
        """The installed version is kept first, which cannot be (nothing new goes into the install
        folder), and that is reported; the program and the application files are untouched, and
        nothing is swapped or relaunched."""
        self.assert_the_elevated_copy_fails(self.box.install, False, "δεν φυλάχτηκε η προηγούμενη έκδοση:\n")
        self.assert_not_updated()
        self.assertEqual((self.box.install / "app/public/index.php").read_text(), "<?php echo 'kiosk';\n")
        immutable(self.box.install, False)
        test_update.SERVER.reset()
        test_update.SERVER.offer("1.5.11")
        self.box.fake_log.unlink(missing_ok=True)
        self.assertEqual(self.box.run().returncode, 1)
        self.assertEqual(self.boxes_before_server(), [])


if __name__ == "__main__":
    unittest.main()
