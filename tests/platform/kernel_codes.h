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
#include "kernel_launch.h"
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

// A launch of `code` by hand, for the executors: its argument segment holding
// `args`, the launch shape and the kernel's memory sizes.
template <typename... A>
struct Launch {
    rt::KernelCode code;
    std::vector<std::byte> kernarg;
    rt::KernelLaunch launch;
    Launch(rt::KernelCode c, rt::Dim3 grid, rt::Dim3 block, A... args) : code(std::move(c)) {
        kernarg = kernarg_of(code, args...);
        launch.entry = code.entry;
        launch.kernarg = kernarg.data();
        launch.grid = grid;
        launch.block = block;
        launch.static_lds_bytes = code.group_segment_fixed_size;
        launch.private_bytes = code.private_segment_fixed_size;
        launch.name = code.name.c_str();
    }
};
template <typename... A>
Launch(rt::KernelCode, rt::Dim3, rt::Dim3, A...) -> Launch<A...>;

}  // namespace tuvex::test
