// The device memory calls a piece of code makes, read from the runtime's
// memory-call log, and injected memory failures that end with the scope. Used
// by the tests of the device buffers and the transposes.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "tuvex/control.h"

namespace vantor::testing {

// Logs every memory call from construction on; stops logging and drops pending
// injected failures at destruction.
class MemoryCalls {
  public:
    MemoryCalls() {
        tuvexctl_set_memory_log(4096);
        live_before_ = tuvexctl_live_allocations();
    }
    ~MemoryCalls() {
        for (int c = 0; c < tuvexctlMemoryCallCount; ++c)
            tuvexctl_fail_memory(static_cast<tuvexctlMemoryCall>(c), 0, 0, 0);
        tuvexctl_set_memory_log(0);
    }
    MemoryCalls(const MemoryCalls&) = delete;
    MemoryCalls& operator=(const MemoryCalls&) = delete;

    std::vector<tuvexctlMemoryEvent> events() const {
        std::vector<tuvexctlMemoryEvent> out(tuvexctl_memory_log_count());
        for (size_t i = 0; i < out.size(); ++i) tuvexctl_memory_log_get(i, &out[i]);
        return out;
    }
    // Allocations made since construction and not released.
    long leaked() const { return static_cast<long>(tuvexctl_live_allocations()) - static_cast<long>(live_before_); }

  private:
    size_t live_before_;
};

// "malloc 16 -> ok", "copy 16 kind 1", "free"..., for readable expectations.
inline std::string describe(const tuvexctlMemoryEvent& e) {
    static const char* const names[] = {"malloc", "malloc_managed", "copy", "free"};
    std::string s = names[e.call];
    if (e.call != tuvexctlMemoryFree) s += " " + std::to_string(e.size);
    if (e.call == tuvexctlMemoryMallocManaged) s += " flags " + std::to_string(e.flags);
    if (e.call == tuvexctlMemoryCopy) s += " kind " + std::to_string(e.flags);
    if (e.status != 0) s += " failed " + std::to_string(e.status);
    return s;
}

inline std::vector<std::string> describe(const std::vector<tuvexctlMemoryEvent>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(describe(e));
    return out;
}

}  // namespace vantor::testing
