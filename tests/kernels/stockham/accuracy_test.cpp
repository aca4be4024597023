// Accuracy of every Stockham length in both precisions and directions against
// FFTW in long double, and the sign convention on a single tone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "step_checks.h"

namespace vantor::testing {
namespace {

// Each case runs both precisions and both directions: one process per length.
class StockhamAccuracy : public ::testing::TestWithParam<size_t> {};

// Random data, two workgroups' worth of transforms plus one (a partial group),
// at most nine transforms.
TEST_P(StockhamAccuracy, RandomDataWithinBound) {
    const size_t n = GetParam();
    const auto& row = row_of(n);
    for (bool dp : {false, true})
        for (int dir : {-1, 1}) {
            const std::string what = std::string(dp ? "double" : "single") + (dir < 0 ? "_forward" : "_backward");
            SCOPED_TRACE(what);
            StepCase step;
            step.length = n;
            step.double_precision = dp;
            step.direction = dir;
            step.geometry = Geometry::contiguous(n, std::min<size_t>(2 * row.plan.per_block + 1, 9));
            step.seed = static_cast<unsigned>(n);
            const StepResult r = run_step(step);
            if (!r.launched) GTEST_SKIP() << "length not built";
            EXPECT_EQ(r.stray_writes, 0u);
            const long double err = step_error(r, dir);
            char text[32];
            std::snprintf(text, sizeof text, "%.3e", static_cast<double>(err));
            RecordProperty("relative_l2_" + what, text);
            EXPECT_LE(err, error_bound(n, dp)) << "relative L2 error " << text;
        }
}

// x_n = e^(+2 pi i f n / N): the forward transform puts N at bin f, the backward
// one at bin N - f; every other bin stays near zero.
TEST_P(StockhamAccuracy, SingleToneLandsInItsBin) {
    const size_t n = GetParam();
    if (n < 3) GTEST_SKIP() << "the direction is invisible below 3 points";
    const size_t f = n / 3 + 1;
    for (bool dp : {false, true})
        for (int dir : {-1, 1}) {
            SCOPED_TRACE(std::string(dp ? "double" : "single") + (dir < 0 ? " forward" : " backward"));
            StepCase step;
            step.length = n;
            step.double_precision = dp;
            step.direction = dir;
            step.geometry = Geometry::contiguous(n, 1);
            step.shape_input = [&](size_t, std::vector<CplxL>& x) {
                const long double two_pi = 6.283185307179586476925286766559005768L;
                for (size_t i = 0; i < n; ++i)
                    x[i] = std::polar(1.0L, two_pi * static_cast<long double>(f * i % n) / n);
            };
            const StepResult r = run_step(step);
            if (!r.launched) GTEST_SKIP() << "length not built";
            const size_t bin = dir < 0 ? f : n - f;
            const double tolerance = n * 1e-3;
            for (size_t k = 0; k < n; ++k) {
                const long double expected = k == bin ? n : 0;
                ASSERT_NEAR(static_cast<double>(std::abs(r.output[0][k] - expected)), 0.0, tolerance) << "bin " << k;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(AllLengths, StockhamAccuracy, ::testing::ValuesIn(all_lengths()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return "len" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace vantor::testing
