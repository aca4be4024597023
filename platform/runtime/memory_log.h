// The memory-call log and the injected memory failures of tests: every
// allocation, copy and release the public memory API makes, in call order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tuvex/control.h"

namespace tuvex::rt {

// Appends one event while the log is on; lock-free, allocates nothing.
void log_memory_call(const tuvexctlMemoryEvent& event);
void set_memory_log(size_t capacity);
size_t memory_log_count();
bool memory_log_get(size_t index, tuvexctlMemoryEvent& out);

// The status an injected failure makes the next call of `call` return, or 0
// when none is pending (that call then runs as usual).
uint32_t take_memory_failure(tuvexctlMemoryCall call);
void inject_memory_failures(tuvexctlMemoryCall call, uint32_t count, uint32_t status);

// Device allocations made and not yet released (defined with the memory API).
size_t live_allocations();

}  // namespace tuvex::rt
