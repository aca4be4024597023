// What the runtime hands a kernel's CPU code for one work-item, shared by the
// runtime's executor and the kernel language. Changing it changes every kernel.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvex {

struct WorkItem {
    uint64_t local_id[3];     // work-item id within its workgroup
    uint64_t group_id[3];     // workgroup id within the grid
    uint64_t local_size[3];   // the launch's block
    uint64_t num_groups[3];   // the launch's grid
    std::byte* static_lds;    // the kernel's static workgroup memory
    std::byte* dynamic_lds;   // the launch's dynamic workgroup memory, right after the static part
    // Suspends the work-item until every live work-item of its workgroup has
    // arrived. Provided by the executor; called only through tuvex::barrier().
    void (*barrier)(WorkItem* self);
    void* executor;           // the executor's own state
};

// The CPU code of one kernel: runs one work-item. `kernarg` is the argument
// segment laid out as the kernel's metadata describes it (explicit arguments at
// natural alignment, then the hidden arguments).
using KernelEntry = void (*)(const std::byte* kernarg, WorkItem* item);

}  // namespace tuvex
