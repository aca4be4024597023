#!/usr/bin/env bash
# Writes what the three libraries show the outside, addresses and offsets aside,
# to <out dir>: the dynamic symbol table (nm -D) and the inspection tool's
# listing of every kernel of every unit. Two builds that show the same surface
# give identical files (diff -r).
#   tools/surface.sh [<build dir>] <out dir>
set -euo pipefail
tools=$(cd "$(dirname "$0")" && pwd)
build=build
if (($# == 2)); then build=$1; shift; fi
out=$1
mkdir -p "$out"
for lib in single double misc; do
  so=$build/libvantor-device-$lib.so.0
  nm -D "$so" | sed -E 's/^[0-9a-f]{16} / /' | sort > "$out/$lib.nm" &
  /usr/bin/python3 "$tools/inspect.py" "$so" --unit all |
    sed -E -e 's/ at 0x[0-9a-f]+/ at -/g; s/section offset 0x[0-9a-f]+/section offset -/' \
           -e 's/offset +[0-9]+ /offset - /; s/CPU entry +0x[0-9a-f]+/CPU entry -/' > "$out/$lib.kernels" &
done
wait
wc -l "$out"/*
