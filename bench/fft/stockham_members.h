// Every first-generation Stockham launch function by length, in both precisions,
// declared as the host library declares them. Used by the benchmarks that call
// the exported launch functions.
#pragma once

#include <cstddef>

#include "bench/fft/bench_lengths.h"
#include "kernels/stockham/table.h"
#include "launch/types.h"

// Weak: in a build narrowed to a few lengths, the others' launch functions are null.
#define VANTOR_STOCKHAM(k, n, ...)                                                         \
    __attribute__((weak)) void vantor_internal_dfn_sp_ci_ci_stoc_##n(const void*, void*); \
    __attribute__((weak)) void vantor_internal_dfn_dp_ci_ci_stoc_##n(const void*, void*);
#include "kernels/stockham/lengths.def"
#undef VANTOR_STOCKHAM

namespace vantor::bench {

struct StockhamMember {
    size_t length;
    LaunchFunction* single;
    LaunchFunction* dbl;
};

#define VANTOR_STOCKHAM(k, n, ...) \
    StockhamMember{n, &vantor_internal_dfn_sp_ci_ci_stoc_##n, &vantor_internal_dfn_dp_ci_ci_stoc_##n},
inline constexpr StockhamMember kStockhamMembers[] = {
#include "kernels/stockham/lengths.def"
};
#undef VANTOR_STOCKHAM
static_assert(std::size(kStockhamMembers) == stockham::kLengthCount);

// The launch function of length n in precision S (float or double); null when
// the length has no kernel.
template <typename S>
LaunchFunction* launch_function_of(size_t n) {
    const size_t k = unit_of(n);
    if (k == stockham::kLengthCount) return nullptr;
    return sizeof(S) == sizeof(float) ? kStockhamMembers[k].single : kStockhamMembers[k].dbl;
}

}  // namespace vantor::bench
