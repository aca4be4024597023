// The second-generation lengths as constexpr tables: the single-kernel ones
// from sbrr.def, checked at compile time against the rules of their groups, and
// the block-column ones from sbcc.def. Used by the kernels of each unit, by the
// tests, and by the pool (the factors, transforms or columns per block and
// workgroup size it publishes).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/engine/butterfly.h"
#include "kernels/engine/pass_plan.h"
#include "kernels/stockham/table.h"

namespace vantor::stockham2 {

struct SbrrRow {
    engine::PassPlan plan;  // length, factors in pass order, t and B
    uint32_t group;         // 1, 2 or 3: the rule the row follows
    uint32_t workgroup;     // W, every kernel's largest workgroup
    uint32_t lds_single;    // static LDS bytes in single precision
    uint32_t lds_double;    // and in double precision

    constexpr size_t length() const { return plan.n; }
    constexpr size_t factor(size_t p) const { return plan.radix[p]; }
    constexpr size_t factors() const { return plan.passes; }
};

#define VANTOR_FACTORS(...) {__VA_ARGS__}
#define VANTOR_SBRR(n, group, factors, b, w, t, lds_s, lds_d) \
    SbrrRow{engine::make_plan(n, VANTOR_FACTORS factors, t, b), group, w, lds_s, lds_d},
inline constexpr SbrrRow kSbrr[] = {
#include "kernels/stockham2/sbrr.def"
};
#undef VANTOR_SBRR
#undef VANTOR_FACTORS

inline constexpr size_t kSbrrCount = sizeof(kSbrr) / sizeof(kSbrr[0]);

namespace detail {

constexpr size_t smallest_factor(const SbrrRow& r) {
    size_t f = r.factor(0);
    for (size_t p = 1; p < r.factors(); ++p) f = r.factor(p) < f ? r.factor(p) : f;
    return f;
}
constexpr size_t largest_factor(const SbrrRow& r) {
    size_t f = r.factor(0);
    for (size_t p = 1; p < r.factors(); ++p) f = r.factor(p) > f ? r.factor(p) : f;
    return f;
}
constexpr bool factors_never(const SbrrRow& r, bool increase) {
    for (size_t p = 1; p < r.factors(); ++p)
        if (increase ? r.factor(p) > r.factor(p - 1) : r.factor(p) < r.factor(p - 1)) return false;
    return true;
}

// Invariants of every row: the factors (2 to 5 of them, each with a butterfly)
// multiply to the length, a thread moves one factor's worth of elements in the
// memory phases, W = B x t within 256, LDS = B x N complex elements.
constexpr bool row_whole(const SbrrRow& r) {
    const engine::PassPlan& p = r.plan;
    if (r.factors() < 2 || r.factors() > 5 || p.span(p.passes) != p.n) return false;
    if (p.threads == 0 || p.n % p.threads != 0 || r.workgroup != p.workgroup() || r.workgroup > 256) return false;
    bool per_thread_is_a_factor = false;
    for (size_t i = 0; i < r.factors(); ++i) {
        if (r.factor(i) < 2 || !engine::has_butterfly(r.factor(i))) return false;
        per_thread_is_a_factor = per_thread_is_a_factor || r.factor(i) == p.per_thread();
    }
    return per_thread_is_a_factor && r.lds_single == p.per_block * p.n * 8 && r.lds_double == p.per_block * p.n * 16;
}

// The group rules. Group 1: factors never increase, t = N / smallest factor and
// B the most transforms within 256 threads (length 160 excepted: B = 12, W =
// 192). Group 2: factors never decrease, t = N / largest factor, B the most
// within 64 threads. Group 3: t = N / smallest factor, B the most within 64,
// with no rule on the order of the factors (336 = 7 x 8 x 6).
constexpr bool row_follows_group(const SbrrRow& r) {
    const size_t n = r.length(), t = r.plan.threads, b = r.plan.per_block;
    switch (r.group) {
        case 1:
            return factors_never(r, true) && t == n / smallest_factor(r) &&
                   (b == 256 / t || (n == 160 && b == 12));
        case 2: return factors_never(r, false) && t == n / largest_factor(r) && b == 64 / t;
        case 3: return t == n / smallest_factor(r) && b == 64 / t;
        default: return false;
    }
}

constexpr bool is_first_generation_length(size_t n) {
    for (const auto& r : stockham::kLengths)
        if (r.length() == n) return true;
    return false;
}

constexpr bool rows_consistent() {
    size_t in_group[4] = {};
    for (size_t i = 0; i < kSbrrCount; ++i) {
        const SbrrRow& r = kSbrr[i];
        if (!row_whole(r) || !row_follows_group(r) || is_first_generation_length(r.length())) return false;
        // Insertion order: groups in turn, each ascending.
        if (i > 0) {
            const SbrrRow& prev = kSbrr[i - 1];
            if (r.group < prev.group || (r.group == prev.group && !(prev.length() < r.length()))) return false;
        }
        ++in_group[r.group];
    }
    return in_group[1] == 33 && in_group[2] == 7 && in_group[3] == 6;
}

// The one row where t is not N over the last factor (0 when none or several):
// length 48, whose t comes from its first factor.
constexpr size_t row_with_t_from_an_earlier_factor() {
    size_t found = 0, count = 0;
    for (const SbrrRow& r : kSbrr)
        if (r.plan.threads != r.length() / r.factor(r.factors() - 1)) found = r.length(), ++count;
    return count == 1 ? found : 0;
}

}  // namespace detail

static_assert(kSbrrCount == 46, "the second generation has 46 single-kernel lengths");
static_assert(detail::rows_consistent(),
              "a row of sbrr.def breaks its group's rule, the table's invariants or the order of the rows");
static_assert(detail::row_with_t_from_an_earlier_factor() == 48, "only length 48 takes t from another factor");

// Row K of a table, as a type the kernels take their plan from by reference:
// Sbrr<K> (sbrr.def) and Sbcc<K> (sbcc.def). lds_bytes() is a single-kernel
// row's static LDS, and a block-column row's column slots (the staged
// large-twiddle variants add their copy).
template <const auto& kTable, size_t K>
struct TableRow {
    static_assert(K < sizeof(kTable) / sizeof(kTable[0]));
    static constexpr const auto& row = kTable[K];
    static constexpr engine::PassPlan plan = row.plan;
    static constexpr uint32_t workgroup = row.workgroup;

    template <typename S>
    static constexpr uint32_t lds_bytes() { return sizeof(S) == 4 ? row.lds_single : row.lds_double; }
};

template <size_t K>
using Sbrr = TableRow<kSbrr, K>;

// The block-column lengths. plan.per_block is C, the columns per workgroup;
// plan.threads is t, the threads per column.
struct SbccRow {
    engine::PassPlan plan;
    uint32_t workgroup;   // W, every kernel's largest workgroup
    uint32_t lds_single;  // static LDS bytes of the column slots in single precision
    uint32_t lds_double;  // and in double precision

    constexpr size_t length() const { return plan.n; }
};

#define VANTOR_FACTORS(...) {__VA_ARGS__}
#define VANTOR_SBCC(n, factors, c, w, t, lds_s, lds_d) \
    SbccRow{engine::make_plan(n, VANTOR_FACTORS factors, t, c), w, lds_s, lds_d},
inline constexpr SbccRow kSbcc[] = {
#include "kernels/stockham2/sbcc.def"
};
#undef VANTOR_SBCC
#undef VANTOR_FACTORS

inline constexpr size_t kSbccCount = sizeof(kSbcc) / sizeof(kSbcc[0]);

namespace detail {

// Every block-column row: ascending, factors with butterflies multiplying to
// the length, t = N / smallest factor (no thread takes two butterflies of a
// pass), W = C x t within 512, the slots C x N complex elements.
constexpr bool block_column_rows_consistent() {
    for (size_t i = 0; i < kSbccCount; ++i) {
        const SbccRow& r = kSbcc[i];
        const engine::PassPlan& p = r.plan;
        if (i > 0 && !(kSbcc[i - 1].length() < r.length())) return false;
        if (p.passes < 2 || p.span(p.passes) != p.n || p.threads == 0) return false;
        size_t smallest = p.radix[0];
        for (size_t s = 0; s < p.passes; ++s) {
            if (p.radix[s] < 2 || !engine::has_butterfly(p.radix[s])) return false;
            smallest = p.radix[s] < smallest ? p.radix[s] : smallest;
        }
        if (p.threads != p.n / smallest || r.workgroup != p.workgroup() || r.workgroup > 512) return false;
        if (r.lds_single != p.per_block * p.n * 8 || r.lds_double != p.per_block * p.n * 16) return false;
    }
    return true;
}

}  // namespace detail

static_assert(kSbccCount == 6, "the second generation has 6 block-column lengths");
static_assert(detail::block_column_rows_consistent(), "a row of sbcc.def breaks the table's invariants");

template <size_t K>
using Sbcc = TableRow<kSbcc, K>;

}  // namespace vantor::stockham2
