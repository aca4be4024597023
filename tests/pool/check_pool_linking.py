#!/usr/bin/env python3
"""Checks how the pool links its launch functions: 264 launch functions defined
in single, 256 in double, 104 in misc; single leaves exactly the 360 of double
and misc undefined, binds all 624 addresses through dynamic relocations, names
neither sibling (nor the host library) as a needed library and looks nothing up
at run time; the constructor is exported; the map code on the pool's key is
exported as weak definitions, never local; the pool's unit runs nothing at load.
A narrowed build (--narrowed) leaves launch functions out: those are weak
references in single, listed in the absent file, and the counts fall short by
exactly them."""
import re
import sys
from elftools.elf.dynamic import DynamicSection
from elftools.elf.elffile import ELFFile
from elftools.elf.relocation import RelocationSection

LAUNCH = re.compile(r"^_Z\d+vantor_internal_dfn_\w+PKvPv$")
EXPECTED = {"single": 264, "double": 256, "misc": 104}


def mangled(name):
    return f"_Z{len(name)}{name}PKvPv"


def dynamic_symbols(elf):
    """name -> (defined, binding, type, visibility) of every dynamic symbol."""
    out = {}
    for sym in elf.get_section_by_name(".dynsym").iter_symbols():
        if sym.name:
            out[sym.name] = (sym.entry.st_shndx != "SHN_UNDEF", sym.entry.st_info.bind, sym.entry.st_info.type,
                             sym.entry.st_other.visibility)
    return out


def needed(elf):
    dyn = next(s for s in elf.iter_sections() if isinstance(s, DynamicSection))
    return [t.needed for t in dyn.iter_tags() if t.entry.d_tag == "DT_NEEDED"]


def relocated_symbols(elf):
    names = set()
    for section in elf.iter_sections():
        if isinstance(section, RelocationSection) and section.name in (".rela.dyn", ".rela.plt"):
            symtab = elf.get_section(section["sh_link"])
            for rel in section.iter_relocations():
                if rel["r_info_sym"]:
                    names.add(symtab.get_symbol(rel["r_info_sym"]).name)
    return names


SANITIZER_RUNTIME = ("__asan_", "__ubsan_", "__tsan_", "__sanitizer_")


def relocations_of(elf, section):
    rela = elf.get_section_by_name(".rela" + section.name)
    if rela is None:
        return []
    symtab = elf.get_section(rela["sh_link"])
    return [symtab.get_symbol(r["r_info_sym"]) for r in rela.iter_relocations()]


def load_time_calls(elf, init_array):
    """The functions named by the code an .init_array section runs."""
    called = []
    for entry in relocations_of(elf, init_array):
        code = elf.get_section(entry["st_shndx"])
        called += [s.name for s in relocations_of(elf, code) if s.name and s["st_shndx"] == "SHN_UNDEF"]
    return called


def main(argv):
    args = dict(zip(argv[::2], argv[1::2]))
    narrowed = args["--narrowed"] in ("1", "ON", "TRUE")
    absent = set()
    for line in open(args["--absent"]):
        m = re.match(r"^VANTOR_POOL_ABSENT\((\w+)\)", line)
        if m:
            absent.add(mangled(m.group(1)))

    failures = []
    elves = {kind: ELFFile(open(args["--" + kind], "rb")) for kind in EXPECTED}
    syms = {kind: dynamic_symbols(elf) for kind, elf in elves.items()}
    defined = {kind: {n for n, (d, b, t, _) in s.items() if d and LAUNCH.match(n) and b == "STB_GLOBAL"
                      and t == "STT_FUNC"} for kind, s in syms.items()}
    undefined = {kind: {n: b for n, (d, b, _, _) in s.items() if not d and LAUNCH.match(n)}
                 for kind, s in syms.items()}

    # Defined launch functions per library; a narrowed build falls short by
    # exactly the launch functions it leaves out.
    for kind, want in EXPECTED.items():
        if not narrowed and len(defined[kind]) != want:
            failures.append(f"{kind} defines {len(defined[kind])} launch functions, not {want}")
    total = sum(len(d) for d in defined.values())
    if total + len(absent) != 624:
        failures.append(f"{total} launch functions defined and {len(absent)} left out: not 624")
    if not narrowed and absent:
        failures.append(f"a full build leaves {len(absent)} launch functions out, e.g. {sorted(absent)[0]}")
    for a, b in (("single", "double"), ("single", "misc"), ("double", "misc")):
        both = defined[a] & defined[b]
        if both:
            failures.append(f"{a} and {b} both define {sorted(both)[0]}")

    # single leaves the launch functions of double and misc undefined, bound
    # strongly; only what the build leaves out is weak.
    strong = {n for n, b in undefined["single"].items() if b == "STB_GLOBAL"}
    weak = {n for n, b in undefined["single"].items() if b == "STB_WEAK"}
    siblings = defined["double"] | defined["misc"]
    if strong != siblings:
        failures.append(f"single's undefined launch functions ({len(strong)}) are not those of double and misc "
                        f"({len(siblings)}): e.g. {sorted(strong ^ siblings)[0]}")
    if not narrowed and len(strong) != 360:
        failures.append(f"single leaves {len(strong)} launch functions undefined, not 360")
    if weak != absent:
        failures.append(f"single's weak references ({len(weak)}) are not the launch functions left out ({len(absent)})")
    for kind in ("double", "misc"):
        if undefined[kind]:
            failures.append(f"{kind} refers to launch function {sorted(undefined[kind])[0]}")

    # Every one of the 624 addresses goes through a dynamic relocation.
    relocated = {n for n in relocated_symbols(elves["single"]) if LAUNCH.match(n)}
    if len(relocated) != 624:
        failures.append(f"{len(relocated)} launch functions are bound by dynamic relocations in single, not 624")

    # No needed sibling or host library, no run-time lookup.
    for name in needed(elves["single"]):
        if name.startswith("libvantor"):
            failures.append(f"single names {name} as a needed library")
    for lookup in ("dlopen", "dlsym", "dlvsym", "dlmopen"):
        if lookup in syms["single"]:
            failures.append(f"single imports {lookup}")

    # The exported constructor, in single only.
    for ctor in ("_ZN13function_poolC1Ev", "_ZN13function_poolC2Ev"):
        d, b, t, v = syms["single"].get(ctor, (False, None, None, None))
        if not (d and b == "STB_GLOBAL" and t == "STT_FUNC" and v == "STV_DEFAULT"):
            failures.append(f"single does not export {ctor}")
        for kind in ("double", "misc"):
            if syms[kind].get(ctor, (False,))[0]:
                failures.append(f"{kind} defines {ctor}")

    # The map code on the pool's key: weak definitions of default visibility.
    map_code = [s for s in elves["single"].get_section_by_name(".symtab").iter_symbols()
                if "_Hashtable" in s.name and "18vantor_precision_e" in s.name and s.entry.st_shndx != "SHN_UNDEF"]
    if not map_code:
        failures.append("single holds none of the map code on the pool's key")
    for s in map_code:
        if s.entry.st_info.bind != "STB_WEAK" or s.entry.st_other.visibility != "STV_DEFAULT":
            failures.append(f"map code {s.name} is {s.entry.st_info.bind} {s.entry.st_other.visibility}")

    # Nothing of the pool runs at load: the only load-time code a unit may
    # have is a sanitizer's registration of the unit (sanitizer builds).
    unit = ELFFile(open(args["--pool-object"], "rb"))
    for section in unit.iter_sections():
        if section.name.startswith((".ctors", ".tbss", ".tdata")):
            failures.append(f"the pool's unit has a {section.name} section")
        if section.name.startswith(".init_array"):
            for called in load_time_calls(unit, section):
                if not called.startswith(SANITIZER_RUNTIME):
                    failures.append(f"the pool's unit calls {called} at load")

    for f in failures:
        print("FAIL:", f)
    print(f"launch functions defined: single {len(defined['single'])}, double {len(defined['double'])}, "
          f"misc {len(defined['misc'])}; undefined in single: {len(strong)} (+{len(weak)} weak, left out); "
          f"relocated in single: {len(relocated)}; map code symbols: {len(map_code)}")
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
