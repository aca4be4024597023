// Compile-time cross-checks of the pool's table against the kernel families'
// own tables: every member a family builds has its entries, in the family's
// order, with the parameters the family's kernels are built with. Included by
// function_pool.cpp only.
#pragma once

#include <cstddef>
#include <initializer_list>  // kernels/block/table.h uses it without including it

#include "kernels/block/table.h"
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

constexpr ComputeScheme scheme_of(SBRC_TYPE type) {
    switch (type) {
        case SBRC_BLOCK_RC: return CS_KERNEL_STOCKHAM_BLOCK_RC;
        case SBRC_TRANSPOSE_XY_Z: return CS_KERNEL_STOCKHAM_TRANSPOSE_XY_Z;
        case SBRC_TRANSPOSE_Z_XY: return CS_KERNEL_STOCKHAM_TRANSPOSE_Z_XY;
        case SBRC_R_TO_CMPLX_TRANSPOSE_Z_XY: return CS_KERNEL_STOCKHAM_R_TO_CMPLX_TRANSPOSE_Z_XY;
    }
    return CS_KERNEL_STOCKHAM;
}

// First-generation block kernels: the block rows of each precision's group are
// the family's block-row members in its order, under their key transpose and
// with their launch functions' names; the first-generation block-column rows
// are the family's block-column lengths.
constexpr bool matches_first_generation_block(const Group& g) {
    size_t member = 0, column = 0;
    for (size_t i = g.begin; i < g.end; ++i) {
        const Entry& e = kEntries[i];
        if (e.scheme == CS_KERNEL_STOCKHAM_BLOCK_CC) {
            if (e.library == Library::misc) continue;
            if (column == sizeof(block::kColumnLengths) / sizeof(block::kColumnLengths[0]) ||
                block::kColumnLengths[column++].length() != e.length[0])
                return false;
            continue;
        }
        if (member == block::kRowMemberCount) return false;
        const block::BlockRowMember& m = block::kRowMembers[member++];
        Reader name{e.name};
        name.text("vantor_internal_dfn_").text(e.precision == vantor_precision_single ? "sp_" : "dp_");
        name.text(m.name).text("_").decimal(m.length);
        if (!name.done() || m.length != e.length[0] || scheme_of(m.type) != e.scheme || m.key_transpose != e.transpose)
            return false;
    }
    return member == block::kRowMemberCount &&
           column == sizeof(block::kColumnLengths) / sizeof(block::kColumnLengths[0]);
}

static_assert(matches_first_generation_block(kBlockDouble) && matches_first_generation_block(kBlockSingle),
              "the pool's first-generation block rows differ from the family's members");

}  // namespace vantor::pool::detail
