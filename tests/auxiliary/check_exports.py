#!/usr/bin/env python3
"""Checks what misc exports and imports for its auxiliary parts: the log
stream's inline parts, the device buffers and the transpose template as weak
definitions (never unique: a unique binding pins the library in memory), the
transpose launch as a plain definition, the host library's log-stream functions
left undefined, the plain operator delete, and no symbolic binding that would
keep misc's copies apart from the host library's."""
import sys
from elftools.elf.elffile import ELFFile
from elftools.elf.dynamic import DynamicSection

WEAK = "STB_WEAK"
GLOBAL = "STB_GLOBAL"

SINGLE = "I17TUVEX_vector_typeIfLj2EE"
DOUBLE = "I17TUVEX_vector_typeIdLj2EE"

# name: (binding, symbol type or None for any)
DEFINED = {
    # The log stream: destructors, virtual table, type information, accessors,
    # their per-thread objects and guards.
    "_ZN14vantor_ostreamD0Ev": (WEAK, "STT_FUNC"),
    "_ZN14vantor_ostreamD1Ev": (WEAK, "STT_FUNC"),
    "_ZN14vantor_ostreamD2Ev": (WEAK, "STT_FUNC"),
    "_ZTV14vantor_ostream": (WEAK, "STT_OBJECT"),
    "_ZTI14vantor_ostream": (WEAK, "STT_OBJECT"),
    "_ZTS14vantor_ostream": (WEAK, "STT_OBJECT"),
    "_ZN14vantor_ostream4coutEv": (WEAK, "STT_FUNC"),
    "_ZN14vantor_ostream4cerrEv": (WEAK, "STT_FUNC"),
    "_ZZN14vantor_ostream4coutEvE4cout": (WEAK, "STT_TLS"),
    "_ZZN14vantor_ostream4cerrEvE4cerr": (WEAK, "STT_TLS"),
    "_ZGVZN14vantor_ostream4coutEvE4cout": (WEAK, "STT_TLS"),
    "_ZGVZN14vantor_ostream4cerrEvE4cerr": (WEAK, "STT_TLS"),
}
for scalar in (SINGLE, DOUBLE):
    holder = f"8gpubuf_tI6planar{scalar}EE"
    DEFINED.update({
        f"_ZN{holder}5allocEm": (WEAK, "STT_FUNC"),
        f"_ZN{holder}D1Ev": (WEAK, "STT_FUNC"),
        f"_ZN{holder}D2Ev": (WEAK, "STT_FUNC"),
        f"_ZZN{holder}5allocEmE13alloc_managed": (WEAK, "STT_OBJECT"),
        f"_ZGVZN{holder}5allocEmE13alloc_managed": (WEAK, "STT_OBJECT"),
        f"_ZN26cmplx_planar_device_buffer{scalar}ED1Ev": (WEAK, "STT_FUNC"),
        f"_ZN26cmplx_planar_device_buffer{scalar}ED2Ev": (WEAK, "STT_FUNC"),
    })

# The host library's functions misc calls by symbol.
UNDEFINED = [
    "_ZN14vantor_ostreamC1Ei",
    "_ZN14vantor_ostream5flushEv",
    "_ZlsR14vantor_ostreamPKc",
    "_ZlsR14vantor_ostreamb",
    "_ZlsR14vantor_ostreamPFRSoS1_E",
    "_ZdlPv",
]
NOT_REFERENCED = ["_ZdlPvm"]

# The transpose launch, and the transpose template's eight instantiations.
LAUNCH = "_Z30vantor_internal_transpose_var2PKvPv"
TEMPLATE_PREFIX = "_Z36vantor_transpose_outofplace_templateI"
TEMPLATE_INSTANTIATIONS = 8


def main(misc_path):
    failures = []
    with open(misc_path, "rb") as f:
        elf = ELFFile(f)
        dynsym = elf.get_section_by_name(".dynsym")
        syms = {}
        for s in dynsym.iter_symbols():
            if s.name:
                syms.setdefault(s.name, s)
        for name, (bind, kind) in DEFINED.items():
            s = syms.get(name)
            if s is None or s.entry.st_shndx == "SHN_UNDEF":
                failures.append(f"{name}: not defined")
                continue
            if s.entry.st_info.bind != bind:
                failures.append(f"{name}: binding {s.entry.st_info.bind}, want {bind}")
            if kind and s.entry.st_info.type != kind:
                failures.append(f"{name}: type {s.entry.st_info.type}, want {kind}")
            if s.entry.st_other.visibility != "STV_DEFAULT":
                failures.append(f"{name}: visibility {s.entry.st_other.visibility}")
        s = syms.get(LAUNCH)
        if s is None or s.entry.st_shndx == "SHN_UNDEF" or s.entry.st_info.bind != GLOBAL:
            failures.append(f"{LAUNCH}: not a global definition")
        templates = [s for n, s in syms.items() if n.startswith(TEMPLATE_PREFIX)]
        if len(templates) != TEMPLATE_INSTANTIATIONS:
            failures.append(f"{len(templates)} transpose template instantiations, want {TEMPLATE_INSTANTIATIONS}")
        for s in templates:
            if s.entry.st_shndx == "SHN_UNDEF" or s.entry.st_info.bind != WEAK or s.entry.st_info.type != "STT_FUNC":
                failures.append(f"{s.name}: not a weak function definition")
        for name in UNDEFINED:
            s = syms.get(name)
            if s is None or s.entry.st_shndx != "SHN_UNDEF":
                failures.append(f"{name}: not left to the host library (or the C++ runtime)")
        for name in NOT_REFERENCED:
            if name in syms:
                failures.append(f"{name}: referenced")
        for s in syms.values():
            if s.entry.st_info.bind == "STB_GNU_UNIQUE":
                failures.append(f"{s.name}: unique binding")
        dyn = next(s for s in elf.iter_sections() if isinstance(s, DynamicSection))
        for t in dyn.iter_tags():
            if t.entry.d_tag == "DT_SYMBOLIC" or (t.entry.d_tag == "DT_FLAGS" and t.entry.d_val & 0x2):
                failures.append("misc is linked with symbolic binding")
    for f in failures:
        print("FAIL:", f)
    checked = len(DEFINED) + len(UNDEFINED) + 1 + TEMPLATE_INSTANTIATIONS
    print(f"{checked} symbols checked, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
