#!/usr/bin/env python3
"""Plots the accuracy table's CSV (length, precision, ours, fftw): relative RMS
error over the length, ours beside FFTW's, one panel per precision. Needs
matplotlib (Debian python3-matplotlib); without it, says so and exits 0.

Usage: accuracy_plot.py TABLE.csv PLOT.png
"""
import csv
import sys


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("accuracy_plot.py: no matplotlib (Debian python3-matplotlib); the plot is left as it was")
        return 0

    rows = {"single": [], "double": []}
    with open(argv[1], newline="") as f:
        for r in csv.DictReader(f):
            if int(r["length"]) > 1:  # length 1 is exact for both
                rows[r["precision"]].append((int(r["length"]), float(r["ours"]), float(r["fftw"])))

    fig, axes = plt.subplots(1, 2, figsize=(11, 4.2), sharex=True)
    for ax, (precision, data) in zip(axes, rows.items()):
        n = [d[0] for d in data]
        ax.plot(n, [d[2] for d in data], "o", ms=3.5, mfc="none", color="tab:gray", label="FFTW, same precision")
        ax.plot(n, [d[1] for d in data], ".", ms=5, color="tab:blue", label="ours")
        ax.set_xscale("log", base=2)
        ax.set_yscale("log")
        ax.set_title(f"{precision} precision")
        ax.set_xlabel("transform length")
        ax.grid(True, which="major", alpha=0.3)
    axes[0].set_ylabel("relative RMS error vs long double")
    axes[0].legend(loc="upper left")
    fig.tight_layout()
    fig.savefig(argv[2], dpi=100)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
