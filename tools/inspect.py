#!/usr/bin/python3
"""Inspects the code containers of a built library. Prints one line per broken
rule ("FAIL <check> <where>: <message>") and exits 1 when there is any; without
--check also prints a summary of the library, or with --unit a listing of one unit (or of every unit, with --unit all).

  inspect.py LIBRARY [--units "a;b;c"] [--check | --unit NAME|INDEX|all]"""

import sys

# The tools folder goes last on the module path: this script's name must not hide
# the standard module of the same name from the modules imported below.
sys.path.append(sys.path.pop(0))

import argparse  # noqa: E402
import signal  # noqa: E402

from tuvexpack import inspection, layout  # noqa: E402


def unit_label(unit):
    """The unit's name, or for an unnamed unit the kernels it holds."""
    if unit.name:
        return unit.name
    families = sorted({inspection.function_name(k.demangled or k.name).split("<")[0]
                       for k in unit.kernels.values()})
    text = ", ".join(families[:2]) + (", ..." if len(families) > 2 else "")
    return text if len(text) <= 34 else text[:31] + "..."


def summary(path, size, result):
    fatbin = result.sections.get(layout.FATBIN_SECTION)
    wrappers = result.sections.get(layout.WRAPPER_SECTION)
    kernels = sum(len(u.kernels) for u in result.units)
    lines = [f"{path}: {size} bytes"]
    for s, what in ((fatbin, "bundles"), (wrappers, "wrappers")):
        if s is not None:
            lines.append(f"  {s.name:<20} at 0x{s['sh_addr']:08x}  {s['sh_size']:>10} bytes  "
                         f"align {s['sh_addralign']}  {len(result.units)} {what}")
    lines.append(f"  {len(result.units)} kernel units, {kernels} kernels, each in {len(layout.TARGETS)} code objects")
    if result.units:
        lines.append(f"  {'#':>4}  {'unit':<34} {'bundle at':>10} {'bytes':>9} {'kernels':>7}  code object bytes "
                     f"({', '.join(t.name for t in layout.TARGETS)})")
    for u in result.units:
        start = u.bundle_offset if u.bundle_offset is not None else 0
        end = layout.align(u.bundle_end, layout.PAGE) if u.bundle_end is not None else start
        lines.append(f"  {u.index:>4}  {unit_label(u):<34} {start:>#10x} {end - start:>9} {len(u.kernels):>7}  "
                     + " ".join(str(s) for s in u.code_object_sizes))
    return lines


def listing(unit):
    lines = [f"{unit.label()}",
             f"  wrapper at 0x{unit.wrapper_address:x} -> bundle at 0x{unit.bundle_address or 0:x} "
             f"(section offset 0x{unit.bundle_offset or 0:x})",
             "  entries:"]
    for e in unit.entries:
        lines.append(f"    {e.id:<54} offset {e.offset:>8}  size {e.size:>8}")
    lines.append(f"  kernels ({len(unit.kernels)}):")
    for k in unit.kernels.values():
        lines.append(f"    {k.demangled or k.name}")
        lines.append(f"      device name  {k.name}")
        lines.append(f"      CPU entry    0x{k.entry or 0:x} {k.entry_symbol or ''}".rstrip())
        if not k.metadata:
            continue
        m = next(iter(k.metadata.values()))
        waves = sorted({v.get(".wavefront_size") for v in k.metadata.values()})
        lines.append(f"      LDS {m.get('.group_segment_fixed_size')}, private {m.get('.private_segment_fixed_size')}, "
                     f"max workgroup {m.get('.max_flat_workgroup_size')}, argument segment "
                     f"{m.get('.kernarg_segment_size')} bytes, wavefront {'/'.join(map(str, waves))}")
        args = []
        for a in m.get(".args", []):
            kind = a.get(".value_kind")
            extra = " ro" if a.get(".access") == "read_only" else ""
            args.append(f"{a.get('.offset')}:{kind}{extra}/{a.get('.size')}")
        lines.append("      arguments    " + " ".join(args))
    return lines


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("library")
    parser.add_argument("--units", help="the library's kernel units in link order, separated by ';' "
                                        "(without it, units are shown by the kernels they hold)")
    parser.add_argument("--check", action="store_true", help="print only broken rules and a verdict")
    parser.add_argument("--unit", help="list one unit, by name or index, or every unit: all")
    args = parser.parse_args(argv)
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)  # a listing piped into head ends quietly
    with open(args.library, "rb") as f:
        data = f.read()
    names = [n for n in args.units.split(";") if n] if args.units is not None else None
    result = inspection.Inspection(data, names)

    out = []
    if args.unit is not None:
        chosen = [u for u in result.units if args.unit in ("all", u.name, str(u.index))]
        if not chosen:
            sys.stderr.write(f"no unit {args.unit} in {args.library}\n")
            return 2
        for unit in chosen:
            out += listing(unit)
    elif not args.check:
        out += summary(args.library, len(data), result)
    for note in result.notes:
        out.append(f"note: {note}")
    for f in result.failures:
        out.append(f"FAIL {f.code} {f.where}: {f.message}")
    kernels = sum(len(u.kernels) for u in result.units)
    out.append(f"{'FAILED' if result.failures else 'OK'}: {len(result.failures)} broken rules; "
               f"{len(result.units)} units, {kernels} kernels")
    print("\n".join(out))
    return 1 if result.failures else 0


if __name__ == "__main__":
    sys.exit(main())
