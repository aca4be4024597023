// The element-wise kernels of the real-complex copies and Hermitian conversions:
// real rows to complex ones, complex rows to their real parts, complex rows to
// their Hermitian half, Hermitian halves back to full rows by symmetry. One
// work-item per element, no workgroup memory, no barrier. Used by the units
// real2complex_embed and complex2real_embed.
//
// Indexing (every kernel, auxiliary/common/spans.h): work-item k of row r (the
// workgroup id along y) of transform b (the workgroup id along z) reads
// element b * input_distance + r * input_stride + k and writes element
// b * output_distance + r * output_stride + k, each counted in elements of its
// own array (T, or R = real_type<T>::type for real and planar arrays). Each
// kernel calls at most one user callback, on its real or Hermitian side.
#pragma once

#include <cstddef>
#include <cstdint>

#include "auxiliary/common/data_sides.h"
#include "auxiliary/common/kernel_stub.h"
#include "auxiliary/common/spans.h"
#include "launch/enums.h"
#include "launch/types.h"
#include "tuvex/phases.h"

namespace vantor::real_complex {

// f(input index, output index) for every element k < extent of this
// workgroup's work-items.
template <typename F>
inline void convert_row(uint64_t extent, size_t input_stride, size_t output_stride, size_t input_distance,
                        size_t output_distance, F f) {
    tuvex::Group g = tuvex::this_group();
    const aux::Span s = aux::span_below(g, extent);
    const uint64_t i0 = s.transform * input_distance + s.row * input_stride + s.first;
    const uint64_t o0 = s.transform * output_distance + s.row * output_stride + s.first;
    g.each(s.count, [&](uint64_t t) { f(i0 + t, o0 + t); });
}

// Hermitian expansion of this workgroup's elements k < hermitian_size of row r:
// each is copied, and every k with k != 0 and 2k != dim_0 is also written,
// conjugated, at column dim_0 - k of the mirrored row (-k1 mod dim_1, -k2 mod
// dim_2), where k1 = r mod dim_1 and k2 = r / dim_1. Each value is read once,
// so a load callback sees each element once.
template <typename T, typename In, typename Out>
inline void expand_hermitian_row(uint64_t hermitian_size, uint64_t dim_0, uint64_t dim_1, uint64_t dim_2,
                                 size_t input_stride, size_t output_stride, In in, size_t input_distance, Out out,
                                 size_t output_distance) {
    tuvex::Group g = tuvex::this_group();
    const aux::Span s = aux::span_below(g, hermitian_size);
    if (s.count == 0 || dim_1 == 0) return;
    const uint64_t k1 = s.row % dim_1, k2 = s.row / dim_1;
    const uint64_t mirror_row = (k2 != 0 ? dim_2 - k2 : 0) * dim_1 + (k1 != 0 ? dim_1 - k1 : 0);
    const uint64_t i0 = s.transform * input_distance + s.row * input_stride + s.first;
    const uint64_t o0 = s.transform * output_distance + s.row * output_stride + s.first;
    // Column dim_0 - k of the mirrored row lies at m0 - k.
    const uint64_t m0 = s.transform * output_distance + mirror_row * output_stride + dim_0;
    g.each(s.count, [&](uint64_t t) {
        const uint64_t k = s.first + t;
        const T v = in.get(i0 + t);
        out.put(o0 + t, v);
        if (k != 0 && 2 * k != dim_0) out.put(m0 - k, T{v.x, -v.y});
    });
}

}  // namespace vantor::real_complex

#define VANTOR_COPY_PARAMS(In, Out)                                                                      \
    (size_t input_size, size_t input_stride, size_t output_stride, In input, size_t input_distance,      \
     Out output, size_t output_distance, void* load_cb_fn, void* load_cb_data,                          \
     unsigned int load_cb_lds_bytes, void* store_cb_fn, void* store_cb_data)
#define VANTOR_COPY_ARGS                                                                                 \
    (input_size, input_stride, output_stride, input, input_distance, output, output_distance, load_cb_fn, \
     load_cb_data, load_cb_lds_bytes, store_cb_fn, store_cb_data)

// Row k < input_size: (input, 0). The load callback reads the real input.
VANTOR_KERNEL(real2complex_kernel, (typename T, CallbackType CB), (T, CB),
                  VANTOR_COPY_PARAMS(const real_type_t<T>*, T*), VANTOR_COPY_ARGS) {
    using R = real_type_t<T>;
    const auto in = vantor::aux::load_side<R, CB>(input, load_cb_fn, load_cb_data);
    const vantor::aux::Interleaved<T> out{output};
    vantor::real_complex::convert_row(input_size, input_stride, output_stride, input_distance, output_distance,
                             [&](uint64_t i, uint64_t o) { out.put(o, T{in.get(i), R(0)}); });
}

// Row k < input_size: the real part. The store callback writes the real output.
VANTOR_KERNEL(complex2real_kernel, (typename T, CallbackType CB), (T, CB),
                  VANTOR_COPY_PARAMS(const T*, real_type_t<T>*), VANTOR_COPY_ARGS) {
    using R = real_type_t<T>;
    const vantor::aux::Interleaved<T> in{const_cast<T*>(input)};
    const auto out = vantor::aux::store_side<R, CB>(output, store_cb_fn, store_cb_data);
    vantor::real_complex::convert_row(input_size, input_stride, output_stride, input_distance, output_distance,
                             [&](uint64_t i, uint64_t o) { out.put(o, in.get(i).x); });
}

// Elements 0 to input_size / 2 of each row, interleaved; the store callback
// writes the Hermitian output.
VANTOR_KERNEL(complex2hermitian_kernel, (typename T, CallbackType CB), (T, CB),
                  VANTOR_COPY_PARAMS(const T*, T*), VANTOR_COPY_ARGS) {
    const vantor::aux::Interleaved<T> in{const_cast<T*>(input)};
    const auto out = vantor::aux::store_side<T, CB>(output, store_cb_fn, store_cb_data);
    vantor::real_complex::convert_row(input_size / 2 + 1, input_stride, output_stride, input_distance, output_distance,
                             [&](uint64_t i, uint64_t o) { out.put(o, in.get(i)); });
}

// The same into a planar pair; no callbacks.
VANTOR_KERNEL(complex2hermitian_kernel, (typename T), (T),
                  (size_t input_size, size_t input_stride, size_t output_stride, const T* input,
                   size_t input_distance, real_type_t<T>* output_re, real_type_t<T>* output_im,
                   size_t output_distance),
                  (input_size, input_stride, output_stride, input, input_distance, output_re, output_im,
                   output_distance)) {
    const vantor::aux::Interleaved<T> in{const_cast<T*>(input)};
    const vantor::aux::Planar<T> out{output_re, output_im};
    vantor::real_complex::convert_row(input_size / 2 + 1, input_stride, output_stride, input_distance, output_distance,
                             [&](uint64_t i, uint64_t o) { out.put(o, in.get(i)); });
}

// Hermitian rows of hermitian_size elements expanded to full rows of dim_0; the
// load callback reads the Hermitian input, both writes are direct.
VANTOR_KERNEL(hermitian2complex_kernel, (typename T, CallbackType CB), (T, CB),
                  (size_t hermitian_size, size_t dim_0, size_t dim_1, size_t dim_2, size_t input_stride,
                   size_t output_stride, T* input, size_t input_distance, T* output, size_t output_distance,
                   void* load_cb_fn, void* load_cb_data, unsigned int load_cb_lds_bytes, void* store_cb_fn,
                   void* store_cb_data),
                  (hermitian_size, dim_0, dim_1, dim_2, input_stride, output_stride, input, input_distance, output,
                   output_distance, load_cb_fn, load_cb_data, load_cb_lds_bytes, store_cb_fn, store_cb_data)) {
    vantor::real_complex::expand_hermitian_row<T>(hermitian_size, dim_0, dim_1, dim_2, input_stride, output_stride,
                                         vantor::aux::load_side<T, CB>(input, load_cb_fn, load_cb_data),
                                         input_distance, vantor::aux::Interleaved<T>{output}, output_distance);
}

// The same from a planar pair; no callbacks.
VANTOR_KERNEL(hermitian2complex_kernel, (typename T), (T),
                  (size_t hermitian_size, size_t dim_0, size_t dim_1, size_t dim_2, size_t input_stride,
                   size_t output_stride, real_type_t<T>* input_re, real_type_t<T>* input_im,
                   size_t input_distance, T* output, size_t output_distance),
                  (hermitian_size, dim_0, dim_1, dim_2, input_stride, output_stride, input_re, input_im,
                   input_distance, output, output_distance)) {
    vantor::real_complex::expand_hermitian_row<T>(hermitian_size, dim_0, dim_1, dim_2, input_stride, output_stride,
                                         vantor::aux::Planar<T>{input_re, input_im}, input_distance,
                                         vantor::aux::Interleaved<T>{output}, output_distance);
}

#undef VANTOR_COPY_PARAMS
#undef VANTOR_COPY_ARGS
