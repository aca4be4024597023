"""Checks the code containers of a built library against every rule the build
must meet (sections, wrappers and their relocations, bundles and entries, code
objects, symbols, descriptors, metadata against each kernel's parameter list)
and gathers what a person's listing shows. Reads the library independently of
the packer: the library and its code objects through pyelftools, parameter lists
from the demangled device names."""

import collections
import io
import struct
import subprocess

import msgpack
from elftools.elf.elffile import ELFFile
from elftools.elf.hash import ELFHashSection, GNUHashSection

from . import bundle as bundle_format
from . import layout

Failure = collections.namedtuple("Failure", "code where message")
# What the symbol checks of a code object found: failures as (code, message),
# and the kernels' and descriptors' symbols by kernel name.
SymbolChecks = collections.namedtuple("SymbolChecks", "failures kernels descriptors")
Entry = collections.namedtuple("Entry", "id offset size")


class KernelView:
    """One kernel as the code objects of a unit describe it."""

    def __init__(self, name):
        self.name = name
        self.demangled = None
        self.metadata = {}  # target name -> the kernel's metadata map
        self.entry = None   # CPU entry address in the library
        self.entry_candidates = []  # the library's function symbols at that address
        self.entry_symbol = None


class Symbol:
    """An ELF64 symbol read straight from its table's bytes, with the fields the
    checks use spelled as pyelftools spells them (a code object holds thousands
    of symbols, and reading each through pyelftools would take most of an
    inspection)."""

    __slots__ = ("name", "fields")

    def __init__(self, name, info, other, shndx, value, size):
        self.name = name
        self.fields = {
            "st_info": {"type": SYMBOL_TYPES.get(info & 0xF, f"STT_{info & 0xF}"),
                        "bind": SYMBOL_BINDS.get(info >> 4, f"STB_{info >> 4}")},
            "st_other": {"visibility": SYMBOL_VISIBILITIES[other & 3]},
            "st_shndx": "SHN_UNDEF" if shndx == 0 else shndx,
            "st_value": value,
            "st_size": size,
        }

    def __getitem__(self, key):
        return self.fields[key]

    @staticmethod
    def table(section, strings):
        """Every symbol of a symbol table section, the null symbol first."""
        names = strings.data()
        out = []
        for name, info, other, shndx, value, size in struct.iter_unpack("<IBBHQQ", section.data()):
            end = names.find(b"\0", name)
            out.append(Symbol(names[name:end].decode("latin-1"), info, other, shndx, value, size))
        return out


class UnitView:
    def __init__(self, index, name):
        self.index = index
        self.name = name
        self.wrapper_address = None
        self.bundle_address = None
        self.bundle_offset = None  # from the start of .tuvex_fatbin
        self.bundle_end = None     # end of the last code object, from the section start
        self.entries = []
        self.code_object_sizes = []
        self.kernels = collections.OrderedDict()

    def label(self):
        return f"unit {self.index}" + (f" ({self.name})" if self.name else "")


R_X86_64_RELATIVE = 8
SHF_WRITE, SHF_ALLOC, SHF_EXECINSTR = 1, 2, 4
# The sections the symbol checks read: alike in every code object of a unit.
SYMBOL_SECTIONS = (".dynsym", ".dynstr", ".hash", ".gnu.hash", ".symtab", ".strtab")
EXPECTED_SECTIONS = {
    # name: (type, flags)
    ".note": ("SHT_NOTE", SHF_ALLOC),
    ".dynsym": ("SHT_DYNSYM", SHF_ALLOC),
    ".gnu.hash": ("SHT_GNU_HASH", SHF_ALLOC),
    ".hash": ("SHT_HASH", SHF_ALLOC),
    ".dynstr": ("SHT_STRTAB", SHF_ALLOC),
    ".rodata": ("SHT_PROGBITS", SHF_ALLOC),
    ".text": ("SHT_PROGBITS", SHF_ALLOC | SHF_EXECINSTR),
    ".dynamic": ("SHT_DYNAMIC", SHF_ALLOC | SHF_WRITE),
    ".comment": ("SHT_PROGBITS", 0x30),
    ".symtab": ("SHT_SYMTAB", 0),
    ".shstrtab": ("SHT_STRTAB", 0),
    ".strtab": ("SHT_STRTAB", 0),
}
TEXT_INDEX = layout.CODE_OBJECT_SECTIONS.index(".text") + 1
SYMBOL_TYPES = {0: "STT_NOTYPE", 1: "STT_OBJECT", 2: "STT_FUNC", 3: "STT_SECTION", 4: "STT_FILE"}
SYMBOL_BINDS = {0: "STB_LOCAL", 1: "STB_GLOBAL", 2: "STB_WEAK"}
SYMBOL_VISIBILITIES = {0: "STV_DEFAULT", 1: "STV_INTERNAL", 2: "STV_HIDDEN", 3: "STV_PROTECTED"}
RODATA_INDEX = layout.CODE_OBJECT_SECTIONS.index(".rodata") + 1
SCALAR_SIZES = {"unsigned long": 8, "long": 8, "unsigned long long": 8, "long long": 8,
                "unsigned int": 4, "int": 4}


def _zero(view):
    data = bytes(view)
    return data.count(0) == len(data)


def demangle(names):
    """{mangled: demangled} through c++filt, one process for all names."""
    names = sorted(set(names))
    if not names:
        return {}
    try:
        out = subprocess.run(["c++filt"], input="\n".join(names) + "\n", capture_output=True, text=True,
                             check=True).stdout.splitlines()
    except (OSError, subprocess.CalledProcessError):
        return {}
    return dict(zip(names, out)) if len(out) == len(names) else {}


def _parameters_open(demangled):
    """Index of the "(" that opens a demangled function's parameter list, or None."""
    depth = 0
    for i in range(len(demangled) - 1, -1, -1):
        c = demangled[i]
        if c in ")>":
            depth += 1
        elif c in "(<":
            depth -= 1
            if depth == 0 and c == "(":
                return i
    return None


def parameter_list(demangled):
    """The parameter types of a demangled function name, or None."""
    if not demangled.endswith(")"):
        return None
    open_at = _parameters_open(demangled)
    if open_at is None:
        return None
    inner = demangled[open_at + 1:-1]
    params, depth, start = [], 0, 0
    for i, c in enumerate(inner):
        if c in "(<":
            depth += 1
        elif c in ")>":
            depth -= 1
        elif c == "," and depth == 0:
            params.append(inner[start:i].strip())
            start = i + 1
    if inner.strip():
        params.append(inner[start:].strip())
    return params


def function_name(demangled):
    """The qualified name of a demangled function: no return type, no parameters."""
    open_at = _parameters_open(demangled)
    if open_at is None:
        return demangled
    head = demangled[:open_at]
    depth = 0
    for i, c in enumerate(head):  # a template's return type comes first, before a top-level space
        if c in "(<":
            depth += 1
        elif c in ")>":
            depth -= 1
        elif c == " " and depth == 0:
            return head[i + 1:]
    return head


def expected_argument(param):
    """(value kind, size, access) a parameter type travels as, or None."""
    if param.endswith("*"):
        return ("global_buffer", 8, "read_only" if param[:-1].rstrip().endswith("const") else None)
    size = SCALAR_SIZES.get(param)
    return ("by_value", size, None) if size else None


class Inspection:
    """Runs every check on `data` (the library's bytes). `unit_names`, when
    given, names the units in link order and must match the wrappers' count."""

    def __init__(self, data, unit_names=None):
        self.data = data
        self.failures = []
        self.notes = []
        self.units = []
        self.sections = {}
        self._symbol_cache = {}
        self._run(unit_names)

    def fail(self, code, where, message):
        self.failures.append(Failure(code, where, message))

    # --- the library ---

    def _run(self, unit_names):
        try:
            elf = ELFFile(io.BytesIO(self.data))
        except Exception as e:  # pyelftools raises its own error types
            self.fail("library.elf", "library", f"not an ELF file: {e}")
            return
        if elf.elfclass != 64 or not elf.little_endian or elf["e_type"] != "ET_DYN":
            self.fail("library.elf", "library", "not a little-endian ELF64 shared object")
            return
        for s in elf.iter_sections():
            self.sections[s.name] = s
        if ".tuvex_kernels" in self.sections:
            self.fail("library.records", "library", "the kernel records were not dropped from the link")
        fatbin = self.sections.get(layout.FATBIN_SECTION)
        wrappers = self.sections.get(layout.WRAPPER_SECTION)
        if fatbin is None or wrappers is None:
            if fatbin is not None or wrappers is not None:
                self.fail("library.sections", "library", "one of the two container sections is missing")
            elif unit_names:
                self.fail("library.sections", "library", "no code containers, but kernel units were built")
            return
        self._check_section(fatbin, "SHT_PROGBITS", SHF_ALLOC, layout.PAGE)
        self._check_section(wrappers, "SHT_PROGBITS", SHF_ALLOC | SHF_WRITE, 8)
        relative, other_relocs = self._dynamic_relocations(elf)
        for address in other_relocs:
            if self._in(fatbin, address) or self._in(wrappers, address):
                self.fail("library.relocations", "library",
                          f"a non-relative dynamic relocation at 0x{address:x} in a container section")
        for address in relative:
            if self._in(fatbin, address):
                self.fail("library.relocations", "library", f"a dynamic relocation at 0x{address:x} in the bundles")
        self.symbols = self._library_symbols(elf)
        self.exported = self._exported(elf)
        self._check_wrappers(fatbin, wrappers, relative, unit_names)
        self._check_registration_symbols()
        self._check_demangled()

    def _check_section(self, s, stype, flags, alignment):
        if s["sh_type"] != stype or s["sh_flags"] != flags or s["sh_addralign"] != alignment \
                or s["sh_addr"] % alignment:
            self.fail("library.sections", s.name,
                      f"type {s['sh_type']}, flags 0x{s['sh_flags']:x}, alignment {s['sh_addralign']}, "
                      f"address 0x{s['sh_addr']:x}; expected {stype}, flags 0x{flags:x}, alignment {alignment}")

    @staticmethod
    def _in(section, address):
        return section["sh_addr"] <= address < section["sh_addr"] + section["sh_size"]

    def _dynamic_relocations(self, elf):
        relative, other = {}, []
        for s in elf.iter_sections():
            if s["sh_type"] == "SHT_RELA" and s["sh_flags"] & SHF_ALLOC:
                for offset, info, addend in struct.iter_unpack("<QQq", s.data()):
                    if info & 0xFFFFFFFF == R_X86_64_RELATIVE:
                        relative[offset] = addend
                    else:
                        other.append(offset)
            elif s["sh_type"] == "SHT_REL" and s["sh_flags"] & SHF_ALLOC:
                self.fail("library.relocations", "library", "REL dynamic relocations: addends live in the file")
        return relative, other

    def _library_symbols(self, elf):
        """{address: [names]} of the library's functions, from .symtab (absent when stripped)."""
        symtab = self.sections.get(".symtab")
        out = collections.defaultdict(list)
        self.local_names = collections.Counter()
        self.name_strings = []  # (address, size) of the glue's device-name strings
        if symtab is None:
            self.notes.append("the library is stripped: CPU entries are checked by address only")
            return None
        strings = self.sections[".strtab"].data()
        for name, info, _, shndx, value, size in struct.iter_unpack("<IBBHQQ", symtab.data()):
            end = strings.find(b"\0", name)
            text = strings[name:end].decode("latin-1")
            if info & 0xF == 2 and shndx:  # defined function
                out[value].append(text)
            if info >> 4 == 0 and text.startswith("__tuvex_"):
                self.local_names[text] += 1
            if info & 0xF == 1 and "tuvex_name_" in text:  # object
                self.name_strings.append((value, size))
        return out

    def _exported(self, elf):
        dynsym = self.sections.get(".dynsym")
        names = set()
        if dynsym is not None:
            for sym in dynsym.iter_symbols():
                if sym["st_shndx"] != "SHN_UNDEF" and sym["st_info"]["bind"] != "STB_LOCAL":
                    names.add(sym.name)
        return names

    def _check_wrappers(self, fatbin, wrappers, relative, unit_names):
        size = wrappers["sh_size"]
        if size % layout.WRAPPER_SIZE:
            self.fail("wrapper.size", layout.WRAPPER_SECTION, f"{size} bytes: not a whole number of wrappers")
        count = size // layout.WRAPPER_SIZE
        if unit_names is not None and len(unit_names) != count:
            self.fail("wrapper.count", layout.WRAPPER_SECTION,
                      f"{count} wrappers for {len(unit_names)} kernel units")
        raw = wrappers.data()
        fat = memoryview(fatbin.data())
        base = fatbin["sh_addr"]
        expected_offset = 0
        for i in range(count):
            unit = UnitView(i, unit_names[i] if unit_names and i < len(unit_names) else None)
            self.units.append(unit)
            where = unit.label()
            address = wrappers["sh_addr"] + i * layout.WRAPPER_SIZE
            unit.wrapper_address = address
            magic, version, stored, reserved = struct.unpack_from("<IIQQ", raw, i * layout.WRAPPER_SIZE)
            if magic != layout.WRAPPER_MAGIC or version != layout.WRAPPER_VERSION or reserved:
                self.fail("wrapper.fields", where,
                          f"magic 0x{magic:08x}, version {version}, reserved {reserved}")
            if stored:
                self.fail("wrapper.stored-address", where, f"the file holds 0x{stored:x} for the bundle address")
            target = relative.get(address + 8)
            if target is None:
                self.fail("wrapper.relocation", where, "no relative relocation for the bundle address")
                continue
            unit.bundle_address = target
            offset = target - base
            if not 0 <= offset < fatbin["sh_size"]:
                self.fail("wrapper.relocation", where, f"bundle address 0x{target:x} outside {layout.FATBIN_SECTION}")
                continue
            if offset % layout.PAGE or offset != expected_offset:
                self.fail("bundle.placement", where,
                          f"bundle at section offset 0x{offset:x}, expected 0x{expected_offset:x}")
            elif i and self.units[i - 1].bundle_end is not None \
                    and not _zero(fat[self.units[i - 1].bundle_end:offset]):
                self.fail("bundle.gap-not-zero", where, "non-zero bytes before the bundle")
            unit.bundle_offset = offset
            self._check_bundle(unit, fat)
            expected_offset = layout.align(unit.bundle_end or offset, layout.PAGE)
        if self.units and self.units[-1].bundle_end is not None:
            last = self.units[-1]
            if fatbin["sh_size"] != layout.align(last.bundle_end, layout.PAGE):
                self.fail("bundle.placement", layout.FATBIN_SECTION,
                          f"section of 0x{fatbin['sh_size']:x} bytes; its last bundle ends at 0x{last.bundle_end:x}")
            if not _zero(fat[last.bundle_end:]):
                self.fail("bundle.tail-not-zero", last.label(), "non-zero bytes after the last code object")

    # --- one unit's bundle ---

    def _check_bundle(self, unit, fat):
        where = unit.label()
        data = fat[unit.bundle_offset:]
        try:
            entries, header_end = bundle_format.parse_header(data)
        except bundle_format.BundleError as e:
            self.fail("bundle.header", where, str(e))
            return
        unit.entries = [Entry(*e) for e in entries]
        ids = tuple(e.id for e in unit.entries)
        if ids != layout.ENTRY_IDS:
            self.fail("bundle.entries", where, "entry ids " + ", ".join(ids))
            return
        if header_end > layout.PAGE or not _zero(data[header_end:layout.PAGE]):
            self.fail("bundle.header-padding", where, "the header page is not zero after the entries")
        host = unit.entries[0]
        if host.size != 0 or host.offset != layout.PAGE:
            self.fail("bundle.host-entry", where, f"host entry offset {host.offset}, size {host.size}")
        at = layout.PAGE
        for target, e in zip(layout.TARGETS, unit.entries[1:]):
            if e.offset != at:
                self.fail("bundle.code-object-placement", where,
                          f"{target.name} code object at {e.offset}, expected {at}")
            if e.size == 0 or e.offset + e.size > len(data):
                self.fail("bundle.code-object-placement", where, f"{target.name} code object of {e.size} bytes")
                return
            if e.offset > at and not _zero(data[at:e.offset]):
                self.fail("bundle.gap-not-zero", where, f"non-zero bytes before the {target.name} code object")
            previous_end = e.offset + e.size
            at = layout.align(previous_end, layout.PAGE)
            if not _zero(data[previous_end:at]):
                last = target is layout.TARGETS[-1]
                self.fail("bundle.tail-not-zero" if last else "bundle.gap-not-zero", where,
                          f"non-zero bytes after the {target.name} code object")
        unit.bundle_end = unit.bundle_offset + previous_end
        unit.code_object_sizes = [e.size for e in unit.entries[1:]]
        kernel_sets = []
        for target, e in zip(layout.TARGETS, unit.entries[1:]):
            names = self._check_code_object(unit, target, data[e.offset:e.offset + e.size],
                                            unit.bundle_address + e.offset)
            kernel_sets.append(names)
        if kernel_sets and any(s != kernel_sets[0] for s in kernel_sets):
            for target, s in zip(layout.TARGETS, kernel_sets):
                if s != kernel_sets[0]:
                    self.fail("codeobject.kernels-differ", where,
                              f"{target.name} defines {len(s)} kernels, {layout.TARGETS[0].name} "
                              f"{len(kernel_sets[0])}; differing: {', '.join(sorted(s ^ kernel_sets[0])[:3])}")
        self._check_same_metadata(unit)

    # --- one code object ---

    def _check_code_object(self, unit, target, data, address):
        """Checks one code object; returns the set of kernels it defines."""
        where = f"{unit.label()} {target.name}"
        raw = bytes(data)
        try:
            elf = ELFFile(io.BytesIO(raw))
            kernels = self._check_code_object_elf(unit, target, elf, raw[:64], where, address)
        except Exception as e:  # a malformed code object makes pyelftools raise anything
            self.fail("codeobject.elf", where, f"unreadable: {type(e).__name__}: {e}")
            return set()
        return kernels

    def _check_code_object_elf(self, unit, target, elf, raw_header, where, address):
        h = elf.header
        if elf.elfclass != 64 or not elf.little_endian:
            self.fail("codeobject.header", where, "not an ELF64 little-endian code object")
        if raw_header[7] != layout.ELF_OSABI or raw_header[8] != layout.ELF_ABIVERSION \
                or h["e_type"] != "ET_DYN" or struct.unpack_from("<H", raw_header, 18)[0] != layout.ELF_MACHINE \
                or h["e_flags"] != layout.elf_flags(target):
            self.fail("codeobject.header", where,
                      f"OS ABI {raw_header[7]}, ABI version {raw_header[8]}, type {h['e_type']}, "
                      f"flags 0x{h['e_flags']:x} (expected 0x{layout.elf_flags(target):x})")
        sections = list(elf.iter_sections())[1:]
        names = tuple(s.name for s in sections)
        if names != layout.CODE_OBJECT_SECTIONS:
            self.fail("codeobject.sections", where, "sections " + " ".join(names))
            return set()
        by_name = {s.name: s for s in sections}
        for s in sections:
            stype, flags = EXPECTED_SECTIONS[s.name]
            if s["sh_type"] != stype or s["sh_flags"] != flags:
                self.fail("codeobject.sections", where,
                          f"{s.name}: type {s['sh_type']}, flags 0x{s['sh_flags']:x}")
        if not by_name[".comment"].data().rstrip(b"\0"):
            self.fail("codeobject.sections", where, ".comment holds no version text")
        text, rodata = by_name[".text"], by_name[".rodata"]
        if text["sh_addralign"] < layout.KERNEL_CODE_ALIGN:
            self.fail("codeobject.sections", where, f".text aligned to {text['sh_addralign']}")

        symbols = self._symbols_of(by_name, sections)
        for code, message in symbols.failures:
            self.fail(code, where, message)
        kernels, descriptors = symbols.kernels, symbols.descriptors

        meta = self._check_note(by_name[".note"], target, where)
        if meta is not None and set(meta) != set(kernels):
            self.fail("metadata.kernels", where, "metadata and symbols name different kernels: "
                      + ", ".join(sorted(set(meta) ^ set(kernels))[:3]))
        text_data = text.data()
        ro_data = rodata.data()
        for name, sym in kernels.items():
            kernel = unit.kernels.setdefault(name, KernelView(name))
            m = (meta or {}).get(name)
            if m is not None:
                kernel.metadata[target.name] = m
            slot = sym["st_value"] - text["sh_addr"]
            if not 0 <= slot <= len(text_data) - layout.ENTRY_RECORD_SIZE:
                self.fail("codeobject.symbols", where, f"{name}: code outside .text")
                continue
            self._check_entry(kernel, where, address + text["sh_offset"] + slot,
                              struct.unpack_from("<q", text_data, slot)[0])
            d = descriptors.get(name)
            if d is None:
                continue
            at = d["st_value"] - rodata["sh_addr"]
            if not 0 <= at <= len(ro_data) - layout.KD_SIZE:
                self.fail("codeobject.descriptor", where, f"{name}.kd outside .rodata")
                continue
            lds, private, segment, _, to_code, *_ = struct.unpack_from(layout.KD_FORMAT, ro_data, at)
            if to_code != sym["st_value"] - d["st_value"]:
                self.fail("codeobject.descriptor", where, f"{name}.kd does not point to the kernel's code")
            if m is not None and (lds, private, segment) != (m.get(".group_segment_fixed_size"),
                                                             m.get(".private_segment_fixed_size"),
                                                             m.get(".kernarg_segment_size")):
                self.fail("codeobject.descriptor", where, f"{name}.kd disagrees with the metadata")
        return set(kernels)

    def _symbols_of(self, by_name, sections):
        """The symbol and hash-table checks of a code object. A unit's code
        objects carry the same symbol, string and hash sections byte for byte
        (only their code, descriptors and notes differ by target), so the
        checks run once per distinct set of those bytes and their findings are
        reported for every code object that carries them."""
        key = tuple((name, by_name[name]["sh_addr"], by_name[name].data()) for name in SYMBOL_SECTIONS)
        found = self._symbol_cache.get(key)
        if found is None:
            found = self._symbol_cache[key] = self._check_symbols(by_name, sections)
        return found

    def _check_symbols(self, by_name, sections):
        failures = []

        def fail(code, message):
            failures.append((code, message))

        kernels = {}
        descriptors = {}
        dynsym = by_name[".dynsym"]
        for sym in Symbol.table(dynsym, by_name[".dynstr"])[1:]:
            kind, bind, vis = sym["st_info"]["type"], sym["st_info"]["bind"], sym["st_other"]["visibility"]
            if sym["st_shndx"] == "SHN_UNDEF":
                fail("codeobject.symbols", f"undefined symbol {sym.name}")
            elif bind != "STB_GLOBAL" or vis != "STV_PROTECTED":
                fail("codeobject.symbols", f"{sym.name}: {bind} {vis}")
            elif kind == "STT_FUNC" and sym["st_shndx"] == TEXT_INDEX:
                if sym["st_value"] % layout.KERNEL_CODE_ALIGN:
                    fail("codeobject.symbols", f"{sym.name}: code at 0x{sym['st_value']:x}, "
                                               f"not aligned to {layout.KERNEL_CODE_ALIGN}")
                kernels[sym.name] = sym
            elif kind == "STT_OBJECT" and sym.name.endswith(".kd") \
                    and sym["st_shndx"] == RODATA_INDEX:
                if sym["st_size"] != layout.KD_SIZE:
                    fail("codeobject.descriptor", f"{sym.name}: {sym['st_size']} bytes")
                descriptors[sym.name[:-3]] = sym
            else:
                fail("codeobject.symbols", f"unexpected symbol {sym.name} ({kind})")
        if set(descriptors) != set(kernels):
            fail("codeobject.descriptor",
                 "kernels and descriptors differ: " + ", ".join(sorted(set(descriptors) ^ set(kernels))[:3]))
        hashes = [s for s in sections if isinstance(s, (ELFHashSection, GNUHashSection))]
        if len(hashes) != 2:
            fail("codeobject.hash", "the two symbol hash tables are not both readable")
        for table in hashes:
            for name in list(kernels) + [n + ".kd" for n in descriptors]:
                if table.get_symbol(name) is None:
                    fail("codeobject.hash", f"{table.name} does not find {name}")
                    break
        symtab_names = {s.name: s for s in Symbol.table(by_name[".symtab"], by_name[".strtab"])}
        for name in layout.CALLBACK_SYMBOLS:
            s = symtab_names.get(name)
            if s is None or s["st_info"]["type"] != "STT_FUNC" or s["st_info"]["bind"] != "STB_LOCAL":
                fail("codeobject.callbacks", f"no local function {name}")
        for name in kernels:
            if name not in symtab_names:
                fail("codeobject.symbols", f"{name} missing from .symtab")
        return SymbolChecks(failures, kernels, descriptors)

    def _check_entry(self, kernel, where, slot_address, distance):
        """The code slot's distance must lead to the kernel's CPU entry in the library."""
        if distance == 0:
            self.fail("codeobject.entry", where, f"{kernel.name}: no CPU entry distance in its code slot")
            return
        entry = slot_address + distance
        if kernel.entry is None:
            kernel.entry = entry
        elif kernel.entry != entry:
            self.fail("codeobject.entry", where, f"{kernel.name}: CPU entry differs between targets")
            return
        text = self.sections.get(".text")
        if text is None or not self._in(text, entry):
            self.fail("codeobject.entry", where, f"{kernel.name}: CPU entry 0x{entry:x} outside the library's code")
            return
        if self.symbols is not None:
            kernel.entry_candidates = self.symbols.get(entry, [])
            if not kernel.entry_candidates:
                self.fail("codeobject.entry", where, f"{kernel.name}: no function starts at its CPU entry 0x{entry:x}")
        if kernel.name in self.exported:
            self.fail("library.exports", where, f"kernel {kernel.name} is exported by the library")

    # --- metadata ---

    def _check_note(self, note, target, where):
        """{kernel name: metadata map} from the note, after checking its shape."""
        notes = list(note.iter_notes())
        ours = [n for n in notes if n["n_name"] == layout.NOTE_OWNER.decode()]
        if len(notes) != 1 or len(ours) != 1 or ours[0]["n_type"] != layout.NOTE_TYPE:
            self.fail("metadata.note", where, f"{len(notes)} notes, {len(ours)} owned by {layout.NOTE_OWNER.decode()}")
            return None
        desc = ours[0]["n_desc"]
        if isinstance(desc, str):
            desc = desc.encode("latin-1")
        try:
            root = msgpack.unpackb(bytes(desc), raw=False, strict_map_key=False)
        except Exception as e:
            self.fail("metadata.note", where, f"unreadable MessagePack: {e}")
            return None
        if not isinstance(root, dict) or root.get("zornikhsa.version") != layout.METADATA_VERSION \
                or root.get("zornikhsa.target") != layout.note_target(target) \
                or not isinstance(root.get("zornikhsa.kernels"), list):
            self.fail("metadata.note", where, "version, target or kernel list wrong")
            return None
        out = {}
        for m in root["zornikhsa.kernels"]:
            if not isinstance(m, dict) or not isinstance(m.get(".name"), str):
                self.fail("metadata.kernel", where, "a kernel entry without a name")
                continue
            out[m[".name"]] = m
            self._check_kernel_metadata(m, target, f"{where} {m['.name']}")
        return out

    def _check_kernel_metadata(self, m, target, where):
        name = m[".name"]
        if m.get(".symbol") != name + ".kd":
            self.fail("metadata.kernel", where, f".symbol is {m.get('.symbol')!r}")
        for key in (".group_segment_fixed_size", ".private_segment_fixed_size", ".max_flat_workgroup_size",
                    ".kernarg_segment_size", ".sgpr_count", ".vgpr_count", ".sgpr_spill_count",
                    ".vgpr_spill_count"):
            if not isinstance(m.get(key), int) or m[key] < 0:
                self.fail("metadata.kernel", where, f"{key} missing")
        if m.get(".max_flat_workgroup_size") == 0:
            self.fail("metadata.kernel", where, ".max_flat_workgroup_size is 0")
        if m.get(".wavefront_size") != target.wavefront:
            self.fail("metadata.wavefront", where, f".wavefront_size {m.get('.wavefront_size')}, "
                                                   f"expected {target.wavefront}")
        if m.get(".kernarg_segment_align") != layout.KERNARG_ALIGN:
            self.fail("metadata.segment", where, f".kernarg_segment_align {m.get('.kernarg_segment_align')}")
        args = m.get(".args")
        if not isinstance(args, list):
            self.fail("metadata.args", where, "no .args")
            return
        explicit = [a for a in args if not str(a.get(".value_kind", "")).startswith("hidden_")]
        hidden = args[len(explicit):]
        if args[:len(explicit)] != explicit:
            self.fail("metadata.args", where, "hidden arguments before explicit ones")
            return
        at = 0
        for i, a in enumerate(explicit):
            size, offset = a.get(".size"), a.get(".offset")
            if size not in (1, 2, 4, 8) or offset != layout.align(at, size):
                self.fail("metadata.args", where,
                          f"argument {i} at {offset} of {size} bytes; natural placement after {at}")
                return
            at = offset + size
            kind = a.get(".value_kind")
            if kind == "global_buffer":
                if a.get(".address_space") != "global" or a.get(".access") not in (None, "read_only"):
                    self.fail("metadata.args", where, f"argument {i}: global buffer without global address space")
            elif kind != "by_value" or ".address_space" in a:
                self.fail("metadata.args", where, f"argument {i}: value kind {kind!r}")
        start = layout.align(at, layout.KERNARG_ALIGN)
        expected = [{".offset": start + i * layout.HIDDEN_ARG_SIZE, ".size": layout.HIDDEN_ARG_SIZE,
                     ".value_kind": k} for i, k in enumerate(layout.HIDDEN_ARGS)]
        if hidden != expected:
            self.fail("metadata.hidden-args", where,
                      f"hidden arguments do not follow at {start}: "
                      + ", ".join(f"{h.get('.value_kind')}@{h.get('.offset')}" for h in hidden))
        if m.get(".kernarg_segment_size") != start + len(layout.HIDDEN_ARGS) * layout.HIDDEN_ARG_SIZE:
            self.fail("metadata.segment", where,
                      f".kernarg_segment_size {m.get('.kernarg_segment_size')}, expected "
                      f"{start + len(layout.HIDDEN_ARGS) * layout.HIDDEN_ARG_SIZE}")

    def _check_same_metadata(self, unit):
        """Argument layout, workgroup size and segment size are the same on every target."""
        keys = (".args", ".kernarg_segment_size", ".max_flat_workgroup_size", ".private_segment_fixed_size")
        for kernel in unit.kernels.values():
            seen = {tuple(repr(m.get(k)) for k in keys) for m in kernel.metadata.values()}
            if len(seen) > 1:
                self.fail("metadata.targets-differ", f"{unit.label()} {kernel.name}",
                          "argument layout or limits differ between targets")

    def _check_demangled(self):
        """Each kernel's arguments against the parameter list its device name
        spells, and its CPU entry against the entry template of that kernel."""
        kernels = [k for u in self.units for k in u.kernels.values()]
        names = demangle([k.name for k in kernels] + [n for k in kernels for n in k.entry_candidates])
        if not names and kernels:
            self.notes.append("c++filt unavailable: metadata not compared with parameter lists")
            return
        for unit in self.units:
            for kernel in unit.kernels.values():
                kernel.demangled = names.get(kernel.name)
                where = f"{unit.label()} {kernel.name}"
                if kernel.entry_candidates:
                    # The entry template names its kernel with or without the parameter
                    # list, followed by the form the kernel is written in.
                    markers = [f"&({kernel.demangled}),", f"&{function_name(kernel.demangled or '')},"]
                    match = [n for n in kernel.entry_candidates if any(m in names.get(n, "") for m in markers)]
                    if match:
                        kernel.entry_symbol = match[0]
                        if match[0] in self.exported:
                            self.fail("library.exports", where, "its CPU entry is exported")
                    else:
                        self.fail("codeobject.entry", where, "its CPU entry is "
                                  + ", ".join(names.get(n, n) for n in kernel.entry_candidates))
                params = parameter_list(kernel.demangled or "")
                if params is None:
                    self.fail("metadata.parameters", where, "the device name spells no parameter list")
                    continue
                m = next(iter(kernel.metadata.values()), None)
                if m is None:
                    continue
                explicit = [a for a in m.get(".args", []) if not str(a.get(".value_kind", "")).startswith("hidden_")]
                if len(explicit) != len(params):
                    self.fail("metadata.parameters", where,
                              f"{len(explicit)} explicit arguments for {len(params)} parameters")
                    continue
                for i, (p, a) in enumerate(zip(params, explicit)):
                    want = expected_argument(p)
                    got = (a.get(".value_kind"), a.get(".size"), a.get(".access"))
                    if want != got:
                        self.fail("metadata.parameters", where, f"parameter {i} ({p}) travels as {got}, "
                                                                f"expected {want}")

    def _check_registration_symbols(self):
        """Every unit has its own local handle, wrapper, constructor and destructor."""
        if self.symbols is None or not self.units:
            return
        for name in ("__tuvex_fatbin_wrapper", "__tuvex_gpubin_handle", "__tuvex_module_ctor",
                     "__tuvex_module_dtor"):
            if self.local_names[name] != len(self.units):
                self.fail("library.registration", "library",
                          f"{self.local_names[name]} local {name} for {len(self.units)} units")
        outlined = sum(1 for u in self.units if len(u.kernels) >= layout.OUTLINED_REGISTRATION_KERNELS)
        if self.local_names["__tuvex_register_globals"] != outlined:
            self.fail("library.registration", "library",
                      f"{self.local_names['__tuvex_register_globals']} __tuvex_register_globals "
                      f"for {outlined} units of {layout.OUTLINED_REGISTRATION_KERNELS} or more kernels")
        # The device names the constructors register: NUL-terminated, in read-only data, one per kernel.
        rodata = self.sections.get(".rodata")
        stored = collections.Counter()
        rodata_bytes = rodata.data() if rodata is not None else b""
        for address, size in self.name_strings:
            if rodata is None or not self._in(rodata, address) or not self._in(rodata, address + size - 1):
                self.fail("library.device-names", "library", f"a device name at 0x{address:x} lies outside .rodata")
                continue
            at = address - rodata["sh_addr"]
            text = rodata_bytes[at:at + size]
            if not text.endswith(b"\0"):
                self.fail("library.device-names", "library", f"the device name at 0x{address:x} has no NUL")
            stored[text.rstrip(b"\0").decode("latin-1")] += 1
        wanted = collections.Counter(name for unit in self.units for name in unit.kernels)
        if stored != wanted:
            differ = sorted((stored - wanted) + (wanted - stored))
            self.fail("library.device-names", "library",
                      f"{sum(stored.values())} device names stored for {sum(wanted.values())} kernels; "
                      f"differing: {', '.join(differ[:3])}")
        for name in self.exported:
            if name.startswith("__tuvex_"):
                self.fail("library.exports", "library", f"{name} is exported")
