// The macros that stamp the names the linker sees: a kernel template with its
// launch stub, one overload per buffer layout, and the member type naming a
// member's four kernel templates. Included by stamp.h (and the auxiliary
// operations' kernel_stub.h) to define them, and by stamp_end.h at the end of
// the unit that stamps to undefine them: every definition has its undefinition
// below, in the same order.
//
// The shapes of the kernel families, each one argument of the layout stamps:
//   (template parameters), (template arguments), (twiddle parameters), (twiddle arguments)
// The twiddle parameters lead the parameter list; the rest of it follows the
// placement: dim, lengths, stride (in place) or stride_in and stride_out, batch,
// the five callback values, then the layout's buffers.
#if !defined(VANTOR_STAMPING) && !defined(VANTOR_STAMP_END)
#define VANTOR_STAMPING

#define VANTOR_UNPAREN(...) __VA_ARGS__

// VANTOR_KERNEL(name, (template parameters), (template arguments),
//               (parameters), (arguments)) { body }
// The stub takes the kernel's parameters and queues the kernel under the stub's
// own address (that of this very overload). It stays a function of its own
// (exported, weak), called by the launch function after its configuration push:
// inlining it would copy the launch sequence into every branch of the launch.
#define VANTOR_KERNEL(name, tparams, targs, params, args)                                \
    template <VANTOR_UNPAREN tparams>                                                      \
    TUVEX_STUB __attribute__((noinline)) void TUVEX_STUB_NAME(name)(VANTOR_UNPAREN params) { \
        using Self = void (*)(VANTOR_UNPAREN params);                                      \
        ::tuvex::launch_from_stub(                                                         \
            reinterpret_cast<const void*>(static_cast<Self>(&TUVEX_STUB_NAME(name)<VANTOR_UNPAREN targs>)), \
            VANTOR_UNPAREN args);                                                          \
    }                                                                                      \
    template <VANTOR_UNPAREN tparams>                                                      \
    TUVEX_KERNEL void name(VANTOR_UNPAREN params)

// The buffer layouts of each placement, in the order of launch::Layout:
// X(layout, (buffer parameters), (buffer arguments), (input side), (output side), ...)
#define VANTOR_IN_PLACE_LAYOUTS(X, ...)                                                                     \
    X(in_place_interleaved, (T * buffer), (buffer), (::vantor::engine::Interleaved<T>{buffer}),              \
      (::vantor::engine::Interleaved<T>{buffer}), __VA_ARGS__)                                               \
    X(in_place_planar, (real_type_t<T> * buffer_re, real_type_t<T> * buffer_im), (buffer_re, buffer_im),     \
      (::vantor::engine::Planar<T>{buffer_re, buffer_im}), (::vantor::engine::Planar<T>{buffer_re, buffer_im}), \
      __VA_ARGS__)
#define VANTOR_OUT_OF_PLACE_LAYOUTS(X, ...)                                                                  \
    X(interleaved_to_interleaved, (T * input, T * output), (input, output),                                  \
      (::vantor::engine::Interleaved<T>{input}), (::vantor::engine::Interleaved<T>{output}), __VA_ARGS__)    \
    X(interleaved_to_planar, (T * input, real_type_t<T> * output_re, real_type_t<T> * output_im),            \
      (input, output_re, output_im), (::vantor::engine::Interleaved<T>{input}),                              \
      (::vantor::engine::Planar<T>{output_re, output_im}), __VA_ARGS__)                                      \
    X(planar_to_interleaved, (real_type_t<T> * input_re, real_type_t<T> * input_im, T * output),             \
      (input_re, input_im, output), (::vantor::engine::Planar<T>{input_re, input_im}),                       \
      (::vantor::engine::Interleaved<T>{output}), __VA_ARGS__)                                               \
    X(planar_to_planar,                                                                                      \
      (real_type_t<T> * input_re, real_type_t<T> * input_im, real_type_t<T> * output_re,                     \
       real_type_t<T> * output_im),                                                                          \
      (input_re, input_im, output_re, output_im), (::vantor::engine::Planar<T>{input_re, input_im}),         \
      (::vantor::engine::Planar<T>{output_re, output_im}), __VA_ARGS__)

// One layout's overload of kernel template `name` and its stub, forwarding to
// Body::run<template arguments..., fwd>(in, out, is, os, callbacks, twiddles...,
// dim, lengths, batch). (strides) and (stride arguments) are the placement's;
// is and os the sections the two sides are read with.
#define VANTOR_STAMP_LAYOUT(layout, buffers, buffer_args, in, out, name, Body, fwd, tparams, targs, tw, tw_args, \
                            strides, stride_args, is, os)                                                        \
    VANTOR_KERNEL(name, tparams, targs,                                                                          \
                  (VANTOR_UNPAREN tw, size_t dim, const size_t* lengths, VANTOR_UNPAREN strides, size_t batch,   \
                   void* load_cb_fn, void* load_cb_data, unsigned int load_cb_lds_bytes, void* store_cb_fn,      \
                   void* store_cb_data, VANTOR_UNPAREN buffers),                                                 \
                  (VANTOR_UNPAREN tw_args, dim, lengths, VANTOR_UNPAREN stride_args, batch, load_cb_fn,          \
                   load_cb_data, load_cb_lds_bytes, store_cb_fn, store_cb_data, VANTOR_UNPAREN buffer_args)) {   \
        Body::template run<VANTOR_UNPAREN targs, fwd>(                                                           \
            VANTOR_UNPAREN in, VANTOR_UNPAREN out, is, os,                                                       \
            ::vantor::engine::Callbacks{load_cb_fn, load_cb_data, store_cb_fn, store_cb_data},                   \
            VANTOR_UNPAREN tw_args, dim, lengths, batch);                                                        \
    }

// An in-place kernel template of a family's shape (the last argument): its in-place interleaved
// and planar overloads with their stubs, forwarding to Body in direction fwd.
#define VANTOR_STAMP_IN_PLACE(name, Body, fwd, ...)                                                          \
    VANTOR_IN_PLACE_LAYOUTS(VANTOR_STAMP_LAYOUT, name, Body, fwd, __VA_ARGS__, (const size_t* stride), (stride), \
                            stride, stride)
// An out-of-place kernel template: its four out-of-place overloads and stubs.
#define VANTOR_STAMP_OUT_OF_PLACE(name, Body, fwd, ...)                                                     \
    VANTOR_OUT_OF_PLACE_LAYOUTS(VANTOR_STAMP_LAYOUT, name, Body, fwd, __VA_ARGS__,                          \
                                (const size_t* stride_in, const size_t* stride_out), (stride_in, stride_out), \
                                stride_in, stride_out)

// The Stockham shape (first- and second-generation single kernels, 2D, block
// rows): <T, StrideBin, CallbackType>, the twiddle table alone.
#define VANTOR_STOCKHAM_SHAPE \
    (typename T, StrideBin SB, CallbackType CB), (T, SB, CB), (const T* twiddles), (twiddles)
// The block-column shape: two large-twiddle template arguments, and the
// large-twiddle table after the twiddles.
#define VANTOR_BLOCK_COLUMN_SHAPE                                                                            \
    (typename T, StrideBin SB, CallbackType CB, bool USE_LARGE_TWIDDLES, size_t LARGE_TWIDDLE_BASE),         \
        (T, SB, CB, USE_LARGE_TWIDDLES, LARGE_TWIDDLE_BASE), (const T* twiddles, const T* large_twiddles),   \
        (twiddles, large_twiddles)
// The block-row shape: the tile arrangement and its transpose between the
// stride class and the callback type.
#define VANTOR_BLOCK_ROW_SHAPE                                                                              \
    (typename T, StrideBin SB, SBRC_TYPE Type, SBRC_TRANSPOSE_TYPE Transpose, CallbackType CB),             \
        (T, SB, Type, Transpose, CB), (const T* twiddles), (twiddles)

// The four kernel templates of a member in the two placements and directions.
#define VANTOR_STAMP_MEMBER_KERNELS(fwd_ip, back_ip, fwd_op, back_op, Body, ...) \
    VANTOR_STAMP_IN_PLACE(fwd_ip, Body, true, __VA_ARGS__)                        \
    VANTOR_STAMP_IN_PLACE(back_ip, Body, false, __VA_ARGS__)                      \
    VANTOR_STAMP_OUT_OF_PLACE(fwd_op, Body, true, __VA_ARGS__)                    \
    VANTOR_STAMP_OUT_OF_PLACE(back_op, Body, false, __VA_ARGS__)

// A member type naming four kernel templates and their stubs, for the records
// and the launch shapes: kernel<Fwd, L, T, A...>() and stub<Fwd, L, T, A...>()
// are the overload of layout L (parameter list Fn<T, L>) of the template of L's
// placement and direction Fwd, instantiated <T, A...>. A member with no in-place
// kernels (block rows) names its out-of-place templates in their place; nothing
// asks for them.
#define VANTOR_MEMBER(Member, Fn, fwd_ip, back_ip, fwd_op, back_op)                           \
    struct Member {                                                                             \
        template <bool Fwd, ::vantor::launch::Layout L, typename T, auto... A>                  \
        static constexpr Fn<T, L> kernel() {                                                    \
            if constexpr (::vantor::launch::is_in_place(L)) {                                   \
                if constexpr (Fwd) return &fwd_ip<T, A...>;                                     \
                else return &back_ip<T, A...>;                                                  \
            } else {                                                                            \
                if constexpr (Fwd) return &fwd_op<T, A...>;                                     \
                else return &back_op<T, A...>;                                                  \
            }                                                                                   \
        }                                                                                       \
        template <bool Fwd, ::vantor::launch::Layout L, typename T, auto... A>                  \
        static constexpr Fn<T, L> stub() {                                                      \
            if constexpr (::vantor::launch::is_in_place(L)) {                                   \
                if constexpr (Fwd) return &TUVEX_STUB_NAME(fwd_ip)<T, A...>;                    \
                else return &TUVEX_STUB_NAME(back_ip)<T, A...>;                                 \
            } else {                                                                            \
                if constexpr (Fwd) return &TUVEX_STUB_NAME(fwd_op)<T, A...>;                    \
                else return &TUVEX_STUB_NAME(back_op)<T, A...>;                                 \
            }                                                                                   \
        }                                                                                       \
    }

#elif defined(VANTOR_STAMP_END)
#undef VANTOR_STAMP_END
#undef VANTOR_STAMPING
#undef VANTOR_UNPAREN
#undef VANTOR_KERNEL
#undef VANTOR_IN_PLACE_LAYOUTS
#undef VANTOR_OUT_OF_PLACE_LAYOUTS
#undef VANTOR_STAMP_LAYOUT
#undef VANTOR_STAMP_IN_PLACE
#undef VANTOR_STAMP_OUT_OF_PLACE
#undef VANTOR_STOCKHAM_SHAPE
#undef VANTOR_BLOCK_COLUMN_SHAPE
#undef VANTOR_BLOCK_ROW_SHAPE
#undef VANTOR_STAMP_MEMBER_KERNELS
#undef VANTOR_MEMBER
#endif
