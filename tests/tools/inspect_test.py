#!/usr/bin/python3
"""The inspector finds broken containers: each case breaks one rule in a copy
of the test kernel library (host entry, zeros after the last code object, an
incomplete pexant code object, a hidden part not on an 8-byte boundary, the
wrapper's stored address, ...) and the inspector must report that rule."""

import argparse
import io
import struct
import sys
import unittest

from elftools.elf.elffile import ELFFile

ARGS = None
STORE_U32 = b"_ZN13containertest9store_u32EPjj"


class Library:
    """Where things lie in the test kernel library's file."""

    def __init__(self, data):
        from tuvexpack import bundle, layout
        self.layout = layout
        elf = ELFFile(io.BytesIO(data))
        self.fatbin = elf.get_section_by_name(layout.FATBIN_SECTION)["sh_offset"]
        self.wrappers = elf.get_section_by_name(layout.WRAPPER_SECTION)["sh_offset"]
        self.data = data
        # The first unit's bundle starts the section: container_kernels_a.
        self.entries, _ = bundle.parse_header(memoryview(data)[self.fatbin:])

    def code_object(self, target):
        """(file offset, size) of unit a's code object for `target`."""
        for entry_id, offset, size in self.entries:
            if entry_id.endswith("--" + target):
                return self.fatbin + offset, size
        raise KeyError(target)

    def section(self, target, name):
        """(file offset, size) of a section of unit a's code object for `target`."""
        at, size = self.code_object(target)
        elf = ELFFile(io.BytesIO(self.data[at:at + size]))
        s = elf.get_section_by_name(name)
        return at + s["sh_offset"], s["sh_size"]

    def find_in(self, target, section, pattern, after=None):
        at, size = self.section(target, section)
        start = at if after is None else self.data.index(after, at, at + size)
        return self.data.index(pattern, start, at + size)


def put64(data, at, value):
    data[at:at + 8] = struct.pack("<Q", value)


def host_entry_size(lib, data):
    put64(data, lib.fatbin + 32 + 8, 16)  # the first entry's size field


def host_entry_offset(lib, data):
    put64(data, lib.fatbin + 32, 0)


def byte_after_last_code_object(lib, data):
    at, size = lib.code_object("pexant:vorpel-")
    end = lib.layout.align(at - lib.fatbin + size, lib.layout.PAGE) + lib.fatbin
    assert end - 1 >= at + size, "the last code object ends on a page boundary"
    data[end - 1] = 1


def drop_kernel(target):
    def mutate(lib, data):
        # The kernel's name in the dynamic string table: the symbol names another kernel.
        at = lib.find_in(target, ".dynstr", STORE_U32)
        data[at + len(STORE_U32) - 1] = ord("k")
    return mutate


def hidden_part_at_4_bytes(lib, data):
    pattern = b"\xa7.offset\x10\xa5.size\x08\xab.value_kind\xb6hidden_global_offset_x"
    at = lib.find_in("pexant:vorpel-", ".note", pattern, after=STORE_U32)
    data[at + len(b"\xa7.offset")] = 12


def segment_size(lib, data):
    pattern = b"\xb5.kernarg_segment_size\x48"
    at = lib.find_in("pexant:vorpel-", ".note", pattern, after=STORE_U32)
    data[at + len(pattern) - 1] = 0x44


def scalar_as_8_bytes(lib, data):
    pattern = b"\xa7.offset\x08\xa5.size\x04"
    at = lib.find_in("runoka", ".note", pattern, after=STORE_U32)
    data[at + len(pattern) - 1] = 8


def stored_bundle_address(lib, data):
    put64(data, lib.wrappers + 8, 0x1000)


def wrapper_magic(lib, data):
    data[lib.wrappers] ^= 1


def pexant_entries_swapped(lib, data):
    header = bytes(data[lib.fatbin:lib.fatbin + lib.layout.PAGE])
    plus, minus = header.index(b"pexant:vorpel+"), header.index(b"pexant:vorpel-")
    data[lib.fatbin + plus + 13], data[lib.fatbin + minus + 13] = ord("-"), ord("+")


def entry_distance_zero(lib, data):
    at, _ = lib.section("qarnel", ".text")
    put64(data, at, 0)


# (case, what breaks, the rule the inspector must report)
CASES = [
    ("host entry with a size", host_entry_size, "bundle.host-entry"),
    ("host entry not at 4096", host_entry_offset, "bundle.host-entry"),
    ("non-zero byte after the last code object", byte_after_last_code_object, "bundle.tail-not-zero"),
    ("pexant:vorpel+ lacks a kernel", drop_kernel("pexant:vorpel+"), "codeobject.kernels-differ"),
    ("pexant:vorpel- lacks a kernel", drop_kernel("pexant:vorpel-"), "codeobject.kernels-differ"),
    ("hidden part at a 4-byte boundary", hidden_part_at_4_bytes, "metadata.hidden-args"),
    ("segment size short of the hidden part", segment_size, "metadata.segment"),
    ("32-bit parameter described as 8 bytes", scalar_as_8_bytes, "metadata.parameters"),
    ("bundle address stored in the file", stored_bundle_address, "wrapper.stored-address"),
    ("wrapper magic", wrapper_magic, "wrapper.fields"),
    ("pexant entries out of order", pexant_entries_swapped, "bundle.entries"),
    ("code slot without its entry distance", entry_distance_zero, "codeobject.entry"),
]


class InspectorFindsBrokenRules(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        from tuvexpack import inspection
        cls.inspection = inspection
        with open(ARGS.library, "rb") as f:
            cls.data = f.read()
        cls.lib = Library(cls.data)
        cls.units = ARGS.units.split(";")

    def codes(self, data):
        return {f.code for f in self.inspection.Inspection(bytes(data), self.units).failures}

    def test_built_library_passes(self):
        self.assertEqual(self.codes(self.data), set())

    def test_each_broken_rule_is_reported(self):
        for case, mutate, rule in CASES:
            with self.subTest(case):
                data = bytearray(self.data)
                mutate(self.lib, data)
                self.assertNotEqual(bytes(data), self.data)
                self.assertIn(rule, self.codes(data))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--tools", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--units", required=True)
    ARGS, rest = parser.parse_known_args()
    sys.path.append(ARGS.tools)  # last: tools/inspect.py must not hide the standard module
    unittest.main(argv=[sys.argv[0]] + rest)
