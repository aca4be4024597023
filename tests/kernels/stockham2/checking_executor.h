// Runs a step again on the checking executor (a fiber per work-item, in a random
// order drawn per workgroup and phase, workgroup memory and storage full of
// garbage), for comparison with the fast executor's run. Used by the
// second-generation kernel tests, whose kernels are all written in phases.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "kernels/stockham/stockham_step.h"
#include "tuvex/control.h"

namespace vantor::testing {

inline StepResult run_step_checking(const StepCase& step, uint64_t seed) {
    tuvexctl_set_checking(1);
    tuvexctl_set_order(tuvexctlOrderRandom, seed);
    StepResult r = run_step(step);
    tuvexctl_set_checking(0);
    return r;
}

// A correct phase kernel writes the same bits on both executors.
inline void expect_same_on_checking_executor(const StepCase& step, const StepResult& fast, uint64_t seed) {
    EXPECT_TRUE(run_step_checking(step, seed).raw_output == fast.raw_output)
        << "the checking executor (random work-item order) computes other bits";
}

}  // namespace vantor::testing
