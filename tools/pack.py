#!/usr/bin/python3
"""Packs the code container of one kernel unit: reads the kernel records of the
unit's compiled objects (one, or several when the unit is compiled in parts)
and writes its offload bundle (seven code objects) and its registration glue.
Run by the build for every kernel unit."""

import collections
import os
import sys

# The tools folder goes last on the module path: tools/inspect.py must not hide
# the standard module of that name from the modules imported below.
sys.path.append(sys.path.pop(0))
# The packer runs once per kernel unit: keep its modules compiled between runs,
# whatever the environment asks.
sys.dont_write_bytecode = False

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


USAGE = """usage: pack.py --unit NAME --object OBJECT... --glue GLUE.s --bundle BUNDLE [--expect FILE]
  --unit    the unit's name
  --object  the unit's compiled objects, in the order their kernels are registered
  --glue    registration glue to write (assembly)
  --bundle  offload bundle to write
  --expect  file of the expected device names, one a line
"""


def parse_options(argv):
    """{option: value}, with a list of objects for --object, or None. Kept to
    plain code: an argument parser costs more to import than the rest of a small
    unit's packing."""
    names = ("--unit", "--object", "--glue", "--bundle", "--expect")
    options = {}
    at = 0
    while at < len(argv):
        name = argv[at]
        if name not in names or name in options:
            return None
        values = []
        at += 1
        while at < len(argv) and argv[at] not in names:
            values.append(argv[at])
            at += 1
        if not values or (len(values) > 1 and name != "--object"):
            return None
        options[name] = values if name == "--object" else values[0]
    if not {"--unit", "--object", "--glue", "--bundle"} <= set(options):
        return None
    return options


def main(argv):
    options = parse_options(argv)
    if options is None:
        sys.stderr.write(USAGE)
        return 2
    unit, objects, glue_path, bundle_path = (options[k] for k in ("--unit", "--object", "--glue", "--bundle"))
    expect = options.get("--expect")

    def fail(message):
        sys.stderr.write(f"pack.py: unit {unit}: {message}\n")
        return 1

    try:
        kernels = [k for obj in objects for k in records.read_kernels(obj)]
        twice = sorted(n for n, c in collections.Counter(k.name for k in kernels).items() if c > 1)
        if twice:
            raise records.RecordError("kernel listed twice: " + ", ".join(twice))
        problem = check_expected(kernels, read_expected(expect)) if expect else None
    except (records.RecordError, OSError) as e:
        return fail(str(e))
    if not kernels:
        return fail(f"{' '.join(objects)} define no kernel records (a unit without kernels is a plain unit)")
    if problem:
        return fail(f"kernels differ from {expect}:\n{problem}")
    try:
        data, source = pack_unit(unit, kernels, bundle_path)
    except glue.GlueError as e:
        return fail(str(e))
    write_file(bundle_path, data)
    write_file(glue_path, source.encode())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
