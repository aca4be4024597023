// What the block kernels do with calls outside their contract, where the
// contract leaves it open and doing nothing is the sound choice: a tile or
// column-group count of 0 or an empty dimension (no division by zero: the
// workgroups return before touching memory), too little workgroup memory for
// the tile (likewise), an XY-to-Z grid that rounds up (the rows past L2 are
// neither read nor written), the diagonal order on a plane other than N x N
// (the plain order). These are this library's choices, not part of the
// kernels' contract.
#include <gtest/gtest.h>

#include <string>

#include "device_buffer.h"
#include "member_steps.h"

namespace vantor::testing {
namespace {

// Nothing of the output side was written.
void expect_untouched(const BlockResult& r) {
    EXPECT_EQ(r.faults, 0u);
    EXPECT_EQ(r.stray_writes, 0u) << "the input side was written";
    size_t written = 0;
    for (unsigned char b : r.raw_output) written += b != testhost::kSentinelByte ? 1 : 0;
    EXPECT_EQ(written, 0u) << "bytes of the output side were written";
}

// Rows of data on both sides, where a workgroup that went ahead would read and
// write: only their extent matters.
std::vector<Transform> some_rows(size_t n, size_t rows) {
    std::vector<Transform> t(rows);
    for (size_t y = 0; y < rows; ++y)
        for (size_t e = 0; e < n; ++e) {
            t[y].in.push_back(y * n + e);
            t[y].out.push_back(y * n + e);
        }
    return t;
}

TEST(BlockOutsideContract, NoTilesLeaveEverythingUntouched) {
    struct Case {
        const char* what;
        RowMember member;
        RowGeometry geometry;
    };
    const Case cases[] = {
        // 8 rows along dimension 1, fewer than a tile of 16.
        {"plain_fewer_rows_than_a_tile", {64, SBRC_BLOCK_RC, TILE_ALIGNED}, {{64, 8}, {kJunk, kJunk, 512}, {8, 1, 512}, 1}},
        // An empty dimension 2.
        {"plain_empty_dimension", {64, SBRC_BLOCK_RC, TILE_ALIGNED}, {{64, 16, 0}, {kJunk, kJunk, 1024, 1024}, {16, 1, 1024, 1024}, 1}},
        // L1 L2 = 6 rows, fewer than a tile of 8.
        {"z_to_xy_fewer_rows_than_a_tile", {128, SBRC_TRANSPOSE_Z_XY, TILE_ALIGNED}, {{128, 3, 2}, {kJunk, 128, kJunk, 768}, {1, kJunk, 6, 768}, 1}},
        {"real_z_to_xy_fewer_rows_than_a_tile", {81, SBRC_R_TO_CMPLX_TRANSPOSE_Z_XY, TILE_ALIGNED}, {{81, 2, 4}, {kJunk, 81, kJunk, 648}, {1, kJunk, 8, 700}, 1}},
        // L1 = 0 along dimension 1.
        {"xy_to_z_empty_dimension", {50, SBRC_TRANSPOSE_XY_Z, TILE_ALIGNED}, {{50, 0, 10}, {1, 50, 50, 500}, {1, 10, 500, 500}, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BlockStep step = row_step(c.member, c.geometry, false, -1);
        step.grid = 2;  // the host's mistake: workgroups for tiles that do not exist
        step.transforms = some_rows(c.member.n, 8);
        step.checking = true;
        const BlockResult r = run_block_step(step);
        if (!r.launched) GTEST_SKIP();
        expect_untouched(r);
    }
}

// Workgroup memory smaller than the tile: the workgroups return untouched.
TEST(BlockOutsideContract, TooLittleWorkgroupMemoryLeavesEverythingUntouched) {
    for (SBRC_TYPE type : {SBRC_BLOCK_RC, SBRC_R_TO_CMPLX_TRANSPOSE_Z_XY}) {
        SCOPED_TRACE(type_name(type));
        BlockStep step = row_step({200, type, TILE_ALIGNED}, standard_geometry(type, 200), true, 1);
        step.lds_bytes -= 16;  // one complex value short
        const BlockResult r = run_block_step(step);
        if (!r.launched) GTEST_SKIP();
        expect_untouched(r);
    }
}

// L2 = 2R + 3: the grid's last tile along dimension 2 holds 3 rows; the rows
// past L2 are neither read nor written, the others are transformed.
TEST(BlockOutsideContract, XyToZPartialTileStaysInsideTheArray) {
    for (size_t n : {64, 81}) {
        const size_t r = row_launch(n).rows, l1 = 2, l2 = 2 * r + 3;
        const RowGeometry g{{n, l1, l2}, {1, n, l1 * n, l1 * l2 * n}, {1, l2, l2 * n, l1 * l2 * n}, 2};
        for (bool checking : {false, true}) {
            SCOPED_TRACE(std::to_string(n) + (checking ? " checking" : " fast"));
            BlockStep step = row_step({n, SBRC_TRANSPOSE_XY_Z, TILE_ALIGNED}, g, false, -1);
            step.checking = checking;
            ASSERT_EQ(step.grid, l1 * 3 * 2);
            const BlockResult res = run_block_step(step);
            if (!res.launched) GTEST_SKIP();
            expect_clean(res);
            EXPECT_LE(step_error(res, expected_rows(SBRC_TRANSPOSE_XY_Z, -1, res)), block_error_bound(n, false));
        }
    }
}

// The diagonal order needs an N x N plane; on any other the plain order holds:
// the tile-aligned output, bit for bit.
TEST(BlockOutsideContract, DiagonalOnAnotherPlaneKeepsThePlainOrder) {
    for (size_t n : {128, 256}) {
        SCOPED_TRACE(n);
        const RowGeometry g = standard_geometry(SBRC_TRANSPOSE_XY_Z, n);
        const BlockResult a = run_block_step(row_step({n, SBRC_TRANSPOSE_XY_Z, TILE_ALIGNED}, g, false, -1));
        const BlockResult d = run_block_step(row_step({n, SBRC_TRANSPOSE_XY_Z, DIAGONAL}, g, false, -1));
        if (!a.launched || !d.launched) GTEST_SKIP();
        expect_clean(d);
        EXPECT_TRUE(d.raw_output == a.raw_output);
    }
}

// Fewer than five columns, or an empty dimension: no column group, nothing touched.
TEST(BlockOutsideContract, NoColumnGroupLeavesEverythingUntouched) {
    struct Case {
        const char* what;
        std::vector<size_t> lengths, strides;
    };
    const Case cases[] = {
        {"four_columns", {100, 4}, {4, 1, 400}},
        {"empty_dimension", {100, 10, 0}, {10, 1, 1000, 1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BlockStep step;
        step.launch = "vantor_internal_dfn_sp_ci_ci_sbcc_100";
        step.placement = 1;
        step.lengths = c.lengths;
        step.in_strides = step.out_strides = c.strides;
        step.grid = 2;
        step.block = 50;
        step.radices = {10, 10};
        step.checking = true;
        // The columns that exist, as if they were transformed.
        for (size_t col = 0; col < 4; ++col) {
            Transform t;
            for (size_t e = 0; e < 100; ++e) t.in.push_back(col + e * c.strides[0]), t.out.push_back(col + e * c.strides[0]);
            step.transforms.push_back(t);
        }
        const BlockResult r = run_block_step(step);
        if (!r.launched) GTEST_SKIP();
        expect_untouched(r);
    }
}

}  // namespace
}  // namespace vantor::testing
