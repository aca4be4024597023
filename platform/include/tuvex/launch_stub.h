// The host launch stub of a kernel instantiation: pops the configuration pushed
// on this thread and queues the kernel registered under the stub's own address.
#pragma once

#include "tuvex/runtime.h"

namespace tuvex {

// Called by a stub with its own address and its parameters, by value. The values
// and the pointer array live in this frame: the launch path allocates nothing.
template <typename... A>
inline void launch_from_stub(const void* self, A... a) {
    static_assert(sizeof...(A) > 0, "a kernel takes at least one parameter");
    tuvexDim3 grid;
    tuvexDim3 block;
    size_t shared_mem;
    ituvexStream_t stream;
    __tuvexPopCallConfiguration(&grid, &block, &shared_mem, &stream);
    void* args[] = {static_cast<void*>(&a)...};
    tuvexLaunchKernel(self, grid, block, args, shared_mem, stream);
}

}  // namespace tuvex

// Prefix of every launch stub: the stub of kernel `k` is `__tuvex_stub_k`, a
// template with the kernel's template and function parameters. Instantiations are
// weak definitions with default visibility: exported, one address per process.
#define TUVEX_STUB_NAME(kernel) __tuvex_stub_##kernel
#define TUVEX_STUB __attribute__((visibility("default")))
