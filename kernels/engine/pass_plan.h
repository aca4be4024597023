// A transform's radix plan and thread mapping: what the pass engine needs to
// know of a length. Filled by each kernel family's table (first- and
// second-generation Stockham, block rows and columns, the 2D pairs' lines) and
// read at compile time by the engine.
#pragma once

#include <cstddef>

namespace vantor::engine {

inline constexpr size_t kMaxPasses = 8;

struct PassPlan {
    size_t n = 0;                     // transform length
    size_t passes = 0;                // P
    size_t radix[kMaxPasses] = {};    // R_p in pass order
    size_t threads = 0;               // t: threads per transform
    size_t per_block = 0;             // B: transforms per workgroup

    constexpr size_t workgroup() const { return threads * per_block; }
    constexpr size_t per_thread() const { return n / threads; }                // elements a thread holds
    constexpr size_t span(size_t p) const {                                    // L_p
        size_t l = 1;
        for (size_t i = 0; i < p; ++i) l *= radix[i];
        return l;
    }
    constexpr size_t butterflies(size_t p) const { return n / radix[p]; }     // K_p
    constexpr size_t thread_butterflies(size_t p) const { return per_thread() / radix[p]; }  // m_p
    constexpr size_t last() const { return passes - 1; }
    // Consecutive butterflies of one thread in the last pass write adjacent
    // outputs: with an even count they pair up.
    constexpr bool pairs_last_pass() const { return thread_butterflies(last()) % 2 == 0; }
};

// Radices in pass order: the first `passes` entries of a zero-terminated list.
constexpr PassPlan make_plan(size_t n, const size_t (&radices)[kMaxPasses], size_t threads, size_t per_block) {
    PassPlan p;
    p.n = n;
    for (size_t i = 0; i < kMaxPasses && radices[i] != 0; ++i) {
        p.radix[i] = radices[i];
        p.passes = i + 1;
    }
    p.threads = threads;
    p.per_block = per_block;
    return p;
}

// The plan of the same transform with B = `lines` transforms per workgroup
// (the lines of a 2D phase).
constexpr PassPlan with_per_block(PassPlan p, size_t lines) {
    p.per_block = lines;
    return p;
}

// The pass driver can run the plan: 1 to kMaxPasses passes whose radices
// multiply to n, on at least one slot. (How the butterflies of a pass are
// shared among a transform's threads is the family's business.)
constexpr bool plan_runs(const PassPlan& p) {
    return p.passes > 0 && p.passes <= kMaxPasses && p.per_block > 0 && p.span(p.passes) == p.n;
}

// The plan is one the first-generation mapping runs: radices multiply to n, each thread holds a
// whole number of elements and of butterflies in every pass.
constexpr bool plan_is_whole(const PassPlan& p) {
    if (p.passes == 0 || p.passes > kMaxPasses || p.threads == 0 || p.per_block == 0) return false;
    if (p.span(p.passes) != p.n || p.n % p.threads != 0) return false;
    for (size_t i = 0; i < p.passes; ++i)
        if (p.per_thread() % p.radix[i] != 0) return false;
    return true;
}

}  // namespace vantor::engine
