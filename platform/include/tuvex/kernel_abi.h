// What the runtime hands a kernel's CPU code: one workgroup, and (when the
// workgroup runs as fibers) each of its work-items. Shared by the runtime's
// executors and the kernel language. Changing it changes every kernel.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvex {

struct WorkItem;
struct GroupContext;

// Runs one work-item of a workgroup to its end, on the work-item's own fiber.
using ItemEntry = void (*)(const std::byte* kernarg, WorkItem* item);

// The CPU code of one kernel: runs one whole workgroup on the calling host
// thread. `kernarg` is the argument segment laid out as the kernel's metadata
// describes it (explicit arguments at natural alignment, then the hidden
// arguments). Returns false when the workgroup diverged at a barrier (some
// work-items returned while others waited).
using KernelEntry = bool (*)(const std::byte* kernarg, GroupContext* group);

// One workgroup, as its kernel entry receives it. Lives on the executor's side
// for the whole run of the workgroup.
struct GroupContext {
    uint64_t group_id[3];       // workgroup id within the grid
    uint64_t local_size[3];     // the launch's block
    uint64_t num_groups[3];     // the launch's grid
    std::byte* static_lds;      // the kernel's static workgroup memory
    std::byte* dynamic_lds;     // the launch's dynamic workgroup memory, right after the static part
    uint64_t dynamic_lds_bytes; // its size as launched
    // Per-work-item storage of phase kernels: values a work-item keeps across a
    // barrier. `storage_filled` bytes of it have been filled with garbage for
    // this workgroup (checking executor only).
    std::byte* storage;
    uint64_t storage_bytes;
    uint64_t storage_filled;
    // Phase kernels run as one fiber per work-item, with a barrier at every
    // phase boundary (the checking executor); else as loops over the work-items.
    uint8_t checking;
    // Runs `item` for every work-item of the workgroup as fibers that switch at
    // barriers, in the launch's work-item order, with workgroup memory filled
    // with garbage first. False when the workgroup diverged.
    bool (*run_items)(GroupContext* self, const std::byte* kernarg, ItemEntry item);
    // Reports a request for more per-work-item storage than there is, and ends
    // the process: the kernel cannot go on safely.
    [[noreturn]] void (*storage_exhausted)(GroupContext* self, uint64_t bytes);
    void* executor;             // the executor's own state
};

// One work-item of a workgroup that runs as fibers.
struct WorkItem {
    uint64_t local_id[3];     // work-item id within its workgroup
    uint64_t group_id[3];     // workgroup id within the grid
    uint64_t local_size[3];   // the launch's block
    uint64_t num_groups[3];   // the launch's grid
    std::byte* static_lds;    // the kernel's static workgroup memory
    std::byte* dynamic_lds;   // the launch's dynamic workgroup memory, right after the static part
    GroupContext* group;      // the workgroup it belongs to
    // Suspends the work-item until every live work-item of its workgroup has
    // arrived. Provided by the executor; called only through tuvex::barrier().
    void (*barrier)(WorkItem* self);
    void* executor;           // the executor's own state
};

}  // namespace tuvex
