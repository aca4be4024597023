// Test main of the kernel and launch tests: runs every test on the executor and
// with the work-item order that VANTOR_TEST_ORDER names ("checking": the
// checking executor in random order; "reversed" or "random": only the order of
// fiber kernels' work-items; unset: the fast executor, ascending), so that ctest
// runs the same cases on each.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "tuvex/control.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (const char* order = std::getenv("VANTOR_TEST_ORDER")) {
        if (std::strcmp(order, "reversed") == 0) tuvexctl_set_order(tuvexctlOrderReversed, 0);
        else if (std::strcmp(order, "random") == 0) tuvexctl_set_order(tuvexctlOrderRandom, 20261217);
        else if (std::strcmp(order, "checking") == 0) {
            tuvexctl_set_checking(1);
            tuvexctl_set_order(tuvexctlOrderRandom, 20261217);
        }
    }
    return RUN_ALL_TESTS();
}
