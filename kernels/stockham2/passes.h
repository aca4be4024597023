// The radix passes of the second-generation kernels, in place in workgroup
// memory on whole complex elements: in every pass the workgroup reads the
// inputs of all its butterflies, waits, computes them and writes their outputs
// back, and waits again. Shared by the single-kernel and the block-column
// kernels: the heavy code of a unit, instantiated once per plan, precision and
// direction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "kernels/engine/pass_plan.h"
#include "kernels/engine/passes.h"
#include "tuvex/phases.h"

namespace vantor::stockham2 {

// The loops run over (slot q, butterfly beta) of each pass, beta < K_p: the GPU's
// rank j takes beta = j, j + t, ... and leaves the rest idle, which no loop
// needs to spell out. Slots q >= `active` hold no transform: the work-items
// that would compute them have left the kernel, and only reach the barriers.

// Where a pass keeps its values across a barrier: the engine's storage
// arrangement (input k of butterfly beta of slot q at (k B + q) K_p + beta, real
// and imaginary parts apart), without the engine's third array.
template <const engine::PassPlan& P, typename S>
inline engine::PassStorage<S> pass_values(tuvex::Group& g) {
    S* re = g.storage<S>(P.per_block * P.n);
    S* im = g.storage<S>(P.per_block * P.n);
    return {re, im, nullptr};
}

namespace detail {

template <const engine::PassPlan& P, size_t p, bool Fwd, typename S>
inline void one_pass(tuvex::Group& g, const engine::PassStorage<S>& st, engine::Cplx<S>* lds,
                     const engine::Cplx<S>* twiddles, uint64_t active) {
    using This = engine::Pass<P, p>;
    using St = engine::PassStorage<S>;
    constexpr bool last = p + 1 == P.passes;
    g.each(P.per_block, This::K, [&](uint64_t q, uint64_t beta) {
        if (q >= active) return;
        for (size_t k = 0; k < This::R; ++k) {
            const engine::Cplx<S> v = lds[q * P.n + This::input(beta, k)];
            st.re[St::template at<P, p>(q, beta, k)] = v.x;
            st.im[St::template at<P, p>(q, beta, k)] = v.y;
        }
    });
    // Every input of the pass is read before any output overwrites it.
    g.barrier();
    engine::each_butterfly<P, p>(g, active, [&](uint64_t q, uint64_t beta) {
        engine::Cplx<S> x[This::R];
        for (size_t k = 0; k < This::R; ++k)
            x[k] = {st.re[St::template at<P, p>(q, beta, k)], st.im[St::template at<P, p>(q, beta, k)]};
        engine::pass_butterfly<P, p, Fwd>(x, twiddles, beta % This::L);
        for (size_t k = 0; k < This::R; ++k) {
            if constexpr (last) {
                st.re[St::template at<P, p>(q, beta, k)] = x[k].x;
                st.im[St::template at<P, p>(q, beta, k)] = x[k].y;
            } else {
                lds[q * P.n + This::output(beta, k)] = x[k];
            }
        }
    });
    if constexpr (!last) g.barrier();
}

template <const engine::PassPlan& P, bool Fwd, typename S, size_t... p>
inline void all_passes(tuvex::Group& g, const engine::PassStorage<S>& st, engine::Cplx<S>* lds,
                       const engine::Cplx<S>* twiddles, uint64_t active, std::index_sequence<p...>) {
    (one_pass<P, p, Fwd>(g, st, lds, twiddles, active), ...);
}

}  // namespace detail

// Runs the passes of plan P on the first `active` slots of `lds` (slot q holds
// N elements from q N), from after the barrier that ends the load phase.
// Returns in the middle of the last pass, after its butterflies: their outputs
// y_k are in the returned storage at PassStorage::at<P, P - 1>(q, beta, k), for
// the caller to finish (large twiddles) and write with write_last_pass() in the
// same phase. Pass 0 reads no twiddle.
template <const engine::PassPlan& P, bool Fwd, typename S>
__attribute__((noinline)) engine::PassStorage<S> run_passes(tuvex::Group& g, engine::Cplx<S>* lds,
                                                            const engine::Cplx<S>* twiddles, uint64_t active) {
    const engine::PassStorage<S> st = pass_values<P, S>(g);
    detail::all_passes<P, Fwd>(g, st, lds, twiddles, active, std::make_index_sequence<P.passes>{});
    return st;
}

// The end of the last pass: its outputs to their positions (beta + k L, as
// beta < L there), then the barrier after which the store phase reads them.
template <const engine::PassPlan& P, typename S>
__attribute__((noinline)) void write_last_pass(tuvex::Group& g, engine::Cplx<S>* lds,
                                               const engine::PassStorage<S>& st, uint64_t active) {
    using Last = engine::Pass<P, P.passes - 1>;
    using St = engine::PassStorage<S>;
    engine::each_butterfly<P, P.passes - 1>(g, active, [&](uint64_t q, uint64_t beta) {
        for (size_t k = 0; k < Last::R; ++k) {
            const uint64_t at = St::template at<P, P.passes - 1>(q, beta, k);
            lds[q * P.n + Last::output(beta, k)] = {st.re[at], st.im[at]};
        }
    });
    g.barrier();
}

}  // namespace vantor::stockham2
