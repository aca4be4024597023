#!/usr/bin/env bash
# Builds everything and runs the sample host program: transforms through the
# device libraries on the CPU device, checked against FFTW.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset default >/dev/null
cmake --build build
build/tools/sample_host/sample_host "$@"
