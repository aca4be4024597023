// The transposes' moves of whole vectors and cache lines, on the CPU device:
// output written around the caches as whole, aligned cache lines with
// non-temporal (streaming) stores, and planar input joined into (re, im) pairs
// a vector at a time. An ordinary store first reads the line it writes into
// the cache, so a transpose that writes far more than the caches hold moves
// each output byte twice over the memory bus (read, then written back) where a
// copy moves it once; a streaming store of a whole line skips the read. Each
// move has a plain fallback where the vector instructions are missing.
// Included by auxiliary/transpose/tile.h only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantor::transpose {

inline constexpr uint64_t kLineBytes = 64;

// A launch streams its output when it writes at least this much: then its input
// and output together exceed the last-level cache of the CPUs the device runs
// on, and the lines written first would have left the cache before the next
// kernel reads them anyway. A smaller launch keeps its output in the cache for
// the kernel after it.
inline constexpr uint64_t kStreamFrom = uint64_t{16} << 20;

inline bool line_aligned(const void* p) { return reinterpret_cast<uintptr_t>(p) % kLineBytes == 0; }

// One line from `from` (any alignment) to `to` (line-aligned), as it is.
inline void stream_line(void* to, const void* from) {
#if defined(__SSE2__)
    auto* d = static_cast<__m128i*>(to);
    const auto* s = static_cast<const __m128i*>(from);
    for (int k = 0; k < 4; ++k) _mm_stream_si128(d + k, _mm_loadu_si128(s + k));
#else
    std::memcpy(to, from, kLineBytes);
#endif
}

// One line of the real (component 0) or imaginary (1) parts of the line's worth
// of (re, im) pairs at `pairs` (two lines), to `to` (line-aligned). A side
// of two arrays writes a whole row of one before the other: stores to rows at
// the same place of two large arrays in turn, a vector or a line at a time,
// are slower than whole rows in turn.
template <int Component>
inline void stream_parts_line(float* to, const float* pairs) {
#if defined(__SSE2__)
    for (int k = 0; k < 4; ++k) {
        const __m128 a = _mm_loadu_ps(pairs + 8 * k), b = _mm_loadu_ps(pairs + 8 * k + 4);
        constexpr int kPick = Component == 0 ? _MM_SHUFFLE(2, 0, 2, 0) : _MM_SHUFFLE(3, 1, 3, 1);
        _mm_stream_ps(to + 4 * k, _mm_shuffle_ps(a, b, kPick));
    }
#else
    for (int k = 0; k < 16; ++k) to[k] = pairs[2 * k + Component];
#endif
}

template <int Component>
inline void stream_parts_line(double* to, const double* pairs) {
#if defined(__SSE2__)
    for (int k = 0; k < 4; ++k) {
        const __m128d a = _mm_loadu_pd(pairs + 4 * k), b = _mm_loadu_pd(pairs + 4 * k + 2);
        _mm_stream_pd(to + 2 * k, Component == 0 ? _mm_unpacklo_pd(a, b) : _mm_unpackhi_pd(a, b));
    }
#else
    for (int k = 0; k < 8; ++k) to[k] = pairs[2 * k + Component];
#endif
}

// The kJoin<S> consecutive real parts at `re` and imaginary parts at `im`
// joined into (re, im) pairs, pair k to to + k * pitch (in pairs).
template <typename S>
inline constexpr uint64_t kJoin = 16 / sizeof(S);

inline void join_pairs(float* to, uint64_t pitch, const float* re, const float* im) {
#if defined(__SSE2__)
    const __m128 r = _mm_loadu_ps(re), i = _mm_loadu_ps(im);
    const __m128 lo = _mm_unpacklo_ps(r, i), hi = _mm_unpackhi_ps(r, i);
    _mm_storel_pi(reinterpret_cast<__m64*>(to), lo);
    _mm_storeh_pi(reinterpret_cast<__m64*>(to + 2 * pitch), lo);
    _mm_storel_pi(reinterpret_cast<__m64*>(to + 4 * pitch), hi);
    _mm_storeh_pi(reinterpret_cast<__m64*>(to + 6 * pitch), hi);
#else
    for (int k = 0; k < 4; ++k) to[2 * k * pitch] = re[k], to[2 * k * pitch + 1] = im[k];
#endif
}

inline void join_pairs(double* to, uint64_t pitch, const double* re, const double* im) {
#if defined(__SSE2__)
    const __m128d r = _mm_loadu_pd(re), i = _mm_loadu_pd(im);
    _mm_storeu_pd(to, _mm_unpacklo_pd(r, i));
    _mm_storeu_pd(to + 2 * pitch, _mm_unpackhi_pd(r, i));
#else
    for (int k = 0; k < 2; ++k) to[2 * k * pitch] = re[k], to[2 * k * pitch + 1] = im[k];
#endif
}

// Streaming stores are not ordered with the stores after them: the workgroup
// that made them fences them before it ends, so that whoever learns of its end
// (the launch's completion, the next kernel) sees them.
inline void stream_fence() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

}  // namespace vantor::transpose
