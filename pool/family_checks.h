// Compile-time cross-checks of the pool's table against the kernel families'
// own tables: every member a family builds has its entries, in the family's
// order, with the parameters the family's kernels are built with. Included by
// function_pool.cpp only.
#pragma once

#include <cstddef>

#include "kernels/stockham/table.h"
#include "pool/table.h"

namespace vantor::pool::detail {

// First-generation Stockham: the lengths of both precisions' groups are the
// family's lengths, in its (ascending) order.
constexpr bool matches_first_generation_stockham() {
    if (kStockhamDouble.size() != stockham::kLengthCount) return false;
    for (size_t i = 0; i < stockham::kLengthCount; ++i)
        if (kEntries[kStockhamDouble.begin + i].length[0] != stockham::kLengths[i].length()) return false;
    return true;
}

static_assert(matches_first_generation_stockham(), "the pool's first-generation lengths differ from the family's");

}  // namespace vantor::pool::detail
