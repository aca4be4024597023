// The runtime's fault reports: every misuse or kernel fault it detects is
// written to standard error and counted, so that tests can read the counters.
#pragma once

#include <cstdint>

namespace tuvex::rt {

// Keep in step with tuvexctlFault in tuvex/control.h (checked in faults.cpp).
enum class Fault : uint32_t {
    barrier_divergence,  // some work-items returned while others waited at a barrier
    block_too_large,     // block exceeds the kernel's largest workgroup
    lds_too_large,       // static plus dynamic workgroup memory exceeds 64 KiB
    bad_configuration,   // an empty grid or block, or too many nested pushes
    unknown_stub,        // a launch by an address no kernel is registered under
    bad_module,          // a null or unknown module handle, or a null wrapper
    pop_without_push,    // a pop with no configuration held on the thread
    bad_stream,          // an unknown or destroyed stream
    lookup_failed,       // the container has no code object for the target or lacks the kernel
    bad_argument,        // a null argument array, an unknown pointer to free, a bad copy kind
    count
};

// Counts the fault and writes one line, "zorniktuvex64: <message>", to stderr.
// Thread-safe; printf-style formatting.
void report(Fault fault, const char* format, ...) __attribute__((format(printf, 2, 3)));

uint64_t fault_count(Fault fault);
void reset_faults();

}  // namespace tuvex::rt
