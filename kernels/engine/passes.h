// The radix passes of one transform, run by each of its t threads: pass 0 on the
// elements the thread loaded, the exchanges through the transform's LDS slot
// (real parts, then imaginary parts) between passes, the last pass leaving the
// thread's outputs in its registers. The heavy part of every kernel built on the
// engine: instantiated once per plan, precision and direction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "kernels/engine/butterfly.h"
#include "kernels/engine/pass_plan.h"
#include "tuvex/kernel.h"

namespace vantor::engine {

// Register layout in every pass: v[i * R_p + k] is input (before the butterfly)
// or output (after it) k of the thread's i-th butterfly, beta = j * m_p + i.
// Inputs sit at positions beta + k * K_p, outputs at
// (beta / L_p) * L_p * R_p + beta mod L_p + k * L_p.
template <const PassPlan& P, size_t p>
struct Pass {
    static constexpr size_t R = P.radix[p];
    static constexpr size_t L = P.span(p);
    static constexpr size_t K = P.butterflies(p);
    static constexpr size_t m = P.thread_butterflies(p);

    static constexpr uint64_t input(uint64_t beta, size_t k) { return beta + k * K; }
    static constexpr uint64_t output(uint64_t beta, size_t k) { return beta / L * L * R + beta % L + k * L; }
};

// One half (real or imaginary parts) of the exchange from pass p to pass p + 1.
// Every thread of the workgroup reaches both barriers, active or not.
template <const PassPlan& P, size_t p, size_t part, typename S>
inline void exchange_half(Cplx<S>* v, S* slot, uint64_t j, bool active) {
    using From = Pass<P, p>;
    using To = Pass<P, p + 1>;
    if (active) {
        for (size_t i = 0; i < From::m; ++i)
            for (size_t k = 0; k < From::R; ++k)
                slot[From::output(j * From::m + i, k)] = part == 0 ? v[i * From::R + k].x : v[i * From::R + k].y;
    }
    tuvex::barrier();
    if (active) {
        for (size_t i = 0; i < To::m; ++i)
            for (size_t k = 0; k < To::R; ++k) {
                const S value = slot[To::input(j * To::m + i, k)];
                if (part == 0) v[i * To::R + k].x = value;
                else v[i * To::R + k].y = value;
            }
    }
    // The next write into the slot (the other half, or the next pass boundary)
    // must wait until every thread has read this half.
    tuvex::barrier();
}

// One butterfly of pass p on its R inputs x[0..R), in place: inputs 1 to R - 1
// multiplied by their twiddles (p > 0; the conjugates backward), then the
// radix-R butterfly. `column` is the butterfly's twiddle column beta mod L_p.
template <const PassPlan& P, size_t p, bool Fwd, typename S>
inline void pass_butterfly(Cplx<S>* x, const Cplx<S>* twiddles, uint64_t column) {
    using This = Pass<P, p>;
    if constexpr (p > 0) {
        // Pass p owns table entries L_p - 1 onwards, R_p - 1 per twiddle column.
        const Cplx<S>* w = twiddles + (This::L - 1) + column * (This::R - 1);
        for (size_t k = 1; k < This::R; ++k) x[k] = twiddle<Fwd>(x[k], w[k - 1]);
    }
    butterfly<This::R, Fwd>(x);
}

template <const PassPlan& P, size_t p, bool Fwd, typename S>
inline void radix_pass(Cplx<S>* v, const Cplx<S>* twiddles, uint64_t j) {
    using This = Pass<P, p>;
    for (size_t i = 0; i < This::m; ++i)
        pass_butterfly<P, p, Fwd>(v + i * This::R, twiddles, (j * This::m + i) % This::L);
}

template <const PassPlan& P, bool Fwd, typename S, size_t... p>
inline void run_passes(Cplx<S>* v, const Cplx<S>* twiddles, S* slot, uint64_t j, bool active,
                       std::index_sequence<p...>) {
    auto one = [&](auto pass) {
        constexpr size_t index = decltype(pass)::value;
        if constexpr (index > 0) {
            exchange_half<P, index - 1, 0>(v, slot, j, active);
            exchange_half<P, index - 1, 1>(v, slot, j, active);
        }
        if (active) radix_pass<P, index, Fwd>(v, twiddles, j);
    };
    (one(std::integral_constant<size_t, p>{}), ...);
}

// All passes of a transform for thread j of its t threads. `v` holds the
// thread's pass-0 inputs on entry and its last-pass outputs on return; `slot` is
// the transform's N scalars of LDS (unused with one pass). Inactive threads (no
// transform) touch neither registers nor LDS but reach every barrier. Out of
// line: the 16 layout, stride and callback variants of a direction share it.
template <const PassPlan& P, bool Fwd, typename S>
__attribute__((noinline)) void passes(Cplx<S>* v, const Cplx<S>* twiddles, S* slot, uint64_t j, bool active) {
    static_assert(plan_is_whole(P));
    run_passes<P, Fwd>(v, twiddles, slot, j, active, std::make_index_sequence<P.passes>{});
}

}  // namespace vantor::engine
