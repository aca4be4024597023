#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer, on a
# few Stockham lengths that cover one pass, several passes, partial workgroups
# and one transform per workgroup, two single-kernel and one block-column
# second-generation lengths, and a few 2D pairs that cover every radix, both
# orders of a pair, the largest workgroup and LDS, and runs the test suite on
# that build (the second runs of whole test programs on the checking executor
# are left to the normal build; the executor tests run here too). Line tables
# only: the reports keep their lines, and the build stays far shorter than with
# full debugging information.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset sanitize -DVANTOR_BENCH=OFF -DVANTOR_SAMPLE_HOST=OFF \
  -DVANTOR_STOCKHAM_LENGTHS="1;2;7;64;81;1000;2187;4096" \
  -DVANTOR_STOCKHAM2_LENGTHS="9;160;64_sbcc" \
  -DVANTOR_2D_PAIRS="4x4;8x9;9x8;32x81;128x32;25x125;243x4" >/dev/null
cmake --build build-sanitize
ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)" -E checking_random_order "$@"
# The cases this narrowed build leaves out, counted from what they say when
# they skip ("length not built", "vantor_internal_dfn_sp_ci_ci_stoc_<n> not built").
awk '/: Skipped$/ { getline reason; gsub(/[0-9]+/, "<n>", reason); n[reason]++; all++ }
     END { printf "%7d cases skipped in this narrowed build:\n", all
           for (r in n) printf "%7d  %s\n", n[r], r }' \
  build-sanitize/Testing/Temporary/LastTest.log | sort -rn
