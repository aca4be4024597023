// Pooled stacks of the work-item fibers of one host thread: reserved once, with
// a guard page below each, and reused by every workgroup the thread runs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvex::rt {

class FiberStackPool {
  public:
    FiberStackPool() = default;
    FiberStackPool(const FiberStackPool&) = delete;
    FiberStackPool& operator=(const FiberStackPool&) = delete;
    ~FiberStackPool();

    // Makes `count` stacks of at least `bytes` each available; grows only.
    void reserve(uint32_t count, size_t bytes);

    // Lowest usable address of stack `i` and its size; the stack grows down from
    // bottom + size.
    std::byte* bottom(uint32_t i) const { return base_ + i * stride_ + kGuardBytes; }
    size_t size() const { return stride_ ? stride_ - kGuardBytes : 0; }

  private:
    static constexpr size_t kGuardBytes = 4096;
    std::byte* base_ = nullptr;
    size_t stride_ = 0;  // guard page plus stack
    uint32_t count_ = 0;
};

}  // namespace tuvex::rt
