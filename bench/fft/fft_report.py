#!/usr/bin/env python3
"""Turns fft_bench's JSON output into the throughput tables: time per transform
of every variant and the ratios to FFTW. Optionally adds the runtime's own
barrier figures (runtime_bench's JSON output), and the ratios of an earlier
run beside this one's (--before, fft_bench's JSON output of that run).

Usage: fft_report.py FFT.json [RUNTIME.json] [--before BEFORE.json]   (writes markdown to stdout)
"""
import json
import re
import sys

NAME = re.compile(r"^fft/(single|double)/(2D_\d+x\d+|\d+|copy)(?:/([a-z_0-9]+))?$")
VARIANTS = ["fftw_1_thread", "fftw_all_threads", "device_all_threads", "device_1_thread"]
TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def load(path):
    with open(path) as f:
        return json.load(f)


def runs(doc):
    """(precision, length or 'copy', variant) -> benchmark entry: the median of
    the repetitions when the run was repeated, else the single run."""
    repeated = any(b.get("aggregate_name") == "median" for b in doc["benchmarks"])
    out = {}
    for b in doc["benchmarks"]:
        if b.get("error_occurred"):
            continue
        if repeated and b.get("aggregate_name") != "median":
            continue
        if not repeated and b.get("run_type", "iteration") != "iteration":
            continue
        m = NAME.match(b.get("run_name", b["name"]).removesuffix("/real_time"))
        if m:
            out[(m.group(1), m.group(2), m.group(3) or "copy")] = b
    return out


def per_transform_us(b):
    return b["real_time"] * TO_MS[b["time_unit"]] * 1e3 / b["batch"]


def fmt(v, digits=3):
    if v is None:
        return "—"
    if v >= 100:
        return f"{v:,.0f}"
    return f"{v:.{digits}g}"


def ratios(table, precision, n):
    """(device all threads / FFTW 1 thread, device 1 thread / FFTW 1 thread) of one length."""
    us = {v: per_transform_us(b) if b else None
          for v, b in ((v, table.get((precision, str(n), v))) for v in VARIANTS)}

    def ratio(a, b):
        return us[a] / us[b] if us[a] and us[b] else None
    return ratio("device_all_threads", "fftw_1_thread"), ratio("device_1_thread", "fftw_1_thread"), us


def main(argv):
    args = list(argv[1:])
    before = None
    if "--before" in args:
        i = args.index("--before")
        if i + 1 >= len(args):
            sys.stderr.write(__doc__)
            return 2
        before = runs(load(args[i + 1]))
        del args[i:i + 2]
    if len(args) not in (1, 2):
        sys.stderr.write(__doc__)
        return 2
    doc = load(args[0])
    table = runs(doc)
    threads = doc["context"].get("device_threads", "?")
    lengths = sorted({int(k[1]) for k in table if k[1].isdigit()})
    pairs = sorted({k[1] for k in table if k[1].startswith("2D_")}, key=lambda p: tuple(map(int, p[3:].split("x"))))

    print(f"Batches of 2^20 complex elements (in place, interleaved, unit stride, forward); FFTW plans with "
          f"FFTW_MEASURE on the same data. Device: the exported launch functions on the CPU device; "
          f"'all threads' = {threads} host threads, the device's default.\n")

    print("### Time per transform (µs)\n")
    print(f"| precision | length | batch | FFTW 1 thread | FFTW {threads} threads | device {threads} threads | "
          "device 1 thread |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for precision in ("single", "double"):
        for n in lengths:
            row = [table.get((precision, str(n), v)) for v in VARIANTS]
            if not any(row):
                continue
            batch = next(int(b["batch"]) for b in row if b)
            cells = [fmt(per_transform_us(b)) if b else "—" for b in row]
            print(f"| {precision} | {n} | {batch} | " + " | ".join(cells) + " |")

    print("\n### Ratios\n")
    print("Goals: device on all cores at most 1.0 × FFTW single-threaded; per core within 5 × FFTW "
          "single-threaded (device on one host thread / FFTW on one thread).\n")
    print(f"| precision | length | device {threads}t / FFTW 1t (goal ≤ 1) | device {threads}t / FFTW {threads}t | "
          f"device 1t / FFTW 1t (goal ≤ 5) | device speed-up 1 → {threads} threads |")
    print("|---|---:|---:|---:|---:|---:|")
    for precision in ("single", "double"):
        for n in lengths:
            all_ratio, one_ratio, us = ratios(table, precision, n)
            scaling = us["device_1_thread"] / us["device_all_threads"] \
                if us["device_1_thread"] and us["device_all_threads"] else None
            fftw_all = us["device_all_threads"] / us["fftw_all_threads"] \
                if us["device_all_threads"] and us["fftw_all_threads"] else None
            print(f"| {precision} | {n} | {fmt(all_ratio)} | {fmt(fftw_all)} | {fmt(one_ratio)} | "
                  f"{fmt(scaling, 2)} |")

    if before is not None:
        print("\n### Before and after\n")
        print("The same ratios from the earlier run given to the report (`--before`) and from this one.\n")
        print(f"| precision | length | before: device {threads}t / FFTW 1t | after | "
              "before: device 1t / FFTW 1t | after |")
        print("|---|---:|---:|---:|---:|---:|")
        for precision in ("single", "double"):
            for n in lengths:
                b_all, b_one, _ = ratios(before, precision, n)
                a_all, a_one, _ = ratios(table, precision, n)
                print(f"| {precision} | {n} | {fmt(b_all)} | {fmt(a_all)} | {fmt(b_one)} | {fmt(a_one)} |")

    if pairs:
        print("\n### 2D transforms: time per plane (µs) and ratios\n")
        print("One workgroup per plane; FFTW's 2D transform of the same batch.\n")
        print(f"| precision | pair | batch | FFTW 1 thread | FFTW {threads} threads | device {threads} threads | "
              f"device 1 thread | device {threads}t / FFTW 1t | device 1t / FFTW 1t |")
        print("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
        for precision in ("single", "double"):
            for p in pairs:
                all_ratio, one_ratio, us = ratios(table, precision, p)
                if not any(us.values()):
                    continue
                batch = next(int(table[(precision, p, v)]["batch"]) for v in VARIANTS if us[v])
                cells = [fmt(us[v]) if us[v] else "—" for v in VARIANTS]
                print(f"| {precision} | {p[3:]} | {batch} | " + " | ".join(cells) +
                      f" | {fmt(all_ratio)} | {fmt(one_ratio)} |")

    print("\n### Memory\n")
    print("Bytes read and written once per transform (the in-place minimum), as a rate:\n")
    print(f"| precision | one-thread copy of the batch | FFTW 1 thread (best length) | FFTW {threads} threads "
          f"(best length) | device {threads} threads (best length) |")
    print("|---|---:|---:|---:|---:|")
    for precision in ("single", "double"):
        def best(v):
            rates = [b["bytes_per_second"] for (p, n, var), b in table.items()
                     if p == precision and n.isdigit() and var == v and "bytes_per_second" in b]
            return f"{max(rates) / 1e9:.1f} GB/s" if rates else "—"
        copy = table.get((precision, "copy", "copy"))
        copy_rate = f"{copy['bytes_per_second'] / 1e9:.1f} GB/s" if copy else "—"
        print(f"| {precision} | {copy_rate} | {best('fftw_1_thread')} | {best('fftw_all_threads')} | "
              f"{best('device_all_threads')} |")

    if len(args) == 2:
        rt = [b for b in load(args[1])["benchmarks"]
              if b.get("run_type", "iteration") == "iteration" and "ns_per_item_barrier" in b]
        if rt:
            print("\n### The runtime's own barrier benchmark (runtime_bench)\n")
            print("| benchmark | ns per work-item and barrier |")
            print("|---|---:|")
            for b in rt:
                # Counters kept as an inverted rate arrive in seconds.
                v = b["ns_per_item_barrier"]
                print(f"| `{b['name'].removesuffix('/real_time')}` | {v * 1e9 if v < 1e-3 else v:.1f} |")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
