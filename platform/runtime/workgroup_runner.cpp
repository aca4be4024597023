// The fiber scheduler of one workgroup: each barrier phase resumes every live
// work-item once, in the launch's work-item order, until it waits or returns.
#include "workgroup_runner.h"

#include <algorithm>
#include <cstddef>
#include <numeric>

namespace tuvex::rt {

namespace {

uint64_t mix(uint64_t x) {  // splitmix64 finaliser
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

}  // namespace

WorkgroupRunner& WorkgroupRunner::for_this_thread() {
    thread_local std::unique_ptr<WorkgroupRunner> runner = std::make_unique<WorkgroupRunner>();
    return *runner;
}

// A work-item's last jump says it returned; a barrier's jump carries null.
static char returned_mark;

void WorkgroupRunner::fiber_main(transfer_t from_host) {
    auto* item = static_cast<WorkItem*>(from_host.data);
    auto* self = static_cast<WorkgroupRunner*>(item->executor);
    after_switch(nullptr, &self->host_stack_);
    self->host_ctx_ = from_host.fctx;
    self->launch_->entry(self->launch_->kernarg, item);
    // This stack is reused by the next workgroup's work-item: nothing on it is kept.
    before_switch(nullptr, self->host_stack_, true);
    jump_fcontext(self->host_ctx_, &returned_mark);
    __builtin_unreachable();
}

void WorkgroupRunner::barrier(WorkItem* item) {
    auto* self = static_cast<WorkgroupRunner*>(item->executor);
    before_switch(&self->fake_stack_of(item), self->host_stack_);
    transfer_t back = jump_fcontext(self->host_ctx_, nullptr);
    after_switch(self->fake_stack_of(item));
    self->host_ctx_ = back.fctx;
}

inline bool WorkgroupRunner::resume(uint32_t i) {
    before_switch(&host_fake_stack_, {stacks_.bottom(i), stacks_.size()});
    transfer_t t = jump_fcontext(contexts_[i], &items_[i]);
    after_switch(host_fake_stack_);
    contexts_[i] = t.fctx;
    return t.data == nullptr;
}

void WorkgroupRunner::order_phase(uint64_t group, uint32_t phase) {
    order_.assign(live_.begin(), live_.end());
    if (launch_->order == WorkOrder::reversed) {
        std::reverse(order_.begin(), order_.end());
    } else if (launch_->order == WorkOrder::random) {
        uint64_t state = mix(launch_->seed ^ mix(group ^ mix(phase)));
        for (size_t i = order_.size(); i > 1; --i) {
            state = mix(state);
            std::swap(order_[i - 1], order_[state % i]);
        }
    }
}

bool WorkgroupRunner::run(const KernelLaunch& launch, uint64_t group) {
    const Dim3 b = launch.block;
    const uint32_t n = static_cast<uint32_t>(volume(b));
    launch_ = &launch;
    stacks_.reserve(n, kWorkItemStackBytes + launch.private_bytes);
    lds_->prepare(launch.static_lds_bytes, launch.dynamic_lds_bytes);
    if (items_.size() < n) {
        items_.resize(n);
        contexts_.resize(n);
        fake_stacks_.resize(n);
        waits_.resize(n);
    }

    const uint64_t gx = group % launch.grid.x;
    const uint64_t gy = group / launch.grid.x % launch.grid.y;
    const uint64_t gz = group / launch.grid.x / launch.grid.y;
    for (uint32_t i = 0; i < n; ++i) {
        WorkItem& w = items_[i];
        w.local_id[0] = i % b.x;
        w.local_id[1] = i / b.x % b.y;
        w.local_id[2] = i / b.x / b.y;
        w.group_id[0] = gx;
        w.group_id[1] = gy;
        w.group_id[2] = gz;
        w.local_size[0] = b.x;
        w.local_size[1] = b.y;
        w.local_size[2] = b.z;
        w.num_groups[0] = launch.grid.x;
        w.num_groups[1] = launch.grid.y;
        w.num_groups[2] = launch.grid.z;
        w.static_lds = lds_->static_part();
        w.dynamic_lds = lds_->dynamic_part();
        w.barrier = &WorkgroupRunner::barrier;
        w.executor = this;
        contexts_[i] = make_fcontext(stacks_.top(i), stacks_.top(i) - stacks_.bottom(i), &WorkgroupRunner::fiber_main);
    }
    live_.resize(n);
    std::iota(live_.begin(), live_.end(), 0u);

    // Each phase resumes every live work-item once. Those that wait go on
    // together; any that returned in a phase while others wait left a barrier
    // unmatched.
    bool divergent = false;
    for (uint32_t phase = 0; !live_.empty(); ++phase) {
        size_t waiting = 0;
        if (launch.order == WorkOrder::in_order) {
            for (uint32_t i : live_) {
                if (resume(i)) live_[waiting++] = i;
            }
        } else {
            order_phase(group, phase);
            for (uint32_t i : order_) waits_[i] = resume(i);
            for (uint32_t i : live_) {
                if (waits_[i]) live_[waiting++] = i;
            }
        }
        if (waiting != 0 && waiting != live_.size()) divergent = true;
        live_.resize(waiting);
    }
    launch_ = nullptr;
    return !divergent;
}

}  // namespace tuvex::rt
