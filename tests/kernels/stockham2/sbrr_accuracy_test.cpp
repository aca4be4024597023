// Accuracy of every second-generation single-kernel length in both precisions
// and directions against FFTW in long double, on two full workgroups and a
// partial third, with the table entries of pass 0 (never to be read) poisoned,
// and the same bits on the checking executor; and the exact transform of an
// impulse.
#include <gtest/gtest.h>

#include <string>

#include "checking_executor.h"
#include "second_generation_lengths.h"

namespace vantor::testing {
namespace {

class SbrrAccuracy : public ::testing::TestWithParam<size_t> {};

TEST_P(SbrrAccuracy, WithinBoundOnBothExecutors) {
    const size_t n = GetParam();
    const StockhamRow row = row_of(n);
    for (bool dp : {false, true})
        for (int dir : {-1, 1}) {
            const std::string what = std::string(dp ? "double" : "single") + (dir < 0 ? "_forward" : "_inverse");
            SCOPED_TRACE(what);
            StepCase step;
            step.length = n;
            step.double_precision = dp;
            step.direction = dir;
            step.geometry = Geometry::contiguous(n, 2 * row.plan.per_block + 1);
            step.poison_pass0_twiddles = true;
            step.seed = static_cast<unsigned>(n);
            expect_accurate_on_both_executors(step, what, n * 4 + (dp ? 2 : 0) + (dir > 0));
        }
}

// A unit impulse at element 0 becomes exactly 1 in every bin, in both
// directions: the passes only ever multiply zeros by twiddles.
TEST_P(SbrrAccuracy, ImpulseGivesExactlyOnes) {
    const size_t n = GetParam();
    for (bool dp : {false, true})
        for (int dir : {-1, 1}) {
            SCOPED_TRACE(std::string(dp ? "double" : "single") + (dir < 0 ? " forward" : " inverse"));
            StepCase step;
            step.length = n;
            step.double_precision = dp;
            step.direction = dir;
            step.geometry = Geometry::contiguous(n, 3);
            step.shape_input = [](size_t, std::vector<CplxL>& x) {
                for (CplxL& v : x) v = 0;
                x[0] = 1;
            };
            const StepResult r = run_step(step);
            if (!r.launched) GTEST_SKIP() << "length not built";
            for (const auto& transform : r.output)
                for (size_t k = 0; k < n; ++k) ASSERT_EQ(transform[k], CplxL(1)) << "bin " << k;
        }
}

INSTANTIATE_TEST_SUITE_P(AllLengths, SbrrAccuracy, ::testing::ValuesIn(sbrr_lengths()), length_name);

}  // namespace
}  // namespace vantor::testing
