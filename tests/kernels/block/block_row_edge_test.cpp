// The block-row cases that show one rule each: the plain type writing a
// transposed output and walking four dimensions; the diagonal tile order (the
// XY-to-Z result unchanged on an N x N plane, the other types untouched by it);
// the real-to-complex outputs 0, N/2 and N; the batch parameter unread.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "member_steps.h"

namespace vantor::testing {
namespace {

std::vector<std::vector<CplxL>> expected_for(const RowMember& m, int dir, const BlockResult& r) {
    return expected_rows(m.type, dir, r);
}

// N = 64, dim 2, L1 = 32, batch 3, contiguous rows, so = (32, 1, 64 x 32): six
// workgroups of 128 threads write each batch member's row transforms transposed.
TEST(BlockRowEdges, PlainTypeTransposesTheRows) {
    const RowMember m{64, SBRC_BLOCK_RC, TILE_ALIGNED};
    const RowGeometry g{{64, 32}, {kJunk, kJunk, 64 * 32}, {32, 1, 64 * 32}, 3};
    ASSERT_EQ(row_grid(m.type, g), 6u);
    for (bool dp : {false, true}) {
        BlockStep step = row_step(m, g, dp, -1);
        ASSERT_EQ(step.block, 128u);
        step.checking = dp;
        const BlockResult r = run_block_step(step);
        if (!r.launched) GTEST_SKIP();
        expect_clean(r);
        // Output k of row y lands at 32 k + y of its batch member: the transpose.
        EXPECT_EQ(step.transforms[33].out[5], 2048u + 5 * 32 + 1);
        expect_within(std::string("len64_rc_transpose_") + (dp ? "double" : "single"),
                      step_error(r, expected_for(m, -1, r)), block_error_bound(64, dp));
    }
}

// dim 4: the workgroup index splits into the tile along dimension 1, the
// indices along dimensions 2 and 3 and the batch index, each with its stride.
TEST(BlockRowEdges, PlainTypeWalksFourDimensions) {
    const RowMember m{50, SBRC_BLOCK_RC, TILE_ALIGNED};
    const size_t si2 = 20 * 50 + 3, si3 = 2 * si2 + 5, so2 = 50 * 21 + 2, so3 = 2 * so2 + 7;
    const RowGeometry g{{50, 20, 2, 3}, {kJunk, kJunk, si2, si3, 3 * si3 + 11}, {21, 1, so2, so3, 3 * so3 + 13}, 2};
    for (int dir : {-1, 1}) {
        BlockStep step = row_step(m, g, false, dir);
        step.checking = dir > 0;
        const BlockResult r = run_block_step(step);
        if (!r.launched) GTEST_SKIP();
        expect_clean(r);
        expect_within(std::string("len50_rc_dim4_") + (dir < 0 ? "forward" : "backward"),
                      step_error(r, expected_for(m, dir, r)), block_error_bound(50, false));
    }
}

// On a 128 x 128 plane the diagonal order visits every tile once: the same
// output as the tile-aligned kernel, bit for bit.
TEST(BlockRowEdges, DiagonalXyToZOnAFullPlaneEqualsTileAligned) {
    const size_t n = 128;
    const RowGeometry g{{n, n, n}, {1, n, n * n, n * n * n}, {1, n, n * n, n * n * n}, 1};
    for (bool dp : {false, true}) {
        const int dir = dp ? 1 : -1;
        BlockStep aligned = row_step({n, SBRC_TRANSPOSE_XY_Z, TILE_ALIGNED}, g, dp, dir);
        BlockStep diagonal = row_step({n, SBRC_TRANSPOSE_XY_Z, DIAGONAL}, g, dp, dir);
        const BlockResult a = run_block_step(aligned);
        const BlockResult d = run_block_step(diagonal);
        if (!a.launched || !d.launched) GTEST_SKIP();
        expect_clean(d);
        EXPECT_TRUE(d.raw_output == a.raw_output);
        expect_within(std::string("len128_xy_z_diagonal_full_plane_") + (dp ? "double" : "single"),
                      step_error(d, expected_rows(SBRC_TRANSPOSE_XY_Z, dir, d)), block_error_bound(n, dp));
    }
}

// The Z-to-XY types ignore the diagonal order: the same output bit for bit.
TEST(BlockRowEdges, DiagonalZToXyTypesEqualTileAligned) {
    for (size_t n : {128, 256})
        for (SBRC_TYPE type : {SBRC_TRANSPOSE_Z_XY, SBRC_R_TO_CMPLX_TRANSPOSE_Z_XY}) {
            SCOPED_TRACE(member_name({n, type, DIAGONAL}));
            const RowGeometry g = standard_geometry(type, n);
            const BlockResult a = run_block_step(row_step({n, type, TILE_ALIGNED}, g, false, -1));
            const BlockResult d = run_block_step(row_step({n, type, DIAGONAL}, g, false, -1));
            if (!a.launched || !d.launched) GTEST_SKIP();
            expect_clean(d);
            EXPECT_TRUE(d.raw_output == a.raw_output);
        }
}

template <typename S>
bool zero_imaginary(const std::vector<unsigned char>& raw, size_t at, bool planar, size_t span) {
    S im;
    std::memcpy(&im, raw.data() + (planar ? (span + at) * sizeof(S) : (2 * at + 1) * sizeof(S)), sizeof(S));
    return im == S(0) && !std::signbit(im);
}

// N = 64: 65 outputs per row; outputs 0 and 64 have an imaginary part of
// exactly 0, and output 32 is the conjugate of the Z-to-XY kernel's output 32
// for the same rows, bit for bit (it reads no factor).
TEST(BlockRowEdges, RealToComplexEndsAndMiddle) {
    const size_t n = 64;
    const RowGeometry real_g = standard_geometry(SBRC_R_TO_CMPLX_TRANSPOSE_Z_XY, n);
    const RowGeometry plain_g = standard_geometry(SBRC_TRANSPOSE_Z_XY, n);
    for (int dir : {-1, 1}) {
        SCOPED_TRACE(dir < 0 ? "forward" : "backward");
        BlockStep real = row_step({n, SBRC_R_TO_CMPLX_TRANSPOSE_Z_XY, TILE_ALIGNED}, real_g, false, dir);
        real.out = Side::planar;
        const BlockResult r = run_block_step(real);
        const BlockResult p = run_block_step(row_step({n, SBRC_TRANSPOSE_Z_XY, TILE_ALIGNED}, plain_g, false, dir));
        if (!r.launched || !p.launched) GTEST_SKIP();
        expect_clean(r);
        ASSERT_EQ(r.output.size(), p.output.size());
        const size_t span = r.raw_output.size() / (2 * sizeof(float));
        for (size_t row = 0; row < r.output.size(); ++row) {
            ASSERT_EQ(r.output[row].size(), n + 1);
            EXPECT_TRUE(zero_imaginary<float>(r.raw_output, real.transforms[row].out[0], true, span)) << row;
            EXPECT_TRUE(zero_imaginary<float>(r.raw_output, real.transforms[row].out[n], true, span)) << row;
            EXPECT_EQ(r.output[row][n / 2], std::conj(p.output[row][n / 2])) << "row " << row;
        }
    }
}

// The kernels never read `batch`: 0 or any other value, the grid alone decides.
TEST(BlockRowEdges, BatchParameterIsNotRead) {
    for (SBRC_TYPE type : {SBRC_BLOCK_RC, SBRC_TRANSPOSE_XY_Z, SBRC_R_TO_CMPLX_TRANSPOSE_Z_XY}) {
        SCOPED_TRACE(type_name(type));
        const RowGeometry g = standard_geometry(type, 100);
        BlockStep step = row_step({100, type, TILE_ALIGNED}, g, true, -1);
        const BlockResult reference = run_block_step(step);
        if (!reference.launched) GTEST_SKIP();
        for (size_t batch : {size_t{0}, size_t{1}, size_t{1} << 50}) {
            step.batch = batch;
            const BlockResult r = run_block_step(step);
            expect_clean(r);
            EXPECT_TRUE(r.raw_output == reference.raw_output) << "batch " << batch;
        }
    }
}

}  // namespace
}  // namespace vantor::testing
