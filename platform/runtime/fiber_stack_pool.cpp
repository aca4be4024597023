// Pooled fiber stacks: one mapping per host thread, committed lazily by the
// system as work-items touch their stacks.
#include "fiber_stack_pool.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tuvex::rt {

FiberStackPool::~FiberStackPool() {
    if (base_) munmap(base_, stride_ * count_);
}

void FiberStackPool::reserve(uint32_t count, size_t bytes) {
    size_t want = (bytes + kColourBytes + kGuardBytes - 1) / kGuardBytes * kGuardBytes;
    if (count <= count_ && want <= size()) return;
    uint32_t new_count = std::max(count, count_);
    size_t new_stride = std::max(want, size()) + kGuardBytes;
    if (base_) munmap(base_, stride_ * count_);
    void* p = mmap(nullptr, new_stride * new_count, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
        std::fprintf(stderr, "zorniktuvex64: cannot map %u fiber stacks\n", new_count);
        std::abort();
    }
    base_ = static_cast<std::byte*>(p);
    stride_ = new_stride;
    count_ = new_count;
    // A guard page under every stack turns an overflow into a fault at once
    // instead of silently writing into the neighbouring work-item's stack.
    for (uint32_t i = 0; i < count_; ++i) mprotect(base_ + i * stride_, kGuardBytes, PROT_NONE);
}

}  // namespace tuvex::rt
