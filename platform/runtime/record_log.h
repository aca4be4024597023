// Record mode: a preallocated ring of push and launch records, written by the
// launch path instead of running anything. Read by tests through the control API.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

#include "tuvex/control.h"

namespace tuvex::rt {

class RecordLog {
  public:
    explicit RecordLog(size_t capacity) : capacity_(capacity), records_(new tuvexctlRecord[capacity]) {}

    // A slot for the next record; the caller fills it. Lock-free, allocates nothing.
    tuvexctlRecord& next() {
        size_t at = count_.fetch_add(1, std::memory_order_relaxed);
        return records_[at % capacity_];
    }

    size_t count() const { return count_.load(std::memory_order_relaxed); }
    bool get(size_t index, tuvexctlRecord& out) const {
        if (index >= count() || index + capacity_ < count()) return false;
        out = records_[index % capacity_];
        return true;
    }

  private:
    size_t capacity_;
    std::unique_ptr<tuvexctlRecord[]> records_;
    std::atomic<size_t> count_{0};
};

// The log while record mode is on, else null. Replaced only while no push or
// launch runs (the control API's contract).
RecordLog* recording();
void set_recording(size_t capacity);

}  // namespace tuvex::rt
