// The lengths the throughput benchmark measures, found in the first-generation
// Stockham table: small many-per-workgroup batches (64, 81), the powers of two,
// and 3-smooth and 5-smooth lengths above 1000. Read by the benchmarks.
#pragma once

#include <cstddef>

#include "kernels/stockham/table.h"

#define VANTOR_BENCH_LENGTHS(X) X(64) X(81) X(1000) X(1024) X(2187) X(3125) X(4096)

namespace vantor::bench {

// Position of length n in the Stockham table, or kLengthCount when it has no kernel.
constexpr size_t unit_of(size_t n) {
    for (size_t k = 0; k < stockham::kLengthCount; ++k)
        if (stockham::kLengths[k].length() == n) return k;
    return stockham::kLengthCount;
}

#define VANTOR_BENCH_CHECK(n) static_assert(unit_of(n) < stockham::kLengthCount, "no Stockham kernel of this length");
VANTOR_BENCH_LENGTHS(VANTOR_BENCH_CHECK)
#undef VANTOR_BENCH_CHECK

}  // namespace vantor::bench
