#!/usr/bin/env python3
"""Writes the update manifest (latest.json) for a release of the application, after checking the
package the way the launcher will take it apart.

    tools/release.py VERSION PACKAGE.zip --base-url https://host/kelm/update
                     [--exe TivaraKelm.exe] [--exe-base-url URL] [--changelog CHANGELOG.md]
                     [--notes TEXT] [--not-free] [--valid-days N] [--output latest.json]
                     [--sign-key KEY.pem]
    tools/release.py keygen KEY.pem
    tools/release.py next-key PINNED.pem NEXT.pem [--valid-days N] [--output latest.json.key]
    tools/release.py package APP_FOLDER PACKAGE.zip
    tools/release.py winget VERSION SETUP.exe --url URL [--output FOLDER]

keygen writes a new ECDSA P-256 private key (PEM, readable by its owner only) and prints the
public key as the launcher's build setting KELM_UPDATE_PUBLIC_KEY (base64 of the 65-byte point
0x04 X Y). With --sign-key the manifest is signed with that key: latest.json.sig beside it holds
the base64 of r and s (32 bytes each) over the exact bytes of latest.json, s always in the lower
half of the curve order (the launcher takes no other form). A launcher built with a key refuses a
manifest without a valid signature. Both go through the openssl command.

winget writes the winget manifest of the setup program (tools/winget.py): the version, installer
and default-locale files of schema 1.6.0 in FOLDER (winget/VERSION by default), with the setup's
address and SHA-256, its silent switches, its exit codes and the name of its uninstall key as the
product code; refused when the setup does not install VERSION.

package makes the application package from an app folder: a ZIP of the folder's content (not of
the folder itself), refused and not left behind when it would not install (the checks below, with
the version from the folder's VERSION file).

The manifest says how long it holds: "expires" (RFC 3339, UTC) lies --valid-days days ahead (30 by
default, 1 to 90). A launcher built with a key takes an expired manifest, or one without "expires",
as no update, so a host that replays an old manifest cannot hide newer releases for ever: publish a
fresh manifest before the old one expires.

next-key hands the signing of manifests from the key built into the launchers (PINNED.pem) to
another (NEXT.pem, made by keygen): it writes the rotation record latest.json.key, to be uploaded
beside latest.json; manifests are then signed with --sign-key NEXT.pem. The record names the next
public key and when it expires (--valid-days ahead, 180 by default, 1 to 366), signed by the pinned
key; a launcher takes a manifest that its own key does not verify only under the key of such a
record that has not expired. Keep PINNED.pem offline and renew the record before it expires. "size" and "exe_size" give the files' sizes in bytes; the launcher
stops a download that goes past them.

The package is a ZIP whose root is the application's root. It is refused when
  - public/index.php is not at its root (the launcher refuses such a package after the download),
  - it has a top-level data folder, in any letter case, or files ending in .sqlite (user data is
    never shipped: the launcher leaves them out or never copies them, so they would only mislead),
  - its VERSION file is missing or names another version (the launcher would then offer the same
    update again at every start),
  - an entry would land outside the app folder, uses a compression method other than stored or
    deflated, or fails its CRC check.
The new launcher (--exe) must be a Windows program whose version resource names the release's
version (an older launcher would be offered as new again at every start).

The manifest's "changelog" holds the items of the section "## VERSION ..." of CHANGELOG.md (the
package's own unless --changelog names one): the lines that begin with "- ", trimmed; the launcher
shows them when "notes" is blank. The files are expected at --base-url (and --exe-base-url, which
defaults to it) under their own file names; the command prints where each one must be uploaded.
Nothing but latest.json (and latest.json.sig) is written. Exit status 0 on success, 1 when a check fails, 2 for bad usage.
"""

import argparse
import base64
import datetime
import hashlib
import json
import os
import re
import struct
import subprocess
import sys
import zipfile
from pathlib import Path, PurePosixPath
from urllib.parse import quote

# The winget manifest's module lies beside this script, also when the script is loaded by its path.
sys.path.insert(0, str(Path(__file__).resolve().parent))
import winget  # noqa: E402

STORED, DEFLATED = 0, 8
# The signature that opens the fixed part of a Windows version resource (VS_FIXEDFILEINFO).
FIXED_FILE_INFO = struct.pack("<I", 0xFEEF04BD)
P256_POINT_SIZE = 65
# The order of the P-256 group: of the two forms s and n - s of a signature, the launcher takes the
# one in the lower half.
P256_ORDER = 0xFFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551
DEFAULT_VALID_DAYS = 30
MAX_VALID_DAYS = 90
DEFAULT_KEY_VALID_DAYS = 180
MAX_KEY_VALID_DAYS = 366
# What the pinned key signs in a rotation record, before the key's base64 and the expiry.
NEXT_KEY_CONTEXT = b"tivara-kelm-next-key\n"


# What --help shows below the options: every command, and the order of a release's uploads.
COMMANDS = """commands:
  release.py VERSION PACKAGE.zip --base-url URL [options]
                                 writes latest.json (and latest.json.sig with --sign-key)
  release.py keygen KEY.pem      writes a new ECDSA P-256 signing key, prints KELM_UPDATE_PUBLIC_KEY
  release.py next-key PINNED.pem NEXT.pem [--valid-days N] [--output latest.json.key]
                                 hands the signing to a next key: writes the rotation record
  release.py package APP_FOLDER PACKAGE.zip
                                 makes the application package from an app folder's content
  release.py winget VERSION SETUP.exe --url URL [--output FOLDER]
                                 writes the winget manifest of the setup served at URL

uploads, in this order: the package (and the executable) where the manifest's url (and exe_url)
point, then latest.json.key (when a next key signs), latest.json.sig, and latest.json last, at the
address the launchers read (https://KELM_UPDATE_HOST/kelm/update/latest.json, or update.url's)."""

# The algorithm identifiers of a public key's DER (SubjectPublicKeyInfo), for naming a key of the
# wrong kind: id-ecPublicKey with the curve prime256v1 is the only one the launcher takes.
KEY_KINDS = (
    (bytes.fromhex("2a8648ce3d0201") + b"\x06\x08" + bytes.fromhex("2a8648ce3d030107"), None),
    (bytes.fromhex("2a8648ce3d0201"), "an ECDSA key on another curve than P-256"),
    (bytes.fromhex("2a864886f70d010101"), "an RSA key"),
    (bytes.fromhex("2a8648ce380401"), "a DSA key"),
    (bytes.fromhex("06032b6570"), "an Ed25519 key"),
    (bytes.fromhex("06032b6571"), "an Ed448 key"),
)


class ReleaseError(Exception):
    pass


def changelog_items(text, version):
    """The "- " items of the section "## <version> ..." with their rest trimmed, empty ones left out."""
    items, section = [], None
    for line in text.split("\n"):
        line = line.rstrip("\r")
        if line.startswith("## "):
            words = line[3:].split()
            section = words[0] if words else ""
        elif section == version and line.startswith("- "):
            item = line[2:].strip()
            if item:
                items.append(item)
    return items


def package_problems(archive, version):
    """Every reason the launcher would not install this package as VERSION, in entry order."""
    problems = []
    names = {}
    for info in archive.infolist():
        name = info.filename.replace("\\", "/")
        names[name] = info
        parts = PurePosixPath(name).parts
        if name.startswith("/") or re.match(r"^[A-Za-z]:", name) or ".." in parts:
            problems.append(f"{name}: lies outside the application folder")
        elif parts and parts[0].lower() == "data":
            problems.append(f"{name}: a top-level data folder is user data and is never installed")
        elif name.lower().endswith(".sqlite"):
            problems.append(f"{name}: database files are user data and are never installed")
        if info.compress_type not in (STORED, DEFLATED):
            problems.append(f"{name}: compression method {info.compress_type} (only stored and deflated are read)")
    if "public/index.php" not in names or names["public/index.php"].is_dir():
        problems.append("public/index.php is not at the package's root")
    if "VERSION" not in names:
        problems.append("no VERSION file at the package's root")
    else:
        shipped = archive.read(names["VERSION"]).decode("utf-8", "replace").strip()
        if shipped != version:
            problems.append(f"VERSION says {shipped!r}, the release is {version!r}")
    if not problems:
        damaged = archive.testzip()
        if damaged:
            problems.append(f"{damaged}: damaged (CRC check failed)")
    return problems


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def exe_version(data):
    """major.minor.patch of the executable's version resource, or None when it has none."""
    at = data.find(FIXED_FILE_INFO)
    if at < 0 or len(data) < at + 16:
        return None
    most, least = struct.unpack_from("<II", data, at + 8)
    return f"{most >> 16}.{most & 0xFFFF}.{least >> 16}"


def openssl(*args, data=None):
    try:
        result = subprocess.run(["openssl", *args], input=data, capture_output=True, timeout=60)
    except OSError as error:
        raise ReleaseError(f"openssl cannot be run: {error}")
    if result.returncode != 0:
        raise ReleaseError(f"openssl {args[0]} failed: {result.stderr.decode(errors='replace').strip()}")
    return result.stdout


def public_key(key_path):
    """The key's public point as base64, the form of KELM_UPDATE_PUBLIC_KEY."""
    der = openssl("ec", "-in", str(key_path), "-pubout", "-outform", "DER")
    point = der[-P256_POINT_SIZE:]
    if len(der) < P256_POINT_SIZE or point[0] != 4:
        raise ReleaseError(f"{key_path}: not an ECDSA P-256 key")
    return base64.b64encode(point).decode()


def check_key_kind(key_path):
    """Refuses a key that is not ECDSA P-256, naming its kind."""
    der = openssl("pkey", "-in", str(key_path), "-pubout", "-outform", "DER")
    for oid, kind in KEY_KINDS:
        if oid in der[:40]:
            if kind is None:
                return
            break
    else:
        kind = "a key of an unknown kind"
    raise ReleaseError(f"{key_path} is {kind}; manifests are signed with an ECDSA P-256 key "
                       "(tools/release.py keygen makes one)")


def der_integer(der, at):
    if der[at] != 0x02:
        raise ReleaseError("openssl gave a signature that is not DER")
    size = der[at + 1]
    return int.from_bytes(der[at + 2:at + 2 + size], "big"), at + 2 + size


def sign(key_path, data):
    """base64 of r and s, 32 bytes each, over the SHA-256 of data; s in the lower half of the order."""
    check_key_kind(key_path)
    der = openssl("dgst", "-sha256", "-sign", str(key_path), data=data)
    if der[0] != 0x30:
        raise ReleaseError("openssl gave a signature that is not DER")
    r, at = der_integer(der, 2)
    s, _ = der_integer(der, at)
    if s > P256_ORDER // 2:
        s = P256_ORDER - s
    return base64.b64encode(r.to_bytes(32, "big") + s.to_bytes(32, "big")).decode()


def keygen(path):
    if path.exists():
        raise ReleaseError(f"{path} exists; a key is never overwritten")
    pem = openssl("ecparam", "-name", "prime256v1", "-genkey", "-noout")
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    with os.fdopen(fd, "wb") as f:
        f.write(pem)
    print(f"release: wrote the private key {path}; keep it off the build machines")
    print(f"KELM_UPDATE_PUBLIC_KEY={public_key(path)}")


def make_package(app_dir, output):
    """Zips the content of the app folder into output, entries relative to the folder, in name order;
    refuses a folder without VERSION and a package that would not install (package_problems), and
    then writes nothing."""
    app_dir, output = Path(app_dir), Path(output)
    if not (app_dir / "VERSION").is_file():
        raise ReleaseError(f"{app_dir}: no VERSION file; is it the app folder (public/index.php, VERSION …)?")
    version = (app_dir / "VERSION").read_text(encoding="utf-8", errors="replace").strip()
    partial = output.with_name(output.name + ".partial")
    try:
        with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as archive:
            for path in sorted(app_dir.rglob("*")):
                if path.is_symlink():
                    raise ReleaseError(f"{path}: a link; the package holds files and folders only")
                if path.is_file():
                    archive.write(path, path.relative_to(app_dir).as_posix())
        with zipfile.ZipFile(partial) as archive:
            problems = package_problems(archive, version)
        if problems:
            raise ReleaseError(f"{app_dir} would not install:\n  " + "\n  ".join(problems))
        partial.replace(output)
    finally:
        partial.unlink(missing_ok=True)
    print(f"release: wrote {output} (version {version}); next: release.py {version} {output} --base-url URL")


def upload_plan(args, manifest, signature_path, signed):
    """The upload steps in their order: the files the manifest points to first, the manifest last,
    so that no launcher reads a manifest whose files are not there yet."""
    steps = [f"upload {args.package} to {manifest['url']}"]
    if args.exe:
        steps.append(f"upload {args.exe} to {manifest['exe_url']}")
    if signed:
        steps.append(f"upload {signature_path} beside {args.output}, at the launchers' address plus .sig")
    steps.append(f"last: upload {args.output} to the address the launchers read "
                 "(https://KELM_UPDATE_HOST/kelm/update/latest.json, or the one in update.url)")
    return [f"release: {number}. {step}" for number, step in enumerate(steps, 1)]


def file_url(base, path):
    return base.rstrip("/") + "/" + quote(path.name)


def check_base(base, option):
    if not base.startswith("https://"):
        raise ReleaseError(f"{option} must be an https:// address (the launcher downloads only over HTTPS): {base}")


def expiry(days, now=None):
    """The RFC 3339 time `days` days after now (UTC, whole seconds)."""
    now = now or datetime.datetime.now(datetime.timezone.utc)
    return (now + datetime.timedelta(days=days)).strftime("%Y-%m-%dT%H:%M:%SZ")


def check_valid_days(days, most):
    """How long a signed file may hold: a replayed one must run out soon."""
    if not 1 <= days <= most:
        raise ReleaseError(f"--valid-days must be 1 to {most}: {days}")


def next_key_message(key, expires):
    """The bytes the pinned key signs in a rotation record."""
    return NEXT_KEY_CONTEXT + key.encode("ascii") + b"\n" + expires.encode("ascii") + b"\n"


def next_key_record(pinned_path, next_path, days):
    """The rotation record that hands the signing of manifests to the key of next_path."""
    check_valid_days(days, MAX_KEY_VALID_DAYS)
    key = public_key(next_path)
    if key == public_key(pinned_path):
        raise ReleaseError(f"{next_path} is the pinned key itself")
    expires = expiry(days)
    record = {"key": key, "expires": expires, "signature": sign(pinned_path, next_key_message(key, expires))}
    return (json.dumps(record, indent=2) + "\n").encode("ascii")


def next_key_main(argv):
    parser = argparse.ArgumentParser(prog="release.py next-key",
                                     description="Writes the rotation record that hands signing to a next key.")
    parser.add_argument("pinned", type=Path, help="the private key (PEM) built into the launchers")
    parser.add_argument("next", type=Path, help="the private key (PEM) that is to sign the manifests")
    parser.add_argument("--valid-days", type=int, default=DEFAULT_KEY_VALID_DAYS,
                        help=f"how long the record holds (default {DEFAULT_KEY_VALID_DAYS}, 1 to {MAX_KEY_VALID_DAYS})")
    parser.add_argument("--output", type=Path, default=Path("latest.json.key"), help="where to write the record")
    args = parser.parse_args(argv)
    try:
        args.output.write_bytes(next_key_record(args.pinned, args.next, args.valid_days))
    except (ReleaseError, OSError) as error:
        print(f"release: {error}", file=sys.stderr)
        return 1
    print(f"release: wrote {args.output}; upload it beside latest.json and sign with --sign-key {args.next}")
    return 0


def build_manifest(args):
    check_valid_days(args.valid_days, MAX_VALID_DAYS)
    if not re.fullmatch(r"\d+\.\d+\.\d+", args.version):
        raise ReleaseError(f"the version must be major.minor.patch: {args.version}")
    check_base(args.base_url, "--base-url")
    exe_base = args.exe_base_url or args.base_url
    check_base(exe_base, "--exe-base-url")

    try:
        with zipfile.ZipFile(args.package) as archive:
            problems = package_problems(archive, args.version)
            packaged_changelog = None
            if "CHANGELOG.md" in archive.namelist():
                packaged_changelog = archive.read("CHANGELOG.md").decode("utf-8", "replace")
    except (OSError, zipfile.BadZipFile) as error:
        raise ReleaseError(f"{args.package}: not a readable ZIP archive: {error}")
    if problems:
        raise ReleaseError(f"{args.package} cannot be released:\n  " + "\n  ".join(problems))

    if args.changelog:
        changelog = args.changelog.read_text(encoding="utf-8")
    else:
        changelog = packaged_changelog or ""
    items = changelog_items(changelog, args.version)
    if not items and not args.notes.strip():
        print(f"release: warning: no changes listed for {args.version} (no notes, no CHANGELOG.md items)",
              file=sys.stderr)

    exe_url = exe_sha256 = ""
    exe_size = None
    if args.exe:
        with open(args.exe, "rb") as f:
            program = f.read()
        if program[:2] != b"MZ":
            raise ReleaseError(f"{args.exe} is not a Windows program")
        shipped = exe_version(program)
        if shipped != args.version:
            raise ReleaseError(f"{args.exe} is version {shipped or '(none: no version resource)'}, "
                               f"the release is {args.version}")
        exe_url, exe_sha256, exe_size = file_url(exe_base, args.exe), sha256(args.exe), len(program)

    manifest = {
        "version": args.version,
        "url": file_url(args.base_url, args.package),
        "sha256": sha256(args.package),
        "size": args.package.stat().st_size,
        "exe_url": exe_url,
        "exe_sha256": exe_sha256,
        **({"exe_size": exe_size} if exe_size is not None else {}),
        "notes": args.notes,
        "changelog": items,
        "free": args.free,
    }
    manifest["expires"] = expiry(args.valid_days)
    return manifest


def winget_main(argv):
    parser = argparse.ArgumentParser(prog="release.py winget",
                                     description="Writes the winget manifest (schema 1.6.0) of the setup program.")
    parser.add_argument("version", help="the version the setup installs (app/VERSION), major.minor.patch")
    parser.add_argument("setup", type=Path, help="TivaraKelm-<version>-setup.exe")
    parser.add_argument("--url", required=True, help="https:// address the setup is downloaded from")
    parser.add_argument("--output", type=Path, help="the folder for the three files (default: winget/VERSION)")
    args = parser.parse_args(argv)
    try:
        written = winget.write(args.version, args.setup, args.url, args.output or Path("winget") / args.version)
    except (winget.WingetError, OSError) as error:
        print(f"release: {error}", file=sys.stderr)
        return 1
    for path in written:
        print(f"release: wrote {path}")
    print(f"release: upload {args.setup} to {args.url} first, then submit the folder "
          f"{written[0].parent} as manifests/h/Halvenor/TivaraKelm/{args.version} of the winget repository")
    return 0


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    if argv[:1] == ["keygen"]:
        if len(argv) != 2:
            print("usage: release.py keygen KEY.pem", file=sys.stderr)
            return 2
        try:
            keygen(Path(argv[1]))
        except (ReleaseError, OSError) as error:
            print(f"release: {error}", file=sys.stderr)
            return 1
        return 0
    if argv[:1] == ["next-key"]:
        return next_key_main(argv[1:])
    if argv[:1] == ["winget"]:
        return winget_main(argv[1:])
    if argv[:1] == ["package"]:
        if len(argv) != 3:
            print("usage: release.py package APP_FOLDER PACKAGE.zip", file=sys.stderr)
            return 2
        try:
            make_package(argv[1], argv[2])
        except (ReleaseError, OSError) as error:
            print(f"release: {error}", file=sys.stderr)
            return 1
        return 0
    parser = argparse.ArgumentParser(description="Writes latest.json for a release of the application.",
                                     epilog=COMMANDS, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("version", help="the release's version, major.minor.patch")
    parser.add_argument("package", type=Path, help="the application package (ZIP, the app folder's content)")
    parser.add_argument("--base-url", required=True, help="https:// address of the folder that will hold the package")
    parser.add_argument("--exe", type=Path, help="a new TivaraKelm.exe to ship with the release")
    parser.add_argument("--exe-base-url", help="https:// address of the folder for the executable (default: --base-url)")
    parser.add_argument("--changelog", type=Path, help="CHANGELOG.md to take the items from (default: the package's)")
    parser.add_argument("--notes", default="", help="free text shown instead of the changelog items")
    parser.add_argument("--not-free", dest="free", action="store_false", help='write "free": false')
    parser.add_argument("--valid-days", type=int, default=DEFAULT_VALID_DAYS,
                        help=f'"expires" this many days ahead (default {DEFAULT_VALID_DAYS}, 1 to {MAX_VALID_DAYS})')
    parser.add_argument("--output", type=Path, default=Path("latest.json"), help="where to write the manifest")
    parser.add_argument("--sign-key", type=Path, help="ECDSA P-256 private key (PEM) that signs the manifest")
    args = parser.parse_args(argv)

    signature_path = args.output.with_name(args.output.name + ".sig")
    try:
        manifest = build_manifest(args)
        text = (json.dumps(manifest, ensure_ascii=False, indent=2) + "\n").encode("utf-8")
        signature = sign(args.sign_key, text) if args.sign_key else None
        args.output.write_bytes(text)
        if signature:
            signature_path.write_text(signature, encoding="ascii")
        else:
            signature_path.unlink(missing_ok=True)  # an old signature would not match the new manifest
    except (ReleaseError, OSError) as error:
        print(f"release: {error}", file=sys.stderr)
        return 1
    print(f"release: wrote {args.output}")
    if signature:
        print(f"release: wrote {signature_path} (public key {public_key(args.sign_key)})")
    print("\n".join(upload_plan(args, manifest, signature_path, signature is not None)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
