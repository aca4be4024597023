// The first-generation block-row lengths, block-row members and block-column
// lengths as constexpr tables, expanded from block.def and checked at compile
// time. Used by the block kernels, their units and the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "kernels/engine/butterfly.h"
#include "kernels/engine/pass_plan.h"
#include "launch/enums.h"

namespace vantor::block {

struct BlockRowLength {
    engine::PassPlan plan;    // N, radices; t = P threads per row, B = Q rows together
    size_t rows;              // R: rows per tile
    uint32_t workgroup;       // W
    uint32_t lds_single;      // tile bytes, types 2 to 4
    uint32_t lds_double;
    uint32_t lds_real_single;  // tile bytes, the real-to-complex type (rows of N + 1)
    uint32_t lds_real_double;

    constexpr size_t length() const { return plan.n; }
    constexpr size_t together() const { return plan.per_block; }  // Q = W / P
    constexpr size_t row_groups() const { return rows / together(); }
};

struct BlockRowMember {
    size_t length;
    SBRC_TYPE type;
    SBRC_TRANSPOSE_TYPE transpose;      // the kernels' template value
    SBRC_TRANSPOSE_TYPE key_transpose;  // the pool key's
    const char* name;                   // the launch function's name between dfn_<sp|dp>_ and _<N>
};

struct BlockColumnLength {
    engine::PassPlan plan;  // N, radices; t threads per column, B = C columns per workgroup
    uint32_t workgroup;
    uint32_t slot_single;   // static workgroup memory of the column slots
    uint32_t slot_double;

    constexpr size_t length() const { return plan.n; }
    constexpr size_t columns() const { return plan.per_block; }
};

#define VANTOR_RADICES(...) {__VA_ARGS__}
#define VANTOR_BLOCK_ROW(n, rows, workgroup, per_row, radices, lds_s, lds_d, lds_real_s, lds_real_d) \
    BlockRowLength{engine::make_plan(n, VANTOR_RADICES radices, per_row, (workgroup) / (per_row)), rows, workgroup, \
                   lds_s, lds_d, lds_real_s, lds_real_d},
inline constexpr BlockRowLength kRowLengths[] = {
#include "kernels/block/block.def"
};
#define VANTOR_BLOCK_ROW_MEMBER(n, type, transpose, key_transpose, name) \
    BlockRowMember{n, type, transpose, key_transpose, #name},
inline constexpr BlockRowMember kRowMembers[] = {
#include "kernels/block/block.def"
};
#define VANTOR_BLOCK_COLUMN(n, columns, workgroup, radices, slot_s, slot_d) \
    BlockColumnLength{engine::make_plan(n, VANTOR_RADICES radices, (workgroup) / (columns), columns), workgroup, \
                      slot_s, slot_d},
inline constexpr BlockColumnLength kColumnLengths[] = {
#include "kernels/block/block.def"
};
#undef VANTOR_RADICES

inline constexpr size_t kRowLengthCount = sizeof(kRowLengths) / sizeof(kRowLengths[0]);
inline constexpr size_t kRowMemberCount = sizeof(kRowMembers) / sizeof(kRowMembers[0]);

constexpr bool is_real_type(SBRC_TYPE type) { return type == SBRC_R_TO_CMPLX_TRANSPOSE_Z_XY; }

// Ascending lengths; radices with butterflies that multiply to N and give each
// of the P threads of a row whole butterflies; W = P x Q, whole row groups;
// 8 to 10 elements per thread (20 for 200); the tile sizes are R rows of N (or
// N + 1) complex values, at most 32896 bytes.
constexpr bool row_lengths_consistent() {
    for (size_t i = 0; i < kRowLengthCount; ++i) {
        const BlockRowLength& r = kRowLengths[i];
        const engine::PassPlan& p = r.plan;
        if (i > 0 && !(kRowLengths[i - 1].length() < r.length())) return false;
        if (!engine::plan_is_whole(p)) return false;
        for (size_t s = 0; s < p.passes; ++s)
            if (!engine::has_butterfly(p.radix[s])) return false;
        if (p.workgroup() != r.workgroup || r.rows % r.together() != 0) return false;
        const size_t per_thread = r.rows * p.n / r.workgroup;
        if (r.rows * p.n % r.workgroup != 0 || per_thread < 8 || per_thread > (p.n == 200 ? 20 : 10)) return false;
        if (r.lds_single != r.rows * p.n * 8 || r.lds_double != r.rows * p.n * 16) return false;
        if (r.lds_real_single != r.rows * (p.n + 1) * 8 || r.lds_real_double != r.rows * (p.n + 1) * 16) return false;
        if (r.lds_real_double > 32896) return false;
    }
    return true;
}

constexpr bool has_row_length(size_t n) {
    for (const BlockRowLength& r : kRowLengths)
        if (r.length() == n) return true;
    return false;
}

constexpr size_t count_members(size_t n, SBRC_TYPE type, SBRC_TRANSPOSE_TYPE transpose) {
    size_t count = 0;
    for (const BlockRowMember& m : kRowMembers)
        count += m.length == n && m.type == type && m.transpose == transpose ? 1 : 0;
    return count;
}

// Every length has one tile-aligned member of each type; 128 and 256 also one
// diagonal member of each fused type; the plain type's kernels carry
// TILE_ALIGNED under a NONE key, the others their own transpose.
constexpr bool row_members_consistent() {
    for (const BlockRowMember& m : kRowMembers) {
        if (!has_row_length(m.length)) return false;
        if (m.type == SBRC_BLOCK_RC ? (m.transpose != TILE_ALIGNED || m.key_transpose != NONE)
                                    : m.key_transpose != m.transpose)
            return false;
    }
    for (const BlockRowLength& r : kRowLengths) {
        const size_t n = r.length();
        const size_t diagonal = n == 128 || n == 256 ? 1 : 0;
        for (SBRC_TYPE type : {SBRC_BLOCK_RC, SBRC_TRANSPOSE_XY_Z, SBRC_TRANSPOSE_Z_XY, SBRC_R_TO_CMPLX_TRANSPOSE_Z_XY}) {
            if (count_members(n, type, TILE_ALIGNED) != 1) return false;
            if (count_members(n, type, DIAGONAL) != (type == SBRC_BLOCK_RC ? 0 : diagonal)) return false;
        }
    }
    return true;
}

constexpr bool column_lengths_consistent() {
    for (const BlockColumnLength& c : kColumnLengths) {
        if (!engine::plan_is_whole(c.plan) || c.plan.workgroup() != c.workgroup) return false;
        // Every thread of a column takes exactly one butterfly in every pass.
        for (size_t s = 0; s < c.plan.passes; ++s)
            if (!engine::has_butterfly(c.plan.radix[s]) || c.plan.butterflies(s) != c.plan.threads) return false;
        if (c.slot_single != c.columns() * c.length() * 8 || c.slot_double != c.columns() * c.length() * 16)
            return false;
    }
    return true;
}

static_assert(kRowLengthCount == 7, "seven block-row lengths");
static_assert(kRowMemberCount == 34, "34 block-row members per precision");
static_assert(row_lengths_consistent(), "a block-row length of block.def breaks the table's invariants");
static_assert(row_members_consistent(), "a block-row member of block.def breaks the table's invariants");
static_assert(column_lengths_consistent(), "a block-column length of block.def breaks the table's invariants");

constexpr size_t row_length_index(size_t n) {
    for (size_t i = 0; i < kRowLengthCount; ++i)
        if (kRowLengths[i].length() == n) return i;
    return kRowLengthCount;
}

// The block-row length N as a type the engine can take its plan from by reference.
template <size_t N>
struct RowLength {
    static_assert(row_length_index(N) < kRowLengthCount, "not a block-row length");
    static constexpr const BlockRowLength& row = kRowLengths[row_length_index(N)];
    static constexpr engine::PassPlan plan = row.plan;
    static constexpr size_t rows = row.rows;
    static constexpr uint32_t workgroup = row.workgroup;
};

// The block-column length N, the same way.
template <size_t N>
struct ColumnLength {
    static constexpr const BlockColumnLength& row = [] () -> const BlockColumnLength& {
        for (const BlockColumnLength& c : kColumnLengths)
            if (c.length() == N) return c;
        return kColumnLengths[0];
    }();
    static_assert(row.length() == N, "not a block-column length");
    static constexpr engine::PassPlan plan = row.plan;
    static constexpr size_t columns = row.columns();
    static constexpr uint32_t workgroup = row.workgroup;

    template <typename S>
    static constexpr uint32_t slot_bytes() { return sizeof(S) == 4 ? row.slot_single : row.slot_double; }
};

}  // namespace vantor::block
