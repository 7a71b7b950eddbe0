"""Trusted updates end to end on Linux: the launcher's signed test build (TivaraKelm-signed.exe,
built with the key of tests/support/update-test-key.pem and a PHP release server on
https://localhost:8453) against local HTTPS servers; the product build (no key) beside it. The
elevated run goes through the pkexec stand-in, which runs it as the same user."""

import json
import os
import shutil
import unittest

from e2e import test_update
from e2e.harness import BUILD_LINUX, linux_program
from e2e.test_update import NOT_DONE_HEAD, NOT_DONE_TAIL, QUESTION_160, UpdateTest
from e2e.update_world import TEST_KEY, app_package, module_server, release_tool

PHP_PORT = 8453
PHP_PATH = "/downloads/releases/php-8.4.24-nts-Win32-vs17-x64.zip"
PHP_ARCHIVED = "/downloads/releases/archives/php-8.4.24-nts-Win32-vs17-x64.zip"
PHP_FAILED = "Δεν μπόρεσε να ετοιμαστεί η PHP:\n"
NOT_PROVISIONED = "Δεν μπόρεσε να κατέβει η PHP στον φάκελο του προγράμματος:\n"
INSTALL_DONE = "Η εγκατάσταση ολοκληρώθηκε.\nΣυντομεύσεις στην επιφάνεια εργασίας και στο μενού Έναρξη."
NOT_VERIFIED = "το αρχείο της PHP δεν επαληθεύτηκε (sha256)"
SERVER_NOT_STARTED = "Δεν ξεκίνησε ο διακομιστής:\n"
UNSIGNED = "η ενημέρωση δεν έχει υπογραφή (latest.json.sig)"
BAD_SIGNATURE = "η υπογραφή της ενημέρωσης δεν επαληθεύτηκε (latest.json.sig)"
INVALID = "άκυρο πακέτο ενημέρωσης"
APPLY_FAILED = "Η αναβάθμιση απέτυχε:\n"
PHP_SERVER = None


def setUpModule():
    global PHP_SERVER
    test_update.setUpModule()
    PHP_SERVER = module_server(port=PHP_PORT, same_ca_as=test_update.SERVER)


def server():
    return test_update.SERVER


class SignedUpdateTest(UpdateTest):
    """The sandbox of the update tests with the signed test build as TivaraKelm.exe."""

    def setUp(self):
        super().setUp()
        signed = linux_program("TivaraKelm-signed.exe")
        self.launcher = signed.read_bytes()
        (self.box.install / "TivaraKelm.exe").write_bytes(self.launcher)

    def failure_shown(self):
        boxes = self.boxes_before_server()
        kind, _, text = boxes[-1]
        self.assertEqual(kind, "info")
        self.assertTrue(text.startswith(NOT_DONE_HEAD) and text.endswith(NOT_DONE_TAIL), text)
        return text[len(NOT_DONE_HEAD):-len(NOT_DONE_TAIL)], boxes

    def serve_record(self, next_key, signer=TEST_KEY):
        """The rotation record that hands the signing to next_key, as release.py next-key writes it,
        or with its signature made by another key than the pinned one."""
        record = release_tool().next_key_record(TEST_KEY, next_key, 1)
        if signer != TEST_KEY:
            record = json.loads(record)
            record["signature"] = release_tool().sign(signer, release_tool().next_key_message(record["key"],
                                                                                             record["expires"]))
            record = json.dumps(record).encode()
        server().routes["/latest.json.key"] = record

    def elevated(self, **pkexec):
        """The next update needs elevation: the app folder refuses the write probe."""
        (self.box.install / "app/.write-test").mkdir()
        self.box.add_fakes("pkexec", scenarios={"pkexec": {"exec": True, **pkexec}})


class Signatures(SignedUpdateTest):
    def test_signed_manifest_is_offered(self):
        self.offer_160()
        server().sign()
        self.answer(1)
        self.box.run()
        self.assertEqual(self.boxes_before_server(), [("question", "Tivara Kelm", QUESTION_160)])
        self.assertEqual(server().paths(), ["/latest.json", "/latest.json.sig"])

    def test_unsigned_or_badly_signed_offers_nothing(self):
        def flip_manifest():
            server().sign()
            body = server().routes["/latest.json"]
            server().routes["/latest.json"] = body.replace(b'"1.6.0"', b'"1.6.1"')

        def flip_signature():
            server().sign()
            signature = bytearray(server().routes["/latest.json.sig"])
            signature[5] = ord("A") if signature[5] != ord("A") else ord("B")
            server().routes["/latest.json.sig"] = bytes(signature)

        cases = [
            ("no signature file", lambda: None, UNSIGNED),
            ("empty signature file", lambda: server().routes.update({"/latest.json.sig": b"\n"}), UNSIGNED),
            ("signature server fails", lambda: server().routes.update({"/latest.json.sig": 503}),
             "latest.json.sig HTTP 503"),
            ("manifest changed after signing", flip_manifest, BAD_SIGNATURE),
            ("signature changed", flip_signature, BAD_SIGNATURE),
            ("signed by another key", lambda: server().sign(self.other_key()), BAD_SIGNATURE),
            ("signature not base64", lambda: server().routes.update({"/latest.json.sig": b"%%%%"}), BAD_SIGNATURE),
            ("another key with a record it signed itself", lambda: (
                server().sign(self.other_key()), self.serve_record(self.other_key(), signer=self.other_key())),
             "το κλειδί της ενημέρωσης δεν επαληθεύτηκε (latest.json.key)"),
            ("another key, and the record server fails", lambda: (
                server().sign(self.other_key()), server().routes.update({"/latest.json.key": 503})),
             "latest.json.key HTTP 503"),
        ]
        for name, serve, reason in cases:
            with self.subTest(name):
                server().reset()
                self.box.fake_log.unlink(missing_ok=True)
                self.offer_160()
                serve()
                self.assertEqual(self.box.run().returncode, 1)
                text, boxes = self.failure_shown()
                self.assertEqual(text, reason)
                self.assertEqual(len(boxes), 1, "no question")
                self.assertNotIn("/app.zip", server().paths())

    def test_a_manifest_of_the_next_key_the_pinned_key_handed_over_to_installs_elevated(self):
        self.offer_160()
        server().sign(self.other_key())
        self.serve_record(self.other_key())
        self.elevated()
        self.answer(0)
        self.assertEqual(self.box.run().returncode, 0)
        self.assertEqual(self.box.boxes(), [("question", "Tivara Kelm", QUESTION_160)])
        self.assertEqual((self.box.install / "app/VERSION").read_text(), "1.6.0\n")
        self.assertEqual((self.work / "latest.json.key").read_bytes(), server().routes["/latest.json.key"])
        self.assertEqual(server().paths(), ["/latest.json", "/latest.json.sig", "/latest.json.key", "/app.zip"])

    def other_key(self):
        key = self.box.root / "other-key.pem"
        if not key.exists():
            release_tool().keygen(key)
        return key

    def test_the_product_build_without_a_key_takes_unsigned_manifests(self):
        (self.box.install / "TivaraKelm.exe").write_bytes(linux_program("TivaraKelm.exe").read_bytes())
        self.offer_160()
        self.answer(1)
        self.box.run()
        self.assertEqual(self.boxes_before_server(), [("question", "Tivara Kelm", QUESTION_160)])
        self.assertEqual(server().paths(), ["/latest.json"], "no signature is asked for")


class Consistency(SignedUpdateTest):
    def test_plain_http_addresses_are_refused_before_the_question(self):
        for field in ("url", "exe_url"):
            with self.subTest(field):
                server().reset()
                self.box.fake_log.unlink(missing_ok=True)
                manifest = self.offer_160(exe=b"next")
                plain = manifest[field] = manifest[field].replace("https://", "http://")
                server().routes["/latest.json"] = json.dumps(manifest).encode()
                server().sign()
                self.box.run()
                text, boxes = self.failure_shown()
                self.assertEqual(text, "η ενημέρωση δείχνει διεύθυνση χωρίς https:\n" + plain)
                self.assertEqual(len(boxes), 1, "no question")

    def test_package_whose_version_is_not_the_manifests_installs_nothing(self):
        manifest = self.offer_160(package=app_package(version="1.0.0"))
        self.assertEqual(manifest["version"], "1.6.0")
        server().sign()
        self.answer(0)
        self.assertEqual(self.box.run().returncode, 1)
        text, _ = self.failure_shown()
        self.assertEqual(text, INVALID)
        self.assertEqual((self.box.install / "app/VERSION").read_text(), "1.5.11\n")

    def test_a_release_without_a_new_launcher_is_not_offered_to_an_older_launcher(self):
        self.box.write("app/VERSION", "1.6.0\n")
        self.offer_160()  # the launcher is 1.5.11, the release brings no executable
        server().sign()
        self.box.run()
        self.assertEqual(self.boxes_before_server(), [])


class Elevated(SignedUpdateTest):
    def test_signed_update_through_the_elevated_run(self):
        """The elevated run installs, the executable too, and grants nothing; the asking run,
        unelevated, marks the update and schedules the relaunch."""
        exe = b"\x7fELF next launcher"
        self.offer_160(exe=exe)
        server().sign()
        self.elevated()
        self.answer(0)
        self.assertEqual(self.box.run().returncode, 0)
        [pkexec] = self.box.fake_calls("pkexec")
        work = self.work
        self.assertEqual(pkexec["argv"], [str(self.box.install / "TivaraKelm.exe"), "--apply-update", str(work)])
        self.assertEqual((self.box.install / "app/VERSION").read_text(), "1.6.0\n")
        self.assertEqual((self.box.install / "TivaraKelm.exe").read_bytes(), exe)
        self.assertFalse((self.box.install / "runtime/update-verified").exists(), "the verified copy is removed")
        (self.box.install / "app/.write-test").rmdir()
        self.assert_install_folder_holds_only_the_program()
        self.assert_relaunch_started()
        # The finish script was started after the elevated run had ended, so by the asking run.
        calls = [c["name"] for c in self.box.fake_calls()]
        self.assertLess(calls.index("pkexec"), calls.index("cmd"))
        for kept in ("latest.json", "latest.json.sig", "app-update.zip"):
            self.assertTrue((work / kept).exists(), kept)

    def test_staged_folder_changed_while_the_elevated_run_waits(self):
        """What the user changes in W after the check is never installed: a changed file of the
        unpacked tree is replaced by the fresh extraction; a changed package or executable fails
        its digest in the administrators' folder."""
        launcher = self.box.install / "TivaraKelm.exe"
        exe = launcher.read_bytes() + b"\0next launcher"  # still runs once it is in place
        cases = [
            ("unpacked file", "app/public/index.php", None),
            ("unpacked VERSION", "app/VERSION", None),
            ("package", "app-update.zip", "το αρχείο ενημέρωσης δεν επαληθεύτηκε (sha256)"),
            ("executable", "TivaraKelm.exe.new", "το πρόγραμμα ενημέρωσης δεν επαληθεύτηκε (sha256)"),
            ("kept manifest", "latest.json", BAD_SIGNATURE),
        ]
        for name, changed, failure in cases:
            with self.subTest(name):
                server().reset()
                self.box.fake_log.unlink(missing_ok=True)
                self.marker.unlink(missing_ok=True)
                shutil.rmtree(self.box.install / "runtime", ignore_errors=True)  # 1.5.11 as freshly installed
                self.box.write("app/VERSION", "1.5.11\n")
                self.box.write("app/public/index.php", "<?php echo 'kiosk';\n")
                self.offer_160(exe=exe)
                server().sign()
                write = {"path": "${ARG:2}/" + changed, "content": "changed by the user\n"}
                if not (self.box.install / "app/.write-test").exists():
                    self.elevated(write_file=write)
                else:
                    self.box.add_fakes(scenarios={"pkexec": {"write_file": write, "exec": True}})
                self.answer(0)
                code = self.box.run().returncode
                app = self.box.install / "app"
                if failure is None:
                    self.assertEqual(code, 0)
                    self.assertEqual((app / "public/index.php").read_text(), "<?php echo '1.6.0';\n")
                    self.assertEqual((app / "VERSION").read_text(), "1.6.0\n")
                    self.assertEqual(launcher.read_bytes(), exe)
                else:
                    self.assertEqual(code, 1, "the start goes on after the elevated run's error")
                    kind, _, text = self.box.boxes()[1]
                    self.assertEqual((kind, text), ("error", APPLY_FAILED + failure))
                    self.assertEqual((app / "VERSION").read_text(), "1.5.11\n")
                    self.assertEqual(self.box.fake_calls("cmd"), [], "nothing is relaunched")
                self.assertNotEqual((app / "public/index.php").read_text(), "changed by the user\n")
                self.assertNotEqual(launcher.read_bytes(), b"changed by the user\n")
                self.assertFalse((self.box.install / "runtime/update-verified").exists(),
                                 "the verified copy is removed, also after a refusal")

    def test_apply_update_of_a_folder_that_was_not_staged(self):
        """--apply-update with a folder the user made: without the kept manifest it is refused, and
        a folder holding a link is refused before anything is read."""
        made = self.box.root / "made"
        (made / "app/public").mkdir(parents=True)
        (made / "app/public/index.php").write_text("<?php echo 'mine';\n")
        (made / "app/VERSION").write_text("9.9.9\n")
        self.assertEqual(self.box.run("--apply-update", str(made)).returncode, 1)
        self.assertEqual(self.box.boxes()[-1], ("error", "Tivara Kelm", APPLY_FAILED + UNSIGNED))
        os.symlink("/etc", made / "app/public/etc")
        self.assertEqual(self.box.run("--apply-update", str(made)).returncode, 1)
        self.assertEqual(self.box.boxes()[-1], ("error", "Tivara Kelm",
                                                APPLY_FAILED + "ο φάκελος ενημέρωσης δεν έγινε δεκτός:\nπεριέχει σύνδεσμο"))
        self.assertEqual((self.box.install / "app/VERSION").read_text(), "1.5.11\n")
        self.assertEqual(self.box.fake_calls("icacls"), [])

    def test_an_older_signed_release_is_not_installed_by_the_elevated_run(self):
        """A signed manifest of a release older than the installed app, kept in W, is refused: a
        signature alone does not let an old release replace a newer one."""
        self.offer_160()
        server().sign()
        self.elevated()
        self.answer(0)
        self.assertEqual(self.box.run().returncode, 0)
        self.box.fake_log.unlink(missing_ok=True)
        self.box.write("app/VERSION", "1.7.0\n")
        self.assertEqual(self.box.run("--apply-update", str(self.work)).returncode, 1)
        self.assertEqual(self.box.boxes()[-1][2],
                         APPLY_FAILED + "η έκδοση 1.6.0 δεν είναι νεότερη από αυτή που υπάρχει")
        self.assertEqual((self.box.install / "app/VERSION").read_text(), "1.7.0\n")


class PinnedPhp(SignedUpdateTest):
    """No PHP in the install folder: the launcher downloads the archive from the release server of
    the test build and checks it against the digest pinned in that build."""

    def setUp(self):
        super().setUp()
        (self.box.install / "php/php.exe").unlink()
        PHP_SERVER.reset()
        self.archive = (BUILD_LINUX / "tests" / "php-test-archive.zip").read_bytes()

    def start(self):
        result = self.box.run("--noupdate")
        self.assertEqual(result.returncode, 1)
        return self.box.boxes()

    def test_good_archive_and_the_archives_folder_after_404(self):
        for name, routes, paths in [
            ("release path", {PHP_PATH: self.archive}, [PHP_PATH]),
            ("moved to the archives", {PHP_ARCHIVED: self.archive}, [PHP_PATH, PHP_ARCHIVED]),
        ]:
            with self.subTest(name):
                PHP_SERVER.reset()
                self.box.fake_log.unlink(missing_ok=True)
                runtime = self.marker.parent  # the per-user runtime folder: a start writes nothing in the install folder
                shutil.rmtree(runtime, ignore_errors=True)
                PHP_SERVER.routes.update(routes)
                boxes = self.start()
                self.assertEqual(PHP_SERVER.paths(), paths)
                self.assertEqual((runtime / "php/php.exe").read_bytes(), b"not a program\n")
                self.assertTrue((runtime / "php.ini").exists())
                self.assertFalse((runtime / "php.zip").exists())
                self.assertFalse((self.box.install / "runtime").exists())
                self.assertEqual(boxes[0][0], "info", "the download notice")
                self.assertTrue(boxes[-1][2].startswith("Δεν ξεκίνησε ο διακομιστής:\n"), boxes[-1])

    def test_wrong_archive_is_deleted_and_the_start_ends(self):
        wrong = self.archive.replace(b"not a program", b"NOT A PROGRAM")
        PHP_SERVER.routes[PHP_PATH] = wrong
        boxes = self.start()
        self.assertEqual(boxes[-1][0], "error")
        self.assertTrue(boxes[-1][2].startswith(PHP_FAILED + "το αρχείο της PHP δεν επαληθεύτηκε (sha256)\n\n"),
                        boxes[-1][2])
        self.assertFalse((self.marker.parent / "php.zip").exists())
        self.assertFalse((self.marker.parent / "php").exists())

    def test_404_at_both_places_is_the_download_failure(self):
        boxes = self.start()
        self.assertEqual(PHP_SERVER.paths(), [PHP_PATH, PHP_ARCHIVED])
        self.assertTrue(boxes[-1][2].startswith(PHP_FAILED + "λήψη: HTTP 404\n\n"), boxes[-1][2])

    # The install run, as the setup makes it, puts PHP into the install folder for every account.

    def php_entries(self):
        return sorted(p.name for p in self.box.install.iterdir() if p.name.startswith("php"))

    def test_quiet_install_provisions_php_and_no_account_downloads_it_again(self):
        PHP_SERVER.routes[PHP_PATH] = self.archive
        result = self.box.run("install", "/S")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.box.fake_calls("zenity"), [], "no box and no progress window")
        self.assertEqual(PHP_SERVER.paths(), [PHP_PATH])
        self.assertEqual((self.box.install / "php/php.exe").read_bytes(), b"not a program\n")
        self.assertEqual(self.php_entries(), ["php"], "no archive or half-unpacked folder left")
        for account in ("first", "second"):
            with self.subTest(account):
                PHP_SERVER.reset()
                self.box.fake_log.unlink(missing_ok=True)
                home = self.box.root / account
                result = self.box.run("--noupdate", LOCALAPPDATA=str(home / "Local"), APPDATA=str(home / "Roaming"))
                self.assertEqual(PHP_SERVER.paths(), [], "the start found the install folder's PHP")
                texts = [text for _, _, text in self.box.boxes()]
                self.assertEqual(len(texts), 1, texts)
                self.assertTrue(texts[0].startswith(SERVER_NOT_STARTED), texts)  # the stand-in is no program
                self.assertFalse((home / "Local/Tivara Kelm/runtime/php").exists())

    def test_interactive_install_shows_the_download_and_the_end(self):
        PHP_SERVER.routes[PHP_PATH] = self.archive
        self.assertEqual(self.box.run("install").returncode, 0)
        self.assertTrue(any("--progress" in c["argv"] for c in self.box.fake_calls("zenity")), "the progress window")
        self.assertEqual([text for _, _, text in self.box.boxes()], [INSTALL_DONE])
        self.assertTrue((self.box.install / "php/php.exe").exists())

    def test_a_failed_provisioning_is_exit_code_2_and_a_log_line_and_leaves_nothing(self):
        wrong = self.archive.replace(b"not a program", b"NOT A PROGRAM")
        for name, routes, failure in [
            ("404 at both places", {}, "λήψη: HTTP 404"),
            ("another archive", {PHP_PATH: wrong}, NOT_VERIFIED),
        ]:
            with self.subTest(name):
                PHP_SERVER.reset()
                PHP_SERVER.routes.update(routes)
                self.box.fake_log.unlink(missing_ok=True)
                log = self.marker.parent.parent / "kelm-update.log"
                log.unlink(missing_ok=True)
                result = self.box.run("install", "/S")
                self.assertEqual(result.returncode, 2)
                self.assertEqual(self.box.fake_calls("zenity"), [])
                self.assertTrue(log.read_text().rstrip("\n").endswith(" php: " + failure), log.read_text())
                self.assertEqual(self.php_entries(), ["php"], "no archive or half-unpacked folder left")
                self.assertFalse((self.box.install / "php/php.exe").exists())

        result = self.box.run("install")
        self.assertEqual(result.returncode, 2)
        kind, _, text = self.box.boxes()[-1]
        self.assertEqual((kind, text.split("\n\n")[0]), ("error", NOT_PROVISIONED + NOT_VERIFIED))

    def test_a_php_already_there_is_kept(self):
        (self.box.install / "php/php.exe").write_text("shipped")
        self.assertEqual(self.box.run("install", "/S").returncode, 0)
        self.assertEqual(PHP_SERVER.paths(), [])
        self.assertEqual((self.box.install / "php/php.exe").read_text(), "shipped")


if __name__ == "__main__":
    unittest.main()
