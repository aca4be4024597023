// Complex arithmetic on the device element type, for the pass engine and every
// kernel family built on it. Named functions rather than operators: the element
// type lives in the global namespace, where operators would leak to all code.
#pragma once

#include "launch/types.h"

namespace vantor::engine {

// Glossary of the engine headers:
//   S  scalar type (float or double)      T, Cplx<S>  complex element, real part first
//   n  transform length                   p  pass index, R radix of a pass
//   L  product of the earlier radices     K  butterflies per transform (n / R)
//   m  butterflies per thread             t  threads per transform, B transforms per workgroup
//   j  rank of a thread in its transform  q  slot of the transform in the workgroup
template <typename S>
using Cplx = TUVEX_vector_type<S, 2u>;

template <typename S>
[[gnu::always_inline]] inline Cplx<S> add(Cplx<S> a, Cplx<S> b) { return {a.x + b.x, a.y + b.y}; }
template <typename S>
[[gnu::always_inline]] inline Cplx<S> sub(Cplx<S> a, Cplx<S> b) { return {a.x - b.x, a.y - b.y}; }
template <typename S>
[[gnu::always_inline]] inline Cplx<S> scale(Cplx<S> a, S c) { return {a.x * c, a.y * c}; }

// Multiplication by -i: an exchange of the parts with one sign change, exact.
template <typename S>
[[gnu::always_inline]] inline Cplx<S> rot(Cplx<S> a) {
    return {a.y, -a.x};
}

// v * w (forward) or v * conj(w) (backward). The terms are summed in this
// order, and kernel code is built without contraction into fused
// multiply-adds, so every kernel that multiplies by a twiddle rounds alike.
template <bool Fwd, typename S>
[[gnu::always_inline]] inline Cplx<S> twiddle(Cplx<S> v, Cplx<S> w) {
    if constexpr (Fwd) return {v.x * w.x - v.y * w.y, v.x * w.y + v.y * w.x};
    else return {v.x * w.x + v.y * w.y, v.y * w.x - v.x * w.y};
}

// v * (c - i s): rotation by the constant angle -2*pi*m/R whose cosine and
// sine are c and s.
template <typename S>
[[gnu::always_inline]] inline Cplx<S> rotate(Cplx<S> v, S c, S s) {
    return {v.x * c + v.y * s, v.y * c - v.x * s};
}

}  // namespace vantor::engine
