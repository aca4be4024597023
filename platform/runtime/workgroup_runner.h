// Runs one workgroup on the calling host thread: hands the kernel entry the
// workgroup, and runs its work-items as fibers that switch only at barriers
// when the entry asks for it. Used by both executors.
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

    // Runs workgroup `group` (linear id, x fastest) of `launch` to its end.
    // Phase kernels run as loops over their work-items unless the launch is
    // checked; fiber kernels, and checked phase kernels, run every work-item as
    // a fiber. All work-items reach each barrier, or the workgroup is
    // divergent: some returned while others waited. Then the waiting ones are
    // released (as if the returned ones had left the workgroup), run to their
    // end, and false is returned. The workgroup memory and the per-work-item
    // storage belong to this call.
    bool run(const KernelLaunch& launch, uint64_t group);

  private:
    static bool run_items(GroupContext* group, const std::byte* kernarg, ItemEntry entry);
    [[noreturn]] static void storage_exhausted(GroupContext* group, uint64_t bytes);
    bool run_fibers(ItemEntry entry);
    static void fiber_main(transfer_t from);
    static void barrier(WorkItem* item);
    static transfer_t arrive(transfer_t from);
    // Leaves context `me` (a work-item, or the host when me == n_) for the next
    // work-item of the phase, or for the host after the last one.
    __attribute__((always_inline)) inline void switch_from(uint32_t me, bool for_good = false);
    StackBounds bounds_of(uint32_t context) const {
        return context == n_ ? host_stack_ : StackBounds{stacks_.bottom(context), stacks_.size()};
    }
    void order_phase(uint64_t group, uint32_t phase);

    // Work-items pass control straight to the next one of the phase: one stack
    // switch per work-item and barrier, and the switched-to work-item comes back
    // through the return its predecessor's barrier call predicts. What the loop
    // touches per work-item is kept in small arrays apart from the work-items.
    FiberStackPool stacks_;
    std::unique_ptr<WorkgroupMemory> lds_ = std::make_unique<WorkgroupMemory>();
    std::unique_ptr<std::byte[]> storage_{new std::byte[kGroupStorageBytes]};
    GroupContext context_{};
    ItemEntry item_entry_ = nullptr;
    uint64_t group_ = 0;
    std::vector<WorkItem> items_;
    std::vector<fcontext_t> contexts_;  // where each context resumes; [n_] is the host
    std::vector<uint8_t> started_;      // per context: has run (resumed with ontop_fcontext)
    std::vector<uint8_t> waits_;        // per work-item: waits at the barrier (else returned)
    std::vector<void*> fake_stacks_;    // the sanitizer's, per context while switched away
    std::unique_ptr<SanitizerFiber[]> sanitizer_fibers_;  // per context; [n_] is the host
    uint32_t sanitizer_fiber_count_ = 0;
    std::vector<uint32_t> live_;        // work-items not yet returned, ascending
    std::vector<uint32_t> order_;       // the order of a permuted phase
    const uint32_t* sequence_ = nullptr;  // the phase's work-items in running order
    uint32_t sequence_length_ = 0;
    uint32_t position_ = 0;  // in sequence_, of the running work-item
    uint32_t current_ = 0;   // context running now
    uint32_t from_ = 0;      // context that switched to it
    uint32_t n_ = 0;         // work-items of the workgroup: the host's context index
    const KernelLaunch* launch_ = nullptr;
    StackBounds host_stack_;
};

}  // namespace tuvex::rt
