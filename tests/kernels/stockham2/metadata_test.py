#!/usr/bin/python3
"""What every second-generation kernel of the built misc library declares in
its code objects, on all seven targets: its row's workgroup size as the largest
workgroup, its row's static LDS (the block-column variants that stage the
large-twiddle table: plus three levels of it, as the per-length table gives),
16384 bytes of private memory exactly when it calls callbacks; and each unit
holds exactly its 64 (single kernel) or 320 (block column) kernels."""

import argparse
import re
import sys
import unittest

ARGS = None

# The static LDS of the block-column kernels, per length: single precision
# without staging and with bases 4, 5, 6, then the same in double precision.
SBCC_LDS = {
    50: (10000, 10384, 10768, 11536, 20000, 20768, 21536, 23072),
    64: (8192, 8576, 8960, 9728, 16384, 17152, 17920, 19456),
    81: (10368, 10752, 11136, 11904, 20736, 21504, 22272, 23808),
    128: (16384, 16768, 17152, 17920, 32768, 33536, 34304, 35840),
    200: (16000, 16384, 16768, 17536, 32000, 32768, 33536, 35072),
    256: (16384, 16768, 17152, 17920, 32768, 33536, 34304, 35840),
}

KERNEL = re.compile(r"^(ip|op)_(forward|inverse)_length(\d+)_(SBRR|SBCC)<TUVEX_vector_type<(float|double), 2u>, "
                    r"\(StrideBin\)([01]), \(CallbackType\)([01])(?:, (true|false), (\d+)ul)?>$")


def read_rows(path, macro):
    """{length: (fields after the length)} of a .def list."""
    rows = {}
    for line in open(path):
        m = re.match(macro + r"\(\s*(\d+),(.*)\)\s*$", line)
        if m:
            numbers = [int(x) for x in re.findall(r"\d+", re.sub(r"\([^)]*\)", "", m.group(2)))]
            rows[int(m.group(1))] = numbers
    return rows


class SecondGenerationMetadata(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        sys.path.append(ARGS.tools)
        from tuvexpack import inspection
        with open(ARGS.library, "rb") as f:
            cls.result = inspection.Inspection(f.read())
        cls.function_name = staticmethod(inspection.function_name)
        # SBRR: group, B, W, t, lds single, lds double; SBCC: C, W, t, lds single, lds double.
        cls.sbrr = read_rows(ARGS.sbrr, "VANTOR_SBRR")
        cls.sbcc = read_rows(ARGS.sbcc, "VANTOR_SBCC")
        cls.units = {}
        for unit in cls.result.units:
            for k in unit.kernels.values():
                m = KERNEL.match(cls.function_name(k.demangled or ""))
                if m:
                    cls.units.setdefault((int(m.group(3)), m.group(4)), []).append((k, m))

    def check(self, kernel, match, workgroup, lds):
        name = kernel.demangled
        callbacks = match.group(7) == "1"
        self.assertEqual(len(kernel.metadata), 7, name)
        for target, meta in kernel.metadata.items():
            where = f"{name} on {target}"
            self.assertEqual(meta.get(".max_flat_workgroup_size"), workgroup, where)
            self.assertEqual(meta.get(".group_segment_fixed_size"), lds, where)
            self.assertEqual(meta.get(".private_segment_fixed_size"), 16384 if callbacks else 0, where)

    def test_single_kernel_lengths(self):
        built = [n for n in self.sbrr if (n, "SBRR") in self.units]
        self.assertTrue(built or ARGS.narrowed, "no single-kernel unit in the library")
        for n in built:
            _, b, w, t, lds_single, lds_double = self.sbrr[n]
            kernels = self.units[(n, "SBRR")]
            self.assertEqual(len(kernels), 64, f"length {n}")
            for k, m in kernels:
                single = m.group(5) == "float"
                self.assertEqual(b * n * (8 if single else 16), lds_single if single else lds_double)
                self.check(k, m, w, lds_single if single else lds_double)

    def test_block_column_lengths(self):
        built = [n for n in self.sbcc if (n, "SBCC") in self.units]
        self.assertTrue(built or ARGS.narrowed, "no block-column unit in the library")
        for n in built:
            _, w, _, _, _ = self.sbcc[n]
            kernels = self.units[(n, "SBCC")]
            self.assertEqual(len(kernels), 320, f"length {n}")
            for k, m in kernels:
                staged = m.group(8) == "true" and m.group(9) in ("4", "5", "6")
                column = 1 + ("4", "5", "6").index(m.group(9)) if staged else 0
                self.check(k, m, w, SBCC_LDS[n][column + (0 if m.group(5) == "float" else 4)])


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--tools", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--sbrr", required=True)
    parser.add_argument("--sbcc", required=True)
    parser.add_argument("--narrowed", action="store_true", help="the build holds only some lengths")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
