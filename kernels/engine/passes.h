// The radix passes of a workgroup's transforms in the phase form: pass 0 on the
// elements loaded into per-work-item storage, the exchanges through each
// transform's LDS slot (real parts, then imaginary parts) between passes, the
// last pass leaving its outputs in storage for the stores. The heavy part of
// every kernel built on the engine: instantiated once per plan, precision and
// direction, and shared by the layout, stride and callback variants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "kernels/engine/butterfly.h"
#include "kernels/engine/pass_plan.h"
#include "tuvex/phases.h"

namespace vantor::engine {

// Butterfly beta of pass p (0 <= beta < K_p) takes its inputs at positions
// beta + k * K_p and puts output k at (beta / L_p) * L_p * R_p + beta mod L_p + k * L_p.
// Thread j of a transform computes beta = j * m_p + i, i < m_p: in the phase
// form, the loops run over (slot q, beta) and work-item q * t + j owns exactly
// those butterflies.
template <const PassPlan& P, size_t p>
struct Pass {
    static constexpr size_t R = P.radix[p];
    static constexpr size_t L = P.span(p);
    static constexpr size_t K = P.butterflies(p);
    static constexpr size_t m = P.thread_butterflies(p);

    static constexpr uint64_t input(uint64_t beta, size_t k) { return beta + k * K; }
    static constexpr uint64_t output(uint64_t beta, size_t k) { return beta / L * L * R + beta % L + k * L; }
};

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

// What a workgroup's transforms keep across barriers, in per-work-item storage:
// the inputs of the running pass (`re`, `im`) and the imaginary parts of its
// outputs while their real parts travel through LDS (`kept`). Each is R_p
// arrays of B x K_p scalars, input k of butterfly beta of slot q at
// [k * B * K_p + q * K_p + beta]: consecutive butterflies are consecutive
// scalars, so the loops over them vectorize. After the last pass `re` and `im`
// hold its outputs in the same arrangement.
template <typename S>
struct PassStorage {
    S* re;
    S* im;
    S* kept;

    template <const PassPlan& P>
    static PassStorage make(tuvex::Group& g) {
        const uint64_t scalars = P.per_block * P.n;
        S* re = g.storage<S>(scalars);
        S* im = g.storage<S>(scalars);
        S* kept = g.storage<S>(scalars);
        return {re, im, kept};
    }

    // Input (or, after the last pass, output) k of butterfly beta of slot q in pass p.
    template <const PassPlan& P, size_t p>
    static constexpr uint64_t at(uint64_t q, uint64_t beta, size_t k) {
        return (k * P.per_block + q) * Pass<P, p>::K + beta;
    }
};

// The loop over every butterfly of pass p of the first `active` slots: f(q, beta).
// Butterflies run in groups of L_p consecutive ones (one twiddle column each),
// which write consecutive output positions.
template <const PassPlan& P, size_t p, typename F>
inline void each_butterfly(tuvex::Group& g, uint64_t active, F&& f) {
    using This = Pass<P, p>;
    if constexpr (This::L == 1) {
        g.each(P.per_block, This::K, [&](uint64_t q, uint64_t beta) {
            if (q < active) f(q, beta);
        });
    } else {
        g.each(P.per_block, This::K / This::L, This::L, [&](uint64_t q, uint64_t a, uint64_t c) {
            if (q < active) f(q, a * This::L + c);
        });
    }
}

// Pass p on the inputs in storage: the real parts of its outputs to the LDS
// slots (at their output positions), the imaginary parts kept in storage; or,
// for the last pass, both parts to storage.
template <const PassPlan& P, size_t p, bool Fwd, typename S>
inline void compute_pass(tuvex::Group& g, const PassStorage<S>& st, S* lds, const Cplx<S>* twiddles,
                         uint64_t active) {
    using This = Pass<P, p>;
    using St = PassStorage<S>;
    each_butterfly<P, p>(g, active, [&](uint64_t q, uint64_t beta) {
        Cplx<S> x[This::R];
        for (size_t k = 0; k < This::R; ++k) x[k] = {st.re[St::template at<P, p>(q, beta, k)], st.im[St::template at<P, p>(q, beta, k)]};
        pass_butterfly<P, p, Fwd>(x, twiddles, beta % This::L);
        for (size_t k = 0; k < This::R; ++k) {
            if constexpr (p + 1 < P.passes) {
                lds[q * P.n + This::output(beta, k)] = x[k].x;
                st.kept[St::template at<P, p>(q, beta, k)] = x[k].y;
            } else {
                st.re[St::template at<P, p>(q, beta, k)] = x[k].x;
                st.im[St::template at<P, p>(q, beta, k)] = x[k].y;
            }
        }
    });
}

// Reads one part of the inputs of pass p + 1 from the LDS slots into storage.
template <const PassPlan& P, size_t p, typename S>
inline void read_inputs(tuvex::Group& g, S* to, const S* lds, uint64_t active) {
    using Next = Pass<P, p + 1>;
    g.each(P.per_block, Next::K, [&](uint64_t q, uint64_t beta) {
        if (q >= active) return;
        for (size_t k = 0; k < Next::R; ++k)
            to[PassStorage<S>::template at<P, p + 1>(q, beta, k)] = lds[q * P.n + Next::input(beta, k)];
    });
}

// Writes the kept imaginary parts of the outputs of pass p to the LDS slots.
template <const PassPlan& P, size_t p, typename S>
inline void write_kept(tuvex::Group& g, const PassStorage<S>& st, S* lds, uint64_t active) {
    using This = Pass<P, p>;
    each_butterfly<P, p>(g, active, [&](uint64_t q, uint64_t beta) {
        for (size_t k = 0; k < This::R; ++k)
            lds[q * P.n + This::output(beta, k)] = st.kept[PassStorage<S>::template at<P, p>(q, beta, k)];
    });
}

// The exchange from pass p to pass p + 1, four phases: real parts written and
// read, then imaginary parts written and read. Each ends at a barrier that
// every work-item reaches, active or not.
template <const PassPlan& P, size_t p, typename S>
inline void exchange(tuvex::Group& g, const PassStorage<S>& st, S* lds, uint64_t active) {
    g.barrier();  // the real parts of pass p's outputs are in LDS
    read_inputs<P, p>(g, st.re, lds, active);
    g.barrier();  // every real part is read: the slots take the imaginary parts
    write_kept<P, p>(g, st, lds, active);
    g.barrier();
    read_inputs<P, p>(g, st.im, lds, active);
    g.barrier();  // every imaginary part is read: the next pass may write the slots
}

template <const PassPlan& P, bool Fwd, typename S, size_t... p>
inline void run_passes(tuvex::Group& g, const PassStorage<S>& st, S* lds, const Cplx<S>* twiddles, uint64_t active,
                       std::index_sequence<p...>) {
    auto one = [&](auto pass) {
        constexpr size_t index = decltype(pass)::value;
        if constexpr (index > 0) exchange<P, index - 1>(g, st, lds, active);
        compute_pass<P, index, Fwd>(g, st, lds, twiddles, active);
    };
    (one(std::integral_constant<size_t, p>{}), ...);
}

// All passes of the workgroup's first `active` transforms (slots). On entry,
// storage holds the pass-0 inputs (the caller's load loop ran in this phase);
// on return it holds the last pass's outputs (the caller's store loop runs in
// this phase). `lds` is the workgroup's B x N scalars (unused with one pass).
// Every work-item reaches the 4 x (P - 1) barriers. Out of line: the 16 layout,
// stride and callback variants of a direction share it.
template <const PassPlan& P, bool Fwd, typename S>
__attribute__((noinline)) void passes(tuvex::Group& g, const PassStorage<S>& st, S* lds, const Cplx<S>* twiddles,
                                      uint64_t active) {
    static_assert(plan_is_whole(P));
    run_passes<P, Fwd>(g, st, lds, twiddles, active, std::make_index_sequence<P.passes>{});
}

}  // namespace vantor::engine
