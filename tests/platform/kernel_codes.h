// Kernel code descriptions made by hand from a kernel's parameter list, as the
// container would describe them, and argument segments packed to match. Used by
// the executor tests, the fake container and the benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "container.h"
#include "tuvex/kernel_descriptor.h"

namespace tuvex::test {

// Argument slots and segment size of a kernel with parameters P.
template <typename... P>
void fill_args(rt::KernelCode& code, void (*)(P...)) {
    using Layout = detail::ArgLayout<P...>;
    size_t i = 0;
    ((code.args.push_back({static_cast<uint32_t>(Layout::offsets.v[i]), static_cast<uint32_t>(sizeof(P))}), ++i),
     ...);
    code.kernarg_segment_size = static_cast<uint32_t>((Layout::explicit_bytes + 7) / 8 * 8 + 56);
}

// The metadata of `Kernel`: arguments at natural alignment, 56 hidden bytes
// after the explicit part raised to 8.
template <auto Kernel, Form F = Form::fibers>
rt::KernelCode code_of(const char* name, uint32_t static_lds, uint32_t max_workgroup, uint32_t private_bytes = 0) {
    rt::KernelCode code;
    code.name = name;
    code.entry = &detail::Entry<Kernel, F>::run;
    code.group_segment_fixed_size = static_lds;
    code.max_flat_workgroup_size = max_workgroup;
    code.private_segment_fixed_size = private_bytes;
    code.wavefront_size = 64;
    fill_args(code, Kernel);
    return code;
}

// An argument segment for `code` holding `values` (hidden part zero).
template <typename... A>
std::vector<std::byte> kernarg_of(const rt::KernelCode& code, A... values) {
    std::vector<std::byte> segment(code.kernarg_segment_size);
    size_t i = 0;
    ((std::memcpy(segment.data() + code.args[i].offset, &values, sizeof(A)), ++i), ...);
    return segment;
}

}  // namespace tuvex::test
