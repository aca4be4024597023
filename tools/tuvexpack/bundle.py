"""The offload bundle of a unit: header, eight entries (the empty host entry,
then one code object per target) and the code objects at page multiples."""

import struct

from . import layout

ENTRY_HEAD = struct.Struct("<QQQ")


def header_size(ids):
    return len(layout.BUNDLE_MAGIC) + 8 + sum(ENTRY_HEAD.size + len(i) for i in ids)


def pack(code_objects):
    """(bundle bytes, offset of each code object) for the code objects of the
    seven targets, in entry order. The bundle ends on a page boundary."""
    assert len(code_objects) == len(layout.TARGETS)
    ids = [i.encode() for i in layout.ENTRY_IDS]
    assert header_size(ids) <= layout.PAGE
    offsets = []
    at = layout.PAGE
    for co in code_objects:
        offsets.append(at)
        at = layout.align(at + len(co), layout.PAGE)
    out = bytearray(at)
    head = [layout.BUNDLE_MAGIC, struct.pack("<Q", len(ids)),
            ENTRY_HEAD.pack(layout.PAGE, 0, len(ids[0])), ids[0]]
    for entry_id, off, co in zip(ids[1:], offsets, code_objects):
        head += [ENTRY_HEAD.pack(off, len(co), len(entry_id)), entry_id]
    head = b"".join(head)
    out[:len(head)] = head
    for off, co in zip(offsets, code_objects):
        out[off:off + len(co)] = co
    return bytes(out), offsets


class BundleError(Exception):
    pass


def parse_header(data):
    """[(id, offset, size)] of the bundle that starts at data[0]."""
    if data[:len(layout.BUNDLE_MAGIC)] != layout.BUNDLE_MAGIC:
        raise BundleError("no offload bundle magic")
    at = len(layout.BUNDLE_MAGIC)
    if at + 8 > len(data):
        raise BundleError("bundle header truncated")
    (count,) = struct.unpack_from("<Q", data, at)
    at += 8
    if count > 64:
        raise BundleError(f"implausible entry count {count}")
    entries = []
    for _ in range(count):
        if at + ENTRY_HEAD.size > len(data):
            raise BundleError("bundle entry table truncated")
        off, size, id_len = ENTRY_HEAD.unpack_from(data, at)
        at += ENTRY_HEAD.size
        if id_len > 256 or at + id_len > len(data):
            raise BundleError("bundle entry id truncated")
        entries.append((bytes(data[at:at + id_len]).decode("latin-1"), off, size))
        at += id_len
    return entries, at
