// Accuracy of every Stockham length in both precisions and directions against
// FFTW in long double, and the sign convention on a single tone.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "step_checks.h"

namespace vantor::testing {
namespace {

struct AccuracyCase {
    size_t length;
    bool double_precision;
    int direction;
};

std::vector<AccuracyCase> all_cases() {
    std::vector<AccuracyCase> cases;
    for (const auto& row : stockham::kLengths)
        for (bool dp : {false, true})
            for (int dir : {-1, 1}) cases.push_back({row.length(), dp, dir});
    return cases;
}

std::string case_name(const ::testing::TestParamInfo<AccuracyCase>& info) {
    return "len" + std::to_string(info.param.length) + (info.param.double_precision ? "_double" : "_single") +
           (info.param.direction < 0 ? "_forward" : "_backward");
}

class StockhamAccuracy : public ::testing::TestWithParam<AccuracyCase> {};

// Random data, two workgroups' worth of transforms plus one (a partial group).
TEST_P(StockhamAccuracy, RandomDataWithinBound) {
    const AccuracyCase& c = GetParam();
    const auto& row = row_of(c.length);
    StepSpec spec;
    spec.length = c.length;
    spec.double_precision = c.double_precision;
    spec.direction = c.direction;
    spec.geometry = Geometry::contiguous(c.length, std::min<size_t>(2 * row.plan.per_block + 1, 9));
    spec.seed = static_cast<unsigned>(c.length);
    const StepResult r = run_step(spec);
    if (!r.launched) GTEST_SKIP() << "length not built";
    EXPECT_EQ(r.stray_writes, 0u);
    const long double err = step_error(r, c.direction);
    RecordProperty("relative_l2", std::to_string(static_cast<double>(err)));
    EXPECT_LE(err, error_bound(c.length, c.double_precision)) << "relative L2 error " << static_cast<double>(err);
}

// x_n = e^(+2 pi i f n / N): the forward transform puts N at bin f, the backward
// one at bin N - f; every other bin stays near zero.
TEST_P(StockhamAccuracy, SingleToneLandsInItsBin) {
    const AccuracyCase& c = GetParam();
    if (c.length < 3) GTEST_SKIP() << "the direction is invisible below 3 points";
    const size_t n = c.length, f = n / 3 + 1;
    StepSpec spec;
    spec.length = n;
    spec.double_precision = c.double_precision;
    spec.direction = c.direction;
    spec.geometry = Geometry::contiguous(n, 1);
    spec.shape_input = [&](size_t, std::vector<CplxL>& x) {
        const long double two_pi = 6.283185307179586476925286766559005768L;
        for (size_t i = 0; i < n; ++i) x[i] = std::polar(1.0L, two_pi * static_cast<long double>(f * i % n) / n);
    };
    const StepResult r = run_step(spec);
    if (!r.launched) GTEST_SKIP() << "length not built";
    const size_t bin = c.direction < 0 ? f : n - f;
    const long double tolerance = n * 1e-3L;
    for (size_t k = 0; k < n; ++k) {
        const long double expected = k == bin ? n : 0;
        ASSERT_NEAR(static_cast<double>(std::abs(r.output[0][k] - expected)), 0.0, static_cast<double>(tolerance))
            << "bin " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(AllLengths, StockhamAccuracy, ::testing::ValuesIn(all_cases()), case_name);

}  // namespace
}  // namespace vantor::testing
