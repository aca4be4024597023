// The radix passes of the second-generation kernels, in place in workgroup
// memory on whole complex elements: in every pass the workgroup reads the
// inputs of all its butterflies, waits, computes them and writes their outputs
// back, and waits again. Shared by the single-kernel and the block-column
// kernels: the heavy code of a unit, instantiated once per plan, precision and
// direction (and compiled twice, for the baseline x86-64 and for AVX2).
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
// What a pass keeps across a barrier lies in the engine's storage arrangement
// (PassStorage::at: real and imaginary parts apart, consecutive butterflies
// consecutive), with the twiddles staged column by column; its third array
// (for exchanges of parts) goes unused.

template <const engine::PassPlan& P, typename S>
inline engine::PassStorage<S> pass_values(tuvex::Group& g) {
    using St = engine::PassStorage<S>;
    S* re = g.storage<S>(St::template scalars<P>());
    S* im = g.storage<S>(St::template scalars<P>());
    S* tw_re = g.storage<S>(P.n);
    S* tw_im = g.storage<S>(P.n);
    return {re, im, nullptr, tw_re, tw_im};
}

namespace detail {

// Pass p: its inputs from the slots to storage; the barrier; its butterflies,
// whose outputs go back to the slots (then the closing barrier), or, in the
// last pass, stay in storage for the caller.
template <const engine::PassPlan& P, size_t p, bool Fwd, typename S>
[[gnu::always_inline]] inline void one_pass(tuvex::Group& g, S* __restrict re, S* __restrict im,
                                            engine::Cplx<S>* __restrict lds, const S* __restrict tw_re,
                                            const S* __restrict tw_im, uint64_t active) {
    using This = engine::Pass<P, p>;
    using St = engine::PassStorage<S>;
    constexpr bool last = p + 1 == P.passes;
    g.each(tuvex::Rows(P.per_block, active), This::K, [&](uint64_t q, uint64_t beta) __attribute__((always_inline)) {
        #pragma GCC unroll 16
        for (size_t k = 0; k < This::R; ++k) {
            const engine::Cplx<S> v = lds[q * P.n + This::input(beta, k)];
            re[St::template at<P, p>(q, beta, k)] = v.x;
            im[St::template at<P, p>(q, beta, k)] = v.y;
        }
    });
    // Every input of the pass is read before any output overwrites it.
    g.barrier();
    engine::each_butterfly<P, p>(g, active, [&](uint64_t q, uint64_t a, uint64_t c) __attribute__((always_inline)) {
        const uint64_t beta = a * This::L + c;
        engine::Cplx<S> x[This::R];
        #pragma GCC unroll 16
        for (size_t k = 0; k < This::R; ++k)
            x[k] = {re[St::template at<P, p>(q, beta, k)], im[St::template at<P, p>(q, beta, k)]};
        if constexpr (p > 0) {
            #pragma GCC unroll 16
            for (size_t k = 1; k < This::R; ++k) {
                const uint64_t e = (This::L - 1) + (k - 1) * This::L + c;
                x[k] = engine::twiddle<Fwd>(x[k], engine::Cplx<S>{tw_re[e], tw_im[e]});
            }
        }
        engine::butterfly<This::R, Fwd>(x);
        #pragma GCC unroll 16
        for (size_t k = 0; k < This::R; ++k) {
            if constexpr (last) {
                re[St::template at<P, p>(q, beta, k)] = x[k].x;
                im[St::template at<P, p>(q, beta, k)] = x[k].y;
            } else {
                lds[q * P.n + This::output(a, c, k)] = x[k];
            }
        }
    });
    if constexpr (!last) g.barrier();
}

template <const engine::PassPlan& P, bool Fwd, typename S, size_t... p>
[[gnu::always_inline]] inline void all_passes(tuvex::Group& g, const engine::PassStorage<S>& st,
                                              engine::Cplx<S>* lds, const engine::Cplx<S>* twiddles,
                                              uint64_t active, std::index_sequence<p...>) {
    // Staged in the phase of pass 0's reads; pass 1 reads them two barriers on.
    engine::stage_twiddles<P>(g, st.tw_re, st.tw_im, twiddles, std::make_index_sequence<P.passes - 1>{});
    (one_pass<P, p, Fwd>(g, st.re, st.im, lds, st.tw_re, st.tw_im, active), ...);
}

// Flattened: every loop body is inlined into its loop, which then vectorizes
// across butterflies. Both builds compute the same operations on the same
// values, so they give the same bits.
template <const engine::PassPlan& P, bool Fwd, typename S>
__attribute__((noinline, flatten)) void passes_baseline(tuvex::Group& g, const engine::PassStorage<S>& st,
                                                        engine::Cplx<S>* lds, const engine::Cplx<S>* twiddles,
                                                        uint64_t active) {
    all_passes<P, Fwd>(g, st, lds, twiddles, active, std::make_index_sequence<P.passes>{});
}
template <const engine::PassPlan& P, bool Fwd, typename S>
__attribute__((noinline, flatten, target("avx2"))) void passes_avx2(tuvex::Group& g,
                                                                    const engine::PassStorage<S>& st,
                                                                    engine::Cplx<S>* lds,
                                                                    const engine::Cplx<S>* twiddles, uint64_t active) {
    all_passes<P, Fwd>(g, st, lds, twiddles, active, std::make_index_sequence<P.passes>{});
}

}  // namespace detail

// Runs the passes of plan P on the first `active` slots of `lds` (slot q holds
// N elements from q N), from after the barrier that ends the load phase.
// Returns in the middle of the last pass, after its butterflies: their outputs
// y_k are in the returned storage at PassStorage::at<P, P - 1>(q, beta, k), for
// the caller to finish (large twiddles) and write with write_last_pass() in the
// same phase. Pass 0 reads no twiddle.
template <const engine::PassPlan& P, bool Fwd, typename S>
engine::PassStorage<S> run_passes(tuvex::Group& g, engine::Cplx<S>* lds, const engine::Cplx<S>* twiddles,
                                  uint64_t active) {
    const engine::PassStorage<S> st = pass_values<P, S>(g);
    if (engine::has_wide_vectors()) detail::passes_avx2<P, Fwd>(g, st, lds, twiddles, active);
    else detail::passes_baseline<P, Fwd>(g, st, lds, twiddles, active);
    return st;
}

// The end of the last pass: its outputs to their positions (beta + k L, as
// beta < L there), then the barrier after which the store phase reads them.
template <const engine::PassPlan& P, typename S>
__attribute__((noinline)) void write_last_pass(tuvex::Group& g, engine::Cplx<S>* lds,
                                               const engine::PassStorage<S>& st, uint64_t active) {
    constexpr size_t p = P.passes - 1;
    using Last = engine::Pass<P, p>;
    using St = engine::PassStorage<S>;
    engine::each_butterfly<P, p>(g, active, [&](uint64_t q, uint64_t a, uint64_t c) __attribute__((always_inline)) {
        #pragma GCC unroll 16
        for (size_t k = 0; k < Last::R; ++k) {
            const uint64_t at = St::template at<P, p>(q, a * Last::L + c, k);
            lds[q * P.n + Last::output(a, c, k)] = {st.re[at], st.im[at]};
        }
    });
    g.barrier();
}

}  // namespace vantor::stockham2
