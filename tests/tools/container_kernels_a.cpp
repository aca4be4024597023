// Unit container_kernels_a of the code-container tests: kernels of several
// argument shapes, static workgroup memory and a callback-calling kernel.
#include <tuple>

#include "container_kernels.h"
#include "tuvex/kernel_descriptor.h"

namespace containertest {

template <typename T>
void add_one(const T* in, size_t n, T* out) {
    // Global index of the work-item: group 3 of size 256 with local id 10 gives 778.
    const uint64_t i = tuvex::group_id() * tuvex::local_size() + tuvex::local_id();
    // Whole groups are launched, so the last may reach past n: 1000 elements in blocks of 256 make
    // 1024 work-items, and 24 of them must write nothing.
    if (i < n) out[i] = in[i] + T(1);
}

void store_u32(uint32_t* out, unsigned int value) {
    const uint64_t i = tuvex::group_id() * tuvex::local_size() + tuvex::local_id();
    // There is no bound argument, so out must hold an element for every work-item launched.
    out[i] = value + static_cast<uint32_t>(i);
}

void reverse_block(const float* in, float* out) {
    // Shared by the workgroup and sized by this kernel's record below, 128 floats or 512 bytes, so
    // a group may not be larger than kReverseBlock.
    float* lds = tuvex::static_lds<float>();
    const uint64_t n = tuvex::local_size();
    const uint64_t base = tuvex::group_id() * n;
    lds[tuvex::local_id()] = in[base + tuvex::local_id()];
    // Each work-item reads a slot that another one wrote, so all writes must be finished first.
    // With 128 items, item 0 reads slot 127.
    tuvex::barrier();
    out[base + tuvex::local_id()] = lds[n - 1 - tuvex::local_id()];
}

void double_with_callbacks(float* data, size_t n) {
    const uint64_t i = tuvex::group_id() * tuvex::local_size() + tuvex::local_id();
    if (i < n) data[i] *= 2.0f;
}

template <typename T>
void TUVEX_STUB_NAME(add_one)(const T* in, size_t n, T* out) {
    // The stub's own address identifies the kernel to the runtime, so it has to be the same stub
    // that the kernel table pairs with the kernel.
    tuvex::launch_from_stub(reinterpret_cast<const void*>(&TUVEX_STUB_NAME(add_one)<T>), in, n, out);
}
// The template body is visible only in this unit, so other units can link only against the types
// instantiated here.
template void TUVEX_STUB_NAME(add_one)<float>(const float*, size_t, float*);
template void TUVEX_STUB_NAME(add_one)<double>(const double*, size_t, double*);

void TUVEX_STUB_NAME(store_u32)(uint32_t* out, unsigned int value) {
    tuvex::launch_from_stub(reinterpret_cast<const void*>(&TUVEX_STUB_NAME(store_u32)), out, value);
}
void TUVEX_STUB_NAME(reverse_block)(const float* in, float* out) {
    tuvex::launch_from_stub(reinterpret_cast<const void*>(&TUVEX_STUB_NAME(reverse_block)), in, out);
}
void TUVEX_STUB_NAME(double_with_callbacks)(float* data, size_t n) {
    tuvex::launch_from_stub(reinterpret_cast<const void*>(&TUVEX_STUB_NAME(double_with_callbacks)), data, n);
}

}  // namespace containertest

using namespace containertest;
// Each record ties a kernel to its stub, then gives its static workgroup memory in bytes, its
// largest workgroup size and whether it calls callbacks.
TUVEX_KERNEL_TABLE = std::tuple{
    tuvex::KernelRecord<&add_one<float>, &TUVEX_STUB_NAME(add_one)<float>>(0, kAddOneBlock, false),
    tuvex::KernelRecord<&add_one<double>, &TUVEX_STUB_NAME(add_one)<double>>(0, kAddOneBlock, false),
    tuvex::KernelRecord<&store_u32, &TUVEX_STUB_NAME(store_u32)>(0, kStoreBlock, false),
    tuvex::KernelRecord<&reverse_block, &TUVEX_STUB_NAME(reverse_block)>(kReverseLdsBytes, kReverseBlock, false),
    tuvex::KernelRecord<&double_with_callbacks, &TUVEX_STUB_NAME(double_with_callbacks)>(0, kAddOneBlock, true),
};
