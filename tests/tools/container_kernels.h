// The kernels of the code-container tests and their launch stubs: small kernels
// with the argument shapes, workgroup memory and limits that a container must
// carry, spread over three units (one with enough kernels for outlined
// registration). Used by container_kernels_*.cpp and the container tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tuvex/kernel.h"
#include "tuvex/launch_stub.h"

namespace containertest {

inline constexpr uint32_t kAddOneBlock = 256;
inline constexpr uint32_t kStoreBlock = 64;
inline constexpr uint32_t kReverseBlock = 128;
inline constexpr uint32_t kReverseLdsBytes = kReverseBlock * sizeof(float);
inline constexpr uint32_t kTagKernels = 256;

// out[i] = in[i] + 1 for i < n (three 8-byte arguments).
template <typename T>
TUVEX_KERNEL void add_one(const T* in, size_t n, T* out);
// out[global id] = value + global id: the explicit arguments end on a 4-byte boundary.
TUVEX_KERNEL void store_u32(uint32_t* out, unsigned int value);
// Each workgroup reverses its block of `in` into `out` through static workgroup memory.
TUVEX_KERNEL void reverse_block(const float* in, float* out);
// data[i] *= 2 for i < n; built as a kernel that calls user callbacks (private stack).
TUVEX_KERNEL void double_with_callbacks(float* data, size_t n);
// out[global id] = base + global id (the second unit's only kernel).
TUVEX_KERNEL void fill_index(uint64_t* out, size_t base);
// out[K] = K + 1 (the third unit: kTagKernels instantiations).
template <int K>
TUVEX_KERNEL void tag(uint32_t* out);

template <typename T>
TUVEX_STUB void TUVEX_STUB_NAME(add_one)(const T* in, size_t n, T* out);
TUVEX_STUB void TUVEX_STUB_NAME(store_u32)(uint32_t* out, unsigned int value);
TUVEX_STUB void TUVEX_STUB_NAME(reverse_block)(const float* in, float* out);
TUVEX_STUB void TUVEX_STUB_NAME(double_with_callbacks)(float* data, size_t n);
TUVEX_STUB void TUVEX_STUB_NAME(fill_index)(uint64_t* out, size_t base);
template <int K>
TUVEX_STUB void TUVEX_STUB_NAME(tag)(uint32_t* out);

}  // namespace containertest
