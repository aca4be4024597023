// Stamps the two kernel templates of a block-row length, fft_fwd_op_len<N>_sbrc
// and fft_back_op_len<N>_sbrc, with their launch stubs: one overload per
// out-of-place buffer layout, each forwarding to the block-row body. Names a
// length's kernels for its members, and lists the records of a member's ten
// instantiations. Used by the block units, which #undef the macros after use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>

#include "kernels/block/block_row.h"
#include "kernels/engine/io.h"
#include "launch/block_row_shape.h"
#include "tuvex/kernel.h"
#include "tuvex/kernel_descriptor.h"
#include "tuvex/launch_stub.h"

namespace vantor::block {

// The kernels of length N: a type with stub() and kernel() naming them, for
// template values <T, StrideBin, SBRC_TYPE, SBRC_TRANSPOSE_TYPE, CallbackType>;
// VANTOR_BLOCK_ROW_KERNELS specialises it.
template <size_t N>
struct RowKernels;

// A block-row member: length N, its kernels' SBRC_TYPE and transpose, always
// STRIDE_UNIT.
template <size_t N, SBRC_TYPE Type, SBRC_TRANSPOSE_TYPE TT>
struct RowMember {
    // Fwd picks which of the length's two kernel templates is named, and L picks one of its four
    // overloads: the return type KernelFn<T, L> is the target type that resolves the otherwise
    // ambiguous address. The primary RowKernels is only declared, so VANTOR_BLOCK_ROW_KERNELS(N)
    // must be expanded before this is instantiated, or compilation fails on an incomplete type.
    template <bool Fwd, launch::Layout L, typename T, CallbackType CB>
    static constexpr launch::KernelFn<T, L> kernel() {
        // The stride class is fixed here, so callers pass four template arguments and RowKernels
        // receives seven. The template keyword is required because RowKernels<N> depends on N.
        return RowKernels<N>::template kernel<Fwd, L, T, STRIDE_UNIT, Type, TT, CB>();
    }
    // Gives the launch stub that belongs to kernel() for the same arguments. Both have the type
    // KernelFn<T, L>, so the compiler would not notice if the two were exchanged.
    template <bool Fwd, launch::Layout L, typename T, CallbackType CB>
    static constexpr launch::KernelFn<T, L> stub() {
        // This argument list has to stay equal to the one in kernel(). If one of them changed
        // alone, for example the stride class, a record would pair one instantiation's kernel with
        // another's stub.
        return RowKernels<N>::template stub<Fwd, L, T, STRIDE_UNIT, Type, TT, CB>();
    }
};

// The ten records of a member: per direction the two interleaved ones (with
// and without callbacks) and the three with a planar side. No static
// workgroup memory: the tile lives in the launch's dynamic part.
template <typename T, typename Member, uint32_t Workgroup>
constexpr auto row_member_records() {
    using launch::Layout;
    // Builds one record from three empty tag objects. The tags carry their values in their types,
    // so an ordinary call such as rec(F{}, IP{}, None{}) can choose template arguments.
    auto rec = [](auto fwd, auto layout, auto cb) {
        // Read from the parameter's type, which makes the value a constant expression that can
        // serve as a template argument below.
        constexpr bool Fwd = decltype(fwd)::value;
        // L fixes the pointer type of both functions and with it the overload:
        // interleaved_to_planar selects the one taking a T* input and two real output pointers.
        constexpr Layout L = decltype(layout)::value;
        // Used twice below: as a template argument of the kernel and its stub, and as the record's
        // run-time callback flag.
        constexpr CallbackType CB = decltype(cb)::value;
        // The two function addresses are template arguments of the record, so each record has a
        // type of its own and the set is returned as a tuple, not an array. Naming the addresses
        // also instantiates the kernel and its stub. The constructor takes the static workgroup
        // bytes (0 here), the workgroup size, and a flag that is true only for CALLBACK_USER.
        return tuvex::KernelRecord<Member::template kernel<Fwd, L, T, CB>(), Member::template stub<Fwd, L, T, CB>(),
                                   tuvex::Form::phases>(0, Workgroup, CB == CALLBACK_USER);
    };
    using launch::Constant;
    using None = Constant<CALLBACK_NONE>;
    using User = Constant<CALLBACK_USER>;
    using II = Constant<Layout::interleaved_to_interleaved>;
    using IP = Constant<Layout::interleaved_to_planar>;
    using PI = Constant<Layout::planar_to_interleaved>;
    using PP = Constant<Layout::planar_to_planar>;
    using F = Constant<true>;
    using B = Constant<false>;
    // Five forward records, then the same five backward: 2 x (4 layouts + 1 callback variant) =
    // 10. CALLBACK_USER is paired with II only, so a layout with a planar side gets no record with
    // callbacks.
    return std::tuple{rec(F{}, II{}, None{}), rec(F{}, II{}, User{}), rec(F{}, IP{}, None{}), rec(F{}, PI{}, None{}),
                      rec(F{}, PP{}, None{}), rec(B{}, II{}, None{}), rec(B{}, II{}, User{}), rec(B{}, IP{}, None{}),
                      rec(B{}, PI{}, None{}), rec(B{}, PP{}, None{})};
}

}  // namespace vantor::block

// Stubs stay functions of their own, called by the launch function.
#define VANTOR_BR_STUB_LINKAGE TUVEX_STUB __attribute__((noinline))
// Shared by kernels and stubs, so one explicit list <T, SB, Type, Transpose, CB> names either; the
// order must match the lists in VANTOR_BR_STUB_SELF and RowKernels. SB is not passed on to
// block_row: it distinguishes instantiations without changing the body they call.
#define VANTOR_BR_TEMPLATE \
    template <typename T, StrideBin SB, SBRC_TYPE Type, SBRC_TRANSPOSE_TYPE Transpose, CallbackType CB>
// The stub name has four overloads, so its address needs a target type: the inner static_cast to
// KernelFn picks the overload of the given layout, and only then can the pointer become a const
// void*. With planar_to_interleaved it picks the stub taking two real inputs and one T* output.
// The layout must be that of the stub in which the macro stands; another layout would still
// compile but yield a different stub's address.
#define VANTOR_BR_STUB_SELF(name, layout)                                                                      \
    reinterpret_cast<const void*>(static_cast<::vantor::launch::KernelFn<T, ::vantor::launch::Layout::layout>>( \
        &TUVEX_STUB_NAME(name)<T, SB, Type, Transpose, CB>))
// The eleven parameters ahead of the buffer pointers, which each overload appends itself.
// VANTOR_BR_ARGS and VANTOR_BR_RUN refer to these names directly, so a rename has to be made in
// all three. The types and order must also agree with KernelFn<T, L>, or the casts and returns
// that use it stop compiling.
#define VANTOR_BR_PARAMS                                                                                    \
    const T *twiddles, size_t dim, const size_t *lengths, const size_t *stride_in, const size_t *stride_out, \
        size_t batch, void *load_cb_fn, void *load_cb_data, unsigned int load_cb_lds_bytes, void *store_cb_fn, \
        void *store_cb_data
// The same eleven in the same order, followed at each launch by the buffers. Order matters beyond
// what the compiler checks: stride_in and stride_out share a type, so swapping them would go
// unnoticed. batch and load_cb_lds_bytes are forwarded although the body does not receive them,
// because the kernel's signature has them.
#define VANTOR_BR_ARGS                                                                                        \
    twiddles, dim, lengths, stride_in, stride_out, batch, load_cb_fn, load_cb_data, load_cb_lds_bytes, store_cb_fn, \
        store_cb_data
// The whole body of each kernel overload. For n = 128 and fwd = true it calls block_row<T, 128,
// Type, Transpose, CB, true>; the buffer types In and Out are deduced from the arguments.
// Callbacks is filled by position: load function, load data, store function, store data.
#define VANTOR_BR_RUN(n, fwd, in, out)                                                                        \
    ::vantor::block::block_row<T, n, Type, Transpose, CB, fwd>(                                                \
        in, out, stride_in, stride_out,                                                                       \
        ::vantor::engine::Callbacks{load_cb_fn, load_cb_data, store_cb_fn, store_cb_data}, twiddles, dim, lengths)
// One pointer to complex elements. Interleaved and Planar are distinct types, so the four
// overloads give block_row 2 x 2 combinations of input and output side.
#define VANTOR_BR_INTERLEAVED(p) ::vantor::engine::Interleaved<T>{p}
// The real part comes first; both pointers have the same type, so a swap would compile and
// exchange the parts. When this is passed to VANTOR_BR_RUN, its parentheses keep the comma from
// splitting the argument.
#define VANTOR_BR_PLANAR(re, im) ::vantor::engine::Planar<T>{re, im}

// One kernel template: the four out-of-place overloads and their stubs.
#define VANTOR_BLOCK_ROW_KERNEL(name, n, fwd)                                                                    \
    VANTOR_BR_TEMPLATE TUVEX_KERNEL void name(VANTOR_BR_PARAMS, T* input, T* output) {                           \
        VANTOR_BR_RUN(n, fwd, VANTOR_BR_INTERLEAVED(input), VANTOR_BR_INTERLEAVED(output));                      \
    }                                                                                                            \
    VANTOR_BR_TEMPLATE TUVEX_KERNEL void name(VANTOR_BR_PARAMS, T* input, real_type_t<T>* output_re,             \
                                              real_type_t<T>* output_im) {                                       \
        VANTOR_BR_RUN(n, fwd, VANTOR_BR_INTERLEAVED(input), VANTOR_BR_PLANAR(output_re, output_im));             \
    }                                                                                                            \
    VANTOR_BR_TEMPLATE TUVEX_KERNEL void name(VANTOR_BR_PARAMS, real_type_t<T>* input_re, real_type_t<T>* input_im, \
                                              T* output) {                                                       \
        VANTOR_BR_RUN(n, fwd, VANTOR_BR_PLANAR(input_re, input_im), VANTOR_BR_INTERLEAVED(output));              \
    }                                                                                                            \
    VANTOR_BR_TEMPLATE TUVEX_KERNEL void name(VANTOR_BR_PARAMS, real_type_t<T>* input_re, real_type_t<T>* input_im, \
                                              real_type_t<T>* output_re, real_type_t<T>* output_im) {            \
        VANTOR_BR_RUN(n, fwd, VANTOR_BR_PLANAR(input_re, input_im), VANTOR_BR_PLANAR(output_re, output_im));     \
    }                                                                                                            \
    VANTOR_BR_TEMPLATE VANTOR_BR_STUB_LINKAGE void TUVEX_STUB_NAME(name)(VANTOR_BR_PARAMS, T * input, T * output) { \
        ::tuvex::launch_from_stub(VANTOR_BR_STUB_SELF(name, interleaved_to_interleaved), VANTOR_BR_ARGS, input,  \
                                  output);                                                                       \
    }                                                                                                            \
    VANTOR_BR_TEMPLATE VANTOR_BR_STUB_LINKAGE void TUVEX_STUB_NAME(name)(                                        \
        VANTOR_BR_PARAMS, T * input, real_type_t<T> * output_re, real_type_t<T> * output_im) {                   \
        ::tuvex::launch_from_stub(VANTOR_BR_STUB_SELF(name, interleaved_to_planar), VANTOR_BR_ARGS, input,       \
                                  output_re, output_im);                                                         \
    }                                                                                                            \
    VANTOR_BR_TEMPLATE VANTOR_BR_STUB_LINKAGE void TUVEX_STUB_NAME(name)(                                        \
        VANTOR_BR_PARAMS, real_type_t<T> * input_re, real_type_t<T> * input_im, T * output) {                    \
        ::tuvex::launch_from_stub(VANTOR_BR_STUB_SELF(name, planar_to_interleaved), VANTOR_BR_ARGS, input_re,    \
                                  input_im, output);                                                             \
    }                                                                                                            \
    VANTOR_BR_TEMPLATE VANTOR_BR_STUB_LINKAGE void TUVEX_STUB_NAME(name)(                                        \
        VANTOR_BR_PARAMS, real_type_t<T> * input_re, real_type_t<T> * input_im, real_type_t<T> * output_re,      \
        real_type_t<T> * output_im) {                                                                            \
        ::tuvex::launch_from_stub(VANTOR_BR_STUB_SELF(name, planar_to_planar), VANTOR_BR_ARGS, input_re,         \
                                  input_im, output_re, output_im);                                               \
    }

// Both kernel templates of length n and the RowKernels<n> naming them.
#define VANTOR_BLOCK_ROW_KERNELS(n)                                                                              \
    VANTOR_BLOCK_ROW_KERNEL(fft_fwd_op_len##n##_sbrc, n, true)                                                   \
    VANTOR_BLOCK_ROW_KERNEL(fft_back_op_len##n##_sbrc, n, false)                                                 \
    template <>                                                                                                  \
    struct vantor::block::RowKernels<n> {                                                                        \
        template <bool Fwd, ::vantor::launch::Layout L, typename T, StrideBin SB, SBRC_TYPE Type,                \
                  SBRC_TRANSPOSE_TYPE TT, CallbackType CB>                                                       \
        static constexpr ::vantor::launch::KernelFn<T, L> kernel() {                                             \
            if constexpr (Fwd) return &fft_fwd_op_len##n##_sbrc<T, SB, Type, TT, CB>;                            \
            else return &fft_back_op_len##n##_sbrc<T, SB, Type, TT, CB>;                                         \
        }                                                                                                        \
        template <bool Fwd, ::vantor::launch::Layout L, typename T, StrideBin SB, SBRC_TYPE Type,                \
                  SBRC_TRANSPOSE_TYPE TT, CallbackType CB>                                                       \
        static constexpr ::vantor::launch::KernelFn<T, L> stub() {                                               \
            if constexpr (Fwd) return &TUVEX_STUB_NAME(fft_fwd_op_len##n##_sbrc)<T, SB, Type, TT, CB>;           \
            else return &TUVEX_STUB_NAME(fft_back_op_len##n##_sbrc)<T, SB, Type, TT, CB>;                        \
        }                                                                                                        \
    };
