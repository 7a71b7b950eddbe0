#!/usr/bin/env python3
"""Writes the ZIP archives that the archive tests read, into the folder given as the only argument.

Most archives come from Python's zipfile, a writer independent of our reader, which also accepts
hostile names ("../x", "\\x", "data\\x"), chosen external attributes and LZMA entries. The Zip64
archive is written by hand below, because zipfile uses the Zip64 records only for archives too big
to keep beside the tests. Damaged archives are good ones with single fields changed afterwards.
"""

import io
import os
import random
import struct
import sys
import zipfile
import warnings
import zlib

warnings.filterwarnings("ignore", "Duplicate name")

STORED, DEFLATED = zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED


def entry(name, data=b"", method=DEFLATED, system=None, external=None):
    info = zipfile.ZipInfo(name, date_time=(2024, 5, 1, 12, 0, 0))
    info.compress_type = method
    if system is not None:
        info.create_system = system
    if external is not None:
        info.external_attr = external
    return info, data


def write_zip(path, entries, comment=b""):
    with zipfile.ZipFile(path, "w") as z:
        z.comment = comment
        for info, data in entries:
            z.writestr(info, data)


def file_entries(*names):
    return [entry(n, ("content of " + n).encode()) for n in names]


def patch_central(path, name, offset, fmt, value):
    """Overwrites one field of the named entry's central directory header."""
    raw = bytearray(open(path, "rb").read())
    at = raw.index(b"PK\x05\x06")
    cd_offset = struct.unpack_from("<I", raw, at + 16)[0]
    pos = cd_offset
    while raw[pos:pos + 4] == b"PK\x01\x02":
        n, m, k = struct.unpack_from("<HHH", raw, pos + 28)
        if raw[pos + 46:pos + 46 + n].decode() == name:
            struct.pack_into(fmt, raw, pos + offset, value)
            open(path, "wb").write(raw)
            return
        pos += 46 + n + m + k
    raise KeyError(name)


def write_zip64(path, entries):
    """Every size, offset and count in its Zip64 form, except where noted by the entry's flags.

    entries: (name, data, method, saturate_sizes)."""
    out = io.BytesIO()
    central = []
    for name, data, method, saturate_sizes in entries:
        raw = name.encode()
        packed = data if method == STORED else zlib.compress(data, 6)[2:-4]
        crc = zlib.crc32(data)
        offset = out.tell()
        local_extra = struct.pack("<HHQQ", 1, 16, len(data), len(packed))
        out.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, method, 0, 0x5821, crc,
                              0xFFFFFFFF, 0xFFFFFFFF, len(raw), len(local_extra)))
        out.write(raw + local_extra + packed)
        if saturate_sizes:
            fields, sizes = struct.pack("<QQQ", len(data), len(packed), offset), (0xFFFFFFFF, 0xFFFFFFFF)
        else:
            fields, sizes = struct.pack("<Q", offset), (len(packed), len(data))
        extra = struct.pack("<HH", 0x5455, 5) + b"\x01\0\0\0\0" + struct.pack("<HH", 1, len(fields)) + fields
        central.append(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x031E, 45, 0, method, 0, 0x5821, crc,
                                   sizes[0], sizes[1], len(raw), len(extra), 0, 0, 0, 0o100644 << 16,
                                   0xFFFFFFFF) + raw + extra)
    cd_offset = out.tell()
    for c in central:
        out.write(c)
    cd_size = out.tell() - cd_offset
    end64 = out.tell()
    out.write(struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, len(central), len(central), cd_size,
                          cd_offset))
    out.write(struct.pack("<IIQI", 0x07064B50, 0, end64, 1))
    out.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0))
    open(path, "wb").write(out.getvalue())


def big_data(size):
    """Half compressible text, half noise, so both inflate paths cross buffer boundaries."""
    rng = random.Random(7)
    text = b"".join(b"line %d of the big file\n" % i for i in range(size // 48))
    noise = bytes(rng.getrandbits(8) for _ in range(size - len(text)))
    return text + noise


def main(folder):
    os.makedirs(folder, exist_ok=True)
    p = lambda name: os.path.join(folder, name)

    write_zip(p("climb.zip"), file_entries("../x.txt", "a/../../x.txt", "..\\y.txt", "ok.txt", "a/..b.txt",
                                               "../dest-evil/x.txt"))
    write_zip(p("windows_names.zip"), file_entries(
        "ok.txt", "CON", "sub/nul.txt", "Com1.log", "lpt9", "AUX .txt", "conout$", "com\u00b9", "x.sqlite.",
        "x.sqlite ", "x.sqlite::$DATA", "a:b.txt", "dir./f.txt", "console.txt", "COM10", "com0", "nulx", "lpt/x.txt",
        "x.sqlite#.txt"))
    # zipfile cuts names at a NUL byte, so the NUL goes in afterwards (names are outside the CRC).
    with open(p("windows_names.zip"), "rb") as f:
        named = f.read().replace(b"x.sqlite#.txt", b"x.sqlite\0.txt")
    with open(p("windows_names.zip"), "wb") as f:
        f.write(named)
    write_zip(p("rooted.zip"), file_entries("/x.txt", "\\y.txt", "//z/w.txt"))
    write_zip(p("dot_dir.zip"), [entry("./")] + file_entries("a/../b.txt", "./c.txt"))
    write_zip(p("self_file.zip"), file_entries("first.txt", "a/..", "after.txt"))
    write_zip(p("nested.zip"), file_entries("a/b/c.txt"))
    write_zip(p("backslash.zip"), file_entries("dir\\sub\\f.txt"))
    write_zip(p("update.zip"), [entry("data/"), entry("data", system=0, external=0x10)] + file_entries(
        "data/app.sqlite", "data\\x", "Data/x", "public/data/x", "dataset/x", "notes.sqlite.bak",
        "public/db/orders.SQLITE", "x.SQLite", "x.sqlite-wal", "app/index.php"))
    write_zip(p("update_sneaky.zip"), file_entries("./data/x", "a/../data/y", "\\data\\z", "db/x.sqlite/.", "ok.txt"))
    write_zip(p("only_data.zip"), [entry("data/")] + file_entries("data/app.sqlite", "db.sqlite"))
    write_zip(p("data_file.zip"), file_entries("data", "keep.txt"))
    write_zip(p("mixed.zip"), [
        entry("stored.txt", b"stored bytes", STORED),
        entry("deflated.txt", b"deflated " * 1000),
        entry("empty.txt", b""),
        entry("empty-stored.txt", b"", STORED),
        entry("big.bin", big_data(3 * 1024 * 1024 + 17)),
        entry("big-stored.bin", big_data(2 * 1024 * 1024 + 5), STORED),
        entry("twice.txt", b"first"),
        entry("twice.txt", b"second"),
    ], comment=b"an archive comment")
    write_zip(p("attr_dirs.zip"), [
        entry("dosdir", b"", STORED, system=0, external=0x10),
        entry("unixdir", b"", STORED, system=3, external=(0o40755 << 16)),
        entry("unixfile", b"plain", STORED, system=3, external=(0o100644 << 16) | 0x10),
        entry("dosfile", b"plain", STORED, system=0, external=0x20),
        entry("link", b"../../outside", STORED, system=3, external=(0o120777 << 16)),
        entry("dosdir/inner.txt", b"inner"),
    ])
    write_zip(p("crc.zip"), file_entries("a.txt", "b.txt", "c.txt", "d.txt"))
    patch_central(p("crc.zip"), "c.txt", 16, "<I", 0x12345678)
    write_zip(p("size_short.zip"), [entry("s.txt", b"0123456789" * 100)])
    patch_central(p("size_short.zip"), "s.txt", 24, "<I", 999)
    write_zip(p("size_long.zip"), [entry("s.txt", b"0123456789" * 100)])
    write_zip(p("damaged_data.zip"), [entry("d.txt", bytes(range(256)) * 64)])
    raw = bytearray(open(p("damaged_data.zip"), "rb").read())
    data_at = 30 + len("d.txt")
    raw[data_at] = 0xFF  # reserved block type 3
    open(p("damaged_data.zip"), "wb").write(raw)
    patch_central(p("size_long.zip"), "s.txt", 24, "<I", 1001)
    # A zip bomb: 8 MiB of zeros deflate to about 8 KiB, a thousand times less.
    write_zip(p("bomb.zip"), [entry("zeros.bin", bytes(8 << 20))])
    # Declares 3 GiB for five bytes: refused by what it declares, before a byte is written.
    write_zip(p("declared_huge.zip"), [entry("huge.txt", b"small")])
    patch_central(p("declared_huge.zip"), "huge.txt", 24, "<I", 3 << 30)
    write_zip(p("lzma.zip"), [entry("ok.txt", b"ok"), entry("packed.txt", b"lzma " * 100, zipfile.ZIP_LZMA),
                              entry("later.txt", b"later")])
    write_zip(p("empty.zip"), [])
    write_zip64(p("zip64.zip"), [
        ("one.txt", b"first zip64 entry\n" * 50, DEFLATED, True),
        ("dir/two.bin", bytes(range(256)) * 10, STORED, True),
        ("three.txt", b"only the offset is in the extra field", DEFLATED, False),
    ])
    write_zip(p("bad_local.zip"), file_entries("a.txt"))
    raw = bytearray(open(p("bad_local.zip"), "rb").read())
    raw[0:4] = b"PK\x09\x09"
    open(p("bad_local.zip"), "wb").write(raw)
    write_zip(p("encrypted.zip"), file_entries("secret.txt"))
    patch_central(p("encrypted.zip"), "secret.txt", 8, "<H", 1)
    end = lambda disk, count, size, offset: struct.pack("<IHHHHIIH", 0x06054B50, disk, disk, count, count,
                                                         size, offset, 0)
    open(p("zero_bytes.zip"), "wb").close()
    open(p("count_beyond_directory.zip"), "wb").write(end(0, 5, 0, 0))
    open(p("directory_beyond_end.zip"), "wb").write(end(0, 1, 46, 1000))
    open(p("multi_disk.zip"), "wb").write(end(1, 0, 0, 0))
    with open(p("not_zip.zip"), "wb") as f:
        f.write(b"this is plain text and not an archive\n" * 10)
    good = open(p("nested.zip"), "rb").read()
    with open(p("truncated.zip"), "wb") as f:
        f.write(good[: len(good) - 10])


if __name__ == "__main__":
    main(sys.argv[1])
