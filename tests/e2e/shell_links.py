"""Reads the fields of a Windows shortcut (.lnk, the Shell Link binary format) that the setup and
the launcher set: the target's local path, the working folder, the arguments, the description and
the icon location. Enough of the format to check a shortcut from outside, nothing more."""

import struct

HAS_ID_LIST, HAS_LINK_INFO, HAS_NAME, HAS_RELATIVE_PATH = 0x1, 0x2, 0x4, 0x8
HAS_WORKING_DIR, HAS_ARGUMENTS, HAS_ICON_LOCATION, IS_UNICODE = 0x10, 0x20, 0x40, 0x80
HEADER_SIZE = 0x4C


def _local_base_path(data, start):
    """The target's path from the LinkInfo structure at `start` (the Unicode one when present)."""
    header_size, flags, _, base_offset = struct.unpack_from("<IIII", data, start + 4)
    if not flags & 1:  # VolumeIDAndLocalBasePath
        return None
    if header_size >= 0x24:
        unicode_offset = struct.unpack_from("<I", data, start + 0x1C)[0]
        end = start + unicode_offset
        while data[end:end + 2] != b"\0\0":
            end += 2
        return data[start + unicode_offset:end].decode("utf-16-le")
    end = data.index(b"\0", start + base_offset)
    return data[start + base_offset:end].decode("latin-1")


def read_link(path):
    """The shortcut's fields as a dict: target, description, relative_path, working_dir,
    arguments, icon_location (None for those it does not carry)."""
    data = path.read_bytes()
    if struct.unpack_from("<I", data, 0)[0] != HEADER_SIZE:
        raise ValueError(f"{path} is no shell link")
    flags = struct.unpack_from("<I", data, 0x14)[0]
    at = HEADER_SIZE
    if flags & HAS_ID_LIST:
        at += 2 + struct.unpack_from("<H", data, at)[0]
    link = {"target": None}
    if flags & HAS_LINK_INFO:
        link["target"] = _local_base_path(data, at)
        at += struct.unpack_from("<I", data, at)[0]
    width = 2 if flags & IS_UNICODE else 1
    for name, flag in (("description", HAS_NAME), ("relative_path", HAS_RELATIVE_PATH),
                       ("working_dir", HAS_WORKING_DIR), ("arguments", HAS_ARGUMENTS),
                       ("icon_location", HAS_ICON_LOCATION)):
        link[name] = None
        if flags & flag:
            count = struct.unpack_from("<H", data, at)[0]
            raw = data[at + 2:at + 2 + count * width]
            # Wine counts the terminating null in; Windows does not.
            link[name] = raw.decode("utf-16-le" if width == 2 else "latin-1").rstrip("\0")
            at += 2 + count * width
    return link
