#!/usr/bin/python3
"""The packer's refusals: a unit whose compiled kernels and expected list differ
fails, naming every missing and every extra kernel; an object without kernel
records is refused; a unit compiled in parts packs the kernels of all its
objects, and a kernel defined in two of them is refused; a failed packing
leaves no bundle or glue behind."""

import argparse
import os
import subprocess
import sys
import tempfile
import unittest

ARGS = None


def expected_names():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "container_kernels_a.expect")
    with open(path) as f:
        return [line.strip() for line in f if line.strip() and not line.startswith("#")]


class Pack(unittest.TestCase):
    def pack(self, obj, expect=None):
        objects = obj if isinstance(obj, list) else [obj]
        with tempfile.TemporaryDirectory() as d:
            cmd = [sys.executable, os.path.join(ARGS.tools, "pack.py"), "--unit", "u", "--object", *objects,
                   "--glue", os.path.join(d, "u.glue.s"), "--bundle", os.path.join(d, "u.bundle")]
            if expect is not None:
                with open(os.path.join(d, "u.expect"), "w") as f:
                    f.write("\n".join(expect) + "\n")
                cmd += ["--expect", os.path.join(d, "u.expect")]
            p = subprocess.run(cmd, capture_output=True, text=True)
            written = sorted(n for n in os.listdir(d) if n != "u.expect")
        return p.returncode, p.stderr, written

    def test_expected_list(self):
        names = expected_names()
        cases = [
            # (case, expected list, exit status, texts the message must hold)
            ("the same kernels", names, 0, []),
            ("one compiled kernel not listed", names[1:], 1, ["compiled but not expected", names[0]]),
            ("one listed kernel not compiled", names + ["_Z7missingPj"], 1,
             ["expected but not compiled", "_Z7missingPj"]),
            ("both at once", names[1:] + ["_Z7missingPj"], 1,
             ["compiled but not expected", names[0], "expected but not compiled", "_Z7missingPj"]),
            ("a kernel listed twice", names + names[:1], 1, ["twice"]),
        ]
        for case, expect, status, texts in cases:
            with self.subTest(case):
                code, err, written = self.pack(ARGS.object, expect)
                self.assertEqual(code, status, err)
                for t in texts:
                    self.assertIn(t, err)
                self.assertEqual(written, ["u.bundle", "u.glue.s"] if status == 0 else [])

    def test_object_without_records(self):
        code, err, written = self.pack(ARGS.plain_object)
        self.assertEqual(code, 1)
        self.assertIn("no kernel records", err)
        self.assertEqual(written, [])

    def test_unit_in_parts(self):
        names = expected_names()
        cases = [
            # (case, objects, exit status, texts the message must hold)
            ("a part without kernels beside one with", [ARGS.plain_object, ARGS.object], 0, []),
            ("the same kernels in two parts", [ARGS.object, ARGS.object], 1, ["listed twice", names[0]]),
        ]
        for case, objects, status, texts in cases:
            with self.subTest(case):
                code, err, written = self.pack(objects, names)
                self.assertEqual(code, status, err)
                for t in texts:
                    self.assertIn(t, err)
                self.assertEqual(written, ["u.bundle", "u.glue.s"] if status == 0 else [])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--tools", required=True)
    parser.add_argument("--object", required=True, help="a kernel unit's object (container_kernels_a)")
    parser.add_argument("--plain-object", required=True, help="an object without kernel records")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
