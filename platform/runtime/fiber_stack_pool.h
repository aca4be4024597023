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

    // Lowest address of stack `i` and the size of its mapping.
    std::byte* bottom(uint32_t i) const { return base_ + i * stride_ + kGuardBytes; }
    size_t size() const { return stride_ ? stride_ - kGuardBytes : 0; }
    // Where stack `i` starts (it grows down); at least the reserved bytes lie below.
    std::byte* top(uint32_t i) const { return bottom(i) + size() - (i % 64) * kColourStep; }

  private:
    static constexpr size_t kGuardBytes = 4096;
    // Stacks a whole number of pages apart would start on one cache set: their
    // tops are staggered by 64 steps of a cache line.
    static constexpr size_t kColourStep = 64;
    static constexpr size_t kColourBytes = 64 * kColourStep;
    std::byte* base_ = nullptr;
    size_t stride_ = 0;  // guard page plus stack
    uint32_t count_ = 0;
};

}  // namespace tuvex::rt
