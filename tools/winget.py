"""The winget manifest of a release's setup program: the three files of a multi-file manifest
(version, installer, default locale; schema 1.6.0) for the Windows Package Manager, written by
`tools/release.py winget`."""

import hashlib
import json
import re
from pathlib import Path

MANIFEST_VERSION = "1.6.0"
IDENTIFIER = "Halvenor.TivaraKelm"
LOCALE = "el-GR"
# The name of the setup's uninstall key (installer/setup.nsi), by which winget finds the installation.
PRODUCT_CODE = "TivaraKelm"
# The setup's exit codes (installer/setup.nsi) that winget can name.
RETURN_CODES = ((3, "downgrade"), (4, "packageInUse"), (7, "missingDependency"))
# Installed, but PHP comes at each account's first start.
SUCCESS_CODES = (10,)
PRODUCT_VERSION_KEY = "ProductVersion\0".encode("utf-16-le")


class WingetError(Exception):
    pass


def setup_version(data):
    """The string ProductVersion of the program's version resource (the version the setup installs),
    or None: the value follows its key, 32-bit aligned within the string's structure."""
    at = data.find(PRODUCT_VERSION_KEY)
    if at < 6:
        return None
    start = at - 6  # wLength, wValueLength, wType
    value_at = start + -(-(6 + len(PRODUCT_VERSION_KEY)) // 4) * 4
    end = value_at
    while end + 1 < len(data) and data[end:end + 2] != b"\0\0":
        end += 2
    return data[value_at:end].decode("utf-16-le", errors="replace")


def yaml(fields, indent=""):
    """Block YAML of a mapping whose values are strings, numbers, mappings and lists of those;
    every string double-quoted (the JSON form of a string is a YAML double-quoted scalar)."""
    lines = []
    for key, value in fields.items():
        if isinstance(value, dict):
            lines.append(f"{indent}{key}:")
            lines.append(yaml(value, indent + "  "))
        elif isinstance(value, list):
            lines.append(f"{indent}{key}:")
            for item in value:
                if isinstance(item, dict):
                    first, *rest = yaml(item, indent + "  ").split("\n")
                    lines.append(f"{indent}- {first.lstrip()}")
                    lines.extend(rest)
                else:
                    lines.append(f"{indent}- {json.dumps(item, ensure_ascii=False)}")
        else:
            lines.append(f"{indent}{key}: {json.dumps(value, ensure_ascii=False)}")
    return "\n".join(lines)


def manifests(version, setup_bytes, url):
    """{file name: text} of the three manifests of the setup `setup_bytes` served at `url`."""
    if not re.fullmatch(r"[0-9]+\.[0-9]+\.[0-9]+", version):
        raise WingetError(f"the version must be major.minor.patch: {version}")
    if not url.startswith("https://"):
        raise WingetError(f"the setup's address must be https://: {url}")
    if setup_bytes[:2] != b"MZ":
        raise WingetError("the setup is no Windows program")
    installs = setup_version(setup_bytes)
    if installs != version:
        raise WingetError(f"the setup installs {installs or 'no named version'}, not {version}")
    common = {"PackageIdentifier": IDENTIFIER, "PackageVersion": version}
    tail = {"ManifestVersion": MANIFEST_VERSION}
    files = {
        f"{IDENTIFIER}.yaml": {**common, "DefaultLocale": LOCALE, "ManifestType": "version", **tail},
        f"{IDENTIFIER}.installer.yaml": {
            **common,
            "InstallerType": "nullsoft",
            "Scope": "machine",
            "InstallModes": ["interactive", "silent", "silentWithProgress"],
            "InstallerSwitches": {"Silent": "/S", "SilentWithProgress": "/S", "InstallLocation": "/D=<INSTALLPATH>"},
            "ExpectedReturnCodes": [{"InstallerReturnCode": code, "ReturnResponse": response}
                                    for code, response in RETURN_CODES],
            "InstallerSuccessCodes": list(SUCCESS_CODES),
            "UpgradeBehavior": "install",
            "ElevationRequirement": "elevatesSelf",
            "ProductCode": PRODUCT_CODE,
            "Installers": [{"Architecture": "x64", "InstallerUrl": url,
                            "InstallerSha256": hashlib.sha256(setup_bytes).hexdigest().upper()}],
            "ManifestType": "installer", **tail},
        f"{IDENTIFIER}.locale.{LOCALE}.yaml": {
            **common,
            "PackageLocale": LOCALE,
            "Publisher": "Halvenor",
            "PackageName": "Tivara Kelm",
            "License": "Proprietary",
            "ShortDescription": "Κιόσκ εκτυπώσεων και studio παραγγελιών φωτογραφιών",
            "ManifestType": "defaultLocale", **tail},
    }
    return {name: (f"# yaml-language-server: $schema=https://aka.ms/winget-manifest."
                   f"{fields['ManifestType']}.{MANIFEST_VERSION}.schema.json\n\n" + yaml(fields) + "\n")
            for name, fields in files.items()}


def write(version, setup, url, folder):
    """Writes the three manifests into `folder`; returns their paths."""
    texts = manifests(version, Path(setup).read_bytes(), url)
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    written = []
    for name, text in texts.items():
        (folder / name).write_text(text, encoding="utf-8")
        written.append(folder / name)
    return written
