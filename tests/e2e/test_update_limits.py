"""What an update host may bring, end to end on Linux: never an application older than the installed
one nor an executable older than the running one, even under a valid signature; no manifest past its
"expires" (signed test build); no download past its announced size and no package that unpacks past
the extraction limits, with nothing left behind (product build)."""

import datetime

from e2e import test_update
from e2e.test_update import NOT_DONE_HEAD, NOT_DONE_TAIL, QUESTION_160, UpdateTest
from e2e.test_update_signed import APPLY_FAILED, SignedUpdateTest
from e2e.harness import update_log
from e2e.update_world import NO_EXPIRES, app_package, rfc3339

NOT_DOWNLOADED = "δεν κατέβηκε το πακέτο:\n"
PROGRAM_NOT_DOWNLOADED = "δεν κατέβηκε το πρόγραμμα:\n"
UNPACK_FAILED = "αποσυμπίεση:\n"
EXE = b"\x7fELF the 1.6.0 launcher"


def setUpModule():
    test_update.setUpModule()


def server():
    return test_update.SERVER


def endless(handler):
    """A 200 answer without a length whose body never ends: only the client can stop it."""
    handler.send_response(200)
    handler.send_header("Connection", "close")
    handler.end_headers()
    handler.close_connection = True
    try:
        while True:
            handler.wfile.write(b"\0" * 65536)
    except OSError:  # the client hung up, as it must
        pass


class Replay(SignedUpdateTest):
    def assert_nothing_installed(self, version):
        self.assertEqual((self.box.install / "app/VERSION").read_text(), version + "\n")
        self.assert_launcher_unchanged()
        self.assertEqual(server().paths(), ["/latest.json", "/latest.json.sig"], "nothing downloaded")

    def test_a_replayed_older_release_is_not_installed(self):
        """The attack: the validly signed 1.6.0 manifest, with its executable, replayed over an
        application at 1.7.0. Its executable would be newer than the 1.5.11 launcher, its
        application older than the installed one."""
        self.box.write("app/VERSION", "1.7.0\n")
        self.offer_160(exe=EXE)
        server().sign()
        self.answer(0)
        self.assertEqual(self.box.run().returncode, 1)
        self.assertEqual(self.boxes_before_server(), [], "no question")
        self.assert_nothing_installed("1.7.0")
        self.assertIn(" update: 1.6.0 is older than the installed 1.7.0 or the launcher 1.5.11; not installed\n",
                      update_log(self.per_user))

    def test_a_newer_application_with_an_older_executable_is_not_installed(self):
        self.box.write("app/VERSION", "1.5.0\n")
        server().offer("1.5.5", package=app_package(version="1.5.5"), exe=EXE)
        server().sign()
        self.answer(0)
        self.box.run()
        self.assertEqual(self.boxes_before_server(), [])
        self.assert_nothing_installed("1.5.0")
        self.assertIn(" update: 1.5.5 is older than the installed 1.5.0 or the launcher 1.5.11; not installed\n",
                      update_log(self.per_user))


class Expiry(SignedUpdateTest):
    def test_an_expired_manifest_is_no_update_and_leaves_a_trace(self):
        self.offer_160(expires="2024-01-31T23:59:59+02:00")
        server().sign()
        self.answer(0)
        self.assertEqual(self.box.run().returncode, 1)
        self.assertEqual(self.boxes_before_server(), [], "no question, no error box")
        self.assertEqual(server().paths(), ["/latest.json", "/latest.json.sig"])
        self.assertIn(" update: the manifest of 1.6.0 expired at 2024-01-31T21:59:59Z; no update\n",
                      update_log(self.per_user))

    def test_a_manifest_without_an_expiry_counts_as_expired(self):
        """Left out or null: such a manifest, once signed, could be replayed for ever."""
        for expires in (NO_EXPIRES, None):
            with self.subTest(expires=expires):
                self.box.fake_log.unlink(missing_ok=True)
                server().reset()
                self.offer_160(expires=expires)
                server().sign()
                self.answer(0)
                self.assertEqual(self.box.run().returncode, 1)
                self.assertEqual(self.boxes_before_server(), [], "no question, no error box")
                self.assertEqual(server().paths(), ["/latest.json", "/latest.json.sig"])
                self.assertIn(' update: the manifest of 1.6.0 has no "expires"; no update\n', update_log(self.per_user))

    def test_the_elevated_run_refuses_an_expired_manifest_kept_in_the_staged_folder(self):
        """A staff account's own --apply-update of a folder holding an old signed manifest (of the
        same package): the elevated run checks the expiry itself."""
        self.offer_160()
        server().sign()
        self.elevated()
        self.answer(0)
        self.assertEqual(self.box.run().returncode, 0)
        (self.box.install / "app/.write-test").rmdir()
        cases = [("2024-01-31T23:59:59+02:00", "η περιγραφή της ενημέρωσης έληξε (expires 2024-01-31T21:59:59Z)"),
                 (NO_EXPIRES, "η περιγραφή της ενημέρωσης δεν λέει πότε λήγει (expires)"),
                 (None, "η περιγραφή της ενημέρωσης δεν λέει πότε λήγει (expires)")]
        for expires, reason in cases:
            with self.subTest(expires=expires):
                self.box.write("app/VERSION", "1.5.11\n")
                self.offer_160(expires=expires)
                server().sign()
                (self.work / "latest.json").write_bytes(server().routes["/latest.json"])
                (self.work / "latest.json.sig").write_bytes(server().routes["/latest.json.sig"])
                self.box.fake_log.unlink(missing_ok=True)
                self.assertEqual(self.box.run("--apply-update", str(self.work)).returncode, 1)
                self.assertEqual(self.box.boxes()[-1], ("error", "Tivara Kelm", APPLY_FAILED + reason))
                self.assertEqual((self.box.install / "app/VERSION").read_text(), "1.5.11\n")

    def test_a_manifest_before_its_expiry_is_offered(self):
        self.offer_160(expires=rfc3339(datetime.timedelta(days=1)))
        server().sign()
        self.answer(1)
        self.box.run()
        self.assertEqual(self.boxes_before_server(), [("question", "Tivara Kelm", QUESTION_160)])

    def test_an_expires_that_is_no_time_is_shown(self):
        self.offer_160(expires="next month")
        server().sign()
        self.assertEqual(self.box.run().returncode, 1)
        [(kind, _, text)] = self.boxes_before_server()
        self.assertEqual((kind, text), ("info", NOT_DONE_HEAD + 'manifest: "expires" is not an RFC 3339 date-time'
                                        + NOT_DONE_TAIL))


class Limits(UpdateTest):
    def refused_with(self, prefix):
        """The refusal, and nothing left behind: no staged folder, the installed application
        untouched. The reason shown."""
        text = super().refused_with(prefix)
        self.assertFalse(self.work.exists(), "the staged folder is removed")
        self.assertEqual((self.box.install / "app/VERSION").read_text(), "1.5.11\n")
        self.assert_launcher_unchanged()
        self.assertEqual(self.box.fake_calls("cmd"), [], "nothing is relaunched")
        return text[len(NOT_DONE_HEAD):-len(NOT_DONE_TAIL)]

    def test_a_zip_bomb_is_refused_before_it_is_unpacked(self):
        """32 MiB of zeros in a package of some 40 KB: far past 200 times the package's size."""
        bomb = app_package(extra={"public/zeros.bin": bytes(32 << 20)})
        self.offer_160(package=bomb)
        reason = self.refused_with(UNPACK_FAILED + "zip: the entries unpack to ")
        self.assertTrue(reason.endswith(f" more than 200 times the archive's {len(bomb)}"), reason)

    def test_an_endless_package_stops_at_its_announced_size(self):
        package = app_package()
        self.offer_160(package=package, size=len(package))
        server().routes["/app.zip"] = endless
        reason = self.refused_with(NOT_DOWNLOADED)
        self.assertEqual(reason, NOT_DOWNLOADED + f"λήψη: το αρχείο είναι μεγαλύτερο από {len(package)} bytes")

    def test_a_program_announced_larger_than_its_size_is_not_downloaded(self):
        self.offer_160(exe=EXE, exe_size=len(EXE) - 1)
        reason = self.refused_with(PROGRAM_NOT_DOWNLOADED)
        self.assertEqual(reason, PROGRAM_NOT_DOWNLOADED + f"λήψη: το αρχείο είναι μεγαλύτερο από {len(EXE) - 1} bytes")

    def test_sizes_that_match_install(self):
        package = app_package()
        self.offer_160(package=package, exe=EXE, size=len(package), exe_size=len(EXE))
        self.answer(0)
        self.assertEqual(self.box.run().returncode, 0)
        self.assertEqual((self.box.install / "app/VERSION").read_text(), "1.6.0\n")
        self.assertEqual((self.box.install / "TivaraKelm.exe").read_bytes(), EXE)
