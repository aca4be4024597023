// The 16 variants of one direction of every second-generation member, in both
// precisions and directions (and for the block-column members in each
// large-twiddle variant): every kernel instantiation runs once, each computes
// bit for bit the same transforms and writes nothing outside them. The
// unit-stride kernels run with a stride element 0 in the device argument array
// that would fault if they read it.
#include <gtest/gtest.h>

#include <string>

#include "kernels/stockham/variants.h"
#include "second_generation_lengths.h"

namespace vantor::testing {
namespace {

// An element stride whose first use reads or writes far outside any buffer.
constexpr size_t kFaultingStride = size_t{1} << 40;

std::string precision_and_direction(bool dp, int dir) {
    return std::string(dp ? "double" : "single") + (dir < 0 ? " forward" : " inverse");
}

class SbrrVariants : public ::testing::TestWithParam<size_t> {};

// A full workgroup and one more transform.
TEST_P(SbrrVariants, AgreeBitForBit) {
    const size_t n = GetParam();
    const size_t batch = row_of(n).plan.per_block + 1;
    for (bool dp : {false, true})
        for (int dir : {-1, 1}) {
            SCOPED_TRACE(precision_and_direction(dp, dir));
            StepCase step;
            step.length = n;
            step.double_precision = dp;
            step.direction = dir;
            step.unit_stride_junk = kFaultingStride;
            step.seed = 42;
            expect_variants_agree(step, [&](const Variant& v) { return variant_geometry(n, batch, v); });
        }
}

INSTANTIATE_TEST_SUITE_P(AllLengths, SbrrVariants, ::testing::ValuesIn(sbrr_lengths()), length_name);

// Two rows of columns along dimension 1, a full group of C and a partial one.
// Unit: each column's elements contiguous, columns N + 1 apart. Strided: a
// column's elements a row apart (L1 + 1 on input, L1 + 2 on output), the
// columns side by side.
Geometry column_geometry(size_t n, size_t columns, const Variant& v) {
    if (v.unit_stride) return {{n, columns}, {1, n + 1}, (n + 1) * columns + 5, {1, n + 1}, (n + 1) * columns + 9, 2};
    const size_t is = columns + 1, os = v.in_place ? is : columns + 2;
    return {{n, columns}, {is, 1}, n * is + 3, {os, 1}, n * os + 5, 2};
}

struct LargeTwiddles {
    size_t large1D;  // 0: none
    size_t base;
};
const LargeTwiddles kLargeTwiddles[] = {{0, 8}, {4096, 4}, {20000, 5}, {250000, 6}, {1 << 20, 8}};

class SbccVariants : public ::testing::TestWithParam<size_t> {};

TEST_P(SbccVariants, AgreeBitForBit) {
    const size_t n = GetParam();
    const size_t c = row_of(n, true).plan.per_block, columns = c + c / 2 + 1;
    for (bool dp : {false, true})
        for (int dir : {-1, 1})
            for (const LargeTwiddles& lt : kLargeTwiddles) {
                SCOPED_TRACE(precision_and_direction(dp, dir) + " large1D " + std::to_string(lt.large1D) + " base " +
                             std::to_string(lt.base));
                StepCase step;
                step.block_column = true;
                step.length = n;
                step.double_precision = dp;
                step.direction = dir;
                step.large1D = lt.large1D;
                step.large_twiddle_base = lt.base;
                step.unit_stride_junk = kFaultingStride;
                step.seed = 42;
                expect_variants_agree(step, [&](const Variant& v) { return column_geometry(n, columns, v); });
            }
}

INSTANTIATE_TEST_SUITE_P(AllLengths, SbccVariants, ::testing::ValuesIn(sbcc_lengths()), length_name);

}  // namespace
}  // namespace vantor::testing
