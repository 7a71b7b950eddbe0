"""tools/release.py: the packages it refuses, and a round trip: CHANGELOG.md and a package become
latest.json, which the real launcher reads from a local HTTPS server before it downloads, verifies
and installs the release the manifest describes."""

import base64
import datetime
import hashlib
import json
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile
from pathlib import Path

import yaml

from e2e import test_update
from e2e.test_update import NOT_DONE_HEAD, NOT_DONE_TAIL, UpdateTest
from e2e.update_world import CHANGELOG, TEST_KEY, package, release_tool

RELEASE = Path(__file__).resolve().parents[2] / "tools" / "release.py"
BASE = "https://downloads.example.com/kelm/"


def exe_with_version(major, minor, patch):
    """A stand-in Windows program whose version resource's fixed part names that version."""
    fixed = struct.pack("<IIII", 0xFEEF04BD, 0x00010000, (major << 16) | minor, patch << 16)
    return b"MZ\x90\x00 the next launcher " + fixed + b"\0" * 8


EXE = exe_with_version(1, 6, 0)


def setup_with_version(version):
    """A stand-in setup program whose version resource's strings name the version it installs: a
    String structure (length, value length, type, key, padding to 32 bits, value) of ProductVersion."""
    key = "ProductVersion\0".encode("utf-16-le")
    value = (version + "\0").encode("utf-16-le")
    head = 6 + len(key)
    padding = b"\0" * (-head % 4)
    string = struct.pack("<HHH", head + len(padding) + len(value), len(value) // 2, 1) + key + padding + value
    return b"MZ\x90\x00 the setup \0\0\0" + string + b"\0" * 8


def release_package(version="1.6.0", extra=None, drop=()):
    files = {
        "public/index.php": f"<?php echo '{version}';\n",
        "public/router.php": "<?php return false;\n",
        "VERSION": version + "\n",
        "CHANGELOG.md": CHANGELOG,
    }
    files.update(extra or {})
    return package({name: content for name, content in files.items() if name not in drop})


def der_int(n):
    body = n.to_bytes(33, "big").lstrip(b"\0")
    if not body or body[0] & 0x80:
        body = b"\0" + body
    return bytes([2, len(body)]) + body


def der_sequence(body):
    return bytes([0x30, len(body)]) + body


def run_release(folder, *args):
    return subprocess.run([sys.executable, str(RELEASE), *args], cwd=folder, capture_output=True, text=True,
                          timeout=60)


class Checks(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="kelm-release-"))
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)

    def write(self, name, data):
        (self.folder / name).write_bytes(data)
        return name

    def test_manifest_of_a_good_package(self):
        app = release_package()
        self.write("app 1.6.0.zip", app)
        self.write("TivaraKelm.exe", EXE)
        result = run_release(self.folder, "1.6.0", "app 1.6.0.zip", "--base-url", BASE, "--exe", "TivaraKelm.exe",
                             "--exe-base-url", "https://cdn.example.com/exe")
        self.assertEqual(result.returncode, 0, result.stderr)
        text = (self.folder / "latest.json").read_text(encoding="utf-8")
        manifest = json.loads(text)
        self.assertEqual(list(manifest), ["version", "url", "sha256", "size", "exe_url", "exe_sha256", "exe_size",
                                          "notes", "changelog", "free", "expires"])
        expires = datetime.datetime.strptime(manifest.pop("expires"), "%Y-%m-%dT%H:%M:%SZ")
        ahead = expires - datetime.datetime.utcnow()
        self.assertLess(abs(ahead - datetime.timedelta(days=30)), datetime.timedelta(hours=1), "30 days ahead")
        self.assertEqual(manifest, {
            "version": "1.6.0",
            "url": "https://downloads.example.com/kelm/app%201.6.0.zip",
            "sha256": hashlib.sha256(app).hexdigest(),
            "size": len(app),
            "exe_url": "https://cdn.example.com/exe/TivaraKelm.exe",
            "exe_sha256": hashlib.sha256(EXE).hexdigest(),
            "exe_size": len(EXE),
            "notes": "",
            "changelog": ["Γρηγορότερη εκτύπωση"],  # indented and "*" items are not the launcher's items
            "free": True,
        })
        self.assertIn("Γρηγορότερη", text, "Greek written as UTF-8, not as escapes")
        uploads = [line for line in result.stdout.splitlines() if re.match(r"release: \d+\. ", line)]
        self.assertEqual(uploads, [f"release: 1. upload app 1.6.0.zip to {manifest['url']}",
                                   f"release: 2. upload TivaraKelm.exe to {manifest['exe_url']}",
                                   "release: 3. last: upload latest.json to the address the launchers read "
                                   "(https://KELM_UPDATE_HOST/kelm/update/latest.json, or the one in update.url)"])

    def test_help_names_every_command_and_the_upload_order(self):
        result = run_release(self.folder, "--help")
        self.assertEqual(result.returncode, 0)
        for text in ("release.py VERSION PACKAGE.zip --base-url URL", "release.py keygen KEY.pem",
                     "release.py package APP_FOLDER PACKAGE.zip", "release.py winget VERSION SETUP.exe --url URL",
                     "latest.json last"):
            self.assertIn(text, result.stdout)

    def test_winget_manifest_of_the_setup(self):
        setup = setup_with_version("1.6.0")
        self.write("TivaraKelm-1.6.0-setup.exe", setup)
        url = "https://downloads.example.com/kelm/TivaraKelm-1.6.0-setup.exe"
        result = run_release(self.folder, "winget", "1.6.0", "TivaraKelm-1.6.0-setup.exe", "--url", url)
        self.assertEqual(result.returncode, 0, result.stderr)
        folder = self.folder / "winget" / "1.6.0"
        read = {path.name: yaml.safe_load(path.read_text(encoding="utf-8")) for path in folder.iterdir()}
        common = {"PackageIdentifier": "Halvenor.TivaraKelm", "PackageVersion": "1.6.0", "ManifestVersion": "1.6.0"}
        self.assertEqual(read["Halvenor.TivaraKelm.yaml"],
                         {**common, "DefaultLocale": "el-GR", "ManifestType": "version"})
        locale = read["Halvenor.TivaraKelm.locale.el-GR.yaml"]
        self.assertEqual({k: locale[k] for k in ("PackageLocale", "Publisher", "PackageName", "ManifestType")},
                         {"PackageLocale": "el-GR", "Publisher": "Halvenor", "PackageName": "Tivara Kelm",
                          "ManifestType": "defaultLocale"})
        self.assertTrue(locale["License"] and locale["ShortDescription"], "required by the schema")
        installer = read["Halvenor.TivaraKelm.installer.yaml"]
        self.assertEqual(installer["Installers"], [{"Architecture": "x64", "InstallerUrl": url,
                                                    "InstallerSha256": hashlib.sha256(setup).hexdigest().upper()}])
        self.assertEqual({k: installer[k] for k in ("InstallerType", "Scope", "InstallerSwitches", "ProductCode",
                                                     "InstallerSuccessCodes", "ManifestType")},
                         {"InstallerType": "nullsoft", "Scope": "machine",
                          "InstallerSwitches": {"Silent": "/S", "SilentWithProgress": "/S",
                                                "InstallLocation": "/D=<INSTALLPATH>"},
                          "ProductCode": "TivaraKelm", "InstallerSuccessCodes": [10], "ManifestType": "installer"})
        self.assertEqual({c["InstallerReturnCode"]: c["ReturnResponse"] for c in installer["ExpectedReturnCodes"]},
                         {3: "downgrade", 4: "packageInUse", 7: "missingDependency"})
        self.assertEqual(common, {k: installer[k] for k in common})

        for args, error in [(("1.6.1", "TivaraKelm-1.6.0-setup.exe", "--url", url), "the setup installs 1.6.0, not 1.6.1"),
                            (("1.6.0", "TivaraKelm-1.6.0-setup.exe", "--url", "http://x/s.exe"), "must be https://"),
                            (("1.6.0", self.write("plain.exe", EXE), "--url", url), "installs no named version")]:
            with self.subTest(error):
                shutil.rmtree(self.folder / "winget", ignore_errors=True)
                result = run_release(self.folder, "winget", *args, "--output", "out")
                self.assertEqual(result.returncode, 1)
                self.assertIn(error, result.stderr)
                self.assertFalse((self.folder / "out").exists())

    def test_a_signing_key_of_another_kind_is_named(self):
        self.write("app.zip", release_package())
        for kind, generate in [
            ("an RSA key", ["genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024"]),
            ("an Ed25519 key", ["genpkey", "-algorithm", "ed25519"]),
            ("an ECDSA key on another curve than P-256", ["genpkey", "-algorithm", "EC", "-pkeyopt",
                                                          "ec_paramgen_curve:secp384r1"]),
        ]:
            with self.subTest(kind):
                subprocess.run(["openssl", *generate, "-out", "other.pem"], cwd=self.folder, check=True,
                               capture_output=True)
                result = run_release(self.folder, "1.6.0", "app.zip", "--base-url", BASE, "--sign-key", "other.pem")
                self.assertEqual(result.returncode, 1)
                self.assertIn(f"other.pem is {kind}; manifests are signed with an ECDSA P-256 key", result.stderr)
                self.assertFalse((self.folder / "latest.json").exists())

    def write_app(self, files):
        app = self.folder / "app"
        shutil.rmtree(app, ignore_errors=True)
        for name, text in files.items():
            (app / name).parent.mkdir(parents=True, exist_ok=True)
            (app / name).write_text(text)
        return app

    def test_package_from_an_app_folder_and_the_folders_that_would_not_install(self):
        good = {"public/index.php": "<?php", "public/router.php": "<?php return false;", "VERSION": "1.6.0\n",
                "CHANGELOG.md": CHANGELOG, "bin/pick-folder.ps1": "#"}
        self.write_app(good)
        result = run_release(self.folder, "package", "app", "app-1.6.0.zip")
        self.assertEqual(result.returncode, 0, result.stderr)
        with zipfile.ZipFile(self.folder / "app-1.6.0.zip") as archive:
            self.assertEqual(sorted(archive.namelist()), sorted(good), "the folder's content, not the folder")
        self.assertEqual(run_release(self.folder, "1.6.0", "app-1.6.0.zip", "--base-url", BASE).returncode, 0)

        for name, change, message in [
            ("data folder", {"data/orders.json": "{}"}, "data/orders.json: a top-level data folder"),
            ("database", {"shop.sqlite": "db"}, "shop.sqlite: database files"),
            ("no index.php", {"public/index.php": None}, "public/index.php is not at the package's root"),
            ("no VERSION", {"VERSION": None}, "no VERSION file"),
        ]:
            with self.subTest(name):
                files = {**good, **change}
                self.write_app({k: v for k, v in files.items() if v is not None})
                (self.folder / "refused.zip").unlink(missing_ok=True)
                result = run_release(self.folder, "package", "app", "refused.zip")
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr)
                self.assertEqual(sorted(p.name for p in self.folder.glob("refused.zip*")), [], "nothing left")

    def test_changelog_file_notes_and_not_free(self):
        self.write("app.zip", release_package(drop=["CHANGELOG.md"]))
        self.write("CHANGELOG.md", "## 1.6.0\n- Πρώτο \n-   \n## 1.6.01\n- other\n## 1.6.0 again\n- Δεύτερο\n".encode())
        result = run_release(self.folder, "1.6.0", "app.zip", "--base-url", BASE, "--changelog", "CHANGELOG.md",
                             "--notes", "Σημειώσεις", "--not-free", "--output", "out.json", "--valid-days", "90")
        self.assertEqual(result.returncode, 0, result.stderr)
        manifest = json.loads((self.folder / "out.json").read_text(encoding="utf-8"))
        self.assertEqual((manifest["changelog"], manifest["notes"], manifest["free"]),
                         (["Πρώτο", "Δεύτερο"], "Σημειώσεις", False))
        self.assertEqual((manifest["exe_url"], manifest["exe_sha256"]), ("", ""))
        self.assertNotIn("exe_size", manifest)
        ahead = datetime.datetime.strptime(manifest["expires"], "%Y-%m-%dT%H:%M:%SZ") - datetime.datetime.utcnow()
        self.assertLess(abs(ahead - datetime.timedelta(days=90)), datetime.timedelta(hours=1), "90 days ahead")

    def test_no_changes_listed_is_a_warning(self):
        self.write("app.zip", release_package(drop=["CHANGELOG.md"]))
        result = run_release(self.folder, "1.6.0", "app.zip", "--base-url", BASE)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("no changes listed for 1.6.0", result.stderr)
        self.assertEqual(json.loads((self.folder / "latest.json").read_text())["changelog"], [])

    def test_keygen_and_a_signed_manifest(self):
        """keygen prints the build setting; --sign-key writes latest.json.sig, which openssl
        verifies over the exact bytes of latest.json with that public key."""
        result = run_release(self.folder, "keygen", "release-key.pem")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual((self.folder / "release-key.pem").stat().st_mode & 0o777, 0o600)
        [line] = [l for l in result.stdout.splitlines() if l.startswith("KELM_UPDATE_PUBLIC_KEY=")]
        point = base64.b64decode(line.split("=", 1)[1])
        self.assertEqual((len(point), point[0]), (65, 4))
        self.assertEqual(run_release(self.folder, "keygen", "release-key.pem").returncode, 1, "never overwritten")

        self.write("app.zip", release_package())
        result = run_release(self.folder, "1.6.0", "app.zip", "--base-url", BASE, "--sign-key", "release-key.pem")
        self.assertEqual(result.returncode, 0, result.stderr)
        raw = base64.b64decode((self.folder / "latest.json.sig").read_text())
        self.assertEqual(len(raw), 64)
        r, s = int.from_bytes(raw[:32], "big"), int.from_bytes(raw[32:], "big")
        der = der_sequence(der_int(r) + der_int(s))
        (self.folder / "sig.der").write_bytes(der)
        subprocess.run(["openssl", "ec", "-in", "release-key.pem", "-pubout", "-out", "pub.pem"], cwd=self.folder,
                       check=True, capture_output=True)
        verified = subprocess.run(["openssl", "dgst", "-sha256", "-verify", "pub.pem", "-signature", "sig.der",
                                   "latest.json"], cwd=self.folder, capture_output=True, text=True)
        self.assertEqual(verified.stdout.strip(), "Verified OK")

        result = run_release(self.folder, "1.6.0", "app.zip", "--base-url", BASE)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertFalse((self.folder / "latest.json.sig").exists(), "an old signature is not left beside a new manifest")

    def test_next_key_writes_a_record_the_pinned_key_signed(self):
        """openssl verifies the record's signature with the pinned key over the bytes the launcher
        checks; the validity is capped, and the pinned key cannot name itself."""
        for name in ("pinned.pem", "next.pem"):
            self.assertEqual(run_release(self.folder, "keygen", name).returncode, 0)
        result = run_release(self.folder, "next-key", "pinned.pem", "next.pem")
        self.assertEqual(result.returncode, 0, result.stderr)
        record = json.loads((self.folder / "latest.json.key").read_text())
        self.assertEqual(sorted(record), ["expires", "key", "signature"])
        self.assertEqual(record["key"], release_tool().public_key(self.folder / "next.pem"))
        ahead = datetime.datetime.strptime(record["expires"], "%Y-%m-%dT%H:%M:%SZ") - datetime.datetime.utcnow()
        self.assertLess(abs(ahead - datetime.timedelta(days=180)), datetime.timedelta(hours=1), "180 days ahead")
        raw = base64.b64decode(record["signature"])
        (self.folder / "sig.der").write_bytes(der_sequence(der_int(int.from_bytes(raw[:32], "big")) +
                                                           der_int(int.from_bytes(raw[32:], "big"))))
        (self.folder / "signed").write_bytes(
            b"tivara-kelm-next-key\n" + record["key"].encode() + b"\n" + record["expires"].encode() + b"\n")
        subprocess.run(["openssl", "ec", "-in", "pinned.pem", "-pubout", "-out", "pub.pem"], cwd=self.folder,
                       check=True, capture_output=True)
        verified = subprocess.run(["openssl", "dgst", "-sha256", "-verify", "pub.pem", "-signature", "sig.der",
                                   "signed"], cwd=self.folder, capture_output=True, text=True)
        self.assertEqual(verified.stdout.strip(), "Verified OK")

        for args, message in [(["pinned.pem", "next.pem", "--valid-days", "367"], "--valid-days must be 1 to 366"),
                              (["pinned.pem", "next.pem", "--valid-days", "0"], "--valid-days must be 1 to 366"),
                              (["pinned.pem", "pinned.pem", "--output", "x.key"], "is the pinned key itself")]:
            with self.subTest(args=args):
                result = run_release(self.folder, "next-key", *args)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(message, result.stderr)
        self.assertFalse((self.folder / "x.key").exists())

    def test_signatures_take_the_lower_form_of_s(self):
        """openssl gives s or n - s at random; the launcher takes only s <= n / 2. Of 24 signatures
        about 12 come out high, so a missing fold-down shows."""
        release = release_tool()
        for i in range(24):
            raw = base64.b64decode(release.sign(TEST_KEY, b"manifest %d" % i))
            self.assertLessEqual(int.from_bytes(raw[32:], "big"), release.P256_ORDER // 2, i)

    def test_refusals(self):
        bzip2 = self.folder / "bzip2.zip"
        with zipfile.ZipFile(bzip2, "w") as archive:
            for name, content in (("public/index.php", "x"), ("VERSION", "1.6.0")):
                archive.writestr(name, content, compress_type=zipfile.ZIP_BZIP2)
        good = release_package()
        cases = [  # (case, package, version, more arguments, message)
            ("extra top folder", release_package(extra={"kelm/public/index.php": "x"}, drop=["public/index.php"]),
             "1.6.0", [], "public/index.php is not at the package's root"),
            ("data folder", release_package(extra={"data/kelm.sqlite": "db"}), "1.6.0", [],
             "data/kelm.sqlite: a top-level data"),
            ("Data folder", release_package(extra={"Data/settings.json": "{}"}), "1.6.0", [],
             "Data/settings.json: a top-level data"),
            ("database file", release_package(extra={"public/db/orders.SQLite": "db"}), "1.6.0", [],
             "public/db/orders.SQLite: database files"),
            ("backslash data", release_package(extra={"data\\x.txt": "x"}), "1.6.0", [], "data/x.txt: a top-level data"),
            ("climbing entry", release_package(extra={"public/../../evil.php": "x"}), "1.6.0", [], "lies outside"),
            ("older VERSION", release_package(extra={"VERSION": "1.5.11\n"}), "1.6.0", [], "VERSION says '1.5.11'"),
            ("no VERSION", release_package(drop=["VERSION"]), "1.6.0", [], "no VERSION file"),
            ("bzip2", bzip2.read_bytes(), "1.6.0", [], "compression method 12"),
            ("not a ZIP", b"PK\x03\x04 broken", "1.6.0", [], "not a readable ZIP archive"),
            ("Linux executable", good, "1.6.0", ["--exe", "exe"], "is not a Windows program"),
            ("older launcher", good, "1.6.0", ["--exe", "old.exe"], "old.exe is version 1.5.11, the release is 1.6.0"),
            ("launcher without a version", good, "1.6.0", ["--exe", "bare.exe"], "bare.exe is version (none"),
            ("http base", good, "1.6.0", ["--base-url", "http://example.com/"], "must be an https:// address"),
            ("two-part version", release_package("1.6"), "1.6", [], "must be major.minor.patch"),
            ("negative validity", good, "1.6.0", ["--valid-days", "-1"], "--valid-days must be 1 to 90: -1"),
            ("no validity", good, "1.6.0", ["--valid-days", "0"], "--valid-days must be 1 to 90: 0"),
            ("too long a validity", good, "1.6.0", ["--valid-days", "91"], "--valid-days must be 1 to 90: 91"),
        ]
        self.write("exe", b"\x7fELF")
        self.write("old.exe", exe_with_version(1, 5, 11))
        self.write("bare.exe", b"MZ\x90\x00 no resources")
        for name, data, version, extra, message in cases:
            with self.subTest(name):
                self.write("app.zip", data)
                result = run_release(self.folder, version, "app.zip", "--base-url", BASE, *extra)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn(message, result.stderr)
                self.assertFalse((self.folder / "latest.json").exists(), "nothing written")


def setUpModule():
    test_update.setUpModule()


class RoundTrip(UpdateTest):
    """The manifest of release.py served next to its files; the launcher asks, stages and installs."""

    def publish(self, served_package=None):
        server = test_update.SERVER
        folder = self.box.root / "release"
        folder.mkdir()
        app = release_package()
        (folder / "app-1.6.0.zip").write_bytes(app)
        (folder / "TivaraKelm.exe").write_bytes(EXE)
        result = run_release(folder, "1.6.0", "app-1.6.0.zip", "--exe", "TivaraKelm.exe",
                             "--base-url", server.base + "/files/", "--output", "latest.json")
        self.assertEqual(result.returncode, 0, result.stderr)
        server.routes.update({
            "/latest.json": (folder / "latest.json").read_bytes(),
            "/files/app-1.6.0.zip": served_package or app,
            "/files/TivaraKelm.exe": EXE,
        })

    def test_the_question_lists_the_changelog_items(self):
        self.publish()
        self.answer(1)
        self.box.run()
        [(kind, _, text)] = self.boxes_before_server()
        self.assertEqual(kind, "question")
        self.assertIn("Υπάρχει νέα έκδοση 1.6.0\n(έχεις την 1.5.11).", text)
        self.assertIn("\nΤι άλλαξε:\n• Γρηγορότερη εκτύπωση\n", text)

    def test_yes_downloads_verifies_and_installs_the_release(self):
        self.publish()
        self.answer(0)
        self.assertEqual(self.box.run().returncode, 0)
        self.assertEqual(test_update.SERVER.paths(), ["/latest.json", "/files/app-1.6.0.zip", "/files/TivaraKelm.exe"])
        self.assertEqual((self.box.install / "app/VERSION").read_text(), "1.6.0\n")
        self.assertEqual((self.box.install / "app/CHANGELOG.md").read_bytes(), CHANGELOG.encode())
        self.assertEqual((self.box.install / "TivaraKelm.exe").read_bytes(), EXE)
        self.assert_relaunch_started()

    def test_a_package_changed_after_the_release_is_refused(self):
        app = release_package()
        grown = release_package(extra={"public/extra.php": "added later"})
        cases = [  # (the package served, the reason)
            (app[:-1] + bytes([app[-1] ^ 1]), "το αρχείο ενημέρωσης δεν επαληθεύτηκε (sha256)"),
            (grown, f"δεν κατέβηκε το πακέτο:\nλήψη: το αρχείο είναι μεγαλύτερο από {len(app)} bytes"),
        ]
        for served, reason in cases:
            with self.subTest(reason):
                test_update.SERVER.reset()
                self.box.fake_log.unlink(missing_ok=True)
                shutil.rmtree(self.box.root / "release", ignore_errors=True)
                self.publish(served_package=served)
                self.answer(0)
                self.assertEqual(self.box.run().returncode, 1)
                self.assertEqual(self.boxes_before_server()[1][2], NOT_DONE_HEAD + reason + NOT_DONE_TAIL)
                self.assertEqual((self.box.install / "app/VERSION").read_text(), "1.5.11\n")


if __name__ == "__main__":
    unittest.main()
