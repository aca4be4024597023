"""Writes the GPU code object of one unit for one target: an ELF64 little-endian
shared object holding, per kernel, a protected function symbol whose code slot
starts with the distance to the kernel's CPU entry, a 64-byte descriptor
(<name>.kd) and the kernel's metadata in the note."""

import struct

from . import layout, metadata

SHT_PROGBITS, SHT_SYMTAB, SHT_STRTAB, SHT_HASH, SHT_DYNAMIC, SHT_NOTE, SHT_DYNSYM = 1, 2, 3, 5, 6, 7, 11
SHT_GNU_HASH = 0x6FFFFFF6
SHF_WRITE, SHF_ALLOC, SHF_EXECINSTR, SHF_MERGE, SHF_STRINGS = 1, 2, 4, 0x10, 0x20
PT_LOAD, PT_DYNAMIC, PT_NOTE, PT_PHDR = 1, 2, 4, 6
PF_X, PF_W, PF_R = 1, 2, 4
DT_NULL, DT_HASH, DT_STRTAB, DT_SYMTAB, DT_STRSZ, DT_SYMENT = 0, 4, 5, 6, 10, 11
DT_GNU_HASH = 0x6FFFFEF5
STB_LOCAL, STB_GLOBAL = 0, 1
STT_OBJECT, STT_FUNC = 1, 2
STV_PROTECTED = 3

EHDR = struct.Struct("<16sHHIQQQIHHHHHH")
PHDR = struct.Struct("<IIQQQQQQ")
SHDR = struct.Struct("<IIQQQQIIQQ")
SYM = struct.Struct("<IBBHQQ")
DYN = struct.Struct("<qQ")
KD = struct.Struct(layout.KD_FORMAT)

# Section indices, in the order of layout.CODE_OBJECT_SECTIONS.
(NOTE, DYNSYM, GNU_HASH, HASH, DYNSTR, RODATA, TEXT, DYNAMIC, COMMENT, SYMTAB, SHSTRTAB,
 STRTAB) = range(1, 13)
PROGRAM_HEADERS = 6
# Each loadable segment starts a page after the previous one in memory but is
# packed in the file: address = file offset + segment number * page.
TEXT_SEGMENT_SHIFT = layout.PAGE
DATA_SEGMENT_SHIFT = 2 * layout.PAGE
CALLBACK_SLOT = 8
GNU_HASH_SHIFT = 26


def sysv_hash(name):
    h = 0
    for c in name:
        h = ((h << 4) + c) & 0xFFFFFFFF
        g = h & 0xF0000000
        h ^= g >> 24
        h &= ~g
    return h


def gnu_hash(name):
    h = 5381
    for c in name:
        h = (h * 33 + c) & 0xFFFFFFFF
    return h


class CodeObjectWriter:
    """Everything of a unit's code object that does not depend on the target is
    laid out once; write(target) adds the target's note and flags."""

    def __init__(self, kernels):
        self.kernels = kernels
        names = []
        for k in kernels:
            names.append(k.name.encode())
            names.append(k.name.encode() + b".kd")
        # .dynstr; .strtab repeats it and adds the local symbols.
        strings = bytearray(b"\0")
        self.name_offset = []
        for n in names:
            self.name_offset.append(len(strings))
            strings += n + b"\0"
        self.dynstr = bytes(strings)
        self.callback_offset = []
        for n in layout.CALLBACK_SYMBOLS:
            self.callback_offset.append(len(strings))
            strings += n.encode() + b"\0"
        self.strtab = bytes(strings)

        count = len(names)
        self.gnu_buckets = max(1, count // 4)
        hashes = [gnu_hash(n) for n in names]
        # Global symbols (2 per kernel: code, descriptor) in .gnu.hash bucket order.
        self.order = sorted(range(count), key=lambda i: hashes[i] % self.gnu_buckets)
        self.gnu_hash_section = self._gnu_hash([hashes[i] for i in self.order])
        self.hash_section = self._sysv_hash([sysv_hash(names[i]) for i in self.order])
        self.text_size = len(kernels) * layout.KERNEL_CODE_ALIGN + len(layout.CALLBACK_SYMBOLS) * CALLBACK_SLOT
        self.shstrtab, self.section_name = self._shstrtab()
        self.segment_size = [metadata.argument_segment(k.args)[1] for k in kernels]

    def _gnu_hash(self, hashes):
        count = len(hashes)
        words = 1
        while words * 64 < count * 12:
            words *= 2
        bloom = [0] * words
        buckets = [0] * self.gnu_buckets
        chain = []
        for i, h in enumerate(hashes):
            bloom[(h // 64) % words] |= 1 << (h % 64) | 1 << ((h >> GNU_HASH_SHIFT) % 64)
            b = h % self.gnu_buckets
            if buckets[b] == 0:
                buckets[b] = i + 1  # dynsym index: the null symbol comes first
            last = i + 1 == count or hashes[i + 1] % self.gnu_buckets != b
            chain.append(h & ~1 | (1 if last else 0))
        return (struct.pack("<IIII", self.gnu_buckets, 1, words, GNU_HASH_SHIFT)
                + struct.pack(f"<{words}Q", *bloom) + struct.pack(f"<{self.gnu_buckets}I", *buckets)
                + struct.pack(f"<{count}I", *chain))

    @staticmethod
    def _sysv_hash(hashes):
        nbucket = max(1, len(hashes) // 4) | 1
        nchain = len(hashes) + 1
        buckets = [0] * nbucket
        chain = [0] * nchain
        for i, h in enumerate(hashes, start=1):
            b = h % nbucket
            chain[i] = buckets[b]
            buckets[b] = i
        return struct.pack(f"<II{nbucket}I{nchain}I", nbucket, nchain, *buckets, *chain)

    @staticmethod
    def _shstrtab():
        data = bytearray(b"\0")
        offsets = [0]
        for n in layout.CODE_OBJECT_SECTIONS:
            offsets.append(len(data))
            data += n.encode() + b"\0"
        return bytes(data), offsets

    def write(self, target):
        """(code object bytes, file offset of each kernel's code slot, in kernel order)."""
        kernels = self.kernels
        note = metadata.note_section(metadata.note_descriptor(kernels, target))
        nglobal = 2 * len(kernels)

        # File layout; in the first segment addresses equal file offsets.
        place = {}
        at = EHDR.size + PROGRAM_HEADERS * PHDR.size

        def put(index, size, alignment):
            nonlocal at
            at = layout.align(at, alignment)
            place[index] = (at, size)
            at += size

        put(NOTE, len(note), 4)
        put(DYNSYM, (nglobal + 1) * SYM.size, 8)
        put(GNU_HASH, len(self.gnu_hash_section), 8)
        put(HASH, len(self.hash_section), 4)
        put(DYNSTR, len(self.dynstr), 1)
        put(RODATA, len(kernels) * layout.KD_SIZE, layout.KD_SIZE)
        first_end = at
        put(TEXT, self.text_size, layout.KERNEL_CODE_ALIGN)
        put(DYNAMIC, 7 * DYN.size, 8)
        put(COMMENT, len(layout.COMMENT), 1)
        put(SYMTAB, (nglobal + 1 + len(layout.CALLBACK_SYMBOLS)) * SYM.size, 8)
        put(SHSTRTAB, len(self.shstrtab), 1)
        put(STRTAB, len(self.strtab), 1)
        shoff = layout.align(at, 8)
        total = shoff + 13 * SHDR.size

        addr = {i: off for i, (off, _) in place.items()}
        addr[TEXT] += TEXT_SEGMENT_SHIFT
        addr[DYNAMIC] += DATA_SEGMENT_SHIFT
        for i in (COMMENT, SYMTAB, SHSTRTAB, STRTAB):
            addr[i] = 0

        text_off = place[TEXT][0]
        slots = [text_off + i * layout.KERNEL_CODE_ALIGN for i in range(len(kernels))]
        code_addr = [addr[TEXT] + i * layout.KERNEL_CODE_ALIGN for i in range(len(kernels))]
        kd_addr = [addr[RODATA] + i * layout.KD_SIZE for i in range(len(kernels))]

        globals_ = []
        for i in self.order:
            k, is_kd = divmod(i, 2)
            if is_kd:
                globals_.append(SYM.pack(self.name_offset[i], STB_GLOBAL << 4 | STT_OBJECT, STV_PROTECTED,
                                         RODATA, kd_addr[k], layout.KD_SIZE))
            else:
                globals_.append(SYM.pack(self.name_offset[i], STB_GLOBAL << 4 | STT_FUNC, STV_PROTECTED,
                                         TEXT, code_addr[k], layout.ENTRY_RECORD_SIZE))
        null_sym = bytes(SYM.size)
        dynsym = null_sym + b"".join(globals_)
        callback_base = addr[TEXT] + len(kernels) * layout.KERNEL_CODE_ALIGN
        symtab = null_sym + b"".join(
            SYM.pack(off, STB_LOCAL << 4 | STT_FUNC, 0, TEXT, callback_base + j * CALLBACK_SLOT, CALLBACK_SLOT)
            for j, off in enumerate(self.callback_offset)) + b"".join(globals_)

        properties = layout.KD_USES_ARGUMENT_SEGMENT | (layout.KD_WAVEFRONT32 if target.wavefront == 32 else 0)
        rodata = b"".join(
            KD.pack(k.lds, k.private, self.segment_size[i], 0, code_addr[i] - kd_addr[i],
                    0, 0, 0, properties)
            for i, k in enumerate(kernels))
        dynamic = b"".join(DYN.pack(tag, value) for tag, value in (
            (DT_HASH, addr[HASH]), (DT_GNU_HASH, addr[GNU_HASH]), (DT_STRTAB, addr[DYNSTR]),
            (DT_SYMTAB, addr[DYNSYM]), (DT_STRSZ, len(self.dynstr)), (DT_SYMENT, SYM.size), (DT_NULL, 0)))

        out = bytearray(total)
        ident = b"\x7fELF" + bytes((2, 1, 1, layout.ELF_OSABI, layout.ELF_ABIVERSION))
        out[0:EHDR.size] = EHDR.pack(ident.ljust(16, b"\0"), 3, layout.ELF_MACHINE, 1, 0, EHDR.size, shoff,
                                     layout.elf_flags(target), EHDR.size, PHDR.size, PROGRAM_HEADERS,
                                     SHDR.size, 13, SHSTRTAB)
        for index, data in ((NOTE, note), (DYNSYM, dynsym), (GNU_HASH, self.gnu_hash_section),
                            (HASH, self.hash_section), (DYNSTR, self.dynstr), (RODATA, rodata),
                            (DYNAMIC, dynamic), (COMMENT, layout.COMMENT), (SYMTAB, symtab),
                            (SHSTRTAB, self.shstrtab), (STRTAB, self.strtab)):
            off, size = place[index]
            assert len(data) == size
            out[off:off + size] = data

        def segment(ptype, flags, index_first, index_last, alignment):
            off = place[index_first][0]
            end = place[index_last][0] + place[index_last][1]
            return PHDR.pack(ptype, flags, off, addr[index_first], addr[index_first], end - off, end - off, alignment)

        phdrs = [PHDR.pack(PT_PHDR, PF_R, EHDR.size, EHDR.size, EHDR.size, PROGRAM_HEADERS * PHDR.size,
                           PROGRAM_HEADERS * PHDR.size, 8),
                 PHDR.pack(PT_LOAD, PF_R, 0, 0, 0, first_end, first_end, layout.PAGE),
                 segment(PT_LOAD, PF_R | PF_X, TEXT, TEXT, layout.PAGE),
                 segment(PT_LOAD, PF_R | PF_W, DYNAMIC, DYNAMIC, layout.PAGE),
                 segment(PT_DYNAMIC, PF_R | PF_W, DYNAMIC, DYNAMIC, 8),
                 segment(PT_NOTE, PF_R, NOTE, NOTE, 4)]
        out[EHDR.size:EHDR.size + len(phdrs) * PHDR.size] = b"".join(phdrs)

        def shdr(index, stype, flags, link=0, info=0, alignment=1, entsize=0):
            off, size = place[index]
            return SHDR.pack(self.section_name[index], stype, flags, addr[index], off, size, link, info,
                             alignment, entsize)

        headers = [bytes(SHDR.size),
                   shdr(NOTE, SHT_NOTE, SHF_ALLOC, alignment=4),
                   shdr(DYNSYM, SHT_DYNSYM, SHF_ALLOC, DYNSTR, 1, 8, SYM.size),
                   shdr(GNU_HASH, SHT_GNU_HASH, SHF_ALLOC, DYNSYM, 0, 8),
                   shdr(HASH, SHT_HASH, SHF_ALLOC, DYNSYM, 0, 4, 4),
                   shdr(DYNSTR, SHT_STRTAB, SHF_ALLOC),
                   shdr(RODATA, SHT_PROGBITS, SHF_ALLOC, alignment=layout.KD_SIZE),
                   shdr(TEXT, SHT_PROGBITS, SHF_ALLOC | SHF_EXECINSTR, alignment=layout.KERNEL_CODE_ALIGN),
                   shdr(DYNAMIC, SHT_DYNAMIC, SHF_ALLOC | SHF_WRITE, DYNSTR, 0, 8, DYN.size),
                   shdr(COMMENT, SHT_PROGBITS, SHF_MERGE | SHF_STRINGS, entsize=1),
                   shdr(SYMTAB, SHT_SYMTAB, 0, STRTAB, 1 + len(layout.CALLBACK_SYMBOLS), 8, SYM.size),
                   shdr(SHSTRTAB, SHT_STRTAB, 0),
                   shdr(STRTAB, SHT_STRTAB, 0)]
        out[shoff:] = b"".join(headers)
        return bytes(out), slots
