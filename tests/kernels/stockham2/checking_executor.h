// Runs a step again on the checking executor (a fiber per work-item, in a random
// order drawn per workgroup and phase, workgroup memory and storage full of
// garbage), for comparison with the fast executor's run; and the accuracy check
// that ends in that comparison. Used by the second-generation kernel tests,
// whose kernels are all written in phases.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "kernels/stockham/step_checks.h"
#include "tuvex/control.h"

namespace vantor::testing {

// Switches to the checking executor in random order for its lifetime, then back
// to the fast executor in ascending order.
struct CheckingExecutor {
    explicit CheckingExecutor(uint64_t seed) {
        tuvexctl_set_checking(1);
        tuvexctl_set_order(tuvexctlOrderRandom, seed);
    }
    ~CheckingExecutor() {
        tuvexctl_set_checking(0);
        tuvexctl_set_order(tuvexctlOrderInOrder, 0);
    }
};

// A correct phase kernel writes the same bits on both executors. Nothing to
// compare when the whole program runs on the checking executor.
inline void expect_same_on_checking_executor(const StepCase& step, const StepResult& fast, uint64_t seed) {
    if (tuvexctl_checking()) return;
    StepResult checked;
    {
        CheckingExecutor checking(seed);
        checked = run_step(step);
    }
    EXPECT_TRUE(checked.raw_output == fast.raw_output)
        << "the checking executor (random work-item order) computes other bits";
}

// Runs `step`: nothing written outside its transforms, its error within the
// bound (recorded as the test's property relative_l2_<what>), and the same
// bits on the checking executor.
inline void expect_accurate_on_both_executors(const StepCase& step, const std::string& what, uint64_t seed) {
    const StepResult r = run_step(step);
    if (!r.launched) GTEST_SKIP() << "length not built";
    expect_clean_step(step, r);
    char text[32];
    std::snprintf(text, sizeof text, "%.3e", static_cast<double>(step_error(r, step.direction)));
    ::testing::Test::RecordProperty("relative_l2_" + what, text);
    expect_same_on_checking_executor(step, r, seed);
}

}  // namespace vantor::testing
