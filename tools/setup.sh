#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need.
# Idempotent: packages already present are left alone.
set -euo pipefail
pkgs=(cmake ninja-build g++ make binutils python3 python3-pyelftools python3-msgpack
      libboost-context-dev libfftw3-dev libgtest-dev libgmock-dev libbenchmark-dev
      libmsgpack-cxx-dev)
# With --bench (tools/bench.sh): matplotlib too, for the accuracy plot.
if [[ "${1:-}" == "--bench" ]]; then pkgs+=(python3-matplotlib); fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
