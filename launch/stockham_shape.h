// The Stockham launch shape: how every single-kernel Stockham launch function
// (first- and second-generation 1D lengths, 2D size pairs) picks one of its
// member's 32 kernel instantiations from the records and launches it. Used by
// the units of the kernels/stockham, kernels/stockham2 and kernels/2d families.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launch/derived.h"
#include "launch/enums.h"
#include "launch/records.h"
#include "launch/types.h"
#include "tuvex/runtime.h"

// Launch functions are the libraries' interface: exported whatever the
// visibility default of the unit.
#define VANTOR_LAUNCH_EXPORT __attribute__((visibility("default")))

namespace vantor::launch {

// The six buffer layouts, each one overload of a member's kernels.
enum class Layout {
    in_place_interleaved,
    in_place_planar,
    interleaved_to_interleaved,
    interleaved_to_planar,
    planar_to_interleaved,
    planar_to_planar,
};

constexpr bool is_in_place(Layout l) { return l == Layout::in_place_interleaved || l == Layout::in_place_planar; }
// Callback instantiations exist only for the layouts with no planar side.
constexpr bool has_planar_side(Layout l) {
    return l != Layout::in_place_interleaved && l != Layout::interleaved_to_interleaved;
}

// The parameter list of each layout: twiddles, dim, lengths, stride (in place) or
// stride_in and stride_out, batch, the five callback values, then the buffers.
template <typename T, Layout L>
struct Signature;
template <typename T>
struct Signature<T, Layout::in_place_interleaved> {
    using type = void (*)(const T*, size_t, const size_t*, const size_t*, size_t, void*, void*, unsigned int,
                          void*, void*, T*);
};
template <typename T>
struct Signature<T, Layout::in_place_planar> {
    using type = void (*)(const T*, size_t, const size_t*, const size_t*, size_t, void*, void*, unsigned int,
                          void*, void*, real_type_t<T>*, real_type_t<T>*);
};
template <typename T>
struct Signature<T, Layout::interleaved_to_interleaved> {
    using type = void (*)(const T*, size_t, const size_t*, const size_t*, const size_t*, size_t, void*, void*,
                          unsigned int, void*, void*, T*, T*);
};
template <typename T>
struct Signature<T, Layout::interleaved_to_planar> {
    using type = void (*)(const T*, size_t, const size_t*, const size_t*, const size_t*, size_t, void*, void*,
                          unsigned int, void*, void*, T*, real_type_t<T>*, real_type_t<T>*);
};
template <typename T>
struct Signature<T, Layout::planar_to_interleaved> {
    using type = void (*)(const T*, size_t, const size_t*, const size_t*, const size_t*, size_t, void*, void*,
                          unsigned int, void*, void*, real_type_t<T>*, real_type_t<T>*, T*);
};
template <typename T>
struct Signature<T, Layout::planar_to_planar> {
    using type = void (*)(const T*, size_t, const size_t*, const size_t*, const size_t*, size_t, void*, void*,
                          unsigned int, void*, void*, real_type_t<T>*, real_type_t<T>*, real_type_t<T>*,
                          real_type_t<T>*);
};
template <typename T, Layout L>
using KernelFn = typename Signature<T, L>::type;

// A member of a family: a type with
//   template <bool Fwd, Layout L, typename T, StrideBin SB, CallbackType CB>
//   static constexpr KernelFn<T, L> stub();   // and kernel(), the same way
// naming its kernels' launch stubs (VANTOR_STOCKHAM_MEMBER stamps it).

namespace detail {

// Steps 7 and 8: push the configuration, read the arguments, call the stub.
template <typename T, typename Member, Layout L, CallbackType CB, StrideBin SB, bool Fwd>
void push_and_launch(const LaunchRecord& rec, const PlanNode& node) {
    const tuvexDim3 grid{rec.grid[0], 1, 1};
    const tuvexDim3 block{rec.block[0], 1, 1};
    if (__tuvexPushCallConfiguration(grid, block, 0, rec.stream) != 0) return;

    const auto stub = Member::template stub<Fwd, L, T, SB, CB>();
    const T* twiddles = static_cast<const T*>(node.twiddles);
    const size_t dim = dim_of(node);
    const size_t* args = node.kernel_args;
    const size_t* lengths = args + kLengthsSection;
    const size_t* stride_in = args + kInStrideSection;
    const size_t* stride_out = args + kOutStrideSection;
    using R = real_type_t<T>;
    auto in_re = static_cast<R*>(rec.buf_in[0]);
    if constexpr (L == Layout::in_place_interleaved)
        stub(twiddles, dim, lengths, stride_in, node.batch, rec.load_cb_fn, rec.load_cb_data, rec.load_cb_lds_bytes,
             rec.store_cb_fn, rec.store_cb_data, static_cast<T*>(rec.buf_in[0]));
    else if constexpr (L == Layout::in_place_planar)
        stub(twiddles, dim, lengths, stride_in, node.batch, rec.load_cb_fn, rec.load_cb_data, rec.load_cb_lds_bytes,
             rec.store_cb_fn, rec.store_cb_data, in_re, static_cast<R*>(rec.buf_in[1]));
    else if constexpr (L == Layout::interleaved_to_interleaved)
        stub(twiddles, dim, lengths, stride_in, stride_out, node.batch, rec.load_cb_fn, rec.load_cb_data,
             rec.load_cb_lds_bytes, rec.store_cb_fn, rec.store_cb_data, static_cast<T*>(rec.buf_in[0]),
             static_cast<T*>(rec.buf_out[0]));
    else if constexpr (L == Layout::interleaved_to_planar)
        stub(twiddles, dim, lengths, stride_in, stride_out, node.batch, rec.load_cb_fn, rec.load_cb_data,
             rec.load_cb_lds_bytes, rec.store_cb_fn, rec.store_cb_data, static_cast<T*>(rec.buf_in[0]),
             static_cast<R*>(rec.buf_out[0]), static_cast<R*>(rec.buf_out[1]));
    else if constexpr (L == Layout::planar_to_interleaved)
        stub(twiddles, dim, lengths, stride_in, stride_out, node.batch, rec.load_cb_fn, rec.load_cb_data,
             rec.load_cb_lds_bytes, rec.store_cb_fn, rec.store_cb_data, in_re, static_cast<R*>(rec.buf_in[1]),
             static_cast<T*>(rec.buf_out[0]));
    else
        stub(twiddles, dim, lengths, stride_in, stride_out, node.batch, rec.load_cb_fn, rec.load_cb_data,
             rec.load_cb_lds_bytes, rec.store_cb_fn, rec.store_cb_data, in_re, static_cast<R*>(rec.buf_in[1]),
             static_cast<R*>(rec.buf_out[0]), static_cast<R*>(rec.buf_out[1]));
}

// Steps 5 and 6 (stride class, direction) and the checks that keep the kernel
// inside the device argument array, all before anything is pushed: a push must
// be followed by exactly one stub call.
template <typename T, typename Member, Layout L, CallbackType CB>
void select_stride_and_direction(const LaunchRecord& rec, const PlanNode& node) {
    // An empty stride vector has no element 0 to compare.
    if (node.in_stride.empty()) return;
    bool unit = node.in_stride[0] == 1;
    if (unit) {
        if (node.out_stride.empty()) return;
        unit = node.out_stride[0] == 1;
    }
    const bool forward = is_forward(node);
    // The device argument array holds at most 15 dimensions (the distance follows
    // the last stride within 16), and the kernels need at least one.
    const size_t dim = dim_of(node);
    if (dim == 0 || dim > kMaxDim) return;
    if (unit) {
        if (forward) push_and_launch<T, Member, L, CB, STRIDE_UNIT, true>(rec, node);
        else push_and_launch<T, Member, L, CB, STRIDE_UNIT, false>(rec, node);
    } else {
        if (forward) push_and_launch<T, Member, L, CB, STRIDE_NONUNIT, true>(rec, node);
        else push_and_launch<T, Member, L, CB, STRIDE_NONUNIT, false>(rec, node);
    }
}

// Step 4: callbacks count only on the layouts with no planar side.
template <typename T, typename Member, Layout L>
void select_callback(const LaunchRecord& rec, const PlanNode& node) {
    if constexpr (has_planar_side(L)) {
        select_stride_and_direction<T, Member, L, CALLBACK_NONE>(rec, node);
    } else {
        if (has_callback(rec)) select_stride_and_direction<T, Member, L, CALLBACK_USER>(rec, node);
        else select_stride_and_direction<T, Member, L, CALLBACK_NONE>(rec, node);
    }
}

}  // namespace detail

// The whole shape, steps 1 to 8, for member `Member` with complex element type T.
// Returns without pushing on an unsupported pair of formats, an empty stride
// vector or a dimension count outside 1 to 15; without calling the stub when the
// push fails. Reports nothing; the second LaunchFunction argument is never touched.
template <typename T, typename Member>
void stockham_launch(const void* data) {
    const LaunchRecord& rec = record_of(data);
    const PlanNode& node = *rec.node;
    const bool in_place = is_in_place(node);
    const FormatClass in = format_class(node.in_array_type);
    if (in == FormatClass::unsupported) return;
    const FormatClass out = format_class(node.out_array_type);
    if (out == FormatClass::unsupported) return;
    const bool in_planar = in == FormatClass::planar;
    const bool out_planar = out == FormatClass::planar;
    if (in_place) {
        if (in_planar != out_planar) return;
        if (in_planar) detail::select_callback<T, Member, Layout::in_place_planar>(rec, node);
        else detail::select_callback<T, Member, Layout::in_place_interleaved>(rec, node);
    } else if (!in_planar) {
        if (out_planar) detail::select_callback<T, Member, Layout::interleaved_to_planar>(rec, node);
        else detail::select_callback<T, Member, Layout::interleaved_to_interleaved>(rec, node);
    } else {
        if (out_planar) detail::select_callback<T, Member, Layout::planar_to_planar>(rec, node);
        else detail::select_callback<T, Member, Layout::planar_to_interleaved>(rec, node);
    }
}

}  // namespace vantor::launch

// Stamps a member type naming the four kernel templates of a member and their
// launch stubs (see stockham_launch): the kernels for the code container, the
// stubs for the launch.
#define VANTOR_STOCKHAM_MEMBER(Member, fwd_ip, back_ip, fwd_op, back_op)                                        \
    struct Member {                                                                                               \
        template <bool Fwd, ::vantor::launch::Layout L, typename T, StrideBin SB, CallbackType CB>                \
        static constexpr ::vantor::launch::KernelFn<T, L> kernel() {                                              \
            if constexpr (::vantor::launch::is_in_place(L)) {                                                     \
                if constexpr (Fwd) return &fwd_ip<T, SB, CB>;                                                     \
                else return &back_ip<T, SB, CB>;                                                                  \
            } else {                                                                                              \
                if constexpr (Fwd) return &fwd_op<T, SB, CB>;                                                     \
                else return &back_op<T, SB, CB>;                                                                  \
            }                                                                                                     \
        }                                                                                                         \
        template <bool Fwd, ::vantor::launch::Layout L, typename T, StrideBin SB, CallbackType CB>                \
        static constexpr ::vantor::launch::KernelFn<T, L> stub() {                                                \
            if constexpr (::vantor::launch::is_in_place(L)) {                                                     \
                if constexpr (Fwd) return &TUVEX_STUB_NAME(fwd_ip)<T, SB, CB>;                                    \
                else return &TUVEX_STUB_NAME(back_ip)<T, SB, CB>;                                                 \
            } else {                                                                                              \
                if constexpr (Fwd) return &TUVEX_STUB_NAME(fwd_op)<T, SB, CB>;                                    \
                else return &TUVEX_STUB_NAME(back_op)<T, SB, CB>;                                                 \
            }                                                                                                     \
        }                                                                                                         \
    }
