// The reference executor: every workgroup of a launch, one after another, on
// the calling thread. The threaded executor must compute the same results.
#pragma once

#include "kernel_launch.h"

namespace tuvex::rt {

// Runs every workgroup of `launch` in ascending linear id on the calling thread
// and returns when all have finished.
LaunchOutcome run_in_order(const KernelLaunch& launch);

}  // namespace tuvex::rt
