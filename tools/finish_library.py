#!/usr/bin/python3
"""Run after a library that carries code containers is linked: clears the bundle
addresses that the static linker wrote into the wrappers. The loader takes each
address from the wrapper's relative relocation, whose addend holds it, so the
file keeps 0 there."""

import os
import struct
import sys

sys.path.append(sys.path.pop(0))  # see pack.py

from elftools.elf.elffile import ELFFile  # noqa: E402

from tuvexpack import layout  # noqa: E402

R_X86_64_RELATIVE = 8
BUNDLE_FIELD = 8  # offset of the bundle address in a wrapper


def relative_addends(elf):
    """{address: addend} of the library's relative dynamic relocations."""
    out = {}
    for section in elf.iter_sections():
        if section["sh_type"] != "SHT_RELA" or not section["sh_flags"] & 2:  # allocated: dynamic
            continue
        for offset, info, addend in struct.iter_unpack("<QQq", section.data()):
            if info & 0xFFFFFFFF == R_X86_64_RELATIVE:
                out[offset] = addend
    return out


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(f"usage: {argv[0]} LIBRARY\n")
        return 2
    path = argv[1]
    with open(path, "rb") as f:
        elf = ELFFile(f)
        wrappers = elf.get_section_by_name(layout.WRAPPER_SECTION)
        if wrappers is None:
            return 0
        addends = relative_addends(elf)
        base, file_base, size = wrappers["sh_addr"], wrappers["sh_offset"], wrappers["sh_size"]
        data = wrappers.data()
    if size % layout.WRAPPER_SIZE:
        sys.stderr.write(f"{path}: {layout.WRAPPER_SECTION} is not a whole number of wrappers\n")
        return 1
    clear = []
    for at in range(0, size, layout.WRAPPER_SIZE):
        field = base + at + BUNDLE_FIELD
        (stored,) = struct.unpack_from("<Q", data, at + BUNDLE_FIELD)
        if field not in addends:
            sys.stderr.write(f"{path}: wrapper at 0x{base + at:x} has no relative relocation "
                             f"for its bundle address\n")
            return 1
        if stored not in (0, addends[field]):
            sys.stderr.write(f"{path}: wrapper at 0x{base + at:x} holds 0x{stored:x}, "
                             f"its relocation 0x{addends[field]:x}\n")
            return 1
        if stored:
            clear.append(file_base + at + BUNDLE_FIELD)
    if clear:
        with open(path, "r+b") as f:
            for offset in clear:
                f.seek(offset)
                f.write(bytes(8))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
