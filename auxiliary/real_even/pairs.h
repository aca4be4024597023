// The arithmetic of the even-length real pre- and post-processing: how one
// index pair (k, N - k) and the special indices 0, N and N / 2 of a real
// transform of length 2N are computed from the half-length complex transform
// and back. Shared by the plain and the transposing kernels, so both give bit
// for bit the same values.
//
// Post-processing (forward): Z is the forward transform of length N of the
// pairs z[n] = x[2n] + i x[2n + 1] of the real sequence x of length 2N; X = the
// first N + 1 values of the transform of x. With t = exp(-2 pi i k / 2N):
//   a = (Z[k] + conj Z[N-k]) / 2, d = (Z[k] - conj Z[N-k]) / 2,
//   X[k] = a - i t d, X[N-k] = conj(a + i t d),
//   X[0] = Re Z[0] + Im Z[0], X[N] = Re Z[0] - Im Z[0], X[N/2] = conj Z[N/2].
// Pre-processing (backward), the same steps undone without the halving, so
// that the backward transform of length N gives 2N times the pairs:
//   A = X[k] + conj X[N-k], D = X[k] - conj X[N-k],
//   Y[k] = A + i conj(t) D, Y[N-k] = conj(A - i conj(t) D),
//   Y[0] = (X[0] + X[N]) + i (X[0] - X[N]) (X[N] not conjugated), Y[N/2] = 2 conj X[N/2].
#pragma once

#include "launch/types.h"

namespace vantor::real_even {

// The two results of one index pair: at k and at N - k.
template <typename T>
struct PairValues {
    T low;
    T high;
};

// The halving is a multiplication by 0.5.
template <typename T>
inline PairValues<T> post_pair(T p, T q, T t) {
    using S = real_type_t<T>;
    const S half = S(0.5);
    const T a{half * (p.x + q.x), half * (p.y - q.y)};
    const T d{half * (p.x - q.x), half * (p.y + q.y)};
    const T td{t.x * d.x - t.y * d.y, t.x * d.y + t.y * d.x};
    return {T{a.x + td.y, a.y - td.x}, T{a.x - td.y, -(a.y + td.x)}};
}

template <typename T>
inline PairValues<T> pre_pair(T p, T q, T t) {
    const T a{p.x + q.x, p.y - q.y};
    const T d{p.x - q.x, p.y + q.y};
    const T ctd{t.x * d.x + t.y * d.y, t.x * d.y - t.y * d.x};
    return {T{a.x - ctd.y, a.y + ctd.x}, T{a.x + ctd.y, -(a.y - ctd.x)}};
}

// X[0] (low) and X[N] (high) from Z[0]; both imaginary parts exactly 0.
template <typename T>
inline PairValues<T> post_ends(T z0) {
    using S = real_type_t<T>;
    return {T{z0.x + z0.y, S(0)}, T{z0.x - z0.y, S(0)}};
}

template <typename T>
inline T post_middle(T z) {
    return T{z.x, -z.y};
}

// Y[0] from X[0] and X[N].
template <typename T>
inline T pre_ends(T x0, T xn) {
    const T s{x0.x + xn.x, x0.y + xn.y};
    const T d{x0.x - xn.x, x0.y - xn.y};
    return T{s.x - d.y, s.y + d.x};
}

template <typename T>
inline T pre_middle(T x) {
    return T{2 * x.x, -(2 * x.y)};
}

}  // namespace vantor::real_even
