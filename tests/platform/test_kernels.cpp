// The test kernels and their launch stubs.
#include "test_kernels.h"

#include <chrono>
#include <thread>

namespace tuvex::test {

namespace {
// Numbers work-items so that each workgroup fills one contiguous range, with x varying fastest
// inside it. With block.x = 4 and one-dimensional shapes, local 3 of group 1 gets 1 * 4 + 3 = 7.
// In more dimensions this is not the row-major position in the whole grid.
uint64_t global_linear_id() {
    uint64_t n = local_size(0) * local_size(1) * local_size(2);
    uint64_t group = group_id(0) + num_groups(0) * (group_id(1) + num_groups(1) * group_id(2));
    uint64_t local = local_id(0) + local_size(0) * (local_id(1) + local_size(1) * local_id(2));
    return group * n + local;
}

// Each step can be undone (the multiplier is odd and the product wraps modulo 2^64), so different
// inputs never give the same result. Zero maps to zero.
uint64_t mix(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    return x ^ (x >> 29);
}
}  // namespace

void reverse_in_lds(const uint64_t* in, uint64_t* out) {
    uint64_t* lds = static_lds<uint64_t>();
    const uint64_t n = local_size(0);
    const uint64_t base = group_id(0) * n;
    lds[local_id(0)] = in[base + local_id(0)];
    // Every slot must be filled before anyone reads its mirror slot, which another work-item
    // wrote.
    barrier();
    // With n = 4, local 0 of group 1 reads lds[3], which holds in[7], and writes out[4].
    out[base + local_id(0)] = lds[n - 1 - local_id(0)];
}

void sum_in_lds(const uint64_t* in, uint64_t* out) {
    uint64_t* lds = dynamic_lds<uint64_t>();
    const uint64_t n = local_size(0);
    const uint64_t lid = local_id(0);
    lds[lid] = in[group_id(0) * n + lid];
    // For n = 8, half runs 4, 2, 1 and the sum ends in lds[0]. n must be a power of two: 6 would
    // give 3, 1 and leave lds[2] out. For n = 1 the loop is skipped.
    for (uint64_t half = n / 2; half > 0; half /= 2) {
        barrier();
        // Reads come from the upper half and writes go to the lower, so one pass has no conflicts.
        // Idle work-items still loop, because all must meet at the barrier.
        if (lid < half) lds[lid] += lds[lid + half];
    }
    barrier();
    if (lid == 0) out[group_id(0)] = lds[0];
}

void stamp_ids(uint64_t* out) {
    const uint64_t x = group_id(0) * local_size(0) + local_id(0);
    const uint64_t y = group_id(1) * local_size(1) + local_id(1);
    const uint64_t z = group_id(2) * local_size(2) + local_id(2);
    // Adds instead of assigning, so `out` must start zeroed. Position (5, 2, 1) adds 1002006; the
    // trailing 1 makes even the origin non-zero. The decimal fields stay apart only while x and y
    // are below 1000.
    out[global_linear_id()] += x + 1000 * y + 1000000 * z + 1;
}

void diverge_at_barrier(uint64_t* out) {
    // With block.x = 4, items 1 and 3 leave here while 0 and 2 go on to the barrier. Elements of
    // odd items keep their old value.
    if (local_id(0) % 2 == 1) return;
    barrier();
    out[global_linear_id()] = 1;
}

void slow_sum(const uint64_t* in, uint64_t n, uint64_t delay_ms, uint64_t* out) {
    if (local_id(0) != 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    uint64_t sum = 0;
    for (uint64_t i = 0; i < n; ++i) sum += in[i];
    out[0] = sum;
    // Set even when the sum is 0, so a finished run with n = 0 can be told from one that has not
    // written yet.
    out[1] = 1;
}

void wait_for_gate(const uint64_t* gate, uint64_t* out) {
    // The acquire load below pairs with a release store by whoever opens the gate. There is no
    // timeout, so the gate must be opened before anyone waits for this kernel to finish.
    if (local_id(0) != 0) return;
    while (__atomic_load_n(gate, __ATOMIC_ACQUIRE) == 0) std::this_thread::yield();
    out[0] = 1;
}

void mixed_args(const uint64_t* a, uint32_t b, uint64_t c, uint64_t* d) {
    // a[0] is 64 bits wide, so `b` is widened before the addition and no carry out of 32 bits is
    // lost.
    if (local_id(0) == 0) d[0] = a[0] + b + c;
}

void write_shape(uint64_t slot, uint64_t* out) {
    // The two numbers can be read apart only while block.x is below 1000: 5 groups of 1 give 5001.
    if (local_id(0) == 0 && group_id(0) == 0) out[slot] = num_groups(0) * 1000 + local_size(0);
}

uint64_t barrier_rounds_expected(uint64_t group, uint64_t local, uint64_t n) {
    // Each round, work-item i takes the value of work-item (i + 1) % n and mixes it.
    uint64_t v[kTestMaxBlock];
    // The same starting values as in barrier_rounds; the two must change together. n must lie
    // between 1 and kTestMaxBlock, the size of the arrays.
    for (uint64_t i = 0; i < n; ++i) v[i] = group * n + i;
    for (int round = 0; round < 8; ++round) {
        uint64_t next[kTestMaxBlock];
        // Needs a second array: updated in place, the last item would wrap round to v[0] after it
        // had already changed.
        for (uint64_t i = 0; i < n; ++i) next[i] = mix(v[(i + 1) % n] + round);
        for (uint64_t i = 0; i < n; ++i) v[i] = next[i];
    }
    return v[local];
}

void barrier_rounds(uint64_t* out) {
    // Two barriers per round would be the textbook form; one suffices because
    // each round writes the other half of the double buffer.
    uint64_t* lds = static_lds<uint64_t>();
    const uint64_t n = local_size(0);
    const uint64_t lid = local_id(0);
    uint64_t value = group_id(0) * n + lid;
    for (int round = 0; round < 8; ++round) {
        // Uses 2 * n elements in all, which is 16384 bytes at n = 1024, matching kRoundsLdsBytes.
        // Round 2 overwrites the half of round 0 only after the barrier of round 1, when all reads
        // of it are done.
        uint64_t* half = lds + (round % 2) * n;
        half[lid] = value;
        barrier();
        value = mix(half[(lid + 1) % n] + round);
    }
    out[group_id(0) * n + lid] = value;
}

void barriers_only(uint64_t rounds) {
    // All work-items receive the same `rounds`, so they reach the same number of barriers.
    for (uint64_t i = 0; i < rounds; ++i) barrier();
}

void hash_rounds(uint64_t rounds, uint64_t* out) {
    uint64_t id = global_linear_id();
    uint64_t v = id;
    // Each step needs the previous result, so the rounds cannot be reordered. With rounds = 0 the
    // element just gets its own id.
    for (uint64_t i = 0; i < rounds; ++i) v = mix(v + i);
    out[id] = v;
}

// The stub's own address is the key for the launch, so it has to be the address that was
// registered.
#define TUVEX_TEST_SELF(kernel) reinterpret_cast<const void*>(&TUVEX_STUB_NAME(kernel))
void TUVEX_STUB_NAME(reverse_in_lds)(const uint64_t* in, uint64_t* out) {
    launch_from_stub(TUVEX_TEST_SELF(reverse_in_lds), in, out);
}
void TUVEX_STUB_NAME(sum_in_lds)(const uint64_t* in, uint64_t* out) {
    launch_from_stub(TUVEX_TEST_SELF(sum_in_lds), in, out);
}
void TUVEX_STUB_NAME(stamp_ids)(uint64_t* out) { launch_from_stub(TUVEX_TEST_SELF(stamp_ids), out); }
void TUVEX_STUB_NAME(diverge_at_barrier)(uint64_t* out) {
    launch_from_stub(TUVEX_TEST_SELF(diverge_at_barrier), out);
}
void TUVEX_STUB_NAME(slow_sum)(const uint64_t* in, uint64_t n, uint64_t delay_ms, uint64_t* out) {
    launch_from_stub(TUVEX_TEST_SELF(slow_sum), in, n, delay_ms, out);
}
void TUVEX_STUB_NAME(wait_for_gate)(const uint64_t* gate, uint64_t* out) {
    launch_from_stub(TUVEX_TEST_SELF(wait_for_gate), gate, out);
}
// `b` keeps its 4-byte type here, so the argument passed on has the size of the kernel's
// parameter.
void TUVEX_STUB_NAME(mixed_args)(const uint64_t* a, uint32_t b, uint64_t c, uint64_t* d) {
    launch_from_stub(TUVEX_TEST_SELF(mixed_args), a, b, c, d);
}
void TUVEX_STUB_NAME(write_shape)(uint64_t slot, uint64_t* out) {
    launch_from_stub(TUVEX_TEST_SELF(write_shape), slot, out);
}
void TUVEX_STUB_NAME(barrier_rounds)(uint64_t* out) { launch_from_stub(TUVEX_TEST_SELF(barrier_rounds), out); }
void TUVEX_STUB_NAME(barriers_only)(uint64_t rounds) { launch_from_stub(TUVEX_TEST_SELF(barriers_only), rounds); }
void TUVEX_STUB_NAME(hash_rounds)(uint64_t rounds, uint64_t* out) {
    launch_from_stub(TUVEX_TEST_SELF(hash_rounds), rounds, out);
}
#undef TUVEX_TEST_SELF

}  // namespace tuvex::test
