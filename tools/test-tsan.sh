#!/usr/bin/env bash
# Builds the CPU device runtime and its tests (the executors, streams and the
# launch path) with ThreadSanitizer, and runs them. The kernel libraries are
# not built: their kernels run on the same executors. The code-container tests
# are left out: they unload a library whose module destructor was registered
# with atexit, which the sanitizer's interceptor would call at exit after the
# library is gone; so are the cases with 1024-work-item workgroups, whose
# fiber switches the sanitizer makes slow (smaller workgroups run the same code).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset tsan -DVANTOR_BENCH=OFF -DVANTOR_SAMPLE_HOST=OFF -DVANTOR_STOCKHAM_LENGTHS=1 \
  -DVANTOR_TEST_EXCLUDE="*Container*:*OnEveryTarget*:*block1024*" >/dev/null
cmake --build build-tsan --target runtime_executor_tests runtime_api_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan -L runtime --output-on-failure -j "$(nproc)" "$@"
