// The record-mode switch.
#include "record_log.h"

#include <mutex>

namespace tuvex::rt {

namespace {
std::atomic<RecordLog*> current{nullptr};
}

RecordLog* recording() { return current.load(std::memory_order_acquire); }

void set_recording(size_t capacity) {
    // Earlier logs are kept (never freed): a record pointer a test still holds,
    // or a late writer, never meets freed memory. Tests switch a few times only.
    current.store(capacity ? new RecordLog(capacity) : nullptr, std::memory_order_release);
}

}  // namespace tuvex::rt
