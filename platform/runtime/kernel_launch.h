// One launch as the executors see it: the kernel's CPU code, its argument
// segment and the launch shape. Filled by the launch path, read by the executors.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tuvex/kernel_abi.h"

namespace tuvex::rt {

struct Dim3 {
    uint32_t x = 1;
    uint32_t y = 1;
    uint32_t z = 1;
};

inline uint64_t volume(Dim3 d) { return uint64_t{d.x} * d.y * d.z; }

// The order in which the work-items of a workgroup run between two barriers.
enum class WorkOrder : uint8_t { in_order, reversed, random };

// The workgroup memory a workgroup may use, static and dynamic parts together.
inline constexpr uint32_t kMaxLdsBytes = 65536;
// The largest workgroup any kernel may be launched with.
inline constexpr uint32_t kMaxWorkgroupSize = 1024;
// Stack of one work-item, beyond the kernel's private memory. Sanitizer builds
// pad every frame with red zones: they get more.
#ifdef VANTOR_SANITIZE
inline constexpr size_t kWorkItemStackBytes = 256 * 1024;
#else
inline constexpr size_t kWorkItemStackBytes = 64 * 1024;
#endif
// Per-work-item storage of a workgroup of a phase kernel (values kept across
// barriers), per host thread.
inline constexpr size_t kGroupStorageBytes = 2 * 1024 * 1024;

struct KernelLaunch {
    KernelEntry entry = nullptr;
    const std::byte* kernarg = nullptr;  // owned by the caller for the whole run
    Dim3 grid;
    Dim3 block;
    uint32_t static_lds_bytes = 0;
    uint32_t dynamic_lds_bytes = 0;
    uint32_t private_bytes = 0;          // per work-item, added to its stack
    WorkOrder order = WorkOrder::in_order;
    bool checking = false;               // phase kernels as fibers (the checking executor)
    uint64_t seed = 0;
    const char* name = "";               // for reports
};

// What running a launch found; the caller reports it.
struct LaunchOutcome {
    uint64_t divergent_groups = 0;   // workgroups with a barrier some work-items never reached
    uint64_t first_divergent = 0;    // linear id of one of them
};

}  // namespace tuvex::rt
