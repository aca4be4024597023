// Reading a registered code container: wrapper -> offload bundle -> the code
// object of the device's target -> one kernel's CPU entry and metadata. Used by
// the runtime when it first launches a kernel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tuvex/kernel_abi.h"

namespace tuvex::rt {

// Where one explicit argument lies in the kernel's argument segment.
struct KernelArgSlot {
    uint32_t offset;
    uint32_t size;
};

// What the runtime needs of one kernel in one code object.
struct KernelCode {
    std::string name;                      // the device name (the kernel's mangled name)
    KernelEntry entry = nullptr;           // CPU code that runs one work-item
    uint32_t kernarg_segment_size = 0;     // explicit part raised to 8, plus the hidden arguments
    std::vector<KernelArgSlot> args;       // explicit arguments, in parameter order
    uint32_t group_segment_fixed_size = 0; // static LDS bytes
    uint32_t private_segment_fixed_size = 0;
    uint32_t max_flat_workgroup_size = 0;
    uint32_t wavefront_size = 0;
};

// Finds `device_name` in the container that `wrapper` (a unit's 24-byte wrapper
// record) locates, in the code object whose bundle entry id names `target` (for
// example "pexant:vorpel-"). Returns false with `error` set, and runs nothing,
// when the wrapper or bundle is malformed, no entry names the target, or the
// code object lacks the kernel, or its descriptor or metadata is inconsistent.
// Thread-safe; allocates for the result and while it reads the code object's
// metadata note (MessagePack). The last few notes read stay parsed, recognised
// by their bytes: a lookup's result depends on the container's bytes alone.
bool find_kernel(const void* wrapper, const std::string& target, const std::string& device_name,
                 KernelCode& out, std::string& error);

}  // namespace tuvex::rt
