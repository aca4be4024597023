// Stamps the kernel templates of a block-column member and their launch stubs:
// one overload per buffer layout with the block-column parameter lists, each
// forwarding to the family's body with its buffer sides; and the records of a
// member's 160 instantiations. Used by the block-column units of both
// generations; each unit #undefs the macros after use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "kernels/engine/io.h"
#include "launch/block_column_shape.h"
#include "tuvex/kernel.h"
#include "tuvex/kernel_descriptor.h"
#include "tuvex/launch_stub.h"

// A body is a type with
//   template <typename T, StrideBin SB, CallbackType CB, bool USE_LARGE_TWIDDLES,
//             size_t LARGE_TWIDDLE_BASE, bool Fwd, typename In, typename Out>
//   static void run(In in, Out out, const size_t* is, const size_t* os, engine::Callbacks cb,
//                   const T* twiddles, const T* large_twiddles, size_t dim, const size_t* lengths,
//                   size_t batch);
// with In and Out engine::Interleaved<T> or engine::Planar<T>, and is and os the
// input and output stride sections (the same one in place).

// Stubs stay functions of their own, called by the launch function (inlining
// them would copy the launch sequence into each of its branches).
#define VANTOR_BC_STUB_LINKAGE TUVEX_STUB __attribute__((noinline))

// The stub's own address is the address of this very overload.
#define VANTOR_BC_STUB_SELF(name, layout)                                                                \
    reinterpret_cast<const void*>(static_cast<::vantor::launch::BlockColumnKernelFn<T, ::vantor::launch::Layout::layout>>( \
        &TUVEX_STUB_NAME(name)<T, SB, CB, USE_LARGE_TWIDDLES, LARGE_TWIDDLE_BASE>))

#define VANTOR_BC_TEMPLATE \
    template <typename T, StrideBin SB, CallbackType CB, bool USE_LARGE_TWIDDLES, size_t LARGE_TWIDDLE_BASE>
#define VANTOR_BC_PARAMS_IP                                                                                   \
    const T *twiddles, const T *large_twiddles, size_t dim, const size_t *lengths, const size_t *stride,       \
        size_t batch, void *load_cb_fn, void *load_cb_data, unsigned int load_cb_lds_bytes, void *store_cb_fn, \
        void *store_cb_data
#define VANTOR_BC_PARAMS_OP                                                                                      \
    const T *twiddles, const T *large_twiddles, size_t dim, const size_t *lengths, const size_t *stride_in,      \
        const size_t *stride_out, size_t batch, void *load_cb_fn, void *load_cb_data,                            \
        unsigned int load_cb_lds_bytes, void *store_cb_fn, void *store_cb_data
#define VANTOR_BC_ARGS_IP                                                                                       \
    twiddles, large_twiddles, dim, lengths, stride, batch, load_cb_fn, load_cb_data, load_cb_lds_bytes, store_cb_fn, \
        store_cb_data
#define VANTOR_BC_ARGS_OP                                                                                        \
    twiddles, large_twiddles, dim, lengths, stride_in, stride_out, batch, load_cb_fn, load_cb_data,              \
        load_cb_lds_bytes, store_cb_fn, store_cb_data
#define VANTOR_BC_RUN(Body, fwd, in, out, is, os)                                                              \
    Body::template run<T, SB, CB, USE_LARGE_TWIDDLES, LARGE_TWIDDLE_BASE, fwd>(                                 \
        in, out, is, os, ::vantor::engine::Callbacks{load_cb_fn, load_cb_data, store_cb_fn, store_cb_data},    \
        twiddles, large_twiddles, dim, lengths, batch)
#define VANTOR_BC_INTERLEAVED(p) ::vantor::engine::Interleaved<T>{p}
#define VANTOR_BC_PLANAR(re, im) ::vantor::engine::Planar<T>{re, im}

// An in-place kernel template: the in-place interleaved and planar overloads.
#define VANTOR_BLOCK_COLUMN_IN_PLACE(name, Body, fwd)                                                            \
    VANTOR_BC_TEMPLATE TUVEX_KERNEL void name(VANTOR_BC_PARAMS_IP, T* buffer) {                                  \
        VANTOR_BC_RUN(Body, fwd, VANTOR_BC_INTERLEAVED(buffer), VANTOR_BC_INTERLEAVED(buffer), stride, stride);  \
    }                                                                                                            \
    VANTOR_BC_TEMPLATE TUVEX_KERNEL void name(VANTOR_BC_PARAMS_IP, real_type_t<T>* buffer_re,                    \
                                              real_type_t<T>* buffer_im) {                                       \
        VANTOR_BC_RUN(Body, fwd, VANTOR_BC_PLANAR(buffer_re, buffer_im), VANTOR_BC_PLANAR(buffer_re, buffer_im), \
                      stride, stride);                                                                           \
    }                                                                                                            \
    VANTOR_BC_TEMPLATE VANTOR_BC_STUB_LINKAGE void TUVEX_STUB_NAME(name)(VANTOR_BC_PARAMS_IP, T * buffer) {      \
        ::tuvex::launch_from_stub(VANTOR_BC_STUB_SELF(name, in_place_interleaved), VANTOR_BC_ARGS_IP, buffer);   \
    }                                                                                                            \
    VANTOR_BC_TEMPLATE VANTOR_BC_STUB_LINKAGE void TUVEX_STUB_NAME(name)(                                        \
        VANTOR_BC_PARAMS_IP, real_type_t<T> * buffer_re, real_type_t<T> * buffer_im) {                           \
        ::tuvex::launch_from_stub(VANTOR_BC_STUB_SELF(name, in_place_planar), VANTOR_BC_ARGS_IP, buffer_re,      \
                                  buffer_im);                                                                    \
    }

// An out-of-place kernel template: the four out-of-place overloads.
#define VANTOR_BLOCK_COLUMN_OUT_OF_PLACE(name, Body, fwd)                                                        \
    VANTOR_BC_TEMPLATE TUVEX_KERNEL void name(VANTOR_BC_PARAMS_OP, T* input, T* output) {                        \
        VANTOR_BC_RUN(Body, fwd, VANTOR_BC_INTERLEAVED(input), VANTOR_BC_INTERLEAVED(output), stride_in,         \
                      stride_out);                                                                               \
    }                                                                                                            \
    VANTOR_BC_TEMPLATE TUVEX_KERNEL void name(VANTOR_BC_PARAMS_OP, T* input, real_type_t<T>* output_re,          \
                                              real_type_t<T>* output_im) {                                       \
        VANTOR_BC_RUN(Body, fwd, VANTOR_BC_INTERLEAVED(input), VANTOR_BC_PLANAR(output_re, output_im),           \
                      stride_in, stride_out);                                                                    \
    }                                                                                                            \
    VANTOR_BC_TEMPLATE TUVEX_KERNEL void name(VANTOR_BC_PARAMS_OP, real_type_t<T>* input_re,                     \
                                              real_type_t<T>* input_im, T* output) {                             \
        VANTOR_BC_RUN(Body, fwd, VANTOR_BC_PLANAR(input_re, input_im), VANTOR_BC_INTERLEAVED(output), stride_in, \
                      stride_out);                                                                               \
    }                                                                                                            \
    VANTOR_BC_TEMPLATE TUVEX_KERNEL void name(VANTOR_BC_PARAMS_OP, real_type_t<T>* input_re,                     \
                                              real_type_t<T>* input_im, real_type_t<T>* output_re,               \
                                              real_type_t<T>* output_im) {                                       \
        VANTOR_BC_RUN(Body, fwd, VANTOR_BC_PLANAR(input_re, input_im), VANTOR_BC_PLANAR(output_re, output_im),   \
                      stride_in, stride_out);                                                                    \
    }                                                                                                            \
    VANTOR_BC_TEMPLATE VANTOR_BC_STUB_LINKAGE void TUVEX_STUB_NAME(name)(VANTOR_BC_PARAMS_OP, T * input,         \
                                                                         T * output) {                           \
        ::tuvex::launch_from_stub(VANTOR_BC_STUB_SELF(name, interleaved_to_interleaved), VANTOR_BC_ARGS_OP,      \
                                  input, output);                                                                \
    }                                                                                                            \
    VANTOR_BC_TEMPLATE VANTOR_BC_STUB_LINKAGE void TUVEX_STUB_NAME(name)(                                        \
        VANTOR_BC_PARAMS_OP, T * input, real_type_t<T> * output_re, real_type_t<T> * output_im) {                \
        ::tuvex::launch_from_stub(VANTOR_BC_STUB_SELF(name, interleaved_to_planar), VANTOR_BC_ARGS_OP, input,    \
                                  output_re, output_im);                                                         \
    }                                                                                                            \
    VANTOR_BC_TEMPLATE VANTOR_BC_STUB_LINKAGE void TUVEX_STUB_NAME(name)(                                        \
        VANTOR_BC_PARAMS_OP, real_type_t<T> * input_re, real_type_t<T> * input_im, T * output) {                 \
        ::tuvex::launch_from_stub(VANTOR_BC_STUB_SELF(name, planar_to_interleaved), VANTOR_BC_ARGS_OP, input_re, \
                                  input_im, output);                                                             \
    }                                                                                                            \
    VANTOR_BC_TEMPLATE VANTOR_BC_STUB_LINKAGE void TUVEX_STUB_NAME(name)(                                        \
        VANTOR_BC_PARAMS_OP, real_type_t<T> * input_re, real_type_t<T> * input_im, real_type_t<T> * output_re,   \
        real_type_t<T> * output_im) {                                                                            \
        ::tuvex::launch_from_stub(VANTOR_BC_STUB_SELF(name, planar_to_planar), VANTOR_BC_ARGS_OP, input_re,      \
                                  input_im, output_re, output_im);                                               \
    }

// All four kernel templates of a member and their stubs.
#define VANTOR_BLOCK_COLUMN_KERNELS(fwd_ip, back_ip, fwd_op, back_op, Body) \
    VANTOR_BLOCK_COLUMN_IN_PLACE(fwd_ip, Body, true)                         \
    VANTOR_BLOCK_COLUMN_IN_PLACE(back_ip, Body, false)                       \
    VANTOR_BLOCK_COLUMN_OUT_OF_PLACE(fwd_op, Body, true)                     \
    VANTOR_BLOCK_COLUMN_OUT_OF_PLACE(back_op, Body, false)

namespace vantor::engine {

// The records of one direction and large-twiddle variant: every layout in both
// stride classes, with callbacks only where the layout has no planar side.
template <typename T, typename Member, bool Fwd, bool LT, size_t Base>
constexpr auto block_column_direction_records(uint32_t lds, uint32_t workgroup) {
    using launch::Constant;
    using launch::Layout;
    auto rec = [&](auto layout, auto sb, auto cb) {
        constexpr Layout L = decltype(layout)::value;
        constexpr StrideBin SB = decltype(sb)::value;
        constexpr CallbackType CB = decltype(cb)::value;
        return tuvex::KernelRecord<Member::template kernel<Fwd, L, T, SB, CB, LT, Base>(),
                                   Member::template stub<Fwd, L, T, SB, CB, LT, Base>(), tuvex::Form::phases>(
            lds, workgroup, CB == CALLBACK_USER);
    };
    using U = Constant<STRIDE_UNIT>;
    using N = Constant<STRIDE_NONUNIT>;
    using None = Constant<CALLBACK_NONE>;
    using User = Constant<CALLBACK_USER>;
    using IpI = Constant<Layout::in_place_interleaved>;
    using IpP = Constant<Layout::in_place_planar>;
    using II = Constant<Layout::interleaved_to_interleaved>;
    using IP = Constant<Layout::interleaved_to_planar>;
    using PI = Constant<Layout::planar_to_interleaved>;
    using PP = Constant<Layout::planar_to_planar>;
    return std::tuple{rec(IpI{}, U{}, None{}), rec(IpI{}, U{}, User{}), rec(IpI{}, N{}, None{}), rec(IpI{}, N{}, User{}),
                      rec(IpP{}, U{}, None{}), rec(IpP{}, N{}, None{}),
                      rec(II{}, U{}, None{}),  rec(II{}, U{}, User{}),  rec(II{}, N{}, None{}),  rec(II{}, N{}, User{}),
                      rec(IP{}, U{}, None{}),  rec(IP{}, N{}, None{}),  rec(PI{}, U{}, None{}),  rec(PI{}, N{}, None{}),
                      rec(PP{}, U{}, None{}),  rec(PP{}, N{}, None{})};
}

template <typename T, typename Member, bool LT, size_t Base>
constexpr auto block_column_variant_records(uint32_t slot_bytes, uint32_t workgroup) {
    const uint32_t lds = slot_bytes + static_cast<uint32_t>(launch::large_twiddle_copy_entries(LT, Base) * sizeof(T));
    return std::tuple{block_column_direction_records<T, Member, true, LT, Base>(lds, workgroup),
                      block_column_direction_records<T, Member, false, LT, Base>(lds, workgroup)};
}

// All 160 instantiations of a member for one element type, as nested tuples
// (the table is read as a run of records; a flat tuple of hundreds of records
// costs the compiler minutes): `slot_bytes` is the
// static workgroup memory of the column slots, to which the staged variants add
// their copy of the large-twiddle table; `workgroup` the kernels' largest
// workgroup.
template <typename T, typename Member>
constexpr auto block_column_member_records(uint32_t slot_bytes, uint32_t workgroup) {
    return std::tuple{block_column_variant_records<T, Member, false, 8>(slot_bytes, workgroup),
                      block_column_variant_records<T, Member, true, 4>(slot_bytes, workgroup),
                      block_column_variant_records<T, Member, true, 5>(slot_bytes, workgroup),
                      block_column_variant_records<T, Member, true, 6>(slot_bytes, workgroup),
                      block_column_variant_records<T, Member, true, 8>(slot_bytes, workgroup)};
}

}  // namespace vantor::engine
