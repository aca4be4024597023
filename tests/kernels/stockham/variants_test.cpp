// The 16 variants of one direction (six buffer layouts, two stride classes,
// callbacks on the interleaved layouts) compute bit for bit the same transforms,
// and each writes nothing outside them.
#include <gtest/gtest.h>

#include <string>

#include "kernels/common/variants.h"
#include "step_checks.h"

namespace vantor::testing {
namespace {

// Unit: contiguous transforms with a gap between them. Strided: element stride 2
// on input, 3 on output (2 in place), and a gap.
Geometry variant_geometry(size_t n, size_t batch, const Variant& v) {
    const size_t is = v.unit_stride ? 1 : 2;
    const size_t os = v.unit_stride ? 1 : (v.in_place ? 2 : 3);
    return {{n}, {is}, n * is + 5, {os}, n * os + 7, batch};
}

struct VariantCase {
    size_t length;
    bool double_precision;
    int direction;
};

void expect_variants_agree(const VariantCase& c) {
    const auto& row = row_of(c.length);
    const size_t batch = row.plan.per_block + 1;
    std::vector<std::vector<CplxL>> first;
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        StepCase step;
        step.length = c.length;
        step.double_precision = c.double_precision;
        step.direction = c.direction;
        step.in_place = v.in_place;
        step.in = v.in;
        step.out = v.out;
        step.geometry = variant_geometry(c.length, batch, v);
        step.load_callback = step.store_callback = v.callbacks;
        step.seed = 42;  // the same data in every variant
        const StepResult r = run_step(step);
        if (!r.launched) GTEST_SKIP() << "length not built";
        expect_clean_step(step, r);
        if (first.empty()) first = r.output;
        else EXPECT_TRUE(r.output == first) << "differs from " << kVariants[0].name;
    }
}

class StockhamVariants : public ::testing::TestWithParam<size_t> {};

TEST_P(StockhamVariants, AgreeBitForBit) {
    for (bool dp : {false, true})
        for (int dir : {-1, 1}) {
            SCOPED_TRACE(std::string(dp ? "double" : "single") + (dir < 0 ? " forward" : " backward"));
            expect_variants_agree({GetParam(), dp, dir});
        }
}

// Single pass, two passes with t = 1, paired and unpaired last passes, B = 1.
INSTANTIATE_TEST_SUITE_P(SomeLengths, StockhamVariants, ::testing::Values(1, 2, 8, 13, 26, 81, 150, 224, 1024, 3888, 4096),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return "len" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace vantor::testing
