// The workgroup memory (LDS) arena of one host thread: the kernel's static part,
// then the launch's dynamic part, refilled with garbage for every workgroup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernel_launch.h"

namespace tuvex::rt {

class WorkgroupMemory {
  public:
    // Bytes a fresh workgroup finds in its memory. All ones reads as NaN in float
    // and double and as a huge index, so a kernel that reads workgroup memory
    // before writing it computes visibly wrong results instead of lucky zeros.
    static constexpr unsigned char kGarbage = 0xff;

    // Lays out the memory of the next workgroup. The caller has checked that
    // static_bytes + dynamic_bytes <= kMaxLdsBytes.
    void prepare(uint32_t static_bytes, uint32_t dynamic_bytes) {
        // The dynamic part starts at the next 16 bytes, so that any element type
        // a kernel keeps there is aligned.
        dynamic_offset_ = (static_bytes + 15u) & ~15u;
        used_ = dynamic_offset_ + dynamic_bytes;
    }

    // Fills what the workgroup may use with garbage (the fiber and checking
    // runs; the fast run of a phase kernel skips it).
    void fill() { std::memset(bytes_, kGarbage, used_); }

    std::byte* static_part() { return bytes_; }
    std::byte* dynamic_part() { return bytes_ + dynamic_offset_; }

  private:
    alignas(64) std::byte bytes_[kMaxLdsBytes + 16];
    uint32_t dynamic_offset_ = 0;
    uint32_t used_ = 0;
};

}  // namespace tuvex::rt
