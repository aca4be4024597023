// The steps the launch shapes share: the buffer layouts and their kernel
// parameter lists, the choice of layout, callback type, stride class and
// direction from the records (each handed on as a build-time value), the
// configuration push and the stub call that end every launch. Used by the
// Stockham, block-row and block-column launch shapes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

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

// A build-time value handed from one selection step to the next.
template <auto V>
using Constant = std::integral_constant<decltype(V), V>;

// The parameter list of each layout: twiddles, the family's `Lead` parameters
// (block column: large_twiddles), dim, lengths, stride (in place) or stride_in
// and stride_out, batch, the five callback values, then the buffers.
template <typename T, Layout L, typename... Lead>
struct Signature;
template <typename T, typename... Lead>
struct Signature<T, Layout::in_place_interleaved, Lead...> {
    using type = void (*)(const T*, Lead..., size_t, const size_t*, const size_t*, size_t, void*, void*,
                          unsigned int, void*, void*, T*);
};
template <typename T, typename... Lead>
struct Signature<T, Layout::in_place_planar, Lead...> {
    using type = void (*)(const T*, Lead..., size_t, const size_t*, const size_t*, size_t, void*, void*,
                          unsigned int, void*, void*, real_type_t<T>*, real_type_t<T>*);
};
template <typename T, typename... Lead>
struct Signature<T, Layout::interleaved_to_interleaved, Lead...> {
    using type = void (*)(const T*, Lead..., size_t, const size_t*, const size_t*, const size_t*, size_t, void*,
                          void*, unsigned int, void*, void*, T*, T*);
};
template <typename T, typename... Lead>
struct Signature<T, Layout::interleaved_to_planar, Lead...> {
    using type = void (*)(const T*, Lead..., size_t, const size_t*, const size_t*, const size_t*, size_t, void*,
                          void*, unsigned int, void*, void*, T*, real_type_t<T>*, real_type_t<T>*);
};
template <typename T, typename... Lead>
struct Signature<T, Layout::planar_to_interleaved, Lead...> {
    using type = void (*)(const T*, Lead..., size_t, const size_t*, const size_t*, const size_t*, size_t, void*,
                          void*, unsigned int, void*, void*, real_type_t<T>*, real_type_t<T>*, T*);
};
template <typename T, typename... Lead>
struct Signature<T, Layout::planar_to_planar, Lead...> {
    using type = void (*)(const T*, Lead..., size_t, const size_t*, const size_t*, const size_t*, size_t, void*,
                          void*, unsigned int, void*, void*, real_type_t<T>*, real_type_t<T>*, real_type_t<T>*,
                          real_type_t<T>*);
};
// The Stockham and block-row kernels' parameter lists.
template <typename T, Layout L>
using KernelFn = typename Signature<T, L>::type;

// Calls next(Constant<layout>) with the out-of-place layout of the two format
// classes (both supported).
template <typename Next>
void select_out_of_place_layout(bool in_planar, bool out_planar, Next&& next) {
    if (!in_planar) {
        if (out_planar) next(Constant<Layout::interleaved_to_planar>{});
        else next(Constant<Layout::interleaved_to_interleaved>{});
    } else {
        if (out_planar) next(Constant<Layout::planar_to_planar>{});
        else next(Constant<Layout::planar_to_interleaved>{});
    }
}

// Calls next(Constant<layout>) with the layout of the placement and the two
// array formats, or returns without calling it when a format is unsupported or
// an in-place step pairs an interleaved format with a planar one. The output
// format is not read when the input format is unsupported. `InPlace` false: the
// out-of-place layouts only, whatever the placement (the block-row shape).
template <bool InPlace = true, typename Next>
void select_layout(const PlanNode& node, bool in_place, Next&& next) {
    const FormatClass in = format_class(node.in_array_type);
    if (in == FormatClass::unsupported) return;
    const FormatClass out = format_class(node.out_array_type);
    if (out == FormatClass::unsupported) return;
    const bool in_planar = in == FormatClass::planar;
    const bool out_planar = out == FormatClass::planar;
    if constexpr (InPlace) {
        if (in_place) {
            if (in_planar != out_planar) return;
            if (in_planar) next(Constant<Layout::in_place_planar>{});
            else next(Constant<Layout::in_place_interleaved>{});
            return;
        }
    }
    select_out_of_place_layout(in_planar, out_planar, next);
}

// Calls next(Constant<callback type>): callbacks count only on the layouts with
// no planar side, whose callback pointers are then not looked at.
template <Layout L, typename Next>
void select_callback(const LaunchRecord& rec, Next&& next) {
    if constexpr (has_planar_side(L)) {
        next(Constant<CALLBACK_NONE>{});
    } else {
        if (has_callback(rec)) next(Constant<CALLBACK_USER>{});
        else next(Constant<CALLBACK_NONE>{});
    }
}

// Calls next(Constant<stride class>) from element 0 of both stride vectors, or
// returns without calling it when a vector to compare has no element 0.
template <typename Next>
void select_stride(const PlanNode& node, Next&& next) {
    if (node.in_stride.empty()) return;
    bool unit = node.in_stride[0] == 1;
    if (unit) {
        if (node.out_stride.empty()) return;
        unit = node.out_stride[0] == 1;
    }
    if (unit) next(Constant<STRIDE_UNIT>{});
    else next(Constant<STRIDE_NONUNIT>{});
}

// Calls next(Constant<forward>).
template <typename Next>
void select_direction(const PlanNode& node, Next&& next) {
    if (is_forward(node)) next(Constant<true>{});
    else next(Constant<false>{});
}

// The device argument array holds at most 15 dimensions (the distance follows
// the last stride within 16), and kernels that place transforms by it need one.
inline bool fits_argument_array(const PlanNode& node) {
    const size_t dim = dim_of(node);
    return dim != 0 && dim <= kMaxDim;
}

// The choices the Stockham and block-column shapes share (select_layout,
// select_callback, select_stride, select_direction, fits_argument_array): calls
// next(Constant<layout>, Constant<callback type>, Constant<stride class>,
// Constant<forward>) with the instantiation the records select, or returns
// without calling it on an unsupported pair of formats, an empty stride vector
// or a dimension count outside 1 to 15 (a push must be followed by exactly one
// stub call, so these are refused before it).
template <typename Next>
void select_instantiation(const LaunchRecord& rec, const PlanNode& node, Next&& next) {
    select_layout(node, is_in_place(node), [&](auto layout) {
        select_callback<decltype(layout)::value>(rec, [&](auto callback) {
            select_stride(node, [&](auto stride) {
                select_direction(node, [&](auto forward) {
                    if (fits_argument_array(node)) next(layout, callback, stride, forward);
                });
            });
        });
    });
}

// The launch configuration: grid and block x from the record (y and z 1), the
// given dynamic workgroup memory, the record's stream. False when the runtime
// refused it: the launch must then end without calling a stub.
inline bool push_configuration(const LaunchRecord& rec, size_t shared_mem) {
    const tuvexDim3 grid{rec.grid[0], 1, 1};
    const tuvexDim3 block{rec.block[0], 1, 1};
    return __tuvexPushCallConfiguration(grid, block, shared_mem, rec.stream) == 0;
}

// Reads the argument values and calls `stub` with them: twiddles, `lead...`,
// dim, the three sections of the device argument array (in place only the
// input one), batch, the five callback values and the layout's buffers.
template <typename T, Layout L, typename Stub, typename... Lead>
void call_stub(Stub stub, const LaunchRecord& rec, const PlanNode& node, Lead... lead) {
    const T* twiddles = static_cast<const T*>(node.twiddles);
    const size_t dim = dim_of(node);
    const size_t* args = node.kernel_args;
    const size_t* lengths = args + kLengthsSection;
    const size_t* stride_in = args + kInStrideSection;
    const size_t* stride_out = args + kOutStrideSection;
    using R = real_type_t<T>;
    auto in_re = static_cast<R*>(rec.buf_in[0]);
    if constexpr (L == Layout::in_place_interleaved)
        stub(twiddles, lead..., dim, lengths, stride_in, node.batch, rec.load_cb_fn, rec.load_cb_data,
             rec.load_cb_lds_bytes, rec.store_cb_fn, rec.store_cb_data, static_cast<T*>(rec.buf_in[0]));
    else if constexpr (L == Layout::in_place_planar)
        stub(twiddles, lead..., dim, lengths, stride_in, node.batch, rec.load_cb_fn, rec.load_cb_data,
             rec.load_cb_lds_bytes, rec.store_cb_fn, rec.store_cb_data, in_re, static_cast<R*>(rec.buf_in[1]));
    else if constexpr (L == Layout::interleaved_to_interleaved)
        stub(twiddles, lead..., dim, lengths, stride_in, stride_out, node.batch, rec.load_cb_fn, rec.load_cb_data,
             rec.load_cb_lds_bytes, rec.store_cb_fn, rec.store_cb_data, static_cast<T*>(rec.buf_in[0]),
             static_cast<T*>(rec.buf_out[0]));
    else if constexpr (L == Layout::interleaved_to_planar)
        stub(twiddles, lead..., dim, lengths, stride_in, stride_out, node.batch, rec.load_cb_fn, rec.load_cb_data,
             rec.load_cb_lds_bytes, rec.store_cb_fn, rec.store_cb_data, static_cast<T*>(rec.buf_in[0]),
             static_cast<R*>(rec.buf_out[0]), static_cast<R*>(rec.buf_out[1]));
    else if constexpr (L == Layout::planar_to_interleaved)
        stub(twiddles, lead..., dim, lengths, stride_in, stride_out, node.batch, rec.load_cb_fn, rec.load_cb_data,
             rec.load_cb_lds_bytes, rec.store_cb_fn, rec.store_cb_data, in_re, static_cast<R*>(rec.buf_in[1]),
             static_cast<T*>(rec.buf_out[0]));
    else
        stub(twiddles, lead..., dim, lengths, stride_in, stride_out, node.batch, rec.load_cb_fn, rec.load_cb_data,
             rec.load_cb_lds_bytes, rec.store_cb_fn, rec.store_cb_data, in_re, static_cast<R*>(rec.buf_in[1]),
             static_cast<R*>(rec.buf_out[0]), static_cast<R*>(rec.buf_out[1]));
}

}  // namespace vantor::launch
