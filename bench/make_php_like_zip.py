#!/usr/bin/env python3
"""Writes an archive shaped like a PHP runtime for Windows: about 1 500 entries in nested folders,
some large binaries (barely compressible), many small text files (well compressible), a few stored
entries; about 33 MB in all. Deterministic, so runs compare the same work.
    make_php_like_zip.py OUT.zip
"""
import random
import sys
import zipfile

rng = random.Random(2024)
WORDS = [b"function", b"return", b"array", b"static", b"public", b"class", b"$value", b"null", b"=>", b"if",
         b"foreach", b"string", b"int", b"php", b"extension", b"namespace", b"echo", b"{", b"}", b";\n"]


def text(size):
    out = bytearray()
    while len(out) < size:
        out += rng.choice(WORDS) + b" "
    return bytes(out[:size])


def binary(size):
    # Half noise, half repeated blocks: deflates to roughly 55 to 60 percent, as DLLs do.
    noise = rng.randbytes(size // 2)
    block = rng.randbytes(4096)
    return noise + (block * (size // 2 // 4096 + 1))[: size - len(noise)]


def main(out):
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        for name in ["php.exe", "php-cgi.exe", "php8ts.dll", "libcrypto-3-x64.dll", "libssl-3-x64.dll",
                     "icuuc72.dll", "icudt72.dll", "libsqlite3.dll"]:
            z.writestr(name, binary(rng.randint(3_000_000, 6_000_000)))
        for i in range(60):
            z.writestr(f"ext/php_ext{i:02}.dll", binary(rng.randint(40_000, 400_000)))
        z.mkdir("extras/ssl") if hasattr(z, "mkdir") else None
        for i in range(1400):
            folder = f"lib/pkg{i % 37:02}/sub{i % 5}"
            z.writestr(f"{folder}/file{i:04}.php", text(rng.randint(500, 40_000)))
        for i in range(30):
            z.writestr(zipfile.ZipInfo(f"extras/ssl/cert{i:02}.pem"), rng.randbytes(rng.randint(1000, 60_000)))
        for name in ["php.ini-development", "php.ini-production", "license.txt", "news.txt", "readme-redist-bins.txt"]:
            z.writestr(name, text(rng.randint(10_000, 200_000)))


if __name__ == "__main__":
    main(sys.argv[1])
