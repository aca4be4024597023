// The radix butterflies of the pass engine: the forward R-point DFT of R complex
// values, y_k = sum_m x_m e^(-2 pi i m k / R). Used by every pass of every
// kernel family built on the engine; backward transforms run them too, on
// their inputs with the parts exchanged (direction_sign in passes.h).
#pragma once

#include <cstddef>

#include "kernels/engine/complex.h"
#include "kernels/engine/roots.h"

namespace vantor::engine {

template <typename S>
[[gnu::always_inline]] inline Cplx<S> neg(Cplx<S> a) { return {-a.x, -a.y}; }

template <typename S, size_t R>
[[gnu::always_inline]] inline S cos_of(size_t m) { return static_cast<S>(Roots<R>::cos[m]); }
template <typename S, size_t R>
[[gnu::always_inline]] inline S sin_of(size_t m) { return static_cast<S>(Roots<R>::sin[m]); }

// Odd radix (3, 5, 7, 11, 13), from the pairs x_m +- x_(R-m):
//   y_k = x_0 + sum a_m cos(2 pi m k/R) - i sum b_m sin(2 pi m k/R),  a = x_m + x_(R-m), b = x_m - x_(R-m)
// and y_(R-k) the same with the sine sum's sign flipped.
template <size_t R, typename S>
[[gnu::always_inline]] inline void odd_butterfly(Cplx<S>* x) {
    constexpr size_t h = (R - 1) / 2;
    Cplx<S> a[h], b[h];
    Cplx<S> y0 = x[0];
    #pragma GCC unroll 16
    for (size_t m = 1; m <= h; ++m) {
        a[m - 1] = add(x[m], x[R - m]);
        b[m - 1] = sub(x[m], x[R - m]);
        y0 = add(y0, a[m - 1]);
    }
    Cplx<S> y[R];
    y[0] = y0;
    #pragma GCC unroll 16
    for (size_t k = 1; k <= h; ++k) {
        Cplx<S> re = x[0];
        Cplx<S> im = {S(0), S(0)};
        #pragma GCC unroll 16
        for (size_t m = 1; m <= h; ++m) {
            const size_t e = m * k % R;  // angle 2 pi e / R; the upper half by symmetry
            const S c = e <= h ? cos_of<S, R>(e) : cos_of<S, R>(R - e);
            const S s = e <= h ? sin_of<S, R>(e) : -sin_of<S, R>(R - e);
            re = add(re, scale(a[m - 1], c));
            im = add(im, scale(b[m - 1], s));
        }
        y[k] = add(re, rot(im));
        y[R - k] = sub(re, rot(im));
    }
    #pragma GCC unroll 16
    for (size_t k = 0; k < R; ++k) x[k] = y[k];
}

template <typename S>
[[gnu::always_inline]] inline void radix2(Cplx<S>& a, Cplx<S>& b) {
    const Cplx<S> d = sub(a, b);
    a = add(a, b);  // a + b rather than 2a - d: no early overflow, no extra rounding
    b = d;
}

template <typename S>
[[gnu::always_inline]] inline void radix4(Cplx<S>& x0, Cplx<S>& x1, Cplx<S>& x2, Cplx<S>& x3) {
    const Cplx<S> t0 = add(x0, x2), t1 = sub(x0, x2);
    const Cplx<S> t2 = add(x1, x3), t3 = rot(sub(x1, x3));
    x0 = add(t0, t2);
    x2 = sub(t0, t2);
    x1 = add(t1, t3);
    x3 = sub(t1, t3);
}

// 2 x Q points, Q odd (6 = 2 x 3, 10 = 2 x 5), by the prime-factor map: no
// twiddles between the two stages. Input n = (Q n1 + 2 n2) mod 2Q, output k with
// k = k1 mod 2 and k = k2 mod Q.
template <size_t Q, typename S>
[[gnu::always_inline]] inline void prime_factor_2(Cplx<S>* x) {
    constexpr size_t n = 2 * Q;
    Cplx<S> d0[Q], d1[Q];
    #pragma GCC unroll 16
    for (size_t n2 = 0; n2 < Q; ++n2) {
        d0[n2] = x[(2 * n2) % n];
        d1[n2] = x[(Q + 2 * n2) % n];
    }
    odd_butterfly<Q>(d0);
    odd_butterfly<Q>(d1);
    #pragma GCC unroll 16
    for (size_t k2 = 0; k2 < Q; ++k2) {
        // k = k2 (mod Q): the even one of k2, k2 + Q takes the sum, the odd one the difference.
        const size_t even = k2 % 2 == 0 ? k2 : k2 + Q;
        const size_t odd = k2 % 2 == 0 ? k2 + Q : k2;
        x[even] = add(d0[k2], d1[k2]);
        x[odd] = sub(d0[k2], d1[k2]);
    }
}

// 8 points: two 4-point DFTs of the even and odd inputs, the odd ones turned by
// e^(-2 pi i k/8), then radix-2 steps.
template <typename S>
[[gnu::always_inline]] inline void radix8(Cplx<S>* x) {
    Cplx<S> e0 = x[0], e1 = x[2], e2 = x[4], e3 = x[6];
    Cplx<S> o0 = x[1], o1 = x[3], o2 = x[5], o3 = x[7];
    radix4(e0, e1, e2, e3);
    radix4(o0, o1, o2, o3);
    const S h = cos_of<S, 8>(1);
    o1 = rotate(o1, h, h);
    o2 = rot(o2);
    o3 = rot(rotate(o3, h, h));
    const Cplx<S> e[4] = {e0, e1, e2, e3}, o[4] = {o0, o1, o2, o3};
    #pragma GCC unroll 16
    for (size_t k = 0; k < 4; ++k) {
        x[k] = add(e[k], o[k]);
        x[k + 4] = sub(e[k], o[k]);
    }
}

// 16 points as 4 x 4: 4-point DFTs over x[4 n1 + n2], turned by e^(-2 pi i n2 k1/16),
// then 4-point DFTs over n2 giving y[k1 + 4 k2].
template <typename S>
[[gnu::always_inline]] inline void radix16(Cplx<S>* x) {
    Cplx<S> f[4][4];  // f[n2][k1]
    #pragma GCC unroll 16
    for (size_t n2 = 0; n2 < 4; ++n2) {
        f[n2][0] = x[n2];
        f[n2][1] = x[4 + n2];
        f[n2][2] = x[8 + n2];
        f[n2][3] = x[12 + n2];
        radix4(f[n2][0], f[n2][1], f[n2][2], f[n2][3]);
    }
    const S c1 = cos_of<S, 16>(1), s1 = sin_of<S, 16>(1), h = cos_of<S, 16>(2);
    // exponents n2 * k1: 1, 2, 3 / 2, 4, 6 / 3, 6, 9
    f[1][1] = rotate(f[1][1], c1, s1);
    f[1][2] = rotate(f[1][2], h, h);
    f[1][3] = rotate(f[1][3], s1, c1);
    f[2][1] = rotate(f[2][1], h, h);
    f[2][2] = rot(f[2][2]);
    f[2][3] = rot(rotate(f[2][3], h, h));
    f[3][1] = rotate(f[3][1], s1, c1);
    f[3][2] = rot(rotate(f[3][2], h, h));
    f[3][3] = neg(rotate(f[3][3], c1, s1));
    #pragma GCC unroll 16
    for (size_t k1 = 0; k1 < 4; ++k1) {
        radix4(f[0][k1], f[1][k1], f[2][k1], f[3][k1]);
        #pragma GCC unroll 16
        for (size_t k2 = 0; k2 < 4; ++k2) x[k1 + 4 * k2] = f[k2][k1];
    }
}

// The radices the plans use: 1 (the identity of length 1), 2, 3, 4, 5, 6, 7, 8,
// 10, 11, 13 and 16.
constexpr bool has_butterfly(size_t r) {
    return r == 1 || r == 2 || r == 3 || r == 4 || r == 5 || r == 6 || r == 7 || r == 8 || r == 10 ||
           r == 11 || r == 13 || r == 16;
}

// In place on x[0..R-1], outputs in natural order.
template <size_t R, typename S>
[[gnu::always_inline]] inline void butterfly(Cplx<S>* x) {
    static_assert(has_butterfly(R), "no butterfly for this radix");
    if constexpr (R == 2) radix2(x[0], x[1]);
    else if constexpr (R == 4) radix4(x[0], x[1], x[2], x[3]);
    else if constexpr (R == 3 || R == 5 || R == 7 || R == 11 || R == 13) odd_butterfly<R>(x);
    else if constexpr (R == 6 || R == 10) prime_factor_2<R / 2>(x);
    else if constexpr (R == 8) radix8(x);
    else if constexpr (R == 16) radix16(x);
}

}  // namespace vantor::engine
