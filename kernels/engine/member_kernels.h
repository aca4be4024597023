// Stamps the kernels of one member of the Stockham launch shape: its four kernel
// templates (one overload per buffer layout, with the shape's parameter lists),
// their launch stubs, and the records of its 32 instantiations. Each kernel
// forwards to its family's body with the layout's two sides. Used by the units of
// the families on that shape; a unit includes member_kernels_end.h after its
// last stamp.
#pragma once

#include <cstdint>
#include <tuple>
#include <type_traits>

#include "kernels/engine/io.h"
#include "launch/stockham_shape.h"
#include "tuvex/kernel.h"
#include "tuvex/kernel_descriptor.h"
#include "tuvex/launch_stub.h"

// A family's body is a type with
//   template <typename T, StrideBin SB, CallbackType CB, bool Fwd, typename In, typename Out>
//   static void run(In in, Out out, const size_t* is, const size_t* os, engine::Callbacks cb,
//                   const T* twiddles, size_t dim, const size_t* lengths, size_t batch);
// In and Out are engine::Interleaved<T> or engine::Planar<T>; `is` and `os` are
// the stride sections of the input and output (one section in place).

// Stubs stay functions of their own, called by the launch function (inlining
// them would copy the launch sequence into each of its 32 branches).
#define VANTOR_STUB_LINKAGE TUVEX_STUB __attribute__((noinline))

// The stub's own address is the address of this very overload.
#define VANTOR_STUB_SELF(name, layout) \
    reinterpret_cast<const void*>(     \
        static_cast<::vantor::launch::KernelFn<T, ::vantor::launch::Layout::layout>>(&TUVEX_STUB_NAME(name)<T, SB, CB>))

#define VANTOR_MEMBER_PARAMS_IP                                                                            \
    const T *twiddles, size_t dim, const size_t *lengths, const size_t *stride, size_t batch, void *load_cb_fn, \
        void *load_cb_data, unsigned int load_cb_lds_bytes, void *store_cb_fn, void *store_cb_data
#define VANTOR_MEMBER_PARAMS_OP                                                                         \
    const T *twiddles, size_t dim, const size_t *lengths, const size_t *stride_in, const size_t *stride_out, \
        size_t batch, void *load_cb_fn, void *load_cb_data, unsigned int load_cb_lds_bytes, void *store_cb_fn, \
        void *store_cb_data
#define VANTOR_MEMBER_ARGS_IP \
    twiddles, dim, lengths, stride, batch, load_cb_fn, load_cb_data, load_cb_lds_bytes, store_cb_fn, store_cb_data
#define VANTOR_MEMBER_ARGS_OP                                                                                 \
    twiddles, dim, lengths, stride_in, stride_out, batch, load_cb_fn, load_cb_data, load_cb_lds_bytes, store_cb_fn, \
        store_cb_data
#define VANTOR_MEMBER_RUN(Body, fwd, in, out, is, os)                                                           \
    Body::template run<T, SB, CB, fwd>(                                                                         \
        in, out, is, os, ::vantor::engine::Callbacks{load_cb_fn, load_cb_data, store_cb_fn, store_cb_data}, twiddles, \
        dim, lengths, batch)
#define VANTOR_INTERLEAVED(p) ::vantor::engine::Interleaved<T>{p}
#define VANTOR_PLANAR(re, im) ::vantor::engine::Planar<T>{re, im}

// <name>: in-place interleaved and in-place planar, forwarding to Body.
#define VANTOR_MEMBER_IN_PLACE(name, Body, fwd)                                                               \
    template <typename T, StrideBin SB, CallbackType CB>                                                    \
    TUVEX_KERNEL void name(VANTOR_MEMBER_PARAMS_IP, T* buffer) {                                            \
        VANTOR_MEMBER_RUN(Body, fwd, VANTOR_INTERLEAVED(buffer), VANTOR_INTERLEAVED(buffer), stride, stride); \
    }                                                                                                       \
    template <typename T, StrideBin SB, CallbackType CB>                                                    \
    TUVEX_KERNEL void name(VANTOR_MEMBER_PARAMS_IP, real_type_t<T>* buffer_re, real_type_t<T>* buffer_im) { \
        VANTOR_MEMBER_RUN(Body, fwd, VANTOR_PLANAR(buffer_re, buffer_im), VANTOR_PLANAR(buffer_re, buffer_im), \
                          stride, stride);                                                                  \
    }                                                                                                       \
    template <typename T, StrideBin SB, CallbackType CB>                                                    \
    VANTOR_STUB_LINKAGE void TUVEX_STUB_NAME(name)(VANTOR_MEMBER_PARAMS_IP, T * buffer) {                   \
        ::tuvex::launch_from_stub(VANTOR_STUB_SELF(name, in_place_interleaved), VANTOR_MEMBER_ARGS_IP, buffer); \
    }                                                                                                       \
    template <typename T, StrideBin SB, CallbackType CB>                                                    \
    VANTOR_STUB_LINKAGE void TUVEX_STUB_NAME(name)(VANTOR_MEMBER_PARAMS_IP, real_type_t<T> * buffer_re,     \
                                                   real_type_t<T> * buffer_im) {                            \
        ::tuvex::launch_from_stub(VANTOR_STUB_SELF(name, in_place_planar), VANTOR_MEMBER_ARGS_IP, buffer_re,  \
                                  buffer_im);                                                               \
    }

// <name>: the four out-of-place layouts, forwarding to Body.
#define VANTOR_MEMBER_OUT_OF_PLACE(name, Body, fwd)                                                          \
    template <typename T, StrideBin SB, CallbackType CB>                                                    \
    TUVEX_KERNEL void name(VANTOR_MEMBER_PARAMS_OP, T* input, T* output) {                                  \
        VANTOR_MEMBER_RUN(Body, fwd, VANTOR_INTERLEAVED(input), VANTOR_INTERLEAVED(output), stride_in,      \
                          stride_out);                                                                      \
    }                                                                                                       \
    template <typename T, StrideBin SB, CallbackType CB>                                                    \
    TUVEX_KERNEL void name(VANTOR_MEMBER_PARAMS_OP, T* input, real_type_t<T>* output_re,                    \
                           real_type_t<T>* output_im) {                                                     \
        VANTOR_MEMBER_RUN(Body, fwd, VANTOR_INTERLEAVED(input), VANTOR_PLANAR(output_re, output_im),         \
                          stride_in, stride_out);                                                           \
    }                                                                                                       \
    template <typename T, StrideBin SB, CallbackType CB>                                                    \
    TUVEX_KERNEL void name(VANTOR_MEMBER_PARAMS_OP, real_type_t<T>* input_re, real_type_t<T>* input_im,     \
                           T* output) {                                                                     \
        VANTOR_MEMBER_RUN(Body, fwd, VANTOR_PLANAR(input_re, input_im), VANTOR_INTERLEAVED(output),          \
                          stride_in, stride_out);                                                           \
    }                                                                                                       \
    template <typename T, StrideBin SB, CallbackType CB>                                                    \
    TUVEX_KERNEL void name(VANTOR_MEMBER_PARAMS_OP, real_type_t<T>* input_re, real_type_t<T>* input_im,     \
                           real_type_t<T>* output_re, real_type_t<T>* output_im) {                          \
        VANTOR_MEMBER_RUN(Body, fwd, VANTOR_PLANAR(input_re, input_im), VANTOR_PLANAR(output_re, output_im), \
                          stride_in, stride_out);                                                           \
    }                                                                                                       \
    template <typename T, StrideBin SB, CallbackType CB>                                                    \
    VANTOR_STUB_LINKAGE void TUVEX_STUB_NAME(name)(VANTOR_MEMBER_PARAMS_OP, T * input, T * output) {        \
        ::tuvex::launch_from_stub(VANTOR_STUB_SELF(name, interleaved_to_interleaved), VANTOR_MEMBER_ARGS_OP,  \
                                  input, output);                                                           \
    }                                                                                                       \
    template <typename T, StrideBin SB, CallbackType CB>                                                    \
    VANTOR_STUB_LINKAGE void TUVEX_STUB_NAME(name)(VANTOR_MEMBER_PARAMS_OP, T * input,                      \
                                                   real_type_t<T> * output_re, real_type_t<T> * output_im) { \
        ::tuvex::launch_from_stub(VANTOR_STUB_SELF(name, interleaved_to_planar), VANTOR_MEMBER_ARGS_OP, input, \
                                  output_re, output_im);                                                    \
    }                                                                                                       \
    template <typename T, StrideBin SB, CallbackType CB>                                                    \
    VANTOR_STUB_LINKAGE void TUVEX_STUB_NAME(name)(VANTOR_MEMBER_PARAMS_OP, real_type_t<T> * input_re,      \
                                                   real_type_t<T> * input_im, T * output) {                 \
        ::tuvex::launch_from_stub(VANTOR_STUB_SELF(name, planar_to_interleaved), VANTOR_MEMBER_ARGS_OP,      \
                                  input_re, input_im, output);                                              \
    }                                                                                                       \
    template <typename T, StrideBin SB, CallbackType CB>                                                    \
    VANTOR_STUB_LINKAGE void TUVEX_STUB_NAME(name)(VANTOR_MEMBER_PARAMS_OP, real_type_t<T> * input_re,      \
                                                   real_type_t<T> * input_im, real_type_t<T> * output_re,   \
                                                   real_type_t<T> * output_im) {                            \
        ::tuvex::launch_from_stub(VANTOR_STUB_SELF(name, planar_to_planar), VANTOR_MEMBER_ARGS_OP, input_re,  \
                                  input_im, output_re, output_im);                                          \
    }

namespace vantor::engine {

// The records of one direction's 16 instantiations: every layout in both stride
// classes, with callbacks only where the layout has no planar side. F: the form
// the family's bodies are written in.
template <typename T, typename Member, bool Fwd, tuvex::Form F>
constexpr auto direction_records(uint32_t lds, uint32_t workgroup) {
    using launch::Layout;
    auto rec = [&](auto layout, auto sb, auto cb) {
        constexpr Layout L = decltype(layout)::value;
        constexpr StrideBin SB = decltype(sb)::value;
        constexpr CallbackType CB = decltype(cb)::value;
        return tuvex::KernelRecord<Member::template kernel<Fwd, L, T, SB, CB>(),
                                   Member::template stub<Fwd, L, T, SB, CB>(), F>(lds, workgroup,
                                                                                CB == CALLBACK_USER);
    };
    using U = std::integral_constant<StrideBin, STRIDE_UNIT>;
    using N = std::integral_constant<StrideBin, STRIDE_NONUNIT>;
    using None = std::integral_constant<CallbackType, CALLBACK_NONE>;
    using User = std::integral_constant<CallbackType, CALLBACK_USER>;
    using IpI = std::integral_constant<Layout, Layout::in_place_interleaved>;
    using IpP = std::integral_constant<Layout, Layout::in_place_planar>;
    using II = std::integral_constant<Layout, Layout::interleaved_to_interleaved>;
    using IP = std::integral_constant<Layout, Layout::interleaved_to_planar>;
    using PI = std::integral_constant<Layout, Layout::planar_to_interleaved>;
    using PP = std::integral_constant<Layout, Layout::planar_to_planar>;
    return std::tuple{rec(IpI{}, U{}, None{}), rec(IpI{}, U{}, User{}), rec(IpI{}, N{}, None{}), rec(IpI{}, N{}, User{}),
                      rec(IpP{}, U{}, None{}), rec(IpP{}, N{}, None{}),
                      rec(II{}, U{}, None{}),  rec(II{}, U{}, User{}),  rec(II{}, N{}, None{}),  rec(II{}, N{}, User{}),
                      rec(IP{}, U{}, None{}),  rec(IP{}, N{}, None{}),  rec(PI{}, U{}, None{}),  rec(PI{}, N{}, None{}),
                      rec(PP{}, U{}, None{}),  rec(PP{}, N{}, None{})};
}

// All 32 instantiations of a member for one element type, forward first: the
// member's part of its unit's kernel table.
template <typename T, typename Member, tuvex::Form F>
constexpr auto member_records(uint32_t lds, uint32_t workgroup) {
    return std::tuple_cat(direction_records<T, Member, true, F>(lds, workgroup),
                          direction_records<T, Member, false, F>(lds, workgroup));
}

}  // namespace vantor::engine
