// Switching skeletons: kernels with the launch shape of a Stockham length (its
// workgroup size, static workgroup memory and barriers) that do nothing but
// pass the barriers. Timed beside the real kernels, they show what the CPU
// device's work-item switching alone costs a transform. Used by the throughput
// benchmark; built into a benchmark-only kernel library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bench/fft/bench_lengths.h"
#include "tuvex/kernel.h"
#include "tuvex/launch_stub.h"

namespace vantor::bench {

// Barriers one work-item of length n passes: two per half-exchange (real parts,
// then imaginary parts) at every boundary between passes.
constexpr uint64_t skeleton_barriers(size_t n) {
    return 4 * (stockham::kLengths[unit_of(n)].plan.passes - 1);
}

// N: a benchmarked length; S: float or double (the workgroup memory differs).
// `batch` is carried like the transform count of the real kernels and unused.
template <size_t N, typename S>
TUVEX_KERNEL void switching_skeleton(size_t batch) {
    for (uint64_t i = 0; i < skeleton_barriers(N); ++i) tuvex::barrier();
}

template <size_t N, typename S>
TUVEX_STUB __attribute__((noinline)) void TUVEX_STUB_NAME(switching_skeleton)(size_t batch) {
    tuvex::launch_from_stub(reinterpret_cast<const void*>(&TUVEX_STUB_NAME(switching_skeleton)<N, S>), batch);
}

}  // namespace vantor::bench

// Queues the skeleton of `length` in the precision with `scalar_bytes` (4 or 8)
// on the default stream: `grid` workgroups of the length's workgroup size.
// Returns 0 when no skeleton of that length and precision is built.
extern "C" __attribute__((visibility("default"))) int vantor_bench_switching_skeleton(size_t length,
                                                                                    size_t scalar_bytes,
                                                                                    uint32_t grid, size_t batch);
