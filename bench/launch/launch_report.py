#!/usr/bin/env python3
"""Turns launch_bench's JSON output into the launch-path table: for each exported
launch function in record mode, the whole call and the runtime's part of the
same launch (medians over the timed pairs), the system's part as the
differences within the pairs (minimum, 10th percentile, median, 90th
percentile), and the allocations and locks per call; beside them a bare call
through a function pointer.

Usage: launch_report.py LAUNCH.json   (writes markdown to stdout)
"""
import json
import sys

TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def symbol_of(name):
    """launch/paired/single/81 -> vantor_internal_dfn_sp_ci_ci_stoc_81"""
    precision, length = name.split("/")[2:4]
    return f"vantor_internal_dfn_{'sp' if precision == 'single' else 'dp'}_ci_ci_stoc_{length}"


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1]) as f:
        doc = json.load(f)
    context = doc["context"]
    runs = {b["name"]: b for b in doc["benchmarks"] if b.get("run_type", "iteration") == "iteration"}
    failed = [name for name, b in runs.items() if b.get("error_occurred")]
    paired = {name: b for name, b in runs.items() if name.startswith("launch/paired/") and name not in failed}

    def ms(b):
        return b["real_time"] * TO_NS[b["time_unit"]] / 1e6

    def counts(b, prefix=""):
        return " | ".join(f"{b[prefix + c + '_per_call']:g}" for c in ("allocations", "mutex_locks", "rwlock_locks"))

    core = context.get("launch_core", "not pinned")
    pinned = "not pinned" if core == "not pinned" else f"pinned to core {core}"
    pairs = int(context.get("launch_pairs", 0))
    calls = int(context.get("launch_calls_per_batch", 0))
    batches = int(context.get("launch_batches_per_half", 0))
    warm_up = int(context.get("launch_warm_up_pairs", 0))
    print("Runtime in record mode: every push and launch is logged into a preallocated ring, nothing runs. "
          f"The benchmark thread is {pinned}. Each launch function is timed in one run of "
          f"{pairs:,} pairs (after {warm_up} thrown away). A pair is {batches} batches of {calls} whole calls "
          f"and {batches} batches of {calls} calls of the runtime's part alone (push, pop and launch by the same "
          "stub with the same arguments, replayed from the record), alternating; every other pair starts with "
          "the runtime's part. Each half of a pair counts its fastest batch (an interrupt or a pause of the core "
          "only adds time). The whole call and the runtime's part are the medians of these over the pairs; the "
          "system's part (selection, argument array, stub) is the whole call minus the runtime's part within "
          "each pair, shown by the spread of these paired differences. That spread is the one within a run: "
          "separate runs, each a new process with its own placement of code and data, can differ by more. "
          "Allocations and lock acquisitions are "
          "counted process-wide (replaced malloc family and pthread lock functions) over 100,000 calls outside "
          "the timed loop, for the whole call and for the runtime's part alone. The bare call's time is Google "
          "Benchmark's mean over its own loop.\n")
    print("| call | whole call, ns | runtime's part, ns | system's part, ns: min | 10th percentile | median "
          "| 90th percentile | allocations per call | mutex locks per call | rwlock locks per call |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    bare = runs.get("launch/bare_call")
    if bare and not bare.get("error_occurred"):
        print(f"| bare call through a function pointer | {bare['real_time'] * TO_NS[bare['time_unit']]:.1f} "
              f"| | | | | | {counts(bare)} |")
    for name, b in paired.items():
        print(f"| `{symbol_of(name)}` | {b['whole_ns_median']:.1f} | {b['runtime_ns_median']:.1f} "
              f"| {b['system_ns_min']:.1f} | {b['system_ns_p10']:.1f} | {b['system_ns_median']:.1f} "
              f"| {b['system_ns_p90']:.1f} | {counts(b)} |")
    for name, b in paired.items():
        print(f"| runtime's part alone, {'/'.join(name.split('/')[2:4])} | | | | | | | {counts(b, 'runtime_')} |")
    low = {name: int(b["nonpositive_pairs"]) for name, b in paired.items() if b["nonpositive_pairs"]}
    if low:
        which = ", ".join(f"{n} for `{symbol_of(name)}`" for name, n in low.items())
        # How long a pair lasted: the run's time over the pairs it timed.
        pair_us = max(ms(paired[name]) * 1e3 / (pairs + warm_up) for name in low)
        print(f"\nPaired differences at or below zero: {which}, of {pairs:,} each. The clock (1 ns "
              f"resolution, its own cost spread over {calls} calls and alike in both halves) cannot account for "
              "them: most likely they are pairs in which the core ran slower during one half than during the "
              "other, as the load of the rest of the machine, or of the host under a virtual machine, changed "
              f"within the pair's {pair_us:.0f} µs. The 10th percentile shows where the bulk of the differences "
              "begins.")
    for name in failed:
        print(f"\n**{name} failed:** {runs[name].get('error_message', '')}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
