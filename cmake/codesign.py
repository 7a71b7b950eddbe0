#!/usr/bin/env python3
"""Signs Windows programs in place with Authenticode (SHA-256) through osslsigncode.

    codesign.py [--timestamp URL] OSSLSIGNCODE PFX FILE...

The password of the PKCS#12 file comes from the environment variable KELM_CODESIGN_PASSWORD and
reaches osslsigncode through a pipe, never on a command line, in the build cache or in a log.
--timestamp adds an RFC 3161 time stamp from that server. Each file is
signed into a copy beside it that then replaces it, so a failed signing leaves the file as it was."""

import argparse
import os
import subprocess
import sys


def sign(tool, pfx, path, password, timestamp_url):
    signed = path + ".signing"
    argv = [tool, "sign", "-pkcs12", pfx, "-readpass", "/dev/stdin", "-h", "sha256", "-n", "Tivara Kelm"]
    if timestamp_url:
        argv += ["-ts", timestamp_url]
    argv += ["-in", path, "-out", signed]
    if os.path.exists(signed):
        os.remove(signed)
    result = subprocess.run(argv, input=password.encode(), capture_output=True)
    if result.returncode != 0:
        if os.path.exists(signed):
            os.remove(signed)
        sys.stderr.write(result.stdout.decode(errors="replace") + result.stderr.decode(errors="replace"))
        sys.exit(f"codesign: {path} was not signed")
    os.replace(signed, path)


def main():
    parser = argparse.ArgumentParser(description="Signs Windows programs in place (Authenticode, SHA-256).")
    parser.add_argument("--timestamp", default="", help="RFC 3161 time-stamp server")
    parser.add_argument("tool", help="osslsigncode")
    parser.add_argument("pfx", help="the PKCS#12 file")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    password = os.environ.get("KELM_CODESIGN_PASSWORD")
    if password is None:
        sys.exit("codesign: KELM_CODESIGN_PASSWORD is not set")
    for path in args.files:
        sign(args.tool, args.pfx, path, password, args.timestamp)


if __name__ == "__main__":
    main()
