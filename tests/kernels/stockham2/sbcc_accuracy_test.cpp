// Accuracy of every second-generation block-column length in both precisions
// and directions, without large twiddles and with each large-twiddle variant,
// against FFTW in long double times the exact large twiddles, on a partial last
// group of columns; and the same bits on the checking executor.
#include <gtest/gtest.h>

#include <string>

#include "checking_executor.h"
#include "second_generation_lengths.h"

namespace vantor::testing {
namespace {

// How the large twiddles come: none, or a table of the base's levels.
struct LargeTwiddles {
    const char* name;
    size_t large1D;  // 0: none
    size_t base;
};

const LargeTwiddles kVariants[] = {{"none", 0, 8}, {"base4", 1 << 11, 4}, {"base5", 3 << 12, 5},
                                   {"base6", 5 << 15, 6}, {"base8", 1000003, 8}};

class SbccAccuracy : public ::testing::TestWithParam<size_t> {};

TEST_P(SbccAccuracy, WithinBoundOnBothExecutors) {
    const size_t n = GetParam();
    const StockhamRow row = row_of(n, true);
    const size_t c = row.plan.per_block;
    for (bool dp : {false, true})
        for (int dir : {-1, 1})
            for (const LargeTwiddles& lt : kVariants) {
                const std::string what =
                    std::string(dp ? "double" : "single") + (dir < 0 ? "_forward_" : "_inverse_") + lt.name;
                SCOPED_TRACE(what);
                StepCase step;
                step.block_column = true;
                step.length = n;
                step.double_precision = dp;
                step.direction = dir;
                // Two rows of one full and one partial group of columns, the
                // columns side by side (stride 1), a row's elements L1 + 2 apart.
                const size_t columns = c + c / 2 + 1;
                step.geometry = {{n, columns}, {columns + 2, 1}, n * (columns + 2) + 3,
                                 {columns + 2, 1}, n * (columns + 2) + 3, 2};
                step.large1D = lt.large1D;
                step.large_twiddle_base = lt.base;
                step.poison_pass0_twiddles = true;
                step.seed = static_cast<unsigned>(n);
                expect_accurate_on_both_executors(step, what, n * 4 + (dp ? 2 : 0) + (dir > 0));
            }
}

INSTANTIATE_TEST_SUITE_P(AllLengths, SbccAccuracy, ::testing::ValuesIn(sbcc_lengths()), length_name);

}  // namespace
}  // namespace vantor::testing
