// The threads of the element-wise auxiliary kernels (the Bluestein steps, the
// real-data callbacks): workgroups of 64 along x, thread t = block x * 64 +
// thread x, and threads at or past the element count doing nothing.
#pragma once

#include <algorithm>
#include <cstdint>

#include "tuvex/phases.h"

namespace vantor::auxiliary {

// Threads per workgroup of every launch, which is also every kernel's largest
// workgroup.
inline constexpr uint32_t kBlock = 64;

// The loop over the threads of workgroup `group` (along x), of which those below
// `count` run; a workgroup past the count runs none.
inline tuvex::Rows threads_below(uint64_t group, uint64_t count) {
    const uint64_t first = group * kBlock;
    return {kBlock, first < count ? std::min<uint64_t>(kBlock, count - first) : 0};
}

}  // namespace vantor::auxiliary
