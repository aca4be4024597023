// The length-100 block-column kernels in both precisions and directions:
// columns of arrays of several shapes (padding between and around the columns,
// a column count that leaves columns untouched, more dimensions), every layout
// in and out of place, with and without the large twiddles of each base,
// against long-double references that apply the large twiddles directly; on the
// fast executor and, bit for bit, on the checking one in random work-item order.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "member_steps.h"

namespace vantor::testing {
namespace {

std::string column_launch_name(bool dp) {
    return std::string("vantor_internal_dfn_") + (dp ? "dp" : "sp") + "_ci_ci_sbcc_100";
}

// The levels of 2^base entries a large-twiddle table of the size needs.
size_t levels_for(size_t size, size_t base) {
    size_t levels = 1;
    while ((size - 1) >> (base * levels) != 0) ++levels;
    return levels;
}

BlockStep column_step(const ColumnGeometry& g, bool dp, int direction, bool in_place) {
    BlockStep step;
    step.launch = column_launch_name(dp);
    step.double_precision = dp;
    step.direction = direction;
    step.placement = in_place ? 0 : 1;
    step.lengths = g.lengths;
    step.in_strides = g.si;
    step.out_strides = in_place ? g.si : g.so;
    step.batch = g.batch;
    step.grid = column_grid(g);
    step.block = 50;
    step.radices = {10, 10};
    ColumnGeometry placed = g;
    if (in_place) placed.so = g.si;
    step.transforms = column_transforms(placed);
    return step;
}

// The base the kernels use for the node's base.
size_t kernel_base(size_t base) { return base >= 4 && base <= 6 ? base : 8; }

// With large twiddles for a large-1D size, the node's base `base`.
void use_large_twiddles(BlockStep& step, size_t size, size_t base) {
    step.large1D = size;
    step.large_twiddle_base = base;
    // The staged bases copy three levels; the table holds at least those.
    step.large_twiddle_levels = kernel_base(base) == 8 ? levels_for(size, 8) : 3;
}

std::vector<std::vector<CplxL>> expected_columns(const BlockStep& step, const BlockResult& r) {
    std::vector<std::vector<CplxL>> expected;
    for (size_t t = 0; t < r.input.size(); ++t)
        expected.push_back(expected_column(step.direction, r.input[t], step.transforms[t].column, step.large1D));
    return expected;
}

struct ColumnCase {
    const char* name;
    ColumnGeometry geometry;
    bool in_place;
    size_t large1D, base;  // large1D 0: no large twiddles
};
void PrintTo(const ColumnCase& c, std::ostream* os) { *os << c.name; }

// Stride sections with the batch distance last.
const ColumnCase kCases[] = {
    // Padded strides in place, 12 workgroups; the positions between columns keep their values.
    {"dim3_padded_in_place", {{100, 10, 3}, {13, 1, 1307, 3 * 1307 + 5}, {}, 2}, true, 0, 0},
    // 12 columns: two groups per row, columns 10 and 11 untouched.
    {"twelve_columns", {{100, 12}, {12, 1, 1200}, {}, 2}, true, 0, 0},
    // The worked example: element stride 11, column stride 1, batch distance 1103.
    {"worked_example", {{100, 10}, {11, 1, 1103}, {}, 2}, true, 0, 0},
    // Columns 100 + 3 apart with unit element stride, out of place to a transposed layout.
    {"unit_element_stride_out_of_place", {{100, 15}, {1, 103, 15 * 103 + 2}, {16, 1, 1607}, 2}, false, 0, 0},
    // Four dimensions, each with its own stride.
    {"dim4", {{100, 5, 2, 3}, {7, 1, 701, 1403, 4211}, {5, 500, 2500, 5003, 15011}, 2}, false, 0, 0},
    // Large twiddles: 10 columns of a size-1000 transform keep base 4's exponents below 4096.
    {"large_base4", {{100, 10}, {10, 1, 1001}, {}, 2}, true, 1000, 4},
    {"large_base5", {{100, 40}, {40, 1, 4003}, {}, 2}, true, 4000, 5},
    // Exponents up to 99 x 99: all three staged levels of base 6.
    {"large_base6", {{100, 100}, {100, 1, 10007}, {}, 1}, true, 10000, 6},
    // 700 columns: exponents reach the third level of base 8.
    {"large_base8", {{100, 700}, {700, 1, 70000}, {}, 1}, true, 70000, 8},
    // Columns along dimension 2 with the same index along dimension 1 get the same factors.
    {"large_base5_dim3_out_of_place", {{100, 20, 2}, {20, 1, 2003, 4011}, {1, 101, 2021, 4045}, 2}, false, 2000, 5},
    // Any base other than 4 to 6 reads the table in device memory.
    {"large_base_7_as_8", {{100, 25}, {25, 1, 2500}, {}, 1}, true, 2500, 7},
};

class BlockColumn : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(BlockColumn, MatchesTheReferenceOnBothExecutors) {
    const ColumnCase& c = GetParam();
    int round = 0;
    for (bool dp : {false, true})
        for (int dir : {-1, 1}) {
            const std::string what =
                std::string("len100_sbcc_") + c.name + (dp ? "_double" : "_single") + (dir < 0 ? "_forward" : "_backward");
            SCOPED_TRACE(what);
            BlockStep step = column_step(c.geometry, dp, dir, c.in_place);
            if (c.large1D != 0) use_large_twiddles(step, c.large1D, c.base);
            const BlockResult fast = run_block_step(step);
            if (!fast.launched) GTEST_SKIP() << step.launch << " not built";
            expect_clean(fast);
            const long double extra =
                c.large1D != 0 ? static_cast<long double>(levels_for(c.large1D, kernel_base(c.base))) : 0;
            expect_within(what, step_error(fast, expected_columns(step, fast)), block_error_bound(100, dp, extra));
            if (round++ == static_cast<int>(c.base % 4)) {
                step.checking = true;
                const BlockResult checked = run_block_step(step);
                expect_clean(checked);
                EXPECT_TRUE(checked.raw_output == fast.raw_output) << "the checking executor computed otherwise";
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Arrays, BlockColumn, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ColumnCase>& info) { return std::string(info.param.name); });

struct Variant {
    const char* name;
    bool in_place;
    Side in, out;
    bool callbacks;
    size_t node_stride;  // element 0 of the node's strides: 1 takes STRIDE_UNIT
};
const Variant kVariants[] = {
    {"in_place_interleaved_unit", true, Side::interleaved, Side::interleaved, false, 1},
    {"in_place_interleaved_nonunit", true, Side::interleaved, Side::interleaved, false, 2},
    {"in_place_interleaved_callbacks", true, Side::interleaved, Side::interleaved, true, 1},
    {"in_place_planar", true, Side::planar, Side::planar, false, 1},
    {"interleaved_to_interleaved", false, Side::interleaved, Side::interleaved, false, 2},
    {"interleaved_to_interleaved_callbacks", false, Side::interleaved, Side::interleaved, true, 2},
    {"interleaved_to_planar", false, Side::interleaved, Side::planar, false, 1},
    {"planar_to_interleaved", false, Side::planar, Side::interleaved, false, 1},
    {"planar_to_planar", false, Side::planar, Side::planar, false, 2},
};

// Every layout, in and out of place, with and without callbacks, in both stride
// classes (both honour the element stride of the device argument array, here
// 11), computes the same columns bit for bit, with and without large twiddles.
TEST(BlockColumnVariants, AgreeBitForBit) {
    const ColumnGeometry g{{100, 10, 2}, {11, 1, 1103, 2211}, {12, 1, 1207, 2417}, 2};
    for (bool dp : {false, true})
        for (int dir : {-1, 1})
            for (size_t base : {0, 4, 8}) {
                std::vector<std::vector<CplxL>> first;
                for (const Variant& v : kVariants) {
                    SCOPED_TRACE(std::string(v.name) + (dp ? " double" : " single") + (dir < 0 ? " forward" : " backward") +
                                 " base " + std::to_string(base));
                    BlockStep step = column_step(g, dp, dir, v.in_place);
                    if (base != 0) use_large_twiddles(step, 1000, base);
                    step.in = v.in;
                    step.out = v.out;
                    step.load_callback = step.store_callback = v.callbacks;
                    step.node_stride0 = v.node_stride;
                    step.seed = 23;
                    const BlockResult r = run_block_step(step);
                    if (!r.launched) GTEST_SKIP() << step.launch << " not built";
                    expect_clean(r);
                    if (first.empty()) first = r.output;
                    else EXPECT_TRUE(r.output == first) << "differs from " << kVariants[0].name;
                }
            }
}

}  // namespace
}  // namespace vantor::testing
