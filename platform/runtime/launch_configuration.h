// The launch configurations pushed on each host thread and held for the next
// launch stub the thread calls, and the injected push failures of tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tuvex/runtime.h"

namespace tuvex::rt {

struct LaunchConfiguration {
    tuvexDim3 grid;
    tuvexDim3 block;
    size_t shared_mem;
    ituvexStream_t stream;
};

// Holds `c` on the calling thread. Returns 0, or the failure status: an injected
// failure, or too many configurations held at once (a push without its stub call).
uint32_t push_configuration(const LaunchConfiguration& c);
// The configuration held last on the calling thread; false when none is held.
bool pop_configuration(LaunchConfiguration& c);

// The next `count` pushes fail with `status`.
void inject_push_failures(uint32_t count, uint32_t status);

}  // namespace tuvex::rt
