#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer, on a
# few Stockham lengths that cover one pass, several passes, partial workgroups
# and one transform per workgroup, a few second-generation lengths (each group's
# rule and its exceptions, two block-column lengths), and a few 2D pairs that
# cover every radix, both orders of a pair, the largest workgroup and LDS, and
# runs the whole test suite on that build.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset sanitize -DVANTOR_BENCH=OFF \
  -DVANTOR_STOCKHAM_LENGTHS="1;2;7;8;13;64;81;100;1000;1024;2187;4096" \
  -DVANTOR_STOCKHAM2_LENGTHS="9;48;160;336;960;64_sbcc;200_sbcc" \
  -DVANTOR_2D_PAIRS="4x4;8x9;9x8;32x81;128x32;25x125;243x4" >/dev/null
cmake --build build-sanitize
ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)" "$@"
