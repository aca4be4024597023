// The record-mode switch.
#include "record_log.h"

#include <mutex>
#include <vector>

namespace tuvex::rt {

namespace {
std::atomic<RecordLog*> current{nullptr};
}

RecordLog* recording() { return current.load(std::memory_order_acquire); }

void set_recording(size_t capacity) {
    // Earlier logs are kept for the process: a late writer, or a test still
    // reading, never meets freed memory. Tests switch a few times only.
    static std::mutex mutex;
    static auto* logs = new std::vector<std::unique_ptr<RecordLog>>;
    std::lock_guard<std::mutex> lock(mutex);
    RecordLog* log = nullptr;
    if (capacity) {
        logs->push_back(std::make_unique<RecordLog>(capacity));
        log = logs->back().get();
    }
    current.store(log, std::memory_order_release);
}

}  // namespace tuvex::rt
