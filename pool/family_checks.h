// Compile-time cross-checks of the pool's table against the kernel families'
// own tables: every member a family builds has its entries, in the family's
// order, with the parameters the family's kernels are built with. Compiled by
// table_checks.cpp only.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "kernels/2d/table.h"
#include "kernels/block/table.h"
#include "kernels/engine/pass_plan.h"
#include "kernels/stockham/table.h"
#include "kernels/stockham2/table.h"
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

constexpr bool same_factors(const Entry& e, const engine::PassPlan& plan) {
    if (e.factor_count != plan.passes) return false;
    for (size_t i = 0; i < plan.passes; ++i)
        if (e.factors[i] != plan.radix[i]) return false;
    return true;
}

// Second generation: group 7 holds the family's single-kernel lengths in its
// order, and the misc block-column rows its block-column lengths, each with
// the factors (the passes' radices), transforms (columns) per workgroup and
// workgroup size its kernels are built with.
constexpr bool matches_second_generation() {
    if (kStockham2.size() != 2 * stockham2::kSbrrCount) return false;
    for (size_t i = kStockham2.begin; i < kStockham2.end; ++i) {
        const Entry& e = kEntries[i];
        const stockham2::SbrrRow& r = stockham2::kSbrr[(i - kStockham2.begin) / 2];
        if (e.length[0] != r.length() || !same_factors(e, r.plan) || e.transforms_per_block != r.plan.per_block ||
            e.workgroup_size != r.workgroup)
            return false;
    }
    for (const Group& g : {kBlockDouble, kBlockSingle}) {
        size_t column = 0;
        for (size_t i = g.begin; i < g.end; ++i) {
            const Entry& e = kEntries[i];
            if (e.scheme != CS_KERNEL_STOCKHAM_BLOCK_CC || e.library != Library::misc) continue;
            if (column == stockham2::kSbccCount) return false;
            const stockham2::SbccRow& c = stockham2::kSbcc[column++];
            if (e.length[0] != c.length() || !same_factors(e, c.plan) || e.transforms_per_block != c.plan.per_block ||
                e.workgroup_size != c.workgroup)
                return false;
        }
        if (column != stockham2::kSbccCount) return false;
    }
    return true;
}

static_assert(matches_second_generation(), "the pool's second-generation entries differ from the family's tables");

// 2D: the single-precision group holds the family's size pairs in its order,
// and the double-precision group those of them the family builds in double
// precision, in the same order.
constexpr bool same_pair(const Entry& e, const twod::PairRow& r) { return e.length[0] == r.n1 && e.length[1] == r.n2; }

constexpr bool matches_2d() {
    if (k2dSingle.size() != twod::kPairCount) return false;
    size_t d = k2dDouble.begin;
    for (size_t i = 0; i < twod::kPairCount; ++i) {
        const twod::PairRow& r = twod::kPairs[i];
        if (!same_pair(kEntries[k2dSingle.begin + i], r)) return false;
        if (!r.has_double) continue;
        if (d == k2dDouble.end || !same_pair(kEntries[d++], r)) return false;
    }
    return d == k2dDouble.end;
}

static_assert(matches_2d(), "the pool's 2D pairs differ from the family's");

}  // namespace vantor::pool::detail
