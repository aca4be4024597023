// Every single-kernel Stockham launch function of both generations by length,
// in both precisions, declared as the host library declares them. Used by the
// benchmarks that call the exported launch functions.
#pragma once

#include <cstddef>
#include <iterator>

#include "bench/fft/bench_lengths.h"
#include "kernels/stockham/table.h"
#include "kernels/stockham2/table.h"
#include "launch/types.h"

// Weak: in a build narrowed to a few lengths, the others' launch functions are null.
#define VANTOR_STOCKHAM(k, n, ...)                                                         \
    __attribute__((weak)) void vantor_internal_dfn_sp_ci_ci_stoc_##n(const void*, void*); \
    __attribute__((weak)) void vantor_internal_dfn_dp_ci_ci_stoc_##n(const void*, void*);
#define VANTOR_SBRR(n, ...) VANTOR_STOCKHAM(0, n)
#include "kernels/stockham/lengths.def"
#include "kernels/stockham2/sbrr.def"
#undef VANTOR_SBRR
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

#define VANTOR_SBRR(n, ...) \
    StockhamMember{n, &vantor_internal_dfn_sp_ci_ci_stoc_##n, &vantor_internal_dfn_dp_ci_ci_stoc_##n},
inline constexpr StockhamMember kSecondGenerationMembers[] = {
#include "kernels/stockham2/sbrr.def"
};
#undef VANTOR_SBRR
static_assert(std::size(kSecondGenerationMembers) == stockham2::kSbrrCount);

// The launch function of length n in precision S (float or double); null when
// the length has no kernel.
template <typename S>
LaunchFunction* launch_function_of(size_t n) {
    const StockhamMember* m = nullptr;
    if (const size_t k = unit_of(n); k < stockham::kLengthCount) m = &kStockhamMembers[k];
    if (const size_t k = second_generation_row_of(n); k < stockham2::kSbrrCount) m = &kSecondGenerationMembers[k];
    if (m == nullptr) return nullptr;
    return sizeof(S) == sizeof(float) ? m->single : m->dbl;
}

}  // namespace vantor::bench
