// The 2D size pairs and their lengths as constexpr tables, expanded from
// pairs.def and lengths.def and checked at compile time against the rules that
// give the workgroup size, the LDS and the double-precision builds. Used by the
// kernels of each unit and by the tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/engine/butterfly.h"
#include "kernels/engine/pass_plan.h"

namespace vantor::twod {

// The unit groups, in pool order.
enum class Group { pow2, pow3, pow5, mix_pow2_3, mix_pow3_2, mix_pow3_5, mix_pow5_3, mix_pow2_5, mix_pow5_2 };

// A length's plan: radices, t threads per row or column (per_block 1: the lines
// a phase holds are the pair's business).
#define VANTOR_RADICES(...) {__VA_ARGS__}
#define VANTOR_2D_LENGTH(n, t, radices) engine::make_plan(n, VANTOR_RADICES radices, t, 1),
inline constexpr engine::PassPlan kLengths[] = {
#include "kernels/2d/lengths.def"
};
#undef VANTOR_2D_LENGTH
#undef VANTOR_RADICES

inline constexpr size_t kLengthCount = sizeof(kLengths) / sizeof(kLengths[0]);

struct PairRow {
    Group group;
    size_t n1;           // first, fastest dimension
    size_t n2;
    uint32_t workgroup;  // W, every kernel's largest workgroup
    bool has_double;     // built in double precision too
};

#define VANTOR_2D_PAIR(group, n1, n2, w, dp) PairRow{Group::group, n1, n2, w, dp},
inline constexpr PairRow kPairs[] = {
#include "kernels/2d/pairs.def"
};
#undef VANTOR_2D_PAIR

inline constexpr size_t kPairCount = sizeof(kPairs) / sizeof(kPairs[0]);

constexpr size_t length_index(size_t n) {
    for (size_t i = 0; i < kLengthCount; ++i)
        if (kLengths[i].n == n) return i;
    return kLengthCount;
}

constexpr size_t pair_index(size_t n1, size_t n2) {
    for (size_t i = 0; i < kPairCount; ++i)
        if (kPairs[i].n1 == n1 && kPairs[i].n2 == n2) return i;
    return kPairCount;
}

constexpr size_t threads_of(size_t n) { return kLengths[length_index(n)].threads; }

// W(N1, N2): the larger phase, N2 rows of t(N1) threads or N1 columns of t(N2).
constexpr size_t workgroup_rule(size_t n1, size_t n2) {
    const size_t rows = n2 * threads_of(n1), columns = n1 * threads_of(n2);
    return rows > columns ? rows : columns;
}

constexpr size_t align16(size_t bytes) { return (bytes + 15) / 16 * 16; }

// Static LDS: the exchange array of N1 N2 scalars at byte 0, then the plane of
// N1 N2 complex elements from the next 16-byte boundary. `s`: the scalar's size.
constexpr size_t exchange_bytes(size_t n1, size_t n2, size_t s) { return align16(n1 * n2 * s); }
constexpr size_t lds_rule(size_t n1, size_t n2, size_t s) { return exchange_bytes(n1, n2, s) + 2 * n1 * n2 * s; }

// The twiddle table: the sub-table of N1 at 0, that of N2 at N1 (one shared
// sub-table when N1 = N2); N - 1 entries each.
constexpr size_t column_twiddles_at(size_t n1, size_t n2) { return n1 == n2 ? 0 : n1; }
constexpr size_t twiddle_count(size_t n1, size_t n2) { return n1 == n2 ? n1 - 1 : n1 + n2 - 1; }

inline constexpr uint32_t kLdsLimit = 65536;
inline constexpr size_t kWorkgroupLimit = 1024;  // W of this size or more has no kernels

constexpr size_t prime_of(size_t n) {
    for (size_t p = 2; p <= n; ++p)
        if (n % p == 0) return p;
    return 0;
}

constexpr Group group_of(size_t n1, size_t n2) {
    const size_t p = prime_of(n1), q = prime_of(n2);
    if (p == q) return p == 2 ? Group::pow2 : p == 3 ? Group::pow3 : Group::pow5;
    if (p == 2) return q == 3 ? Group::mix_pow2_3 : Group::mix_pow2_5;
    if (p == 3) return q == 2 ? Group::mix_pow3_2 : Group::mix_pow3_5;
    return q == 2 ? Group::mix_pow5_2 : Group::mix_pow5_3;
}

// Every length: ascending, a power of one prime, a plan the engine runs with
// the radices the 2D passes have, one first-pass butterfly per thread.
constexpr bool lengths_consistent() {
    for (size_t i = 0; i < kLengthCount; ++i) {
        const engine::PassPlan& p = kLengths[i];
        if (i > 0 && !(kLengths[i - 1].n < p.n)) return false;
        if (!engine::plan_is_whole(p) || p.radix[0] != p.per_thread()) return false;
        size_t m = p.n;
        while (m % prime_of(p.n) == 0) m /= prime_of(p.n);
        if (m != 1) return false;
        for (size_t s = 0; s < p.passes; ++s) {
            const size_t r = p.radix[s];
            if (!(r == 2 || r == 3 || r == 4 || r == 5 || r == 8) || !engine::has_butterfly(r)) return false;
        }
    }
    return true;
}

// Every row: its W is the rule's and below the limit, its group the primes',
// in pool order, built in double precision exactly when that LDS fits, each
// ordered pair once; and every ordered pair of lengths below the limit is a row.
constexpr bool pairs_consistent() {
    for (size_t i = 0; i < kPairCount; ++i) {
        const PairRow& r = kPairs[i];
        if (length_index(r.n1) == kLengthCount || length_index(r.n2) == kLengthCount) return false;
        if (r.workgroup != workgroup_rule(r.n1, r.n2) || r.workgroup >= kWorkgroupLimit) return false;
        if (r.group != group_of(r.n1, r.n2)) return false;
        if (r.has_double != (lds_rule(r.n1, r.n2, 8) <= kLdsLimit)) return false;
        if (lds_rule(r.n1, r.n2, 4) > kLdsLimit) return false;
        if (pair_index(r.n1, r.n2) != i) return false;
        if (i > 0) {
            const PairRow& q = kPairs[i - 1];
            if (q.group > r.group) return false;
            if (q.group == r.group && !(q.n1 > r.n1 || (q.n1 == r.n1 && q.n2 > r.n2))) return false;
        }
    }
    for (const engine::PassPlan& a : kLengths)
        for (const engine::PassPlan& b : kLengths)
            if ((workgroup_rule(a.n, b.n) < kWorkgroupLimit) != (pair_index(a.n, b.n) < kPairCount)) return false;
    return true;
}

constexpr size_t double_pairs() {
    size_t count = 0;
    for (const PairRow& r : kPairs) count += r.has_double ? 1 : 0;
    return count;
}

static_assert(kLengthCount == 13, "13 lengths");
static_assert(lengths_consistent(), "a row of lengths.def breaks the table's invariants");
static_assert(kPairCount == 113 && double_pairs() == 105, "113 pairs in single precision, 105 in double");
static_assert(pairs_consistent(), "a row of pairs.def breaks the table's invariants");
static_assert(lds_rule(4, 4, 4) == 192 && lds_rule(4, 4, 8) == 384);
static_assert(lds_rule(9, 9, 4) == 984 && lds_rule(9, 9, 8) == 1952);
static_assert(lds_rule(128, 32, 4) == 49152 && lds_rule(81, 32, 8) == 62208);
static_assert(workgroup_rule(81, 32) == 864 && workgroup_rule(4, 4) == 8);

// The plan of length N, as an object of its own (a template argument must not
// name an element of an array).
template <size_t N>
struct Length {
    static_assert(length_index(N) < kLengthCount, "not a 2D length");
    static constexpr engine::PassPlan plan = kLengths[length_index(N)];
};

// Row K of the pair table as a type.
template <size_t K>
struct Pair {
    static_assert(K < kPairCount);
    static constexpr const PairRow& row = kPairs[K];
    static constexpr size_t n1 = row.n1;
    static constexpr size_t n2 = row.n2;
    static constexpr const engine::PassPlan& rows = Length<n1>::plan;     // the row phase: length N1
    static constexpr const engine::PassPlan& columns = Length<n2>::plan;  // the column phase: length N2
    static constexpr uint32_t workgroup = row.workgroup;

    template <typename S>
    static constexpr uint32_t lds_bytes() { return static_cast<uint32_t>(lds_rule(n1, n2, sizeof(S))); }
};

}  // namespace vantor::twod
