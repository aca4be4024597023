// The 16 variants of one direction (six buffer layouts, two stride classes,
// callbacks on the interleaved layouts) compute bit for bit the same planes,
// within the bound, and write nothing outside them; the callback variants call
// the user callbacks once per element, with offsets from the buffer's base.
#include <gtest/gtest.h>

#include <string>

#include "kernels/common/variants.h"
#include "plane_step.h"

namespace vantor::testing {
namespace {

// Unit: dense planes with a gap between them. Strided: element stride 2 on
// input, 3 on output (2 in place), padded rows; two planes each.
PlaneGeometry variant_geometry(size_t n1, size_t n2, const Variant& v) {
    if (v.unit_stride) return {{}, {1, n1}, n1 * n2 + 5, {1, n1}, n1 * n2 + 7, 2};
    const size_t os = v.in_place ? 2 : 3;
    return {{}, {2, 2 * n1 + 1}, (2 * n1 + 1) * n2 + 3, {os, os * n1 + 2}, (os * n1 + 2) * n2 + 1, 2};
}

struct VariantCase {
    size_t n1, n2;
    bool double_precision;
};

void PrintTo(const VariantCase& c, std::ostream* os) {
    *os << pair_name(c.n1, c.n2) << (c.double_precision ? " double" : " single");
}

class TwoDVariants : public ::testing::TestWithParam<VariantCase> {};

TEST_P(TwoDVariants, AgreeBitForBit) {
    const VariantCase& c = GetParam();
    for (int dir : {-1, 1}) {
        SCOPED_TRACE(dir < 0 ? "forward" : "backward");
        std::vector<std::vector<CplxL>> first;
        for (const Variant& v : kVariants) {
            SCOPED_TRACE(v.name);
            PlaneCase step;
            step.n1 = c.n1;
            step.n2 = c.n2;
            step.double_precision = c.double_precision;
            step.direction = dir;
            step.in_place = v.in_place;
            step.in = v.in;
            step.out = v.out;
            step.geometry = variant_geometry(c.n1, c.n2, v);
            step.load_callback = step.store_callback = v.callbacks;
            step.seed = 42;  // the same data in every variant
            const StepResult r = run_plane_step(step);
            if (!r.launched) GTEST_SKIP() << "pair not built";
            EXPECT_EQ(r.stray_writes, 0u) << "positions outside the planes were written";
            EXPECT_EQ(r.load_miscounts + r.store_miscounts, 0u) << "positions not loaded or stored exactly once";
            EXPECT_EQ(r.bad_callback_calls, 0u) << "callback called with a wrong buffer, data, offset or shared_mem";
            EXPECT_LE(plane_error(step, r), error_bound(c.n1, c.n2, c.double_precision));
            if (first.empty()) first = r.output;
            else EXPECT_TRUE(r.output == first) << "differs from " << kVariants[0].name;
        }
    }
}

// Both orders of non-square pairs; radix 8 and two butterflies per index (8,
// 32, 128); the largest workgroups and LDS; a square pair with its one sub-table.
const VariantCase kCases[] = {
    {8, 9, false},   {9, 8, true},     {4, 256, false}, {256, 4, true},  {32, 81, true},
    {81, 32, false}, {125, 4, false},  {4, 125, true},  {128, 32, false}, {27, 27, true},
};

INSTANTIATE_TEST_SUITE_P(SomePairs, TwoDVariants, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<VariantCase>& info) {
                             return pair_name(info.param.n1, info.param.n2) +
                                    (info.param.double_precision ? "_double" : "_single");
                         });

}  // namespace
}  // namespace vantor::testing
