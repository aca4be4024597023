// The memory-call log: a ring like record mode's, switched by the control API.
#include "memory_log.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace tuvex::rt {
namespace {

// Records memory calls in a fixed-size ring and makes chosen calls fail on request. A writer loads
// the current log, claims a slot by raising the running count and copies its event in, without
// taking a lock; only switching logs uses a mutex. Failure injection is independent of the log:
// each call kind has its own countdown and status, which work whether or not logging is on.
class MemoryLog {
  public:
    explicit MemoryLog(size_t capacity) : capacity_(capacity), events_(new tuvexctlMemoryEvent[capacity]) {}
    void append(const tuvexctlMemoryEvent& e) {
        const size_t at = count_.fetch_add(1, std::memory_order_relaxed);
        events_[at % capacity_] = e;
    }
    size_t count() const { return count_.load(std::memory_order_relaxed); }
    bool get(size_t index, tuvexctlMemoryEvent& out) const {
        // The count keeps rising past the capacity, and only the newest entries remain: with
        // capacity 4 and 6 events, indices 2 to 5 can be read, while 1 is refused because 1 + 4 <
        // 6.
        if (index >= count() || index + capacity_ < count()) return false;
        out = events_[index % capacity_];
        return true;
    }

  private:
    size_t capacity_;
    std::unique_ptr<tuvexctlMemoryEvent[]> events_;
    std::atomic<size_t> count_{0};
};

std::atomic<MemoryLog*> current{nullptr};

struct Injected {
    std::atomic<uint32_t> left{0};
    std::atomic<uint32_t> status{0};
};
Injected injected[tuvexctlMemoryCallCount];

}  // namespace

void log_memory_call(const tuvexctlMemoryEvent& event) {
    if (MemoryLog* log = current.load(std::memory_order_acquire)) log->append(event);
}

void set_memory_log(size_t capacity) {
    // Earlier logs are kept for the process, as record mode keeps its own: a
    // late writer never meets freed memory.
    static std::mutex mutex;
    static auto* logs = new std::vector<std::unique_ptr<MemoryLog>>;
    std::lock_guard<std::mutex> lock(mutex);
    MemoryLog* log = nullptr;
    // Capacity 0 leaves the pointer null, which switches logging off and keeps append from taking
    // a remainder by zero.
    if (capacity) {
        logs->push_back(std::make_unique<MemoryLog>(capacity));
        log = logs->back().get();
    }
    current.store(log, std::memory_order_release);
}

size_t memory_log_count() {
    MemoryLog* log = current.load(std::memory_order_acquire);
    return log ? log->count() : 0;
}

bool memory_log_get(size_t index, tuvexctlMemoryEvent& out) {
    MemoryLog* log = current.load(std::memory_order_acquire);
    return log && log->get(index, out);
}

uint32_t take_memory_failure(tuvexctlMemoryCall call) {
    Injected& i = injected[call];
    uint32_t left = i.left.load(std::memory_order_relaxed);
    // Each successful exchange uses up one failure, so a count of 2 fails exactly two calls of
    // this kind, even when several threads compete.
    while (left != 0 && !i.left.compare_exchange_weak(left, left - 1)) {
    }
    return left != 0 ? i.status.load(std::memory_order_relaxed) : 0;
}

void inject_memory_failures(tuvexctlMemoryCall call, uint32_t count, uint32_t status) {
    // The call kind is an array index, so a value out of range is ignored.
    if (call < 0 || call >= tuvexctlMemoryCallCount) return;
    Injected& i = injected[call];
    i.status.store(status ? status : uint32_t{tuvexErrorMemoryAllocation}, std::memory_order_relaxed);
    i.left.store(count, std::memory_order_relaxed);
}

}  // namespace tuvex::rt
