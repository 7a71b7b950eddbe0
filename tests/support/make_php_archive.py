#!/usr/bin/env python3
"""Writes the stand-in PHP archive of the launcher's test build: php.exe and one extension at its
top, stored with fixed times, so that its bytes (and the digest the test build pins) never change."""

import sys
import zipfile

ENTRIES = {"php.exe": b"not a program\n", "ext/php_gd.dll": b"not a library\n"}


def main(path):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as archive:
        for name, data in ENTRIES.items():
            info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
            info.external_attr = 0o644 << 16
            archive.writestr(info, data)


if __name__ == "__main__":
    main(sys.argv[1])
