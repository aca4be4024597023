// Accuracy of every 2D pair in both precisions and directions against a
// separable long-double reference, dense in place and strided (three
// dimensions, gaps everywhere) out of place; the same results bit for bit on
// the checking executor in random order; and the reference itself against the
// 2D DFT's definition.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "plane_step.h"

namespace vantor::testing {
namespace {

struct Geometry {
    const char* name;
    bool in_place;
    PlaneGeometry (*make)(size_t n1, size_t n2, size_t batch);
};
const Geometry kGeometries[] = {{"dense", true, &PlaneGeometry::dense}, {"strided", false, &PlaneGeometry::strided}};

class TwoDAccuracy : public ::testing::TestWithParam<twod::PairRow> {};

TEST_P(TwoDAccuracy, RandomPlanesWithinBound) {
    const twod::PairRow& pair = GetParam();
    for (bool dp : {false, true})
        for (const Geometry& geo : kGeometries)
            for (int dir : {-1, 1}) {
                const std::string what =
                    std::string(dp ? "double" : "single") + "_" + geo.name + (dir < 0 ? "_forward" : "_backward");
                SCOPED_TRACE(what);
                PlaneCase c;
                c.n1 = pair.n1;
                c.n2 = pair.n2;
                c.double_precision = dp;
                c.direction = dir;
                c.in_place = geo.in_place;
                c.geometry = geo.make(pair.n1, pair.n2, 2);
                c.seed = static_cast<unsigned>(pair.n1 * 1000 + pair.n2);
                const StepResult r = run_plane_step(c);
                if (!r.launched) {
                    if (!dp) GTEST_SKIP() << "pair not built";
                    EXPECT_FALSE(pair.has_double) << "no double-precision launch function";
                    break;
                }
                EXPECT_EQ(r.stray_writes, 0u);
                const long double err = plane_error(c, r), bound = error_bound(c.n1, c.n2, dp);
                char text[64];
                std::snprintf(text, sizeof text, "%.3e (%.3f of the bound)", static_cast<double>(err),
                              static_cast<double>(err / bound));
                RecordProperty("relative_l2_" + what, text);
                EXPECT_LE(err, bound) << "relative L2 error " << text;
            }
}

// Every pair once per precision: what the loops computed, the work-items
// compute as fibers in a random order, bit for bit.
TEST_P(TwoDAccuracy, CheckingExecutorAgreesBitForBit) {
    if (tuvexctl_checking()) GTEST_SKIP() << "the whole program runs on the checking executor";
    const twod::PairRow& pair = GetParam();
    for (bool dp : {false, true}) {
        SCOPED_TRACE(dp ? "double" : "single");
        PlaneCase c;
        c.n1 = pair.n1;
        c.n2 = pair.n2;
        c.double_precision = dp;
        c.direction = dp ? 1 : -1;
        c.in_place = false;
        c.geometry = PlaneGeometry::strided(pair.n1, pair.n2, 1);
        const StepResult fast = run_plane_step(c);
        if (!fast.launched) {
            if (!dp) GTEST_SKIP() << "pair not built";
            continue;
        }
        c.checking = true;
        c.order_seed = pair.n1 * 7 + pair.n2;
        const StepResult checked = run_plane_step(c);
        EXPECT_EQ(checked.stray_writes, 0u);
        EXPECT_TRUE(checked.raw_output == fast.raw_output) << "the two executors differ";
    }
}

INSTANTIATE_TEST_SUITE_P(AllPairs, TwoDAccuracy, ::testing::ValuesIn(twod::kPairs),
                         [](const ::testing::TestParamInfo<twod::PairRow>& info) {
                             return pair_name(info.param.n1, info.param.n2);
                         });

// The reference, built from 1D transforms, against the definition
// X(c, d) = sum x(a, b) e^(-+2 pi i (a c / N1 + b d / N2)), non-square in both orders.
TEST(TwoDReference, MatchesTheDefinition) {
    const long double two_pi = 6.283185307179586476925286766559005768L;
    for (auto [n1, n2] : {std::pair<size_t, size_t>{8, 9}, {9, 8}, {4, 25}, {5, 3}})
        for (int dir : {-1, 1}) {
            const auto x = testhost::random_signal(n1 * n2, 3);
            const auto ref = testhost::reference_dft_2d(x, n1, n2, dir);
            std::vector<CplxL> direct(n1 * n2);
            for (size_t d = 0; d < n2; ++d)
                for (size_t c = 0; c < n1; ++c)
                    for (size_t b = 0; b < n2; ++b)
                        for (size_t a = 0; a < n1; ++a) {
                            const long double turn = static_cast<long double>(a * c % n1) / n1 +
                                                     static_cast<long double>(b * d % n2) / n2;
                            direct[d * n1 + c] += x[b * n1 + a] * std::polar(1.0L, dir * two_pi * turn);
                        }
            EXPECT_LT(testhost::relative_l2(ref, direct), 1e-15L) << n1 << "x" << n2 << " direction " << dir;
        }
}

}  // namespace
}  // namespace vantor::testing
