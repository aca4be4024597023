#!/usr/bin/python3
"""Reads the 2D family out of the built single- and double-precision libraries,
through their code containers, and checks it against the family's rules, written
down here on their own: the pairs of each precision (workgroup below 1024;
double precision only where its LDS fits in 64 KiB), 32 kernels per pair in the
unit of the pair's group, the units in the pool's group order, each kernel's
declared largest workgroup W = max(N1 t(N2), N2 t(N1)), static LDS
align16(N1 N2 s) + 2 N1 N2 s and private memory, and one exported launch
function per pair. Prints the counts.

  check_family.py --tools DIR --single LIB --double LIB [--pairs "8x9;9x8"]"""

import argparse
import collections
import re
import sys

THREADS = {4: 2, 8: 2, 9: 3, 16: 4, 25: 5, 27: 9, 32: 4, 64: 16, 81: 27, 125: 25, 128: 16, 243: 81, 256: 64}
GROUP_ORDER = ["pow2", "pow3", "pow5", "mix_pow2_3", "mix_pow3_2", "mix_pow3_5", "mix_pow5_3", "mix_pow2_5",
               "mix_pow5_2"]
PRIVATE_WITH_CALLBACKS = 16384
KERNEL = re.compile(r"^_Z\d+fft_(fwd|back)_(ip|op)_2D_(\d+)_(\d+)I17TUVEX_vector_typeI([fd])Lj2EE"
                    r"L9StrideBin(\d)EL12CallbackType(\d)EE")
LAUNCH = re.compile(r"^_Z\d+vantor_internal_dfn_(sp|dp)_ci_ci_2D_(\d+)_(\d+)PKvPv$")


def workgroup(n1, n2):
    return max(n1 * THREADS[n2], n2 * THREADS[n1])


def lds(n1, n2, s):
    return (n1 * n2 * s + 15) // 16 * 16 + 2 * n1 * n2 * s


def prime(n):
    return next(p for p in (2, 3, 5) if n % p == 0)


def group(n1, n2):
    p, q = prime(n1), prime(n2)
    return f"pow{p}" if p == q else f"mix_pow{p}_{q}"


def pairs_of(scalar_bytes):
    return {(a, b) for a in THREADS for b in THREADS
            if workgroup(a, b) < 1024 and (scalar_bytes == 4 or lds(a, b, 8) <= 65536)}


def first_target_reader(inspection, layout):
    """The inspector reading each unit's first code object only, without its
    checks of names: what is read here is declared alike on every target, and
    the containers' own inspection test checks the rest."""

    class FirstTarget(inspection.Inspection):
        def _check_code_object(self, unit, target, data, address):
            if target is not layout.TARGETS[0]:
                return set(unit.kernels)
            return super()._check_code_object(unit, target, data, address)

        def _check_demangled(self):
            pass

    return FirstTarget


def check_library(path, scalar_bytes, wanted, reader):
    failures = []
    with open(path, "rb") as f:
        result = reader(f.read())
    code = "f" if scalar_bytes == 4 else "d"
    per_pair = collections.Counter()
    unit_groups = []
    kernels = 0
    for unit in result.units:
        groups = set()
        for name, kernel in unit.kernels.items():
            m = KERNEL.match(name)
            if not m:
                continue
            kernels += 1
            n1, n2, scalar, callback = int(m.group(3)), int(m.group(4)), m.group(5), int(m.group(7))
            groups.add(group(n1, n2))
            per_pair[(n1, n2)] += 1
            if scalar != code:
                failures.append(f"{name}: element type of the other precision")
            for target, meta in kernel.metadata.items():  # the first target's
                want = (lds(n1, n2, scalar_bytes), workgroup(n1, n2), PRIVATE_WITH_CALLBACKS if callback else 0)
                got = (meta.get(".group_segment_fixed_size"), meta.get(".max_flat_workgroup_size"),
                       meta.get(".private_segment_fixed_size"))
                if got != want:
                    failures.append(f"{name} on {target}: LDS, workgroup, private {got}, expected {want}")
        if groups:
            if len(groups) != 1:
                failures.append(f"{unit.label()}: kernels of several groups {sorted(groups)}")
            unit_groups.append(min(groups))
    if unit_groups != sorted(unit_groups, key=GROUP_ORDER.index) or len(set(unit_groups)) != len(unit_groups):
        failures.append(f"2D units not one per group in pool order: {unit_groups}")
    if set(per_pair) != wanted:
        failures.append(f"pairs with kernels differ: missing {sorted(wanted - set(per_pair))}, "
                        f"extra {sorted(set(per_pair) - wanted)}")
    for pair, count in per_pair.items():
        if count != 32:
            failures.append(f"{pair[0]}x{pair[1]}: {count} kernels, expected 32")
    prefix = "sp" if scalar_bytes == 4 else "dp"
    launches = set()
    for name in result.exported:
        m = LAUNCH.match(name)
        if m and m.group(1) == prefix:
            launches.add((int(m.group(2)), int(m.group(3))))
    if launches != wanted:
        failures.append(f"launch functions differ: missing {sorted(wanted - launches)}, "
                        f"extra {sorted(launches - wanted)}")
    precision = "single" if scalar_bytes == 4 else "double"
    print(f"{path}: {precision} precision, {len(launches)} 2D launch functions, {kernels} 2D kernels "
          f"in {len(unit_groups)} units")
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tools", required=True)
    parser.add_argument("--single", required=True)
    parser.add_argument("--double", required=True)
    parser.add_argument("--pairs", default="", help="the pairs the build was narrowed to, N1xN2 separated by ';'")
    args = parser.parse_args()
    sys.path.append(args.tools)
    from tuvexpack import inspection, layout
    reader = first_target_reader(inspection, layout)

    narrowed = {tuple(int(x) for x in p.split("x")) for p in args.pairs.split(";") if p}
    failures = []
    for path, scalar_bytes in ((args.single, 4), (args.double, 8)):
        wanted = pairs_of(scalar_bytes)
        if narrowed:
            wanted &= narrowed
        failures += [f"{path}: {f}" for f in check_library(path, scalar_bytes, wanted, reader)]
    if not narrowed and (len(pairs_of(4)), len(pairs_of(8))) != (113, 105):
        failures.append("the rules give other than 113 and 105 pairs")
    for f in failures:
        print("FAIL " + f)
    print("FAILED" if failures else "OK")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
