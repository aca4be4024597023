// The kernels of the even-length real pre- and post-processing (interleaved
// and planar, 24 instantiations in the unit realcomplex_even): work-item
// k < ceil(N / 2) of transform b (the workgroup id along z; k counted as in
// auxiliary/common/spans.h) takes the index pair (k, N - k), work-item 0 the
// indices 0, N and, for even N, N / 2. No workgroup memory, no barrier; each
// element of a transform is read and written by one work-item only, so a
// transform may be processed in place when its input and output start at one
// element.
#pragma once

#include <cstddef>
#include <cstdint>

#include "auxiliary/common/data_sides.h"
#include "auxiliary/common/kernel_stub.h"
#include "auxiliary/common/spans.h"
#include "auxiliary/real_even/pairs.h"
#include "launch/enums.h"
#include "launch/types.h"
#include "tuvex/phases.h"

namespace vantor::real_even {

// Forward: Z (N values) to X (N + 1 values).
struct PostProcess {
    template <typename T, bool Even, typename In, typename Out>
    static void ends(uint64_t n, const In& in, uint64_t ib, const Out& out, uint64_t ob) {
        const PairValues<T> x = post_ends(in.get(ib));
        out.put(ob, x.low);
        out.put(ob + n, x.high);
        if constexpr (Even) out.put(ob + n / 2, post_middle(in.get(ib + n / 2)));
    }
    template <typename T>
    static PairValues<T> pair(T p, T q, T t) { return post_pair(p, q, t); }
};

// Backward: X (N + 1 values) to Y (N values).
struct PreProcess {
    template <typename T, bool Even, typename In, typename Out>
    static void ends(uint64_t n, const In& in, uint64_t ib, const Out& out, uint64_t ob) {
        out.put(ob, pre_ends(in.get(ib), in.get(ib + n)));
        if constexpr (Even) out.put(ob + n / 2, pre_middle(in.get(ib + n / 2)));
    }
    template <typename T>
    static PairValues<T> pair(T p, T q, T t) { return pre_pair(p, q, t); }
};

// The pairs of this workgroup's work-items. Row y, the workgroup id along y,
// adds y times the row strides (the post-processing passes 0: it has no rows).
template <typename Step, typename T, bool Even, typename In, typename Out>
inline void process_even_1d(uint64_t n, size_t input_stride, size_t output_stride, const In& in,
                            size_t input_distance, const Out& out, size_t output_distance, const T* tw) {
    tuvex::Group g = tuvex::this_group();
    const aux::Span s = aux::span_below(g, n / 2 + n % 2);
    if (s.count == 0) return;
    const uint64_t ib = s.transform * input_distance + s.row * input_stride;
    const uint64_t ob = s.transform * output_distance + s.row * output_stride;
    if (s.first == 0) g.each(1, [&](uint64_t) { Step::template ends<T, Even>(n, in, ib, out, ob); });
    const uint64_t k0 = s.first == 0 ? 1 : s.first, end = s.first + s.count;
    if (end <= k0) return;
    g.each(end - k0, [&](uint64_t j) {
        const uint64_t k = k0 + j;
        const PairValues<T> y = Step::pair(in.get(ib + k), in.get(ib + n - k), tw[k]);
        out.put(ob + k, y.low);
        out.put(ob + n - k, y.high);
    });
}

}  // namespace vantor::real_even

#define VANTOR_CALLBACK_PARAMS \
    void *load_cb_fn, void *load_cb_data, unsigned int load_cb_lds_bytes, void *store_cb_fn, void *store_cb_data
#define VANTOR_CALLBACK_ARGS load_cb_fn, load_cb_data, load_cb_lds_bytes, store_cb_fn, store_cb_data

// Interleaved output; the store callback writes every output element.
VANTOR_KERNEL(real_post_process_kernel_interleaved_1D, (typename T, bool even, CallbackType CB), (T, even, CB),
                  (size_t N, const void* input, size_t input_distance, void* output, size_t output_distance,
                   const void* twiddles, VANTOR_CALLBACK_PARAMS),
                  (N, input, input_distance, output, output_distance, twiddles, VANTOR_CALLBACK_ARGS)) {
    vantor::real_even::process_even_1d<vantor::real_even::PostProcess, T, even>(
        N, 0, 0, vantor::aux::Interleaved<T>{static_cast<T*>(const_cast<void*>(input))}, input_distance,
        vantor::aux::store_side<T, CB>(static_cast<T*>(output), store_cb_fn, store_cb_data), output_distance,
        static_cast<const T*>(twiddles));
}

// Planar output; no callbacks.
VANTOR_KERNEL(real_post_process_kernel_planar_1D, (typename T, bool even), (T, even),
                  (size_t N, const void* input, size_t input_distance, void* output_re, void* output_im,
                   size_t output_distance, const void* twiddles),
                  (N, input, input_distance, output_re, output_im, output_distance, twiddles)) {
    using R = real_type_t<T>;
    vantor::real_even::process_even_1d<vantor::real_even::PostProcess, T, even>(
        N, 0, 0, vantor::aux::Interleaved<T>{static_cast<T*>(const_cast<void*>(input))}, input_distance,
        vantor::aux::Planar<T>{static_cast<R*>(output_re), static_cast<R*>(output_im)}, output_distance,
        static_cast<const T*>(twiddles));
}

// Interleaved input; the load callback reads every input element.
VANTOR_KERNEL(real_pre_process_kernel, (typename T, bool even, CallbackType CB), (T, even, CB),
                  (size_t N, size_t input_stride, size_t output_stride, const void* input, size_t input_distance,
                   void* output, size_t output_distance, const void* twiddles, VANTOR_CALLBACK_PARAMS),
                  (N, input_stride, output_stride, input, input_distance, output, output_distance, twiddles,
                   VANTOR_CALLBACK_ARGS)) {
    vantor::real_even::process_even_1d<vantor::real_even::PreProcess, T, even>(
        N, input_stride, output_stride,
        vantor::aux::load_side<T, CB>(static_cast<const T*>(input), load_cb_fn, load_cb_data), input_distance,
        vantor::aux::Interleaved<T>{static_cast<T*>(output)}, output_distance, static_cast<const T*>(twiddles));
}

// Planar input; no callbacks.
VANTOR_KERNEL(real_pre_process_kernel_planar, (typename T, bool even), (T, even),
                  (size_t N, size_t input_stride, size_t output_stride, const void* input_re, const void* input_im,
                   size_t input_distance, void* output, size_t output_distance, const void* twiddles),
                  (N, input_stride, output_stride, input_re, input_im, input_distance, output, output_distance,
                   twiddles)) {
    using R = real_type_t<T>;
    vantor::real_even::process_even_1d<vantor::real_even::PreProcess, T, even>(
        N, input_stride, output_stride,
        vantor::aux::Planar<T>{static_cast<R*>(const_cast<void*>(input_re)), static_cast<R*>(const_cast<void*>(input_im))},
        input_distance, vantor::aux::Interleaved<T>{static_cast<T*>(output)}, output_distance,
        static_cast<const T*>(twiddles));
}

#undef VANTOR_CALLBACK_PARAMS
#undef VANTOR_CALLBACK_ARGS
