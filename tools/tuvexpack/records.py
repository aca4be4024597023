"""Reads a kernel unit's compiled object: its .tuvex_kernels records and the
relocations that name each record's kernel, launch stub and CPU entry.

The object is read with struct rather than an ELF library: this runs once per
kernel unit in every build, and importing a full ELF reader costs more than the
rest of the packing."""

import collections
import struct

from . import layout

Kernel = collections.namedtuple("Kernel", "name stub entry lds max_workgroup private args")

R_X86_64_64 = 1
SHT_SYMTAB, SHT_RELA, SHT_SYMTAB_SHNDX = 2, 4, 18
SHN_UNDEF, SHN_XINDEX = 0, 0xFFFF
STB_LOCAL = 0
STT_NOTYPE, STT_FUNC, STT_SECTION = 0, 2, 3
STV_HIDDEN = 2

EHDR = struct.Struct("<16sHHIQQQIHHHHHH")
SHDR = struct.Struct("<IIQQQQIIQQ")
SYM = struct.Struct("<IBBHQQ")
RELA = struct.Struct("<QQq")

Section = collections.namedtuple("Section", "name type offset size link info entsize")
Symbol = collections.namedtuple("Symbol", "name bind type visibility shndx value")


class RecordError(Exception):
    pass


def _cstring(data, at):
    end = data.find(b"\0", at)
    return data[at:end if end >= 0 else len(data)].decode("latin-1")


class _Object:
    def __init__(self, data):
        if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:
            raise RecordError("not a little-endian ELF64 object")
        h = EHDR.unpack_from(data)
        if h[2] != 62:  # x86-64
            raise RecordError("not an x86-64 object")
        shoff, shnum, shstrndx = h[6], h[12], h[13]
        if shoff == 0:
            raise RecordError("the object has no section headers")
        first = SHDR.unpack_from(data, shoff)
        if shnum == 0:  # extended numbering: the count lives in section 0
            shnum = first[5]
        if shstrndx == SHN_XINDEX:
            shstrndx = first[6]
        raw = [SHDR.unpack_from(data, shoff + i * SHDR.size) for i in range(shnum)]
        names_at = raw[shstrndx][4]
        self.data = data
        self.sections = [Section(_cstring(data, names_at + r[0]), r[1], r[4], r[5], r[6], r[7], r[9])
                         for r in raw]
        symtabs = [i for i, s in enumerate(self.sections) if s.type == SHT_SYMTAB]
        if len(symtabs) != 1:
            raise RecordError("the object has no symbol table")
        self.symtab = self.sections[symtabs[0]]
        self.strtab = self.sections[self.symtab.link]
        xindex = [s for s in self.sections if s.type == SHT_SYMTAB_SHNDX and s.link == symtabs[0]]
        self.xindex = xindex[0] if xindex else None
        self._by_place = None

    def contents(self, section):
        return self.data[section.offset:section.offset + section.size]

    def symbol(self, index):
        st_name, info, other, shndx, value, _ = SYM.unpack_from(self.data, self.symtab.offset + index * SYM.size)
        if shndx == SHN_XINDEX and self.xindex is not None:
            (shndx,) = struct.unpack_from("<I", self.data, self.xindex.offset + 4 * index)
        return Symbol(_cstring(self.data, self.strtab.offset + st_name), info >> 4, info & 0xF, other & 3,
                      shndx, value)

    def resolve(self, index, addend):
        """The symbol a relocation names: itself, or for a section symbol the
        function defined at the addend (a kernel with internal linkage)."""
        sym = self.symbol(index)
        if sym.type != STT_SECTION:
            return sym, addend
        if self._by_place is None:
            self._by_place = {}
            for i in range(self.symtab.size // SYM.size):
                s = self.symbol(i)
                if s.type == STT_FUNC and s.shndx != SHN_UNDEF:
                    self._by_place.setdefault((s.shndx, s.value), s)
        found = self._by_place.get((sym.shndx, addend))
        if found is None:
            raise RecordError("a record points into a section where no function starts")
        return found, 0


def read_kernels(path):
    """The unit's kernels in record order. Raises RecordError on a record that
    does not describe a kernel the packer can place."""
    with open(path, "rb") as f:
        data = f.read()
    try:
        obj = _Object(data)
    except struct.error:
        raise RecordError(f"{path}: truncated ELF object") from None
    kernels = []
    for index, section in enumerate(obj.sections):
        if section.name != ".tuvex_kernels":
            continue
        relas = [s for s in obj.sections if s.type == SHT_RELA and s.info == index]
        kernels += _decode_table(obj, obj.contents(section), relas)
    names = [k.name for k in kernels]
    if len(set(names)) != len(names):
        dup = sorted({n for n in names if names.count(n) > 1})
        raise RecordError("kernel listed twice: " + ", ".join(dup))
    return kernels


def _decode_table(obj, data, relas):
    if len(data) % layout.RECORD_SIZE:
        raise RecordError(f".tuvex_kernels holds {len(data)} bytes, not a whole number of records")
    targets = {}
    for rela in relas:
        for offset, info, addend in RELA.iter_unpack(obj.contents(rela)):
            if info & 0xFFFFFFFF != R_X86_64_64:
                raise RecordError(f"unexpected relocation type {info & 0xFFFFFFFF} in .tuvex_kernels")
            targets[offset] = obj.resolve(info >> 32, addend)
    kernels = []
    for base in range(0, len(data), layout.RECORD_SIZE):
        (_, _, _, lds, max_wg, private, count, kinds,
         sizes) = struct.unpack_from(layout.RECORD_FORMAT, data, base)
        syms = []
        for field in (layout.RECORD_KERNEL, layout.RECORD_STUB, layout.RECORD_ENTRY):
            target = targets.get(base + field)
            if target is None:
                raise RecordError(f"record at {base}: pointer at +{field} has no relocation")
            sym, addend = target
            if addend != 0 or sym.type not in (STT_FUNC, STT_NOTYPE):
                raise RecordError(f"record at {base}: pointer at +{field} does not name a function")
            syms.append(sym)
        kernel, stub, entry = syms
        for sym, what in ((kernel, "kernel"), (entry, "CPU entry")):
            if sym.shndx == SHN_UNDEF:
                raise RecordError(f"{what} {sym.name} is not defined in the unit")
            if sym.visibility != STV_HIDDEN and sym.bind != STB_LOCAL:
                raise RecordError(f"{what} {sym.name} must have hidden visibility")
        # The glue refers to these two from its own object.
        for sym, what in ((stub, "stub"), (entry, "CPU entry")):
            if sym.bind == STB_LOCAL:
                raise RecordError(f"{what} {sym.name} has internal linkage")
        if count > layout.MAX_KERNEL_ARGS:
            raise RecordError(f"{kernel.name}: {count} arguments, at most {layout.MAX_KERNEL_ARGS}")
        args = tuple(zip(kinds[:count], sizes[:count]))
        for kind, size in args:
            if not ((kind in (layout.ARG_GLOBAL_READ_ONLY, layout.ARG_GLOBAL) and size == 8)
                    or (kind == layout.ARG_BY_VALUE and size in (4, 8))):
                raise RecordError(f"{kernel.name}: argument kind {kind} of {size} bytes")
        if any(kinds[count:]) or any(sizes[count:]):
            raise RecordError(f"{kernel.name}: argument table filled past its count")
        if max_wg == 0:
            raise RecordError(f"{kernel.name}: maximum workgroup size 0")
        kernels.append(Kernel(kernel.name, stub.name, entry.name, lds, max_wg, private, args))
    return kernels
