#!/usr/bin/env python3
"""Turns pool_bench's JSON output into the pool constructor's table: the
median microseconds of the constructor alone and of a whole construction and
destruction, against the goal of 100 microseconds.

Usage: pool_report.py POOL.json   (writes markdown to stdout)
"""
import json
import sys

TO_US = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
GOAL_US = 100.0


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1]) as f:
        doc = json.load(f)
    # The medians when the run was repeated; otherwise each benchmark's one run.
    runs = {}
    for b in doc["benchmarks"]:
        name = b.get("run_name", b["name"])
        if b.get("aggregate_name") == "median" or (b.get("run_type") != "aggregate" and name not in runs):
            runs[name] = b
    repeated = any(b.get("aggregate_name") == "median" for b in runs.values())
    print("The 624 insertions of `function_pool::function_pool()` on storage of the caller's, with the "
          "libraries loaded as the host library loads them."
          + (" Medians of the repetitions." if repeated else "") + "\n")
    print("| measured | µs (wall) | goal |")
    print("|---|---:|---|")
    for name, label, goal in (("BM_PoolConstructor", "constructor", True),
                              ("BM_PoolConstructAndDestroy", "construction and destruction", False)):
        b = runs.get(name)
        if b is None:
            continue
        us = b["real_time"] * TO_US[b["time_unit"]]
        verdict = ("met" if us < GOAL_US else "not met") + f" (< {GOAL_US:g} µs)" if goal else ""
        print(f"| {label} | {us:.1f} | {verdict} |")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
