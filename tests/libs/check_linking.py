#!/usr/bin/env python3
"""Checks how the three device libraries link: shared-object names, needed
libraries, the runtime's symbol version on every import, and that single's
unresolved symbols are exactly launch functions the other two define."""
import functools
import sys
from elftools.elf.elffile import ELFFile
from elftools.elf.dynamic import DynamicSection
from elftools.elf.gnuversions import GNUVerNeedSection, GNUVerSymSection

RUNTIME_VERSION = "tuvex_4.2"


def dynamic_tags(elf):
    dyn = next(s for s in elf.iter_sections() if isinstance(s, DynamicSection))
    tags = {}
    for t in dyn.iter_tags():
        if t.entry.d_tag == "DT_NEEDED":
            tags.setdefault("needed", []).append(t.needed)
        elif t.entry.d_tag == "DT_SONAME":
            tags["soname"] = t.soname
        elif t.entry.d_tag == "DT_FLAGS" and t.entry.d_val & 0x8:
            tags["bind_now"] = True
        elif t.entry.d_tag == "DT_FLAGS_1" and t.entry.d_val & 0x1:
            tags["bind_now"] = True
    return tags


@functools.lru_cache(maxsize=None)
def symbols(elf):
    """(name, defined, version, binding) of every dynamic symbol; read once per library."""
    dynsym = elf.get_section_by_name(".dynsym")
    versym = next((s for s in elf.iter_sections() if isinstance(s, GNUVerSymSection)), None)
    verneed = next((s for s in elf.iter_sections() if isinstance(s, GNUVerNeedSection)), None)
    names = {}
    if verneed:
        for _, auxes in verneed.iter_versions():
            for aux in auxes:
                names[aux.entry.vna_other] = aux.name
    out = []
    for i, sym in enumerate(dynsym.iter_symbols()):
        if not sym.name:
            continue
        version = None
        if versym:
            idx = versym.get_symbol(i).entry["ndx"]
            if isinstance(idx, int):
                version = names.get(idx & 0x7FFF)
        out.append((sym.name, sym.entry.st_shndx != "SHN_UNDEF", version, sym.entry.st_info.bind))
    return out


def main(single, double, misc, runtime):
    failures = []
    libs = {"single": single, "double": double, "misc": misc}
    elves = {k: ELFFile(open(v, "rb")) for k, v in libs.items()}
    rt_elf = ELFFile(open(runtime, "rb"))
    rt_exports = {n for n, d, _, _ in symbols(rt_elf) if d}

    for kind, elf in elves.items():
        tags = dynamic_tags(elf)
        want = f"libvantor-device-{kind}.so.0"
        if tags.get("soname") != want:
            failures.append(f"{kind}: SONAME {tags.get('soname')!r}, want {want!r}")
        needed = tags.get("needed", [])
        for other in libs:
            if f"libvantor-device-{other}.so.0" in needed:
                failures.append(f"{kind}: names libvantor-device-{other} as a needed library")
        if not any(n.startswith("libzorniktuvex64") for n in needed):
            failures.append(f"{kind}: does not link the GPU runtime")
        for name, defined, version, _ in symbols(elf):
            if not defined and name in rt_exports and version != RUNTIME_VERSION:
                failures.append(f"{kind}: imports {name} with version {version}, want {RUNTIME_VERSION}")

    if not dynamic_tags(elves["single"]).get("bind_now"):
        failures.append("single: not bound at load (no BIND_NOW)")
    if dynamic_tags(elves["misc"]).get("bind_now"):
        failures.append("misc: bound at load; the host library's log stream must bind at first call")

    # What single leaves unresolved besides the system and the runtime must be
    # defined by double or misc.
    others = set()
    for kind in ("double", "misc"):
        others |= {n for n, d, _, _ in symbols(elves[kind]) if d}
    for name, defined, version, bind in symbols(elves["single"]):
        if defined or bind == "STB_WEAK" or name in rt_exports or version is not None:
            continue
        if name.startswith("vantor_internal_") and name not in others:
            failures.append(f"single: {name} is defined by neither double nor misc")

    # double and misc refer to nothing of single or of each other.
    exports = {k: {n for n, d, _, b in symbols(e) if d and b == "STB_GLOBAL"} for k, e in elves.items()}
    for kind in ("double", "misc"):
        for name, defined, _, _ in symbols(elves[kind]):
            if defined:
                continue
            for other in libs:
                if other != kind and name in exports[other] and name.startswith("vantor_internal_"):
                    failures.append(f"{kind}: refers to {name} of {other}")

    for f in failures:
        print("FAIL:", f)
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
