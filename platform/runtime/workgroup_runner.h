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
    enum class State : uint8_t { running, at_barrier, done };
    struct Fiber {
        WorkItem item;  // first: the barrier finds its fiber from the work-item
        fcontext_t ctx = nullptr;
        void* fake_stack = nullptr;  // the sanitizer's, while switched away
        State state = State::running;
    };

    static void fiber_main(transfer_t from_host);
    static void barrier(WorkItem* item);
    void resume(uint32_t index);
    void order_phase(uint64_t group, uint32_t phase);

    FiberStackPool stacks_;
    std::unique_ptr<WorkgroupMemory> lds_ = std::make_unique<WorkgroupMemory>();
    std::vector<Fiber> fibers_;
    std::vector<uint32_t> live_;   // work-items not yet returned, ascending
    std::vector<uint32_t> order_;  // the order of the current phase
    const KernelLaunch* launch_ = nullptr;
    Fiber* current_ = nullptr;
    fcontext_t host_ctx_ = nullptr;  // where a fiber returns at a barrier or its end
    StackBounds host_stack_;
    void* host_fake_stack_ = nullptr;
};

}  // namespace tuvex::rt
