// The kernel language of the CPU device, fiber form: the kernel attribute,
// work-item and workgroup ids, the workgroup barrier and workgroup memory (LDS).
// The body runs once per work-item and may wait at a barrier anywhere. Kernels
// whose barriers sit in straight-line code are written in the phase form
// instead (tuvex/phases.h), which the CPU runs as loops over the work-items.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tuvex/kernel_abi.h"

// Marks a kernel function template. Kernels stay inside their library: the
// runtime reaches them through the code container, never by dynamic symbol.
#define TUVEX_KERNEL __attribute__((visibility("hidden")))

namespace tuvex {

namespace detail {
// The work-item running on this host thread. A workgroup runs on one host thread
// and switches work-items only inside barrier(), which restores it on return.
inline thread_local WorkItem* current_item __attribute__((tls_model("initial-exec"))) = nullptr;
// The workgroup a phase kernel runs as loops over its work-items; null while
// its work-items run as fibers (then current_item is set).
inline thread_local GroupContext* current_group __attribute__((tls_model("initial-exec"))) = nullptr;
}  // namespace detail

inline uint64_t local_id(int d = 0) { return detail::current_item->local_id[d]; }
inline uint64_t group_id(int d = 0) { return detail::current_item->group_id[d]; }
inline uint64_t local_size(int d = 0) { return detail::current_item->local_size[d]; }
inline uint64_t num_groups(int d = 0) { return detail::current_item->num_groups[d]; }

// Workgroup barrier: every live work-item of the workgroup must reach it. Also a
// memory fence for workgroup memory.
inline void barrier() {
    WorkItem* self = detail::current_item;
    self->barrier(self);
    detail::current_item = self;
}

// The kernel's static workgroup memory (its declared size is part of the kernel's
// descriptor) and the dynamic part sized by the launch.
template <typename U>
inline U* static_lds() { return reinterpret_cast<U*>(detail::current_item->static_lds); }
template <typename U>
inline U* dynamic_lds() { return reinterpret_cast<U*>(detail::current_item->dynamic_lds); }
// Bytes of dynamic workgroup memory the launch gave.
inline uint64_t dynamic_lds_bytes() { return detail::current_item->group->dynamic_lds_bytes; }

}  // namespace tuvex
