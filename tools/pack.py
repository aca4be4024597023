#!/usr/bin/python3
"""Packs the code container of one kernel unit: reads the kernel records of the
unit's compiled object and writes its offload bundle (seven code objects) and
its registration glue. Run by the build for every kernel unit."""

import os
import sys

# The tools folder goes last on the module path: tools/inspect.py must not hide
# the standard module of that name from the modules imported below.
sys.path.append(sys.path.pop(0))

import argparse  # noqa: E402

from tuvexpack import bundle, codeobject, glue, layout, records  # noqa: E402


def read_expected(path):
    with open(path) as f:
        return [line.strip() for line in f if line.strip() and not line.lstrip().startswith("#")]


def check_expected(kernels, expected):
    """Error text listing the instantiations missing from or extra to the list, or None."""
    compiled = {k.name for k in kernels}
    wanted = set(expected)
    text = []
    missing = sorted(wanted - compiled)
    extra = sorted(compiled - wanted)
    if missing:
        text.append("expected but not compiled:\n  " + "\n  ".join(missing))
    if extra:
        text.append("compiled but not expected:\n  " + "\n  ".join(extra))
    if len(expected) != len(wanted):
        text.append("the expected list names a kernel twice")
    return "\n".join(text) or None


def write_file(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def pack_unit(unit, kernels, bundle_path):
    """(bundle bytes, glue source)."""
    writer = codeobject.CodeObjectWriter(kernels)
    objects = [writer.write(t) for t in layout.TARGETS]
    data, offsets = bundle.pack([co for co, _ in objects])
    patches = [(base + slot, k.entry)
               for base, (_, slots) in zip(offsets, objects)
               for slot, k in zip(slots, kernels)]
    return data, glue.write(unit, kernels, os.path.abspath(bundle_path), len(data), patches)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--unit", required=True, help="the unit's name")
    parser.add_argument("--object", required=True, help="the unit's compiled object")
    parser.add_argument("--glue", required=True, help="registration glue to write (C++)")
    parser.add_argument("--bundle", required=True, help="offload bundle to write")
    parser.add_argument("--expect", help="file of the expected device names, one a line")
    args = parser.parse_args(argv)

    def fail(message):
        sys.stderr.write(f"pack.py: unit {args.unit}: {message}\n")
        return 1

    try:
        kernels = records.read_kernels(args.object)
    except (records.RecordError, OSError) as e:
        return fail(str(e))
    if not kernels:
        return fail(f"{args.object} defines no kernel records (a unit without kernels is a plain unit)")
    if args.expect:
        problem = check_expected(kernels, read_expected(args.expect))
        if problem:
            return fail(f"kernels differ from {args.expect}:\n{problem}")
    try:
        data, source = pack_unit(args.unit, kernels, args.bundle)
    except glue.GlueError as e:
        return fail(str(e))
    write_file(args.bundle, data)
    write_file(args.glue, source.encode())
    return 0


if __name__ == "__main__":
    sys.exit(main())
