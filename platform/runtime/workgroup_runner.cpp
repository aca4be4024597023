// The fiber scheduler of one workgroup: each barrier phase runs every live
// work-item once, in the launch's work-item order, until it waits or returns;
// each hands control straight to the next, the last back to the host.
#include "workgroup_runner.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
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

// Runs on the resumed context's stack before it goes on: keeps where the
// context that switched to it stopped.
transfer_t WorkgroupRunner::arrive(transfer_t from) {
    // The place where a context stopped is known only after the switch, so the successor stores it
    // on the predecessor's behalf. Without this, contexts_ would hold a stale resume point for the
    // next phase.
    auto* self = static_cast<WorkgroupRunner*>(from.data);
    after_switch(self->fake_stacks_[self->current_]);
    self->contexts_[self->from_] = from.fctx;
    return from;
}

// Picks the successor by position. With three work-items in order, the host starts at position 0,
// work-item 0 moves to 1, work-item 1 to 2, and work-item 2 reaches 3, past the end, so the host
// is next. The call returns when some context later switches back to `me`.
inline void WorkgroupRunner::switch_from(uint32_t me, bool for_good) {
    const uint32_t at = me == n_ ? 0 : ++position_;
    const uint32_t next = at < sequence_length_ ? sequence_[at] : n_;
    // Both must be set before the switch, because the code that runs first on the other stack
    // reads them to learn who it is and whom it follows.
    from_ = me;
    current_ = next;
    before_switch(&fake_stacks_[me], bounds_of(next), for_good);
    sanitizer_fibers_[next].switch_to();
    if (started_[next]) {
        // In tail position: the resumed context returns from its own call.
        ontop_fcontext(contexts_[next], this, &WorkgroupRunner::arrive);
    } else {
        started_[next] = 1;
        jump_fcontext(contexts_[next], this);
    }
}

// The first entry into a work-item does not pass through arrive, so the same bookkeeping is done
// here. The host's stack bounds are requested only when the host was the predecessor, as it is for
// the first work-item of a phase.
void WorkgroupRunner::fiber_main(transfer_t from) {
    auto* self = static_cast<WorkgroupRunner*>(from.data);
    after_switch(nullptr, self->from_ == self->n_ ? &self->host_stack_ : nullptr);
    self->contexts_[self->from_] = from.fctx;
    // Kept in a local because current_ changes at every switch, and the entry below may switch
    // many times before it returns.
    const uint32_t me = self->current_;
    self->item_entry_(self->launch_->kernarg, &self->items_[me]);
    // Clears the mark left by an earlier barrier. The host then drops this work-item from live_,
    // so the switch below is never answered.
    self->waits_[me] = 0;
    // This stack is reused by the next workgroup's work-item: nothing on it is kept.
    self->switch_from(me, true);
    __builtin_unreachable();
}

void WorkgroupRunner::barrier(WorkItem* item) {
    auto* self = static_cast<WorkgroupRunner*>(item->executor);
    const uint32_t me = self->current_;
    // The mark keeps this work-item in live_ for the next phase. The switch returns only in that
    // phase, after the other live work-items have waited or returned.
    self->waits_[me] = 1;
    self->switch_from(me);
}

void WorkgroupRunner::order_phase(uint64_t group, uint32_t phase) {
    // Permutes a copy, since live_ must stay ascending for the next phase.
    order_.assign(live_.begin(), live_.end());
    if (launch_->order == WorkOrder::reversed) {
        std::reverse(order_.begin(), order_.end());
    } else if (launch_->order == WorkOrder::random) {
        // The order depends on seed, group and phase alone, not on the host thread, so a run can
        // be repeated. The nesting keeps the roles apart: a plain group ^ phase would give group
        // 1, phase 2 and group 2, phase 1 the same value, 3.
        uint64_t state = mix(launch_->seed ^ mix(group ^ mix(phase)));
        for (size_t i = order_.size(); i > 1; --i) {
            state = mix(state);
            std::swap(order_[i - 1], order_[state % i]);
        }
    }
}

bool WorkgroupRunner::run(const KernelLaunch& launch, uint64_t group) {
    const Dim3 b = launch.block;
    launch_ = &launch;
    group_ = group;
    lds_->prepare(launch.static_lds_bytes, launch.dynamic_lds_bytes);
    GroupContext& c = context_;
    // Group 17 of a 4 x 3 x 2 grid becomes (1, 1, 1): 17 % 4, 17 / 4 % 3 and 17 / 4 / 3.
    c.group_id[0] = group % launch.grid.x;
    c.group_id[1] = group / launch.grid.x % launch.grid.y;
    c.group_id[2] = group / launch.grid.x / launch.grid.y;
    c.local_size[0] = b.x;
    c.local_size[1] = b.y;
    c.local_size[2] = b.z;
    c.num_groups[0] = launch.grid.x;
    c.num_groups[1] = launch.grid.y;
    c.num_groups[2] = launch.grid.z;
    c.static_lds = lds_->static_part();
    c.dynamic_lds = lds_->dynamic_part();
    c.dynamic_lds_bytes = launch.dynamic_lds_bytes;
    c.storage = storage_.get();
    c.storage_bytes = kGroupStorageBytes;
    c.storage_filled = 0;
    c.checking = launch.checking;
    c.run_items = &WorkgroupRunner::run_items;
    c.storage_exhausted = &WorkgroupRunner::storage_exhausted;
    c.executor = this;
    // The entry may call back through run_items, which needs launch_ and the context filled in
    // above. launch_ is cleared afterwards because the launch is only borrowed for this call.
    const bool whole = launch.entry(launch.kernarg, &c);
    launch_ = nullptr;
    return whole;
}

// The argument segment is ignored here: fiber_main takes it from launch_.
bool WorkgroupRunner::run_items(GroupContext* group, const std::byte*, ItemEntry entry) {
    return static_cast<WorkgroupRunner*>(group->executor)->run_fibers(entry);
}

void WorkgroupRunner::storage_exhausted(GroupContext* group, uint64_t bytes) {
    auto* self = static_cast<WorkgroupRunner*>(group->executor);
    std::fprintf(stderr, "tuvex: kernel %s asks for %llu bytes of per-work-item storage, more than the %zu a "
                 "workgroup has; stopping\n", self->launch_->name, static_cast<unsigned long long>(bytes),
                 kGroupStorageBytes);
    std::abort();
}

bool WorkgroupRunner::run_fibers(ItemEntry entry) {
    const KernelLaunch& launch = *launch_;
    const Dim3 b = launch.block;
    const uint32_t n = static_cast<uint32_t>(volume(b));
    const uint64_t group = group_;
    item_entry_ = entry;
    n_ = n;
    stacks_.reserve(n, kWorkItemStackBytes + launch.private_bytes);
    lds_->fill();
    if (items_.size() < n) {
        items_.resize(n);
        waits_.resize(n);
    }
    contexts_.resize(n + 1);
    started_.assign(n + 1, 0);
    // The host is already running, so switching to it must resume it through arrive and never
    // enter it as a new fiber.
    started_[n] = 1;
    fake_stacks_.resize(n + 1);
    if (sanitizer_fiber_count_ < n + 1) {
        sanitizer_fibers_.reset(new SanitizerFiber[n + 1]);
        sanitizer_fiber_count_ = n + 1;
    }
    for (uint32_t i = 0; i < n; ++i) sanitizer_fibers_[i].make();
    sanitizer_fibers_[n].be_current_thread();

    const GroupContext& c = context_;
    for (uint32_t i = 0; i < n; ++i) {
        WorkItem& w = items_[i];
        w.local_id[0] = i % b.x;
        w.local_id[1] = i / b.x % b.y;
        w.local_id[2] = i / b.x / b.y;
        for (int d = 0; d < 3; ++d) {
            w.group_id[d] = c.group_id[d];
            w.local_size[d] = c.local_size[d];
            w.num_groups[d] = c.num_groups[d];
        }
        w.static_lds = c.static_lds;
        w.dynamic_lds = c.dynamic_lds;
        w.group = &context_;
        w.barrier = &WorkgroupRunner::barrier;
        w.executor = this;
        forget_old_frames(stacks_.bottom(i), stacks_.size());
        // Only prepares the context at the stack's upper end, as stacks grow downwards; the
        // work-item first runs when switch_from jumps to it.
        contexts_[i] = make_fcontext(stacks_.top(i), stacks_.top(i) - stacks_.bottom(i), &WorkgroupRunner::fiber_main);
    }
    live_.resize(n);
    std::iota(live_.begin(), live_.end(), 0u);

    // Each phase runs every live work-item once, until it waits or returns; the
    // last one hands control back here. Those that wait go on together; any that
    // returned in a phase while others wait left a barrier unmatched.
    bool divergent = false;
    for (uint32_t phase = 0; !live_.empty(); ++phase) {
        if (launch.order == WorkOrder::in_order) {
            sequence_ = live_.data();
        } else {
            order_phase(group, phase);
            sequence_ = order_.data();
        }
        sequence_length_ = static_cast<uint32_t>(live_.size());
        position_ = 0;
        switch_from(n);
        size_t waiting = 0;
        // Compacts in place, keeping the order: if work-item 1 of {0, 1, 2, 3} returned, {0, 2, 3}
        // remain and 3 of 4 waiting marks the group divergent. If all wait or all return, the
        // phase is even. The comparison needs the old size, so it comes before the resize.
        for (uint32_t i : live_) {
            if (waits_[i]) live_[waiting++] = i;
        }
        if (waiting != 0 && waiting != live_.size()) divergent = true;
        live_.resize(waiting);
    }
    return !divergent;
}

}  // namespace tuvex::rt
