// Small kernels that exercise the runtime (workgroup memory, barriers, ids,
// divergence, slow and gated work) and their launch stubs. Used by the runtime
// tests and benchmarks.
#pragma once

#include <cstdint>

#include "tuvex/kernel.h"
#include "tuvex/launch_stub.h"

namespace tuvex::test {

// Largest block of the test kernels, and their static workgroup memory.
inline constexpr uint32_t kTestMaxBlock = 1024;
inline constexpr uint32_t kReverseLdsBytes = kTestMaxBlock * sizeof(uint64_t);

// Each workgroup reverses its slice of `in` into `out` through static LDS.
TUVEX_KERNEL void reverse_in_lds(const uint64_t* in, uint64_t* out);
// Each workgroup writes the sum of its slice of `in` to out[group], by a tree
// reduction in dynamic LDS (block.x * 8 bytes, block.x a power of two).
TUVEX_KERNEL void sum_in_lds(const uint64_t* in, uint64_t* out);
// Every work-item adds its global 3D position (x + 1000 y + 1000000 z, each
// counted in work-items), plus 1, to its own element of `out`: an element
// written twice or never shows.
TUVEX_KERNEL void stamp_ids(uint64_t* out);
// Work-items with an odd local id return before the barrier that the even ones
// wait at; the even ones then write 1 to their element of `out`.
TUVEX_KERNEL void diverge_at_barrier(uint64_t* out);
// Work-item 0 waits `delay_ms`, then writes the sum of in[0..n) to out[0] and
// 1 to out[1].
TUVEX_KERNEL void slow_sum(const uint64_t* in, uint64_t n, uint64_t delay_ms, uint64_t* out);
// Work-item 0 waits until *gate is non-zero, then writes 1 to out[0].
TUVEX_KERNEL void wait_for_gate(const uint64_t* gate, uint64_t* out);
// Work-item 0 writes a[0] + b + c to d[0]: a 4-byte scalar between 8-byte ones.
TUVEX_KERNEL void mixed_args(const uint64_t* a, uint32_t b, uint64_t c, uint64_t* d);
// Work-item 0 of workgroup 0 writes grid.x * 1000 + block.x to out[slot].
TUVEX_KERNEL void write_shape(uint64_t slot, uint64_t* out);
// Each work-item passes 8 barriers, mixing a value through LDS in each phase;
// out[global id] holds the result (the benchmark's barrier kernel).
TUVEX_KERNEL void barrier_rounds(uint64_t* out);
// Each work-item passes `rounds` barriers and does nothing else (the cost of a
// barrier itself).
TUVEX_KERNEL void barriers_only(uint64_t rounds);
// Each work-item iterates a hash `rounds` times and writes the result (the
// benchmark's compute-bound kernel).
TUVEX_KERNEL void hash_rounds(uint64_t rounds, uint64_t* out);

// The value barrier_rounds writes for global work-item `g` of a block of `n`.
uint64_t barrier_rounds_expected(uint64_t group, uint64_t local, uint64_t n);

// The launch stubs: pop the pushed configuration, launch by their own address.
TUVEX_STUB void TUVEX_STUB_NAME(reverse_in_lds)(const uint64_t* in, uint64_t* out);
TUVEX_STUB void TUVEX_STUB_NAME(sum_in_lds)(const uint64_t* in, uint64_t* out);
TUVEX_STUB void TUVEX_STUB_NAME(stamp_ids)(uint64_t* out);
TUVEX_STUB void TUVEX_STUB_NAME(diverge_at_barrier)(uint64_t* out);
TUVEX_STUB void TUVEX_STUB_NAME(slow_sum)(const uint64_t* in, uint64_t n, uint64_t delay_ms, uint64_t* out);
TUVEX_STUB void TUVEX_STUB_NAME(wait_for_gate)(const uint64_t* gate, uint64_t* out);
TUVEX_STUB void TUVEX_STUB_NAME(mixed_args)(const uint64_t* a, uint32_t b, uint64_t c, uint64_t* d);
TUVEX_STUB void TUVEX_STUB_NAME(write_shape)(uint64_t slot, uint64_t* out);
TUVEX_STUB void TUVEX_STUB_NAME(barrier_rounds)(uint64_t* out);
TUVEX_STUB void TUVEX_STUB_NAME(barriers_only)(uint64_t rounds);
TUVEX_STUB void TUVEX_STUB_NAME(hash_rounds)(uint64_t rounds, uint64_t* out);

}  // namespace tuvex::test
