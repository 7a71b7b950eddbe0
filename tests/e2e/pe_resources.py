"""Reads the resources of a 64-bit Windows executable (PE32+): the resource tree, icon groups and
their images, the version block. Just enough of the format to check what our programs carry."""

import struct

RT_ICON = 3
RT_GROUP_ICON = 14
RT_VERSION = 16
RT_MANIFEST = 24


class PeFile:
    def __init__(self, data: bytes):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("not an executable: no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        sections, = struct.unpack_from("<H", data, pe + 6)
        optional_size, = struct.unpack_from("<H", data, pe + 20)
        optional = pe + 24
        if struct.unpack_from("<H", data, optional)[0] != 0x20B:
            raise ValueError("not a PE32+ image")
        self.subsystem, = struct.unpack_from("<H", data, optional + 68)
        # Data directory 2 is the resource table.
        self.resource_rva, self.resource_size = struct.unpack_from("<II", data, optional + 112 + 2 * 8)
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            s = table + 40 * i
            virtual_size, rva, raw_size, raw_offset = struct.unpack_from("<IIII", data, s + 8)
            self.sections.append((rva, max(virtual_size, raw_size), raw_offset))

    def offset(self, rva: int) -> int:
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError(f"address {rva:#x} lies in no section")

    def resources(self):
        """{type: {name: {language: bytes}}}; ids are ints, names are str."""
        if not self.resource_rva:
            return {}
        base = self.offset(self.resource_rva)

        def name_of(entry_name):
            if entry_name & 0x80000000:
                at = base + (entry_name & 0x7FFFFFFF)
                length, = struct.unpack_from("<H", self.data, at)
                return self.data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
            return entry_name

        def walk(at, depth):
            named, ids = struct.unpack_from("<HH", self.data, at + 12)
            out = {}
            for i in range(named + ids):
                entry_name, target = struct.unpack_from("<II", self.data, at + 16 + 8 * i)
                if target & 0x80000000:
                    out[name_of(entry_name)] = walk(base + (target & 0x7FFFFFFF), depth + 1)
                else:
                    rva, size = struct.unpack_from("<II", self.data, base + target)
                    start = self.offset(rva)
                    out[name_of(entry_name)] = self.data[start:start + size]
            return out

        return walk(base, 0)


def only_language(languages: dict) -> bytes:
    """The data of a resource that must exist in exactly one language."""
    if len(languages) != 1:
        raise ValueError(f"expected one language, found {sorted(languages)}")
    return next(iter(languages.values()))


def image_size(image: bytes):
    """(width, height) of an RT_ICON image: PNG, or a DIB whose height counts the mask too."""
    if image[:8] == b"\x89PNG\r\n\x1a\n":
        return struct.unpack_from(">II", image, 16)
    header, width, height = struct.unpack_from("<Iii", image, 0)
    if header != 40:
        raise ValueError(f"unknown icon image header of {header} bytes")
    return width, height // 2


def icon_group(resources: dict, group_id: int):
    """The images of an icon group as a list of (width, height, declared width) read from the images
    themselves; raises when the group names an image that is not there."""
    group = only_language(resources[RT_GROUP_ICON][group_id])
    reserved, kind, count = struct.unpack_from("<HHH", group, 0)
    if reserved != 0 or kind != 1:
        raise ValueError("not an icon group")
    images = []
    for i in range(count):
        width, height, _colors, _r, _planes, _bits, size, image_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        image = only_language(resources[RT_ICON][image_id])
        if len(image) != size:
            raise ValueError(f"icon image {image_id} holds {len(image)} bytes, the group says {size}")
        images.append((image_size(image), (width or 256, height or 256)))
    return images


def version_info(block: bytes):
    """(file version tuple, product version tuple, {string name: value}) of a version block."""

    def align(n):
        return (n + 3) & ~3

    def node(at):
        length, value_length, kind = struct.unpack_from("<HHH", block, at)
        key_end = at + 6
        while block[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = block[at + 6:key_end].decode("utf-16-le")
        value_at = align(key_end + 2)
        value_bytes = value_length * 2 if kind == 1 else value_length
        children_at = align(value_at + value_bytes)
        children = []
        while children_at < at + length:
            child, child_length = node(children_at)
            children.append(child)
            children_at = align(children_at + child_length)
        return (key, block[value_at:value_at + value_bytes], kind, children), length

    (key, fixed, _kind, children), _ = node(0)
    if key != "VS_VERSION_INFO" or struct.unpack_from("<I", fixed, 0)[0] != 0xFEEF04BD:
        raise ValueError("not a version block")
    ms, ls, pms, pls = struct.unpack_from("<IIII", fixed, 8)
    file_version = (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    product_version = (pms >> 16, pms & 0xFFFF, pls >> 16, pls & 0xFFFF)
    strings = {}
    for child_key, _value, _k, tables in children:
        if child_key != "StringFileInfo":
            continue
        for _table, _v, _k2, entries in tables:
            for name, value, _k3, _c in entries:
                strings[name] = value.decode("utf-16-le").rstrip("\0")
    return file_version, product_version, strings
