#!/usr/bin/env python3
"""Turns launch_bench's JSON output into the launch-path table: ns per call of
each exported launch function in record mode, the runtime's part of the same
launch, the system's part (the difference) and the allocations and locks per call.

Usage: launch_report.py LAUNCH.json   (writes markdown to stdout)
"""
import json
import sys

TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1]) as f:
        doc = json.load(f)
    # The median of the repetitions when the run was repeated, else the single run.
    repeated = any(b.get("aggregate_name") == "median" for b in doc["benchmarks"])
    runs = {b.get("run_name", b["name"]): b for b in doc["benchmarks"]
            if not b.get("error_occurred")
            and (b.get("aggregate_name") == "median" if repeated else b.get("run_type", "iteration") == "iteration")}

    def ns(b):
        return b["real_time"] * TO_NS[b["time_unit"]]

    def counts(b):
        return (f"{b['allocations_per_call']:g} | {b['mutex_locks_per_call']:g} | "
                f"{b['rwlock_locks_per_call']:g}")

    print("Runtime in record mode: every push and launch is logged into a preallocated ring, nothing runs. "
          "Allocations and lock acquisitions are counted process-wide (replaced malloc family and pthread "
          "lock functions) over 100,000 calls outside the timed loop."
          + (" Times are medians of the repetitions." if repeated else "") + "\n")
    print("| call | ns per call | of which the runtime (push, pop, recorded launch) | of which the system "
          "(selection, stub) | allocations per call | mutex locks per call | rwlock locks per call |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    bare = runs.get("launch/bare_call")
    if bare:
        print(f"| bare call through a function pointer | {ns(bare):.1f} | | | {counts(bare)} |")
    for name, b in runs.items():
        if not name.startswith("launch/function/"):
            continue
        which = name.removeprefix("launch/function/")
        precision, length = which.split("/")
        runtime = runs.get("launch/runtime_part/" + which)
        rt_ns = f"{ns(runtime):.1f}" if runtime else "—"
        own = f"{ns(b) - ns(runtime):.1f}" if runtime else "—"
        symbol = f"vantor_internal_dfn_{'sp' if precision == 'single' else 'dp'}_ci_ci_stoc_{length}"
        print(f"| `{symbol}` | {ns(b):.1f} | {rt_ns} | {own} | {counts(b)} |")
    for name, b in runs.items():
        if name.startswith("launch/runtime_part/"):
            print(f"| runtime part alone, {name.removeprefix('launch/runtime_part/')} | {ns(b):.1f} | | | "
                  f"{counts(b)} |")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
