"""The setup program and the code signing, seen from outside without Wine: the setup is refused for a
launcher without an update key, is a 64-bit program that asks for administrator rights and names its
version, and the signer's signatures verify against the root while a changed byte fails; the
password never reaches a command line."""

import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pe_resources as pe  # noqa: E402
from e2e import setup_world  # noqa: E402
from e2e.harness import BUILD_WINDOWS  # noqa: E402
from e2e.test_package import build_has_key  # noqa: E402

AMD64 = 0x8664


def machine(image):
    at = int.from_bytes(image[0x3C:0x40], "little")
    return int.from_bytes(image[at + 4:at + 6], "little")


@unittest.skipUnless(setup_world.setup_script(), "the Windows build's make_setup.cmake and makensis are needed")
class SetupProgram(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = Path(tempfile.mkdtemp(prefix="kelm-setup-"))
        cls.addClassCleanup(shutil.rmtree, cls.folder, ignore_errors=True)
        made, cls.setup = setup_world.make_setup(cls.folder / "plain")
        if made.returncode != 0:
            raise AssertionError(made.stdout + made.stderr)

    def test_refused_without_an_update_key(self):
        if build_has_key():
            self.skipTest("the Windows build has a key")
        made, output = setup_world.make_setup(self.folder / "refused", allow_unsigned=False)
        self.assertNotEqual(made.returncode, 0)
        self.assertIn("no package without KELM_UPDATE_PUBLIC_KEY", made.stdout + made.stderr)
        self.assertFalse(output.exists())

    def test_a_64_bit_program_asking_for_administrator_rights_with_its_version(self):
        image = self.setup.read_bytes()
        self.assertEqual(machine(image), AMD64, "the 32-bit setup does not start where Windows has no 32-bit part")
        resources = pe.PeFile(image).resources()
        manifest = pe.only_language(resources[pe.RT_MANIFEST][1]).decode("utf-8")
        self.assertIn('level="requireAdministrator"', manifest)
        _, product, strings = pe.version_info(pe.only_language(resources[pe.RT_VERSION][1]))
        self.assertEqual(strings["ProductName"], "Tivara Kelm")
        self.assertEqual(strings["CompanyName"], "Halvenor")
        demo_version = (setup_world.REPO / "examples" / "demo-app" / "VERSION").read_text().strip()
        self.assertEqual(strings["ProductVersion"], demo_version, "the version it installs")
        self.assertTrue(resources.get(pe.RT_GROUP_ICON), "the program's icon")


@unittest.skipUnless(shutil.which("osslsigncode") and shutil.which("openssl"), "osslsigncode and openssl are needed")
class Signing(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = Path(tempfile.mkdtemp(prefix="kelm-signing-"))
        cls.addClassCleanup(shutil.rmtree, cls.folder, ignore_errors=True)
        cls.pfx, cls.root = setup_world.make_signer(cls.folder)

    def program_copy(self, name):
        source = BUILD_WINDOWS / "src" / name if BUILD_WINDOWS else None
        if not source or not source.exists():
            self.skipTest(f"{name} of the Windows build is needed")
        copy = Path(tempfile.mkdtemp(prefix="kelm-signed-", dir=self.folder)) / name
        shutil.copy(source, copy)
        return copy

    def test_signed_programs_verify_and_a_changed_byte_fails(self):
        programs = [self.program_copy("TivaraKelm.exe"), self.program_copy("uninstall.exe")]
        self.assertFalse(setup_world.verify(self.root, programs[0]), "not signed before")
        signed = setup_world.sign(self.pfx, *programs)
        self.assertEqual(signed.returncode, 0, signed.stderr)
        for program in programs:
            self.assertTrue(setup_world.verify(self.root, program), program.name)
            self.assertEqual(program.read_bytes()[:2], b"MZ")
            self.assertEqual(list(program.parent.glob("*.signing")), [], "no copy left beside it")
        image = bytearray(programs[0].read_bytes())
        image[len(image) // 3] ^= 0x01
        programs[0].write_bytes(bytes(image))
        self.assertFalse(setup_world.verify(self.root, programs[0]), "a changed byte breaks the signature")

    def test_the_password_comes_from_the_environment_and_never_from_a_command_line(self):
        program = self.program_copy("uninstall.exe")
        before = program.read_bytes()
        argv_log = self.folder / "argv.json"
        tool = self.folder / "osslsigncode-recording"
        tool.write_text("#!/bin/sh\n"
                        f"python3 -c 'import json,sys; print(json.dumps(sys.argv[1:]))' \"$@\" >> '{argv_log}'\n"
                        f"exec '{shutil.which('osslsigncode')}' \"$@\"\n")
        tool.chmod(tool.stat().st_mode | stat.S_IXUSR)
        self.assertEqual(setup_world.sign(self.pfx, program, tool=tool).returncode, 0)
        self.assertTrue(setup_world.verify(self.root, program))
        for line in argv_log.read_text().splitlines():
            self.assertNotIn(setup_world.PASSWORD, " ".join(json.loads(line)))

        unsigned = self.program_copy("uninstall.exe")
        env = {k: v for k, v in setup_world.signing_env().items() if k != "KELM_CODESIGN_PASSWORD"}
        failed = subprocess.run(["python3", str(setup_world.CODESIGN), "osslsigncode", str(self.pfx), str(unsigned)],
                                capture_output=True, text=True, env=env, timeout=60)
        self.assertNotEqual(failed.returncode, 0)
        self.assertIn("KELM_CODESIGN_PASSWORD", failed.stderr)
        self.assertEqual(unsigned.read_bytes(), before, "left as it was")

    def test_a_wrong_password_leaves_the_file_as_it_was(self):
        program = self.program_copy("TivaraKelm.exe")
        before = program.read_bytes()
        env = dict(setup_world.signing_env(), KELM_CODESIGN_PASSWORD="wrong")
        failed = subprocess.run(["python3", str(setup_world.CODESIGN), "osslsigncode", str(self.pfx), str(program)],
                                capture_output=True, text=True, env=env, timeout=60)
        self.assertNotEqual(failed.returncode, 0)
        self.assertEqual(program.read_bytes(), before)
        self.assertEqual(list(program.parent.glob("*.signing")), [])

    @unittest.skipUnless(setup_world.setup_script(), "the Windows build's make_setup.cmake and makensis are needed")
    def test_the_setup_is_signed_with_the_build_certificate(self):
        made, setup = setup_world.make_setup(self.folder / "signed-setup", pfx=self.pfx, env=setup_world.signing_env())
        self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
        self.assertTrue(setup_world.verify(self.root, setup))
        self.assertNotIn(setup_world.PASSWORD, made.stdout + made.stderr)

        env = {k: v for k, v in os.environ.items() if k != "KELM_CODESIGN_PASSWORD"}
        made, setup = setup_world.make_setup(self.folder / "no-password", pfx=self.pfx, env=env)
        self.assertNotEqual(made.returncode, 0)
        self.assertFalse(setup.exists(), "no unsigned setup is left where a signed one was asked for")

    @unittest.skipUnless(setup_world.setup_script(packer="wixl"), "the Windows build's make_setup.cmake and wixl are needed")
    def test_the_msi_is_signed_with_the_build_certificate(self):
        made, msi = setup_world.make_setup(self.folder / "signed-msi", pfx=self.pfx, env=setup_world.signing_env(),
                                           msi=True)
        self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
        self.assertTrue(setup_world.verify(self.root, msi))


if __name__ == "__main__":
    unittest.main()
