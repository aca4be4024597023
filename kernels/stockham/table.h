// The first-generation Stockham lengths as a constexpr table, expanded from
// lengths.def and checked at compile time. Used by the kernels of each unit and
// by the tests (which read plan, workgroup size and transforms per block).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/engine/butterfly.h"
#include "kernels/engine/pass_plan.h"

namespace vantor::stockham {

struct LengthRow {
    size_t unit;                 // k: position in the ascending list, the unit's number
    engine::PassPlan plan;       // length, radices, t and B
    uint32_t workgroup;          // W, every kernel's maximum workgroup size
    uint32_t lds_single;         // static LDS bytes in single precision
    uint32_t lds_double;         // and in double precision

    constexpr size_t length() const { return plan.n; }
};

#define VANTOR_RADICES(...) {__VA_ARGS__}
#define VANTOR_STOCKHAM(k, n, radices, w, b, t, lds_s, lds_d) \
    LengthRow{k, engine::make_plan(n, VANTOR_RADICES radices, t, b), w, lds_s, lds_d},
inline constexpr LengthRow kLengths[] = {
#include "kernels/stockham/lengths.def"
};
#undef VANTOR_STOCKHAM
#undef VANTOR_RADICES

inline constexpr size_t kLengthCount = sizeof(kLengths) / sizeof(kLengths[0]);

// Every row: unit number = position, ascending lengths, radices multiply to the
// length and never increase, every thread a whole share of every pass,
// W = B x t, LDS = B x N scalars (none for one pass).
constexpr bool rows_consistent() {
    for (size_t i = 0; i < kLengthCount; ++i) {
        const LengthRow& r = kLengths[i];
        const engine::PassPlan& p = r.plan;
        if (r.unit != i) return false;
        if (i > 0 && !(kLengths[i - 1].length() < r.length())) return false;
        if (!engine::plan_is_whole(p)) return false;
        for (size_t s = 0; s < p.passes; ++s) {
            if (!engine::has_butterfly(p.radix[s])) return false;
            if (s > 0 && p.radix[s] > p.radix[s - 1]) return false;
        }
        if (r.workgroup != p.workgroup()) return false;
        const size_t scalars = p.passes > 1 ? p.per_block * p.n : 0;
        if (r.lds_single != scalars * 4 || r.lds_double != scalars * 8) return false;
        if (p.per_block > 1 && r.workgroup > 256) return false;
    }
    return true;
}

constexpr size_t paired_lengths() {
    size_t count = 0;
    for (const LengthRow& r : kLengths) count += r.plan.pairs_last_pass() ? 1 : 0;
    return count;
}

static_assert(kLengthCount == 116, "the first generation has 116 lengths");
static_assert(rows_consistent(), "a row of lengths.def breaks the table's invariants");
static_assert(paired_lengths() == 53, "53 lengths pair their unit-stride stores");
static_assert(kLengths[0].length() == 1 && kLengths[kLengthCount - 1].length() == 4096);

// The row of unit k, as a type the engine can take its plan from by reference.
template <size_t K>
struct Row {
    static_assert(K < kLengthCount);
    static constexpr const LengthRow& row = kLengths[K];
    static constexpr engine::PassPlan plan = row.plan;
    static constexpr uint32_t workgroup = row.workgroup;

    template <typename S>
    static constexpr uint32_t lds_bytes() { return sizeof(S) == 4 ? row.lds_single : row.lds_double; }
};

}  // namespace vantor::stockham
