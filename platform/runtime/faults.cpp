// Fault counters and their report lines, shared by every part of the runtime.
#include "faults.h"

#include <atomic>
#include <cstdarg>
#include <algorithm>
#include <cstdio>

#include "tuvex/control.h"

namespace tuvex::rt {

// Keeps one process-wide counter per fault kind and turns each report into a counted, single-line
// message. The counter goes up before the text is formatted, so a fault counts even if formatting
// fails. Relaxed atomics lose no increments between threads, but reading a count orders no other
// memory.
static_assert(static_cast<uint32_t>(Fault::barrier_divergence) == tuvexctlFaultBarrierDivergence);
static_assert(static_cast<uint32_t>(Fault::block_too_large) == tuvexctlFaultBlockTooLarge);
static_assert(static_cast<uint32_t>(Fault::lds_too_large) == tuvexctlFaultLdsTooLarge);
static_assert(static_cast<uint32_t>(Fault::bad_configuration) == tuvexctlFaultBadConfiguration);
static_assert(static_cast<uint32_t>(Fault::unknown_stub) == tuvexctlFaultUnknownStub);
static_assert(static_cast<uint32_t>(Fault::bad_module) == tuvexctlFaultBadModule);
static_assert(static_cast<uint32_t>(Fault::pop_without_push) == tuvexctlFaultPopWithoutPush);
static_assert(static_cast<uint32_t>(Fault::bad_stream) == tuvexctlFaultBadStream);
static_assert(static_cast<uint32_t>(Fault::lookup_failed) == tuvexctlFaultLookupFailed);
static_assert(static_cast<uint32_t>(Fault::bad_argument) == tuvexctlFaultBadArgument);
// Matching values let the control API cast its enum straight to Fault.
static_assert(static_cast<uint32_t>(Fault::count) == tuvexctlFaultCount);

namespace {
std::atomic<uint64_t> counters[static_cast<size_t>(Fault::count)];
}

void report(Fault fault, const char* format, ...) {
    counters[static_cast<size_t>(fault)].fetch_add(1, std::memory_order_relaxed);
    // One write per line, so that reports from several threads do not interleave.
    char line[512];
    int at = std::snprintf(line, sizeof line, "zorniktuvex64: ");
    va_list args;
    va_start(args, format);
    // The size passed is one less than the space left, which keeps a byte free for the newline
    // after the longest text.
    int n = std::vsnprintf(line + at, sizeof line - at - 1, format, args);
    va_end(args);
    // vsnprintf returns the untruncated length, so it is capped: with the 15-character prefix and
    // a 600-character message, min(615, 510) puts the newline at index 510 and 511 bytes are
    // written.
    at = n < 0 ? at : std::min<int>(at + n, sizeof line - 2);
    line[at++] = '\n';
    std::fwrite(line, 1, at, stderr);
}

uint64_t fault_count(Fault fault) {
    return counters[static_cast<size_t>(fault)].load(std::memory_order_relaxed);
}

void reset_faults() {
    for (auto& c : counters) c.store(0, std::memory_order_relaxed);
}

}  // namespace tuvex::rt
