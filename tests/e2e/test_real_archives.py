"""Archives made by the archivers people use (Info-ZIP zip, bsdtar, Python's zipfile, p7zip), each
extracted by us (tests/kelm_ops.exe unzip), by Python's zipfile and by bsdtar, and the three trees
compared: the same folders, the same names, the same bytes.

Where the three read an archive differently, we decided, and the comparison says so:
- Names are taken as the bytes stored, as UTF-8, whether or not the archive sets the UTF-8 flag.
  Info-ZIP on Debian stores the Greek names of a UTF-8 system without the flag; bsdtar reads them as
  we do, Python's zipfile decodes them as code page 437 by the letter of the format and writes
  "╬ò╬╗…" instead of "Ελ…". The archives we read come from UTF-8 systems, and code page 437 cannot
  even spell a Greek name, so Python's names are mapped back to their bytes before comparing.
- "\\" in a stored name separates folders, as in archives made on Windows (where the separator is
  "\\"); Python and bsdtar on Linux keep it as a letter of one file name. Their names are compared
  with "\\" read as "/".
- An archive with data before its first entry whose offsets were not adjusted for it (a
  self-extracting stub simply put in front) is refused, while Python and bsdtar guess the shift and
  read it. The offsets are what the archive says; a reader that guesses another base can be shown
  different entries than another reader of the same bytes, and what we unpack (an update checked by
  its digest, the PHP runtime) is never built that way. A stub whose offsets were adjusted
  (zip -A) is an ordinary archive to all three.
"""

import hashlib
import io
import os
import shutil
import subprocess
import tempfile
import unittest
import zipfile
from pathlib import Path

from e2e.harness import linux_program

TOOLS = ("zip", "bsdtar", "7z")
LOGO = bytes((i * 37 + i // 251) % 256 for i in range(150_000))
FILES = {
    "public/index.php": b"<?php echo 'kiosk';\n",
    "public/assets/logo.bin": LOGO,
    "Ελληνικά/αρχείο εκτύπωσης.txt": "Καλημέρα\n".encode(),
    "empty.txt": b"",
}
FOLDERS = ("public", "public/assets", "Ελληνικά", "emptydir")
STUB = b"MZ\x90\x00" + b"self-extracting stub " * 200
UTF8_FLAG = 0x800


class Unseekable(io.RawIOBase):
    """A stream that cannot seek back: Python's zipfile then writes data descriptors."""

    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


def tree(folder, mojibake=False):
    """{relative path: SHA-256 of a file, or "/" for a folder}, names read by our decisions."""
    result = {}
    for path in folder.rglob("*"):
        name = path.relative_to(folder).as_posix()
        if mojibake:
            name = name.encode("cp437", errors="surrogateescape").decode("utf-8", errors="replace")
        name = name.replace("\\", "/")
        result[name] = "/" if path.is_dir() else hashlib.sha256(path.read_bytes()).hexdigest()
    return result


def expected_tree(files=FILES, folders=FOLDERS):
    result = {name: hashlib.sha256(data).hexdigest() for name, data in files.items()}
    for name in files:
        parts = name.split("/")[:-1]
        for i in range(1, len(parts) + 1):
            result["/".join(parts[:i])] = "/"
    result.update({name: "/" for name in folders})
    return result


def files_only(tree_):
    return {name: digest for name, digest in tree_.items() if digest != "/"}


def python_zip(path, stream=False, separator="/"):
    """Folders as entries of their own, except with "\\" names: the Windows tools that write
    those leave folders implied by the files."""
    out = Unseekable() if stream else open(path, "wb")
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for folder in FOLDERS if separator == "/" else ():
            archive.writestr(folder + "/", b"")
        for name, data in FILES.items():
            archive.writestr(name.replace("/", separator), data)
    if stream:
        path.write_bytes(bytes(out.data))
    else:
        out.close()


class RealArchives(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        missing = [tool for tool in TOOLS if not shutil.which(tool)]
        if missing:
            raise unittest.SkipTest(f"archivers missing (scripts/setup installs them): {missing}")
        cls.ops = linux_program("kelm_ops.exe")
        cls.work = Path(tempfile.mkdtemp(prefix="kelm-archives-"))
        cls.source = cls.work / "source"
        for name, data in FILES.items():
            (cls.source / name).parent.mkdir(parents=True, exist_ok=True)
            (cls.source / name).write_bytes(data)
        for name in FOLDERS:
            (cls.source / name).mkdir(parents=True, exist_ok=True)
        cls.archives = cls.work / "archives"
        cls.archives.mkdir()
        cls.env = dict(os.environ, LC_ALL="C.UTF-8")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def make(self, name, command):
        """Runs an archiver in the source folder; `command` names the archive as {out}."""
        out = self.archives / name
        subprocess.run([part.replace("{out}", str(out)) for part in command], cwd=self.source, env=self.env,
                       check=True, stdout=subprocess.DEVNULL)
        return out

    def extract_ours(self, archive, into):
        return subprocess.run([str(self.ops), "unzip", str(archive), str(into)], capture_output=True, text=True)

    def extract_all(self, archive):
        """Our tree, Python's and bsdtar's, each under a folder of its own."""
        base = Path(tempfile.mkdtemp(dir=self.work))
        ran = self.extract_ours(archive, base / "ours")
        self.assertEqual(ran.returncode, 0, ran.stderr)
        with zipfile.ZipFile(archive) as z:
            z.extractall(base / "python")
            unflagged = any(not info.filename.isascii() and not info.flag_bits & UTF8_FLAG for info in z.infolist())
        (base / "bsdtar").mkdir()
        subprocess.run(["bsdtar", "-xf", str(archive), "-C", str(base / "bsdtar")], env=self.env, check=True)
        return tree(base / "ours"), tree(base / "python", mojibake=unflagged), tree(base / "bsdtar")

    def test_each_archiver_gives_the_same_tree(self):
        sources = [str(p.relative_to(self.source)) for p in sorted(self.source.iterdir())]
        archives = {
            "Info-ZIP zip (Greek names without the UTF-8 flag)": self.make("infozip.zip", ["zip", "-qr", "{out}", "."]),
            "Info-ZIP zip -fd (data descriptors)": self.make("infozip-fd.zip", ["zip", "-qr", "-fd", "{out}", "."]),
            "Info-ZIP zip -fz (Zip64 fields)": self.make("infozip-fz.zip", ["zip", "-qr", "-fz", "{out}", "."]),
            "bsdtar (./ names, descriptors)": self.make("bsdtar.zip", ["bsdtar", "--format", "zip", "-cf", "{out}", "."]),
            "p7zip": self.make("p7zip.zip", ["7z", "a", "-tzip", "-bd", "{out}", *sources]),
        }
        archives["Python zipfile"] = self.archives / "python.zip"
        python_zip(archives["Python zipfile"])
        archives["Python zipfile, unseekable (data descriptors)"] = self.archives / "python-stream.zip"
        python_zip(archives["Python zipfile, unseekable (data descriptors)"], stream=True)
        for label, archive in archives.items():
            with self.subTest(archive=label):
                ours, python, bsdtar = self.extract_all(archive)
                self.assertEqual(ours, expected_tree())
                self.assertEqual(python, ours)
                self.assertEqual(bsdtar, ours)

    def test_backslash_names(self):
        # Python and bsdtar write one file "public\\index.php" and make no folders; we make the
        # folders. Their file names, "\\" read as "/", and bytes are ours.
        archive = self.archives / "backslash.zip"
        python_zip(archive, separator="\\")
        ours, python, bsdtar = self.extract_all(archive)
        self.assertEqual(ours, expected_tree(folders=()))
        self.assertEqual(files_only(python), files_only(ours))
        self.assertEqual(files_only(bsdtar), files_only(ours))

    def test_greek_names_flagged_and_unflagged(self):
        # The same names, once with the flag (Python) and once without (Info-ZIP): one tree.
        flagged = self.archives / "flagged.zip"
        python_zip(flagged)
        unflagged = self.make("unflagged.zip", ["zip", "-qr", "{out}", "Ελληνικά"])
        with zipfile.ZipFile(flagged) as z:
            self.assertTrue(all(i.flag_bits & UTF8_FLAG for i in z.infolist() if not i.filename.isascii()))
        with zipfile.ZipFile(unflagged) as z:
            self.assertFalse(any(i.flag_bits & UTF8_FLAG for i in z.infolist()))
        for archive in (flagged, unflagged):
            into = Path(tempfile.mkdtemp(dir=self.work))
            self.assertEqual(self.extract_ours(archive, into).returncode, 0)
            self.assertEqual((into / "Ελληνικά" / "αρχείο εκτύπωσης.txt").read_bytes(), "Καλημέρα\n".encode())

    def test_self_extracting_stub(self):
        plain = self.make("plain.zip", ["zip", "-qr", "{out}", "public"])
        stubbed = self.archives / "stubbed.zip"
        stubbed.write_bytes(STUB + plain.read_bytes())
        adjusted = self.archives / "adjusted.zip"
        shutil.copy(stubbed, adjusted)
        subprocess.run(["zip", "-qA", str(adjusted)], check=True, env=self.env)

        # Offsets not adjusted: Python and bsdtar guess the shift; we refuse (see the top).
        into = Path(tempfile.mkdtemp(dir=self.work))
        ran = self.extract_ours(stubbed, into)
        self.assertEqual(ran.returncode, 1)
        self.assertTrue(ran.stderr.startswith("zip: "), ran.stderr)
        self.assertEqual(list(into.rglob("*.php")), [], "nothing is written from a refused archive")
        with zipfile.ZipFile(stubbed) as z:
            self.assertEqual(z.read("public/index.php"), FILES["public/index.php"])

        # Offsets adjusted: all three read the same tree.
        ours, python, bsdtar = self.extract_all(adjusted)
        want = {k: v for k, v in expected_tree().items() if k.startswith("public")}
        self.assertEqual(ours, want)
        self.assertEqual(python, ours)
        self.assertEqual(bsdtar, ours)


@unittest.skipUnless(os.environ.get("KELM_LARGE_ARCHIVES"), "set KELM_LARGE_ARCHIVES=1 (writes 3 × 4 GiB)")
class LargeArchive(unittest.TestCase):
    """Zip64 sizes for real: a sparse file just over 4 GiB, zipped by Info-ZIP, extracted by us and
    compared by digest with what Python's zipfile and bsdtar read from it."""

    def test_zip64_from_a_large_sparse_file(self):
        ops = linux_program("kelm_ops.exe")
        work = Path(tempfile.mkdtemp(prefix="kelm-zip64-"))
        self.addCleanup(shutil.rmtree, work, True)
        big = work / "big.bin"
        with open(big, "wb") as f:
            f.truncate((4 << 30) + 4096)
            f.seek(1 << 20)
            f.write(b"marker in the middle")
            f.seek((4 << 30) + 4000)
            f.write(b"after 4 GiB")
        archive = work / "big.zip"
        subprocess.run(["zip", "-q1", str(archive), "big.bin"], cwd=work, check=True)
        big.unlink()

        def sha_of(stream):
            digest = hashlib.sha256()
            for chunk in iter(lambda: stream.read(1 << 20), b""):
                digest.update(chunk)
            return digest.hexdigest()

        with zipfile.ZipFile(archive) as z, z.open("big.bin") as entry:
            python = sha_of(entry)
        with subprocess.Popen(["bsdtar", "-xOf", str(archive)], stdout=subprocess.PIPE) as tar:
            bsdtar = sha_of(tar.stdout)
        # Zeros over 4 GiB pass the launcher's limits: lifted here, as the launcher never does.
        ran = subprocess.run([str(ops), "unzip", str(archive), str(work / "ours"), str(8 << 30), str(1 << 20)],
                             capture_output=True, text=True)
        self.assertEqual(ran.returncode, 0, ran.stderr)
        with open(work / "ours" / "big.bin", "rb") as f:
            ours = sha_of(f)
        self.assertEqual(ours, python)
        self.assertEqual(ours, bsdtar)


if __name__ == "__main__":
    unittest.main()
