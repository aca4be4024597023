// The 16 variants of one direction (six buffer layouts, two stride classes,
// callbacks on the interleaved layouts) compute bit for bit the same transforms,
// and each writes nothing outside them.
#include <gtest/gtest.h>

#include <string>

#include "variants.h"

namespace vantor::testing {
namespace {

class StockhamVariants : public ::testing::TestWithParam<size_t> {};

TEST_P(StockhamVariants, AgreeBitForBit) {
    for (bool dp : {false, true})
        for (int dir : {-1, 1}) {
            SCOPED_TRACE(std::string(dp ? "double" : "single") + (dir < 0 ? " forward" : " backward"));
            StepCase step;
            step.length = GetParam();
            step.double_precision = dp;
            step.direction = dir;
            step.seed = 42;  // the same data in every variant
            const size_t batch = row_of(step.length).plan.per_block + 1;
            expect_variants_agree(step, [&](const Variant& v) { return variant_geometry(step.length, batch, v); });
        }
}

// Single pass, two passes with t = 1, paired and unpaired last passes, B = 1.
INSTANTIATE_TEST_SUITE_P(SomeLengths, StockhamVariants, ::testing::Values(1, 2, 8, 13, 26, 81, 150, 224, 1024, 3888, 4096),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return "len" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace vantor::testing
