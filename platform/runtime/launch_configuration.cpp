// Per-thread launch configurations: a short stack, so that a stub called while
// building another launch's arguments still pops its own push.
#include "launch_configuration.h"

#include <atomic>

#include "faults.h"

namespace tuvex::rt {

namespace {

// Holds pushed launch configurations in a fixed array per thread, and a pop returns the newest
// one, so nested launches unwind in reverse order. The injected failures, by contrast, are shared
// by all threads: whichever thread pushes next uses one up, and its configuration is not held.
constexpr uint32_t kMaxHeld = 8;

struct HeldConfigurations {
    LaunchConfiguration held[kMaxHeld];
    uint32_t depth = 0;
};
thread_local HeldConfigurations held;

std::atomic<uint32_t> failures_left{0};
std::atomic<uint32_t> failure_status{0};

}  // namespace

uint32_t push_configuration(const LaunchConfiguration& c) {
    if (failures_left.load(std::memory_order_relaxed) != 0) {
        uint32_t left = failures_left.load(std::memory_order_relaxed);
        // A failed exchange reloads left, so the loop ends either with one failure claimed by this
        // push or with left at 0, when the push proceeds normally.
        while (left != 0 && !failures_left.compare_exchange_weak(left, left - 1)) {
        }
        if (left != 0) return failure_status.load(std::memory_order_relaxed);
    }
    HeldConfigurations& h = held;
    if (h.depth == kMaxHeld) {
        report(Fault::bad_configuration, "__tuvexPushCallConfiguration: %u configurations held on this thread "
               "without their launches", kMaxHeld);
        return tuvexErrorInvalidConfiguration;
    }
    h.held[h.depth++] = c;
    return 0;
}

bool pop_configuration(LaunchConfiguration& c) {
    HeldConfigurations& h = held;
    if (h.depth == 0) return false;
    c = h.held[--h.depth];
    return true;
}

void inject_push_failures(uint32_t count, uint32_t status) {
    // A status of 0 would read as success to the pusher, so a real error replaces it.
    failure_status.store(status ? status : uint32_t{tuvexErrorInvalidConfiguration}, std::memory_order_relaxed);
    failures_left.store(count, std::memory_order_relaxed);
}

}  // namespace tuvex::rt
