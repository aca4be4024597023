// The large-1D twiddles of two consecutive single-precision elements at once:
// the table lookups stay one per element and level, the complex products go
// two to a vector. Each product is the same operations on the same values as
// engine::twiddle (a - b as a + (-b), sums in either order: the same bits), so
// that a tile multiplied by pairs equals one multiplied element by element.
// Where the vector instructions are missing, element by element. Included by
// auxiliary/transpose/tile.h only.
#pragma once

#include <cstdint>

#include "kernels/engine/complex.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantor::transpose {

using Float2 = TUVEX_vector_type<float, 2u>;

#if defined(__SSE2__)
// Entries a and b of a table, as one vector (a in the low half).
inline __m128 entry_pair(const Float2* table, uint32_t a, uint32_t b) {
    const __m128 lo = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(table + a));
    return _mm_loadh_pi(lo, reinterpret_cast<const __m64*>(table + b));
}

// engine::twiddle<Fwd> of both halves: v * w, or v * conj(w) backward.
template <bool Fwd>
inline __m128 twiddle_pair(__m128 v, __m128 w) {
    const __m128 wx = _mm_shuffle_ps(w, w, _MM_SHUFFLE(2, 2, 0, 0));
    const __m128 wy = _mm_shuffle_ps(w, w, _MM_SHUFFLE(3, 3, 1, 1));
    const __m128 swapped = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1));
    const __m128 p = _mm_mul_ps(v, wx);        // (v.x w.x, v.y w.x)
    const __m128 r = _mm_mul_ps(swapped, wy);  // (v.y w.y, v.x w.y)
    // Forward: (p.x - r.x, p.y + r.y); backward: (p.x + r.x, p.y - r.y).
    const __m128 sign = Fwd ? _mm_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f) : _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f);
    return _mm_add_ps(p, _mm_xor_ps(r, sign));
}
#endif

// Elements e[0] and e[1], whose products q (mod 2^32) of row and column are q0
// and q0 + dq, by their factors from TWL levels of `table` (see
// apply_large_twiddles in tile.h).
template <int TWL, bool Fwd>
inline void twiddle_two(Float2* e, uint32_t q0, uint32_t dq, const Float2* table) {
    const uint32_t q1 = q0 + dq;
#if defined(__SSE2__)
    __m128 t = entry_pair(table, q0 & 255u, q1 & 255u);
    for (int l = 1; l < TWL; ++l)
        t = twiddle_pair<true>(t, entry_pair(table, 256 * l + ((q0 >> (8 * l)) & 255u),
                                             256 * l + ((q1 >> (8 * l)) & 255u)));
    float* p = reinterpret_cast<float*>(e);
    _mm_storeu_ps(p, twiddle_pair<Fwd>(_mm_loadu_ps(p), t));
#else
    const uint32_t q[2] = {q0, q1};
    for (int k = 0; k < 2; ++k) {
        Float2 t = table[q[k] & 255u];
        for (int l = 1; l < TWL; ++l) t = engine::twiddle<true>(t, table[256 * l + ((q[k] >> (8 * l)) & 255u)]);
        e[k] = engine::twiddle<Fwd>(e[k], t);
    }
#endif
}

}  // namespace vantor::transpose
