// Second-generation kernels on the edges of their data model, each in both
// precisions on sentinel-filled buffers through the exported launch function
// and again on the checking executor: partial and surplus workgroups, batch
// bounds, several dimensions with padded strides, element strides, callbacks
// alone, partial column groups, large twiddles at the edge of their table, and
// (as sound behaviour outside the callers' contract) zero lengths and columns
// past the last one.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "checking_executor.h"
#include "kernels/stockham/step_checks.h"

namespace vantor::testing {
namespace {

struct EdgeCase {
    const char* name;
    size_t length;
    bool block_column;
    void (*set)(StepCase&);  // the geometry and whatever else the case changes
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

// {N}, unit strides, `batch` transforms one after the other.
Geometry dense(size_t n, size_t batch) { return Geometry::contiguous(n, batch); }
// {N, columns}: the columns side by side, a column's elements a row apart.
Geometry columns_side_by_side(size_t n, size_t columns, size_t batch) {
    return {{n, columns}, {columns, 1}, n * columns, {columns, 1}, n * columns, batch};
}

const EdgeCase kCases[] = {
    // Single kernel. Here and below the launch geometry is written out, not read
    // from the table. 33 transforms of B = 32: the second workgroup has one.
    {"len24_second_workgroup_holds_one_transform", 24, false,
     [](StepCase& s) { s.geometry = dense(24, 33), s.grid = 2, s.block = 256; }},
    {"len9_workgroup_of_255", 9, false, [](StepCase& s) { s.geometry = dense(9, 86), s.grid = 2, s.block = 255; }},
    {"len160_twelve_per_workgroup", 160, false,
     [](StepCase& s) { s.geometry = dense(160, 25), s.grid = 3, s.block = 192; }},
    {"len48_sixteen_threads_per_transform", 48, false,
     [](StepCase& s) { s.geometry = dense(48, 9), s.grid = 3, s.block = 64; }},
    {"len88_workgroup_of_55", 88, false, [](StepCase& s) { s.geometry = dense(88, 11), s.grid = 3, s.block = 55; }},
    {"len336_one_per_workgroup", 336, false,
     [](StepCase& s) { s.geometry = dense(336, 3), s.grid = 3, s.block = 56; }},
    {"len648_one_per_workgroup", 648, false, [](StepCase& s) { s.geometry = dense(648, 2), s.grid = 2, s.block = 216; }},
    {"len720_one_per_workgroup", 720, false, [](StepCase& s) { s.geometry = dense(720, 2), s.grid = 2, s.block = 240; }},
    {"len960_one_per_workgroup", 960, false, [](StepCase& s) { s.geometry = dense(960, 2), s.grid = 2, s.block = 160; }},
    // Surplus workgroups touch nothing, with B > 1 and with B = 1.
    {"len24_surplus_workgroups", 24, false, [](StepCase& s) { s.geometry = dense(24, 40), s.surplus_groups = 3; }},
    {"len960_surplus_workgroups", 960, false, [](StepCase& s) { s.geometry = dense(960, 1), s.surplus_groups = 2; }},
    // No transforms at all: batch 0, or (outside the contract) a zero length,
    // which must not divide by zero.
    {"len24_batch_0", 24, false, [](StepCase& s) { s.geometry = dense(24, 0), s.grid = 2, s.block = 256; }},
    {"len24_zero_length", 24, false,
     [](StepCase& s) { s.geometry = {{24, 0}, {1, 24}, 24, {1, 24}, 24, 3}, s.grid = 2, s.block = 256; }},
    // Padded strides and distances in two to four dimensions.
    {"len22_dim2_padded", 22, false, [](StepCase& s) { s.geometry = {{22, 3}, {1, 25}, 80, {1, 25}, 80, 4}; }},
    {"len45_dim3_out_of_place", 45, false,
     [](StepCase& s) {
         s.in_place = false;
         s.geometry = {{45, 2, 3}, {1, 50, 110}, 340, {2, 100, 210}, 650, 2};
     }},
    {"len84_dim4", 84, false,
     [](StepCase& s) { s.geometry = {{84, 2, 3, 2}, {1, 100, 250, 800}, 2000, {1, 100, 250, 800}, 2000, 2}; }},
    // Element strides 2 in and 3 out, interleaved to planar and back.
    {"len30_interleaved_to_planar_strides_2_3", 30, false,
     [](StepCase& s) {
         s.in_place = false;
         s.out = Side::planar;
         s.geometry = {{30}, {2}, 61, {3}, 95, 27};
     }},
    {"len120_planar_to_interleaved_strides_3_2", 120, false,
     [](StepCase& s) {
         s.in_place = false;
         s.in = Side::planar;
         s.geometry = {{120}, {3}, 361, {2}, 245, 7};
     }},
    {"len56_planar_in_place_stride_4", 56, false,
     [](StepCase& s) {
         s.in = s.out = Side::planar;
         s.geometry = {{56}, {4}, 230, {4}, 230, 33};
     }},
    // One callback alone; the other side is a plain access.
    {"len60_only_load_callback", 60, false, [](StepCase& s) { s.geometry = dense(60, 11), s.load_callback = true; }},
    {"len60_only_store_callback_out_of_place", 60, false,
     [](StepCase& s) {
         s.in_place = false;
         s.geometry = dense(60, 11);
         s.store_callback = true;
     }},
    {"len343_callbacks_dim2_strided", 343, false,
     [](StepCase& s) {
         s.geometry = {{343, 3}, {2, 700}, 2200, {2, 700}, 2200, 2};
         s.load_callback = s.store_callback = true;
     }},

    // Block columns. Columns not a multiple of C: the last group of each row is
    // partial and the positions past the last column keep their values.
    {"sbcc50_27_columns", 50, true, [](StepCase& s) { s.geometry = columns_side_by_side(50, 27, 2); }},
    {"sbcc81_19_columns", 81, true, [](StepCase& s) { s.geometry = columns_side_by_side(81, 19, 1); }},
    {"sbcc200_13_columns", 200, true, [](StepCase& s) { s.geometry = columns_side_by_side(200, 13, 2); }},
    {"sbcc64_one_column", 64, true, [](StepCase& s) { s.geometry = {{64, 1}, {1, 64}, 70, {1, 64}, 70, 3}; }},
    // 20 columns of C = 16, batch 2: four workgroups; element stride L1 + 1.
    {"sbcc64_20_columns_strided", 64, true,
     [](StepCase& s) { s.geometry = {{64, 20}, {21, 1}, 64 * 21, {21, 1}, 64 * 21, 2}; }},
    {"sbcc128_dim3_out_of_place", 128, true,
     [](StepCase& s) {
         s.in_place = false;
         s.geometry = {{128, 40, 3}, {41, 1, 41 * 128 + 7}, 3 * (41 * 128 + 7) + 11,
                       {1, 131, 131 * 40 + 3}, 3 * (131 * 40 + 3) + 5, 2};
     }},
    {"sbcc256_surplus_workgroups", 256, true,
     [](StepCase& s) { s.geometry = columns_side_by_side(256, 12, 2), s.surplus_groups = 3; }},
    {"sbcc50_callbacks_on_a_partial_group", 50, true,
     [](StepCase& s) {
         s.geometry = columns_side_by_side(50, 27, 1);
         s.load_callback = s.store_callback = true;
     }},
    {"sbcc81_planar_to_interleaved", 81, true,
     [](StepCase& s) {
         s.in_place = false;
         s.in = Side::planar;
         s.geometry = {{81, 19}, {20, 1}, 81 * 20, {1, 82}, 82 * 19, 2};
     }},
    // No columns at all (outside the contract): nothing to divide by, nothing touched.
    {"sbcc64_zero_columns", 64, true,
     [](StepCase& s) { s.geometry = {{64, 0}, {1, 64}, 64, {1, 64}, 64, 2}, s.grid = 3, s.block = 128; }},
    {"sbcc64_zero_third_length", 64, true,
     [](StepCase& s) { s.geometry = {{64, 16, 0}, {16, 1, 1024}, 1024, {16, 1, 1024}, 1024, 2}, s.grid = 3; }},
    // Large twiddles with the largest exponents each base's table holds:
    // 63 x 63 < 4096 (base 4), 127 x 255 < 32768 (5), 1299 x 199 < 262144 (6),
    // three levels of base 8.
    {"sbcc64_base4_exponents_up_to_3969", 64, true,
     [](StepCase& s) {
         s.geometry = columns_side_by_side(64, 64, 1);
         s.large1D = 4096, s.large_twiddle_base = 4;
     }},
    {"sbcc256_base5_exponents_up_to_32385", 256, true,
     [](StepCase& s) {
         s.geometry = columns_side_by_side(256, 128, 1);
         s.large1D = 32768, s.large_twiddle_base = 5;
     }},
    {"sbcc200_base6_exponents_up_to_258501", 200, true,
     [](StepCase& s) {
         s.geometry = columns_side_by_side(200, 1300, 1);
         s.large1D = 262144, s.large_twiddle_base = 6;
     }},
    {"sbcc128_base8_three_levels", 128, true,
     [](StepCase& s) {
         s.geometry = columns_side_by_side(128, 2000, 1);
         s.large1D = 253875, s.large_twiddle_base = 8;
     }},
    // 5 columns of C = 25 with a one-level base-8 table (S = 250): the slots
    // past the last column would need exponents up to 24 x 49 = 1176, past the
    // table's end; they skip the large-twiddle multiply (outside the contract's
    // letter, which would read there).
    {"sbcc50_columns_past_the_last_read_no_large_twiddles", 50, true,
     [](StepCase& s) {
         s.geometry = columns_side_by_side(50, 5, 2);
         s.large1D = 250, s.large_twiddle_base = 8, s.large_twiddle_levels = 1;
     }},
};

class Stockham2EdgeCases : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(Stockham2EdgeCases, TransformOnlyTheirOwnElements) {
    const EdgeCase& c = GetParam();
    for (bool dp : {false, true}) {
        SCOPED_TRACE(dp ? "double" : "single");
        StepCase step;
        step.length = c.length;
        step.block_column = c.block_column;
        step.double_precision = dp;
        step.seed = static_cast<unsigned>(c.length) + 11;
        c.set(step);
        const StepResult r = run_step(step);
        if (!r.launched) GTEST_SKIP() << "length not built";
        expect_clean_step(step, r);
        expect_same_on_checking_executor(step, r, c.length + (dp ? 1 : 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Stockham2EdgeCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) { return info.param.name; });

// A grid smaller than the work: the workgroups launched transform their
// transforms (the first B, or the first C columns); the rest keep their input.
TEST(Stockham2Grid, TransformsBeyondTheGridKeepTheirValues) {
    struct Case {
        const char* name;
        bool block_column;
        size_t length;
        Geometry geometry;
        size_t covered;  // transforms of the one workgroup launched
    };
    const Case cases[] = {{"len24", false, 24, Geometry::contiguous(24, 64), 32},
                          {"sbcc64", true, 64, {{64, 40}, {40, 1}, 64 * 40, {40, 1}, 64 * 40, 1}, 16}};
    for (const Case& c : cases)
        for (bool dp : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (dp ? " double" : " single"));
            StepCase step;
            step.block_column = c.block_column;
            step.length = c.length;
            step.double_precision = dp;
            step.geometry = c.geometry;
            step.grid = 1;
            const StepResult r = run_step(step);
            if (!r.launched) continue;
            EXPECT_EQ(r.stray_writes, 0u);
            for (size_t g = 0; g < r.output.size(); ++g) {
                if (g < c.covered) {
                    EXPECT_LE(testhost::relative_l2(r.output[g], expected_output(r, g, step.direction)),
                              error_bound(c.length, dp))
                        << "transform " << g;
                } else {
                    EXPECT_EQ(r.output[g], r.input[g]) << "transform " << g << " lies beyond the grid";
                }
            }
        }
}

}  // namespace
}  // namespace vantor::testing
