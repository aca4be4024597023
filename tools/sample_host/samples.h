// The sample host's families of transforms: each runs a few transforms through
// the device libraries, prints its errors and returns whether all were good.
#pragma once

namespace vantor::sample {

bool run_stockham();
bool run_block();
bool run_stockham2();
bool run_bluestein();
bool run_real();
bool run_transpose();
bool run_twod();

}  // namespace vantor::sample
