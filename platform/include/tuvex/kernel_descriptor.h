// Build-time description of every kernel instantiation of a source unit: the
// packer reads these records (and their relocations, which name the kernel, its
// stub and its CPU entry) from the unit's object file, writes the unit's code
// container and registration, and then drops the section.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "tuvex/kernel.h"

namespace tuvex {

// How one explicit kernel parameter travels in the argument segment.
enum class ArgKind : uint8_t {
    none = 0,
    global_read_only = 1,  // pointer to const: a global buffer the kernel only reads
    global = 2,            // pointer: a global buffer (or an opaque device address)
    by_value = 3,          // scalar
};

inline constexpr size_t kMaxKernelArgs = 24;

// Byte layout of one record (88 bytes), as the packer reads it:
//   0 kernel   8 stub   16 entry (three pointers, each with a relocation naming the symbol)
//   24 static LDS bytes   28 max workgroup size   32 private bytes   36 argument count
//   40 argument kinds (24 bytes)   64 argument sizes (24 bytes)
inline constexpr size_t kKernelRecordBytes = 88;

// Private memory reserved per work-item for the callee's stack when a kernel
// calls user callbacks through pointers.
inline constexpr uint32_t kCallbackPrivateBytes = 16384;

// How a kernel body is written: once per work-item with barriers anywhere
// (tuvex/kernel.h), or once per workgroup as phases (tuvex/phases.h).
enum class Form : uint8_t { fibers, phases };

namespace detail {

template <typename P>
constexpr ArgKind arg_kind_of() {
    if constexpr (std::is_pointer_v<P>) {
        return std::is_const_v<std::remove_pointer_t<P>> ? ArgKind::global_read_only : ArgKind::global;
    } else {
        static_assert(std::is_integral_v<P> && (sizeof(P) == 4 || sizeof(P) == 8),
                      "kernel scalars are 32- or 64-bit integers");
        return ArgKind::by_value;
    }
}

// Offsets of the explicit arguments: parameter order, natural alignment.
template <typename... P>
struct ArgLayout {
    static constexpr size_t count = sizeof...(P);
    static constexpr auto offsets = [] {
        struct { size_t v[sizeof...(P) + 1]; } r{};
        size_t at = 0, i = 0;
        ((at = (at + alignof(P) - 1) / alignof(P) * alignof(P), r.v[i++] = at, at += sizeof(P)), ...);
        r.v[i] = at;  // end of the explicit part
        return r;
    }();
    static constexpr size_t explicit_bytes = offsets.v[count];
};

template <typename P>
inline P arg_at(const std::byte* segment, size_t offset) {
    P value;
    std::memcpy(&value, segment + offset, sizeof(P));
    return value;
}

template <auto Kernel, Form F>
struct Entry;

// Unpacks the argument segment and runs the kernel for one workgroup: a fiber
// kernel as one fiber per work-item, a phase kernel as loops over its
// work-items (or, on the checking executor, as fibers too).
template <typename... P, void (*Kernel)(P...), Form F>
struct Entry<Kernel, F> {
    using Layout = ArgLayout<P...>;

    __attribute__((visibility("hidden"))) static bool run(const std::byte* segment, GroupContext* group) {
        if (F == Form::phases && !group->checking) {
            current_item = nullptr;
            current_group = group;
            call(segment, std::index_sequence_for<P...>{});
            current_group = nullptr;
            return true;
        }
        return group->run_items(group, segment, &run_item);
    }

    static void run_item(const std::byte* segment, WorkItem* item) {
        current_group = nullptr;
        current_item = item;
        call(segment, std::index_sequence_for<P...>{});
    }

    template <size_t... I>
    static void call(const std::byte* segment, std::index_sequence<I...>) {
        Kernel(arg_at<P>(segment, Layout::offsets.v[I])...);
    }
};

}  // namespace detail

// The record of one kernel instantiation. `Kernel` and `Stub` have one parameter
// list; `lds` is the kernel's static workgroup memory in bytes; `F` the form its
// body is written in. The pointers keep their own types so that the record is a
// constant: no code runs at load.
template <auto Kernel, auto Stub, Form F = Form::fibers>
struct KernelRecord {
    static_assert(std::is_same_v<decltype(Kernel), decltype(Stub)>, "a stub takes its kernel's parameters");

    decltype(Kernel) kernel = Kernel;
    decltype(Stub) stub = Stub;
    KernelEntry entry = &detail::Entry<Kernel, F>::run;
    uint32_t static_lds_bytes;
    uint32_t max_workgroup_size;
    uint32_t private_bytes;
    uint32_t arg_count = 0;
    uint8_t arg_kind[kMaxKernelArgs] = {};
    uint8_t arg_size[kMaxKernelArgs] = {};

    constexpr KernelRecord(uint32_t lds, uint32_t max_wg, bool calls_callbacks)
        : static_lds_bytes(lds), max_workgroup_size(max_wg),
          private_bytes(calls_callbacks ? kCallbackPrivateBytes : 0) {
        fill(Kernel);
    }

  private:
    template <typename... P>
    constexpr void fill(void (*)(P...)) {
        static_assert(sizeof...(P) <= kMaxKernelArgs);
        arg_count = sizeof...(P);
        size_t i = 0;
        ((arg_kind[i] = static_cast<uint8_t>(detail::arg_kind_of<P>()), arg_size[i] = sizeof(P), ++i), ...);
    }
};

}  // namespace tuvex

// The unit's table of kernel records: one per source unit that defines kernels,
// written `TUVEX_KERNEL_TABLE = std::tuple{tuvex::KernelRecord<...>(...), ...};`.
#define TUVEX_KERNEL_TABLE \
    __attribute__((section(".tuvex_kernels"), used)) constexpr auto tuvex_kernel_table
