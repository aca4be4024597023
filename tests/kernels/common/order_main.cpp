// Test main of the kernel and launch tests: runs every test with the runtime's
// work-item order taken from VANTOR_TEST_ORDER ("reversed", "random", or unset
// for ascending), so that ctest runs the same cases under each order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "tuvex/control.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (const char* order = std::getenv("VANTOR_TEST_ORDER")) {
        if (std::strcmp(order, "reversed") == 0) tuvexctl_set_order(tuvexctlOrderReversed, 0);
        else if (std::strcmp(order, "random") == 0) tuvexctl_set_order(tuvexctlOrderRandom, 20261217);
    }
    return RUN_ALL_TESTS();
}
