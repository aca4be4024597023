// The reference executor: workgroups in ascending order on the calling thread.
#include "in_order_executor.h"

#include "workgroup_runner.h"

namespace tuvex::rt {

LaunchOutcome run_in_order(const KernelLaunch& launch) {
    LaunchOutcome outcome;
    WorkgroupRunner& runner = WorkgroupRunner::for_this_thread();
    const uint64_t groups = volume(launch.grid);
    for (uint64_t g = 0; g < groups; ++g) {
        if (!runner.run(launch, g) && outcome.divergent_groups++ == 0) outcome.first_divergent = g;
    }
    return outcome;
}

}  // namespace tuvex::rt
