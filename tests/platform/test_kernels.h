// Small kernels that exercise the runtime (workgroup memory, barriers, ids,
// divergence, slow and gated work) and their launch stubs, defined inline: the
// runtime tests register them in a hand-built container, the test kernel library
// packs them with the build's own packer. Used by the runtime tests and benchmarks.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "tuvex/kernel.h"
#include "tuvex/launch_stub.h"

namespace tuvex::test {

// Largest workgroups the kernels are built for, and their static workgroup memory.
inline constexpr uint32_t kTestMaxBlock = 1024;
inline constexpr uint32_t kSmallBlock = 256;  // diverge_at_barrier
inline constexpr uint32_t kTinyBlock = 64;    // slow_sum, wait_for_gate, mixed_args
inline constexpr uint32_t kReverseLdsBytes = kTestMaxBlock * sizeof(uint64_t);
inline constexpr uint32_t kRoundsLdsBytes = 2 * kTestMaxBlock * sizeof(uint64_t);

namespace detail {
inline uint64_t global_linear_id() {
    uint64_t n = local_size(0) * local_size(1) * local_size(2);
    uint64_t group = group_id(0) + num_groups(0) * (group_id(1) + num_groups(1) * group_id(2));
    uint64_t local = local_id(0) + local_size(0) * (local_id(1) + local_size(1) * local_id(2));
    return group * n + local;
}

inline uint64_t mix(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    return x ^ (x >> 29);
}
}  // namespace detail

// Each workgroup reverses its slice of `in` into `out` through static LDS.
TUVEX_KERNEL inline void reverse_in_lds(const uint64_t* in, uint64_t* out) {
    uint64_t* lds = static_lds<uint64_t>();
    const uint64_t n = local_size(0);
    const uint64_t base = group_id(0) * n;
    lds[local_id(0)] = in[base + local_id(0)];
    barrier();
    out[base + local_id(0)] = lds[n - 1 - local_id(0)];
}

// Each workgroup writes the sum of its slice of `in` to out[group], by a tree
// reduction in dynamic LDS (block.x * 8 bytes, block.x a power of two).
TUVEX_KERNEL inline void sum_in_lds(const uint64_t* in, uint64_t* out) {
    uint64_t* lds = dynamic_lds<uint64_t>();
    const uint64_t n = local_size(0);
    const uint64_t lid = local_id(0);
    lds[lid] = in[group_id(0) * n + lid];
    for (uint64_t half = n / 2; half > 0; half /= 2) {
        barrier();
        if (lid < half) lds[lid] += lds[lid + half];
    }
    barrier();
    if (lid == 0) out[group_id(0)] = lds[0];
}

// Every work-item adds its global 3D position (x + 1000 y + 1000000 z, each
// counted in work-items), plus 1, to its own element of `out`: an element
// written twice or never shows.
TUVEX_KERNEL inline void stamp_ids(uint64_t* out) {
    const uint64_t x = group_id(0) * local_size(0) + local_id(0);
    const uint64_t y = group_id(1) * local_size(1) + local_id(1);
    const uint64_t z = group_id(2) * local_size(2) + local_id(2);
    out[detail::global_linear_id()] += x + 1000 * y + 1000000 * z + 1;
}

// Work-items with an odd local id return before the barrier that the even ones
// wait at; the even ones then write 1 to their element of `out`.
TUVEX_KERNEL inline void diverge_at_barrier(uint64_t* out) {
    if (local_id(0) % 2 == 1) return;
    barrier();
    out[detail::global_linear_id()] = 1;
}

// Work-item 0 waits `delay_ms`, then writes the sum of in[0..n) to out[0] and
// 1 to out[1].
TUVEX_KERNEL inline void slow_sum(const uint64_t* in, uint64_t n, uint64_t delay_ms, uint64_t* out) {
    if (local_id(0) != 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    uint64_t sum = 0;
    for (uint64_t i = 0; i < n; ++i) sum += in[i];
    out[0] = sum;
    out[1] = 1;
}

// Work-item 0 waits until *gate is non-zero, then writes 1 to out[0].
TUVEX_KERNEL inline void wait_for_gate(const uint64_t* gate, uint64_t* out) {
    if (local_id(0) != 0) return;
    while (__atomic_load_n(gate, __ATOMIC_ACQUIRE) == 0) std::this_thread::yield();
    out[0] = 1;
}

// Work-item 0 writes a[0] + b + c to d[0]: a 4-byte scalar between 8-byte ones.
TUVEX_KERNEL inline void mixed_args(const uint64_t* a, uint32_t b, uint64_t c, uint64_t* d) {
    if (local_id(0) == 0) d[0] = a[0] + b + c;
}

// Work-item 0 of workgroup 0 writes grid.x * 1000 + block.x to out[slot].
TUVEX_KERNEL inline void write_shape(uint64_t slot, uint64_t* out) {
    if (local_id(0) == 0 && group_id(0) == 0) out[slot] = num_groups(0) * 1000 + local_size(0);
}

// The value barrier_rounds writes for work-item `local` of workgroup `group`
// with `n` work-items: each round, work-item i takes the value of work-item
// (i + 1) % n and mixes it.
inline uint64_t barrier_rounds_expected(uint64_t group, uint64_t local, uint64_t n) {
    uint64_t v[kTestMaxBlock];
    for (uint64_t i = 0; i < n; ++i) v[i] = group * n + i;
    for (int round = 0; round < 8; ++round) {
        uint64_t next[kTestMaxBlock];
        for (uint64_t i = 0; i < n; ++i) next[i] = detail::mix(v[(i + 1) % n] + round);
        for (uint64_t i = 0; i < n; ++i) v[i] = next[i];
    }
    return v[local];
}

// Each work-item passes 8 barriers, mixing a value through LDS in each phase;
// out[global id] holds the result.
TUVEX_KERNEL inline void barrier_rounds(uint64_t* out) {
    // One barrier per round suffices: each round writes the other half of the
    // double buffer, and the next write to this half comes after the next barrier.
    uint64_t* lds = static_lds<uint64_t>();
    const uint64_t n = local_size(0);
    const uint64_t lid = local_id(0);
    uint64_t value = group_id(0) * n + lid;
    for (int round = 0; round < 8; ++round) {
        uint64_t* half = lds + (round % 2) * n;
        half[lid] = value;
        barrier();
        value = detail::mix(half[(lid + 1) % n] + round);
    }
    out[group_id(0) * n + lid] = value;
}

// Each work-item passes `rounds` barriers and does nothing else (the cost of a
// barrier itself).
TUVEX_KERNEL inline void barriers_only(uint64_t rounds) {
    for (uint64_t i = 0; i < rounds; ++i) barrier();
}

// Each work-item iterates a hash `rounds` times and writes the result (a
// compute-bound kernel).
TUVEX_KERNEL inline void hash_rounds(uint64_t rounds, uint64_t* out) {
    uint64_t id = detail::global_linear_id();
    uint64_t v = id;
    for (uint64_t i = 0; i < rounds; ++i) v = detail::mix(v + i);
    out[id] = v;
}

// The launch stubs: pop the pushed configuration, launch by their own address.
#define TUVEX_TEST_STUB(kernel, params, ...)                                                      \
    TUVEX_STUB inline void TUVEX_STUB_NAME(kernel) params {                                       \
        launch_from_stub(reinterpret_cast<const void*>(&TUVEX_STUB_NAME(kernel)), __VA_ARGS__); \
    }
TUVEX_TEST_STUB(reverse_in_lds, (const uint64_t* in, uint64_t* out), in, out)
TUVEX_TEST_STUB(sum_in_lds, (const uint64_t* in, uint64_t* out), in, out)
TUVEX_TEST_STUB(stamp_ids, (uint64_t * out), out)
TUVEX_TEST_STUB(diverge_at_barrier, (uint64_t * out), out)
TUVEX_TEST_STUB(slow_sum, (const uint64_t* in, uint64_t n, uint64_t delay_ms, uint64_t* out), in, n, delay_ms, out)
TUVEX_TEST_STUB(wait_for_gate, (const uint64_t* gate, uint64_t* out), gate, out)
TUVEX_TEST_STUB(mixed_args, (const uint64_t* a, uint32_t b, uint64_t c, uint64_t* d), a, b, c, d)
TUVEX_TEST_STUB(write_shape, (uint64_t slot, uint64_t* out), slot, out)
TUVEX_TEST_STUB(barrier_rounds, (uint64_t * out), out)
TUVEX_TEST_STUB(barriers_only, (uint64_t rounds), rounds)
TUVEX_TEST_STUB(hash_rounds, (uint64_t rounds, uint64_t* out), rounds, out)
#undef TUVEX_TEST_STUB

}  // namespace tuvex::test
