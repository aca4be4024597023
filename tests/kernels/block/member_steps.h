// Steps of the block members as the block tests build them: a member and an
// array give the launch function, the exact grid, the workgroup size, the
// tile's workgroup memory, the twiddle tables and the transforms; the
// standard arrays of each type put junk in the strides the type does not read
// and pad wherever the type allows it. Also the checks every step gets.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "block_step.h"
#include "placement.h"

namespace vantor::testing {

// Stride values a type must not read: used as one, they send it far out of the
// buffers.
constexpr size_t kJunk = size_t{1} << 40;

struct RowMember {
    size_t n;
    SBRC_TYPE type;
    SBRC_TRANSPOSE_TYPE transpose;
};

inline std::string member_name(const RowMember& m) {
    return "len" + std::to_string(m.n) + "_" + type_name(m.type) +
           (m.type == SBRC_BLOCK_RC ? "" : m.transpose == DIAGONAL ? "_diagonal" : "_tile_aligned");
}
inline void PrintTo(const RowMember& m, std::ostream* os) { *os << member_name(m); }

// The 34 members, from the member list: each length in the four types tile
// aligned, and 128 and 256 in the three fused types diagonal too.
inline std::vector<RowMember> row_members() {
    std::vector<RowMember> members;
    for (size_t n : row_lengths()) {
        for (SBRC_TYPE type : {SBRC_BLOCK_RC, SBRC_TRANSPOSE_XY_Z, SBRC_TRANSPOSE_Z_XY, SBRC_R_TO_CMPLX_TRANSPOSE_Z_XY})
            members.push_back({n, type, TILE_ALIGNED});
        if (n == 128 || n == 256)
            for (SBRC_TYPE type : {SBRC_TRANSPOSE_XY_Z, SBRC_TRANSPOSE_Z_XY, SBRC_R_TO_CMPLX_TRANSPOSE_Z_XY})
                members.push_back({n, type, DIAGONAL});
    }
    return members;
}

// The standard array of each type, batch 2:
//   plain: dim 3, two tiles along dimension 1 and 3 along dimension 2, rows back
//     to back (si[0], si[1] junk), gaps between the higher rows and the batch
//     members; the output transposed (tile row fastest) with padding;
//   XY to Z: L1 = 3, two tiles along dimension 2, element stride 2 and padding
//     on both sides;
//   Z to XY: L1 = 3 (not a multiple of R: tiles straddle the planes), L2 = R,
//     input packed (si[0], si[2] junk), batch gap; so[1] junk, output padded.
inline RowGeometry standard_geometry(SBRC_TYPE type, size_t n) {
    const size_t r = row_launch(n).rows;
    RowGeometry g;
    g.batch = 2;
    if (type == SBRC_BLOCK_RC) {
        const size_t l1 = 2 * r, l2 = 3;
        const size_t si2 = l1 * n + 5, so0 = l1 + 3, so2 = n * so0 + 4;
        g.lengths = {n, l1, l2};
        g.si = {kJunk, kJunk, si2, l2 * si2 + 9};
        g.so = {so0, 1, so2, l2 * so2 + 6};
    } else if (type == SBRC_TRANSPOSE_XY_Z) {
        const size_t l1 = 3, l2 = 2 * r;
        const size_t si1 = 2 * n + 1, si2 = l1 * si1 + 3, so1 = l2 + 2, so2 = n * so1 + 1;
        g.lengths = {n, l1, l2};
        g.si = {2, si1, si2, l2 * si2 + 5};
        g.so = {1, so1, so2, l1 * so2 + 3};
    } else {
        const size_t l1 = 3, l2 = r, plane = l1 * l2;
        const size_t so2 = plane + 3, outputs = is_real(type) ? n + 1 : n;
        g.lengths = {n, l1, l2};
        g.si = {kJunk, n, kJunk, plane * n + 13};
        g.so = {1, kJunk, so2, outputs * so2 + 7};
    }
    g.si.resize(g.dim() + 1);
    g.so.resize(g.dim() + 1);
    return g;
}

// A step of the member on the array, launched as the host library launches it.
inline BlockStep row_step(const RowMember& m, const RowGeometry& g, bool dp, int direction) {
    const RowLaunch& l = row_launch(m.n);
    BlockStep step;
    step.launch = row_launch_name(m.n, m.type, m.transpose, dp);
    step.double_precision = dp;
    step.direction = direction;
    step.lengths = g.lengths;
    step.in_strides = g.si;
    step.out_strides = g.so;
    step.batch = g.batch;
    step.grid = row_grid(m.type, g);
    step.block = static_cast<uint32_t>(l.workgroup);
    const size_t pitch = is_real(m.type) ? m.n + 1 : m.n;
    step.lds_bytes = static_cast<uint32_t>(l.rows * pitch * (dp ? 16 : 8));
    step.radices = l.radices;
    step.real_post = is_real(m.type);
    step.transforms = row_transforms(m.type, g);
    return step;
}

inline std::vector<std::vector<CplxL>> expected_rows(SBRC_TYPE type, int direction, const BlockResult& r) {
    std::vector<std::vector<CplxL>> expected;
    for (const auto& row : r.input) expected.push_back(expected_row(type, direction, row));
    return expected;
}

// The checks of every step: launched without a fault, nothing written outside
// the outputs (the input side untouched), every callback call once per element.
inline void expect_clean(const BlockResult& r) {
    EXPECT_EQ(r.faults, 0u) << "the runtime refused the launch or found a divergent barrier";
    EXPECT_EQ(r.stray_writes, 0u) << "positions outside the outputs were written";
    EXPECT_EQ(r.load_miscounts, 0u) << "positions not loaded exactly once through the callback";
    EXPECT_EQ(r.store_miscounts, 0u) << "positions not stored exactly once through the callback";
    EXPECT_EQ(r.bad_callback_calls, 0u) << "callback called with a wrong buffer, data, offset or shared_mem";
}

// Reports the step's error against the bound as a test property and a line of
// the error table ("block error <what> <error> <bound>"), and checks it.
inline void expect_within(const std::string& what, long double err, long double bound) {
    char text[160];
    std::snprintf(text, sizeof text, "block error %s %.3e %.3e", what.c_str(), static_cast<double>(err),
                  static_cast<double>(bound));
    std::printf("%s\n", text);
    ::testing::Test::RecordProperty("error_" + what, text);
    EXPECT_LE(err, bound) << text;
}

}  // namespace vantor::testing
