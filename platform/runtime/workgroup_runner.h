// Runs the work-items of one workgroup as fibers on the calling host thread,
// switching between them only at barriers. Used by both executors.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "fiber_stack_pool.h"
#include "fiber_switch.h"
#include "kernel_launch.h"
#include "workgroup_memory.h"

namespace tuvex::rt {

class WorkgroupRunner {
  public:
    // The runner of the calling host thread, made on first use. A workgroup runs
    // entirely on one host thread: the kernel language keeps the current
    // work-item in a thread-local variable across barriers.
    static WorkgroupRunner& for_this_thread();

    // Runs every work-item of workgroup `group` (linear id, x fastest) to its
    // end. All work-items reach each barrier, or the workgroup is divergent: some
    // returned while others waited. Then the waiting ones are released (as if
    // the returned ones had left the workgroup), run to their end, and false is
    // returned. The workgroup memory belongs to this call.
    bool run(const KernelLaunch& launch, uint64_t group);

  private:
    static void fiber_main(transfer_t from_host);
    static void barrier(WorkItem* item);
    // Runs work-item `i` until it waits at a barrier (true) or returns (false).
    // Inlined into the phase loops: a return right after a stack switch is
    // always mispredicted, so the host side switches without one.
    __attribute__((always_inline)) inline bool resume(uint32_t i);
    void order_phase(uint64_t group, uint32_t phase);
    void*& fake_stack_of(const WorkItem* item) { return fake_stacks_[item - items_.data()]; }

    // What the host loop touches per work-item is kept in small arrays apart
    // from the work-items, so that a barrier phase over hundreds of them stays
    // in cache.
    FiberStackPool stacks_;
    std::unique_ptr<WorkgroupMemory> lds_ = std::make_unique<WorkgroupMemory>();
    std::vector<WorkItem> items_;
    std::vector<fcontext_t> contexts_;  // where each suspended work-item resumes
    std::vector<void*> fake_stacks_;    // the sanitizer's, while a work-item is switched away
    std::vector<uint32_t> live_;        // work-items not yet returned, ascending
    std::vector<uint32_t> order_;       // the order of the current phase
    std::vector<uint8_t> waits_;        // per work-item: waits at the barrier (permuted phases)
    const KernelLaunch* launch_ = nullptr;
    fcontext_t host_ctx_ = nullptr;  // where a work-item goes at a barrier or its end
    StackBounds host_stack_;
    void* host_fake_stack_ = nullptr;
};

}  // namespace tuvex::rt
