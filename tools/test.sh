#!/usr/bin/env bash
# Builds everything and runs the whole test suite with ctest. On a fresh machine
# it first installs what the build needs (Debian packages).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset default >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"
