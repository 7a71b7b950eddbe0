"""What the setup tests share: the setup program made from the Windows build by the build's own
make_setup.cmake, and a throw-away code-signing root and certificate made with openssl."""

import os
import shutil
import subprocess
import unittest
from pathlib import Path

from e2e.harness import BUILD_WINDOWS

REPO = Path(__file__).resolve().parents[2]
CODESIGN = REPO / "cmake" / "codesign.py"
PASSWORD = "pfx password 'with' spaces"


def setup_script(packer="makensis"):
    """The build's make_setup.cmake, or None when the Windows build or the packer is missing."""
    script = BUILD_WINDOWS / "make_setup.cmake" if BUILD_WINDOWS else None
    if not script or not script.exists() or not shutil.which(packer):
        return None
    return script


def require_wine_setup(needed, packer="makensis"):
    """For a module of setup tests under Wine: raises SkipTest unless make_setup.cmake and `packer`,
    the Windows build's `needed` files (relative to it), Wine and Xvfb are there."""
    if not setup_script(packer):
        raise unittest.SkipTest(f"the Windows build's make_setup.cmake and {packer} are needed")
    for path in needed:
        if not (BUILD_WINDOWS / path).exists():
            raise unittest.SkipTest(f"{path} of the Windows build is needed")
    if not shutil.which("wine") or not shutil.which("Xvfb"):
        raise unittest.SkipTest("Wine and Xvfb are needed")


def make_setup(folder, allow_unsigned=True, pfx=None, env=None, php=None, launcher=None, msi=False):
    """Runs make_setup.cmake into `folder` (with the folder `php` as php\, `launcher` as
    TivaraKelm.exe; the Windows Installer package when `msi`); returns (the completed process, the
    package's path). The staged install folder is `folder`/stage/Tivara Kelm."""
    output = Path(folder) / ("TivaraKelm.msi" if msi else "TivaraKelm-setup.exe")
    argv = ["cmake", f"-DSETUP_OUTPUT={output}", f"-DSETUP_STAGE={Path(folder) / 'stage'}"]
    if msi:
        argv.append("-DSETUP_FORMAT=msi")
    if php:
        argv.append(f"-DSETUP_PHP_DIR={php}")
    if launcher:
        argv.append(f"-DSETUP_LAUNCHER={launcher}")
    if allow_unsigned:
        argv.append("-DKELM_ALLOW_UNSIGNED_UPDATES=ON")
    if pfx:
        argv.append(f"-DKELM_CODESIGN_PFX={pfx}")
    argv += ["-P", str(setup_script())]
    made = subprocess.run(argv, capture_output=True, text=True, timeout=300, env=env)
    return made, output


VC_RUNTIME_KEY = r"HKLM\SOFTWARE\Microsoft\VisualStudio\14.0\VC\Runtimes\x64"


def vc_runtime_commands(version):
    """The reg commands that register the Visual C++ runtime of `version` (major, minor) as its own
    setup does (Installed, Major, Minor in the 64-bit view), or, for None, remove it."""
    commands = [["reg", "delete", VC_RUNTIME_KEY, "/f", "/reg:64"]]
    if version:
        for name, value in (("Installed", 1), ("Major", version[0]), ("Minor", version[1])):
            commands.append(["reg", "add", VC_RUNTIME_KEY, "/v", name, "/t", "REG_DWORD", "/d", str(value), "/f",
                             "/reg:64"])
    return commands


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, capture_output=True, timeout=60)


def make_signer(folder):
    """A root (root.pem) and a code-signing certificate issued by it, with its key and the root in
    signer.pfx under PASSWORD; returns (the PKCS#12 file, the root's certificate)."""
    folder = Path(folder)
    (folder / "leaf.ext").write_text("extendedKeyUsage = codeSigning\nkeyUsage = digitalSignature\n")
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "root.key", "-out", "root.pem",
            "-days", "2", "-subj", "/CN=Kelm Test Root", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign", cwd=folder)
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "leaf.key", "-out", "leaf.csr",
            "-subj", "/CN=Halvenor Test Signer", cwd=folder)
    openssl("x509", "-req", "-in", "leaf.csr", "-CA", "root.pem", "-CAkey", "root.key", "-CAcreateserial",
            "-out", "leaf.pem", "-days", "2", "-extfile", "leaf.ext", cwd=folder)
    openssl("pkcs12", "-export", "-in", "leaf.pem", "-inkey", "leaf.key", "-certfile", "root.pem",
            "-out", "signer.pfx", "-passout", "pass:" + PASSWORD, cwd=folder)
    return folder / "signer.pfx", folder / "root.pem"


def sign(pfx, *files, tool="osslsigncode"):
    """Signs the files in place the way the build does; returns the completed process."""
    return subprocess.run(["python3", str(CODESIGN), tool, str(pfx), *map(str, files)], capture_output=True,
                          text=True, timeout=120, env=signing_env())


def signing_env():
    return dict(os.environ, KELM_CODESIGN_PASSWORD=PASSWORD)


def verify(root, path):
    """osslsigncode's check of the file's signature against the root: True when it holds."""
    checked = subprocess.run(["osslsigncode", "verify", "-CAfile", str(root), "-in", str(path)],
                             capture_output=True, text=True, timeout=60)
    return checked.returncode == 0
