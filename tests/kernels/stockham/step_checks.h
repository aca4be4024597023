// The checks every Stockham kernel test makes of a step: nothing written outside
// the transforms, callbacks called once per element, results within the error
// bound of the long-double reference.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "stockham_step.h"

namespace vantor::testing {

// 2 x eps x max(1, log2 N): eps 2^-24 in single, 2^-53 in double precision.
inline long double error_bound(size_t length, bool double_precision) {
    const long double eps = double_precision ? std::ldexp(1.0L, -53) : std::ldexp(1.0L, -24);
    return 2 * eps * std::max(1.0L, std::log2(static_cast<long double>(length)));
}

inline void expect_clean_step(const StepCase& step, const StepResult& r) {
    EXPECT_EQ(r.stray_writes, 0u) << "positions outside the transforms were written";
    EXPECT_EQ(r.load_miscounts, 0u) << "positions not loaded exactly once through the callback";
    EXPECT_EQ(r.store_miscounts, 0u) << "positions not stored exactly once through the callback";
    EXPECT_EQ(r.bad_callback_calls, 0u) << "callback called with a wrong buffer, data, offset or shared_mem";
    const long double err = step_error(r, step.direction);
    EXPECT_LE(err, error_bound(step.length, step.double_precision)) << "relative L2 error " << static_cast<double>(err);
}

}  // namespace vantor::testing
