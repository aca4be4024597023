// The Bluestein kernels and their launch stubs: the chirp sequence and the
// element-wise multiplies of the input step, the spectrum product and the output
// step. Used by the bluestein unit, which registers and launches them.
//
// Glossary: N the transform length, M the padded length, k the element of a
// sequence, q the sequence (every index of the higher dimensions and the batch),
// io and oo the input and output offsets of sequence q, si0 and so0 the element
// strides. Positions are counted in elements of T on interleaved sides and in
// elements of the scalar on planar ones (both arrays of a pair alike).
#pragma once

#include <cstddef>
#include <cstdint>

#include "auxiliary/common/spans.h"
#include "kernels/engine/complex.h"
#include "kernels/engine/io.h"
#include "launch/enums.h"
#include "launch/types.h"
#include "tuvex/launch_stub.h"
#include "tuvex/phases.h"

namespace vantor::bluestein {

// Threads per workgroup of every launch, which is also every kernel's largest
// workgroup.
inline constexpr uint32_t kBlock = 64;

// The large-twiddle table: levels of 256 entries, level j for bits 8j to 8j + 7
// of an index; the chirp uses at most four levels.
inline constexpr uint64_t kLevelEntries = 256;
inline constexpr int kMaxLevels = 4;

// The multiply kinds, as the launch derives them from the node's scheme.
enum MulKind : int {
    kSpectrumProduct = 0,  // two length-M sequences, element by element
    kInputStep = 1,        // input times the conjugated chirp, zero-padded to M
    kOutputStep = 2,       // the first N values of the convolution times the conjugated chirp, over M
};

// a * b and a * conj(b): the engine's twiddle products, forward and backward.
template <typename T>
inline T mul(T a, T b) { return engine::twiddle<true>(a, b); }
template <typename T>
inline T mul_conj(T a, T b) { return engine::twiddle<false>(a, b); }

// The table factor of index k: one entry per level, multiplied in level order;
// 0 for a level count outside 1 to 4. Every digit is masked to its level, so
// the table is never read beyond its levels, whatever k.
template <typename T>
inline T chirp_factor(const T* table, uint64_t k, int twl) {
    if (twl < 1 || twl > kMaxLevels) return T{0, 0};
    T w = table[k & (kLevelEntries - 1)];
    for (int j = 1; j < twl; ++j)
        w = mul(w, table[kLevelEntries * j + ((k >> (8 * j)) & (kLevelEntries - 1))]);
    return w;
}

// Thread t of the chirp: the length-M sequence, twice (from 0 and from M). A
// thread below N writes c_t and its mirror c_{M-t}; threads N to M - N the zeros
// between; later threads nothing. t * t wraps in 64 bits before the modulo.
template <typename T>
inline void chirp_at(uint64_t t, uint64_t n, uint64_t m, T* out, const T* table, int twl, int dir) {
    using S = real_type_t<T>;
    if (t < n) {
        const T w = chirp_factor(table, (t * t) % (2 * n), twl);
        const T c{w.x, static_cast<S>(dir) * w.y};
        out[t] = c;
        out[m + t] = c;
        if (t > 0) {
            out[m - t] = c;
            out[2 * m - t] = c;
        }
    } else if (t <= m - n) {
        out[t] = T{0, 0};
        out[m + t] = T{0, 0};
    }
}

// What every multiply kernel receives besides its buffers.
struct MulShape {
    uint64_t numof;  // elements per sequence: M, or N in the output step
    uint64_t total;  // threads that work: sequences x numof
    uint64_t n, m;
    size_t dim;
    const size_t* lengths;
    const size_t* stride_in;
    const size_t* stride_out;
};

// Thread t (below total) of a multiply of kind K. `In` and `Out` are the
// engine's sides (an interleaved array or a planar pair); with CALLBACK_USER the
// input step loads its input and the output step stores its result through the
// user callbacks (engine::load_element, store_element), every other access is
// plain.
template <MulKind K, CallbackType CB, typename T, typename In, typename Out>
inline void multiply_at(uint64_t t, const MulShape& s, In in, Out out, const engine::Callbacks& cb) {
    using S = real_type_t<T>;
    const uint64_t k = t % s.numof, q = t / s.numof;
    const uint64_t at_out = engine::transform_offset(q, s.dim, s.lengths, s.stride_out) + k * s.stride_out[0];
    if constexpr (K == kSpectrumProduct) {
        // One factor sequence serves every sequence: its position has no io.
        out.put(at_out, mul(in.get(k * s.stride_in[0]), out.get(at_out)));
    } else {
        const uint64_t at_in = engine::transform_offset(q, s.dim, s.lengths, s.stride_in) + k * s.stride_in[0];
        if constexpr (K == kInputStep) {
            if (k < s.n) {
                const T x = engine::load_element<T, CB>(in, at_in, cb);
                out.put(s.m + at_out, mul_conj(x, out.get(k)));
            } else {
                out.put(s.m + at_out, T{0, 0});
            }
        } else {
            const S inv_m = S(1) / static_cast<S>(s.m);
            const T y = engine::scale(mul_conj(in.get(2 * s.m + at_in), in.get(k)), inv_m);
            engine::store_element<T, CB>(out, at_out, y, cb);
        }
    }
}

// The body of every multiply kernel: one loop over the workgroup's threads below
// total. A kind outside 0 to 2 does nothing. (A loop per kind gains nothing: the
// index arithmetic keeps these loops scalar, and it only adds code.)
template <typename T, CallbackType CB, typename In, typename Out>
inline void multiply(const MulShape& s, In in, Out out, int mul_kind, const engine::Callbacks& cb) {
    tuvex::Group g = tuvex::this_group();
    const aux::Span threads = aux::span_below(g, s.total);
    g.each(threads.count, [&](uint64_t i) {
        const uint64_t t = threads.first + i;
        switch (mul_kind) {
            case kSpectrumProduct: multiply_at<kSpectrumProduct, CB, T>(t, s, in, out, cb); break;
            case kInputStep: multiply_at<kInputStep, CB, T>(t, s, in, out, cb); break;
            case kOutputStep: multiply_at<kOutputStep, CB, T>(t, s, in, out, cb); break;
            default: break;
        }
    });
}

}  // namespace vantor::bluestein

// The kernels, under the names and parameter lists the code container carries.
// One thread per chirp position 0 to M - N (each writing up to four elements).
template <typename T>
TUVEX_KERNEL void chirp_device(size_t N, size_t M, T* output, T* large_twiddles, int twl, int dir) {
    tuvex::Group g = tuvex::this_group();
    const uint64_t first = g.id() * ::vantor::bluestein::kBlock;
    g.each(::vantor::bluestein::kBlock,
           [&](uint64_t i) { ::vantor::bluestein::chirp_at(first + i, N, M, output, large_twiddles, twl, dir); });
}

// The multiply kernels' parameters up to mul_kind, around the buffers.
#define VANTOR_MUL_HEAD size_t numof, size_t total, size_t N, size_t M
#define VANTOR_MUL_TAIL \
    size_t dim, const size_t *lengths, const size_t *stride_in, const size_t *stride_out, int dir, int mul_kind
#define VANTOR_MUL_CALLBACKS \
    void *load_cb_fn, void *load_cb_data, unsigned int load_cb_lds_bytes, void *store_cb_fn, void *store_cb_data
#define VANTOR_MUL_SHAPE \
    ::vantor::bluestein::MulShape { numof, total, N, M, dim, lengths, stride_in, stride_out }

// Interleaved on both sides: the only kernel with callbacks. The input is read,
// never written; the engine's side and the callbacks take it as T*.
template <typename T, CallbackType CB>
TUVEX_KERNEL void mul_device_I_I(VANTOR_MUL_HEAD, const T* input, T* output, VANTOR_MUL_TAIL, VANTOR_MUL_CALLBACKS) {
    ::vantor::bluestein::multiply<T, CB>(
        VANTOR_MUL_SHAPE, ::vantor::engine::Interleaved<T>{const_cast<T*>(input)},
        ::vantor::engine::Interleaved<T>{output}, mul_kind,
        ::vantor::engine::Callbacks{load_cb_fn, load_cb_data, store_cb_fn, store_cb_data});
}

template <typename T>
TUVEX_KERNEL void mul_device_I_P(VANTOR_MUL_HEAD, const T* input, real_type_t<T>* output_re,
                                 real_type_t<T>* output_im, VANTOR_MUL_TAIL) {
    ::vantor::bluestein::multiply<T, CALLBACK_NONE>(VANTOR_MUL_SHAPE,
                                                    ::vantor::engine::Interleaved<T>{const_cast<T*>(input)},
                                                    ::vantor::engine::Planar<T>{output_re, output_im}, mul_kind, {});
}

template <typename T>
TUVEX_KERNEL void mul_device_P_I(VANTOR_MUL_HEAD, const real_type_t<T>* input_re, const real_type_t<T>* input_im,
                                 T* output, VANTOR_MUL_TAIL) {
    using R = real_type_t<T>;
    ::vantor::bluestein::multiply<T, CALLBACK_NONE>(
        VANTOR_MUL_SHAPE, ::vantor::engine::Planar<T>{const_cast<R*>(input_re), const_cast<R*>(input_im)},
        ::vantor::engine::Interleaved<T>{output}, mul_kind, {});
}

template <typename T>
TUVEX_KERNEL void mul_device_P_P(VANTOR_MUL_HEAD, const real_type_t<T>* input_re, const real_type_t<T>* input_im,
                                 real_type_t<T>* output_re, real_type_t<T>* output_im, VANTOR_MUL_TAIL) {
    using R = real_type_t<T>;
    ::vantor::bluestein::multiply<T, CALLBACK_NONE>(
        VANTOR_MUL_SHAPE, ::vantor::engine::Planar<T>{const_cast<R*>(input_re), const_cast<R*>(input_im)},
        ::vantor::engine::Planar<T>{output_re, output_im}, mul_kind, {});
}

// Launch stubs: each passes its own address and its parameters to the runtime.
#define VANTOR_STUB_OF(kernel, ...) reinterpret_cast<const void*>(&TUVEX_STUB_NAME(kernel)<__VA_ARGS__>)

template <typename T>
TUVEX_STUB void TUVEX_STUB_NAME(chirp_device)(size_t N, size_t M, T* output, T* large_twiddles, int twl, int dir) {
    ::tuvex::launch_from_stub(VANTOR_STUB_OF(chirp_device, T), N, M, output, large_twiddles, twl, dir);
}

template <typename T, CallbackType CB>
TUVEX_STUB void TUVEX_STUB_NAME(mul_device_I_I)(VANTOR_MUL_HEAD, const T* input, T* output, VANTOR_MUL_TAIL,
                                                VANTOR_MUL_CALLBACKS) {
    ::tuvex::launch_from_stub(VANTOR_STUB_OF(mul_device_I_I, T, CB), numof, total, N, M, input, output, dim, lengths,
                              stride_in, stride_out, dir, mul_kind, load_cb_fn, load_cb_data, load_cb_lds_bytes,
                              store_cb_fn, store_cb_data);
}

template <typename T>
TUVEX_STUB void TUVEX_STUB_NAME(mul_device_I_P)(VANTOR_MUL_HEAD, const T* input, real_type_t<T>* output_re,
                                                real_type_t<T>* output_im, VANTOR_MUL_TAIL) {
    ::tuvex::launch_from_stub(VANTOR_STUB_OF(mul_device_I_P, T), numof, total, N, M, input, output_re, output_im, dim,
                              lengths, stride_in, stride_out, dir, mul_kind);
}

template <typename T>
TUVEX_STUB void TUVEX_STUB_NAME(mul_device_P_I)(VANTOR_MUL_HEAD, const real_type_t<T>* input_re,
                                                const real_type_t<T>* input_im, T* output, VANTOR_MUL_TAIL) {
    ::tuvex::launch_from_stub(VANTOR_STUB_OF(mul_device_P_I, T), numof, total, N, M, input_re, input_im, output, dim,
                              lengths, stride_in, stride_out, dir, mul_kind);
}

template <typename T>
TUVEX_STUB void TUVEX_STUB_NAME(mul_device_P_P)(VANTOR_MUL_HEAD, const real_type_t<T>* input_re,
                                                const real_type_t<T>* input_im, real_type_t<T>* output_re,
                                                real_type_t<T>* output_im, VANTOR_MUL_TAIL) {
    ::tuvex::launch_from_stub(VANTOR_STUB_OF(mul_device_P_P, T), numof, total, N, M, input_re, input_im, output_re,
                              output_im, dim, lengths, stride_in, stride_out, dir, mul_kind);
}

#undef VANTOR_STUB_OF
#undef VANTOR_MUL_HEAD
#undef VANTOR_MUL_TAIL
#undef VANTOR_MUL_CALLBACKS
#undef VANTOR_MUL_SHAPE
