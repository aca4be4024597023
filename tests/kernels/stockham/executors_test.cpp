// Every Stockham length on the two executors: the fast one (phases as loops
// over the work-items) and the checking one (a fiber per work-item, in random
// order, with garbage in workgroup memory and storage) write the same bits.
#include <gtest/gtest.h>

#include <string>

#include "step_checks.h"
#include "tuvex/control.h"

namespace vantor::testing {
namespace {

// Restores the fast executor whatever the test does.
struct CheckingRun {
    CheckingRun() {
        tuvexctl_set_checking(1);
        tuvexctl_set_order(tuvexctlOrderRandom, 1217);
    }
    ~CheckingRun() {
        tuvexctl_set_checking(0);
        tuvexctl_set_order(tuvexctlOrderInOrder, 0);
    }
};

struct Layout {
    const char* name;
    bool in_place;
    Side in, out;
    size_t in_stride, out_stride;
    bool callbacks;
};

// In place unit stride; out of place planar to interleaved, strided; in place
// strided with both callbacks.
const Layout kLayouts[] = {{"ip_interleaved_unit", true, Side::interleaved, Side::interleaved, 1, 1, false},
                           {"op_planar_to_interleaved_strided", false, Side::planar, Side::interleaved, 3, 2, false},
                           {"ip_interleaved_strided_callbacks", true, Side::interleaved, Side::interleaved, 2, 2, true}};

class StockhamExecutors : public ::testing::TestWithParam<size_t> {};

TEST_P(StockhamExecutors, FastAndCheckingRunsAgreeBitForBit) {
    if (tuvexctl_checking()) GTEST_SKIP() << "the whole program runs on the checking executor";
    const size_t n = GetParam();
    const auto& row = row_of(n);
    for (bool dp : {false, true})
        for (const Layout& l : kLayouts) {
            SCOPED_TRACE(std::string(dp ? "double " : "single ") + l.name);
            StepCase step;
            step.length = n;
            step.double_precision = dp;
            step.direction = n % 2 ? 1 : -1;
            step.in_place = l.in_place;
            step.in = l.in;
            step.out = l.out;
            // Two workgroups and a partial third.
            step.geometry = {{n}, {l.in_stride}, n * l.in_stride + 3, {l.out_stride}, n * l.out_stride + 1,
                             2 * row.plan.per_block + 1};
            step.load_callback = step.store_callback = l.callbacks;
            step.seed = static_cast<unsigned>(n) + 3;
            const StepResult fast = run_step(step);
            if (!fast.launched) GTEST_SKIP() << "length not built";
            StepResult checked;
            {
                CheckingRun checking;
                checked = run_step(step);
            }
            expect_clean_step(step, checked);
            EXPECT_TRUE(checked.output == fast.output) << "the checking run wrote other values";
        }
}

INSTANTIATE_TEST_SUITE_P(AllLengths, StockhamExecutors, ::testing::ValuesIn(all_lengths()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return "len" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace vantor::testing
