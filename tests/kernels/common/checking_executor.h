// Runs what a test launches on the checking executor (a fiber per work-item,
// in a random order, workgroup memory and storage full of garbage) for a
// scope. Used by the kernel tests that compare the two executors.
#pragma once

#include <cstdint>

#include "tuvex/control.h"

namespace vantor::testing {

// Switches to the checking executor in random order for its lifetime, then
// back to the fast one in ascending order; when the whole program already runs
// on the checking executor, leaves it (and its order) as it is.
class CheckingExecutor {
  public:
    explicit CheckingExecutor(uint64_t seed) : was_checking_(tuvexctl_checking() != 0) {
        if (was_checking_) return;
        tuvexctl_set_checking(1);
        tuvexctl_set_order(tuvexctlOrderRandom, seed);
    }
    ~CheckingExecutor() {
        if (was_checking_) return;
        tuvexctl_set_checking(0);
        tuvexctl_set_order(tuvexctlOrderInOrder, 0);
    }
    CheckingExecutor(const CheckingExecutor&) = delete;
    CheckingExecutor& operator=(const CheckingExecutor&) = delete;

  private:
    bool was_checking_;
};

}  // namespace vantor::testing
