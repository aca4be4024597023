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
    // Output k of butterfly beta = a * L + c.
    static constexpr uint64_t output(uint64_t a, uint64_t c, size_t k) { return a * L * R + c + k * L; }
};

// One butterfly of pass p on its R inputs x[0..R), in place: inputs 1 to R - 1
// multiplied by their twiddles (p > 0; the conjugates backward), then the
// radix-R butterfly. `column` is the butterfly's twiddle column beta mod L_p.
template <const PassPlan& P, size_t p, bool Fwd, typename S>
[[gnu::always_inline]] inline void pass_butterfly(Cplx<S>* x, const Cplx<S>* twiddles, uint64_t column) {
    using This = Pass<P, p>;
    if constexpr (p > 0) {
        // Pass p owns table entries L_p - 1 onwards, R_p - 1 per twiddle column.
        const Cplx<S>* w = twiddles + (This::L - 1) + column * (This::R - 1);
        #pragma GCC unroll 16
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
// hold its outputs in the same arrangement. `tw_re`, `tw_im`: the twiddle
// table's entries as the passes read them (see stage_twiddles).
template <typename S>
struct PassStorage {
    S* re;
    S* im;
    S* kept;
    S* tw_re;
    S* tw_im;

    // Arrays of one pass lie a row of B x K_p scalars plus kPad apart: rows a
    // power of two long would all fall on the same cache sets.
    static constexpr uint64_t kPad = 64 / sizeof(S) + 64 / sizeof(S) / 2;

    template <const PassPlan& P>
    static constexpr uint64_t scalars() {
        uint64_t most = 0;
        for (size_t p = 0; p < P.passes; ++p) {
            const uint64_t n = P.radix[p] * (P.per_block * P.butterflies(p) + kPad);
            most = n > most ? n : most;
        }
        return most;
    }

    template <const PassPlan& P>
    static PassStorage make(tuvex::Group& g) {
        constexpr uint64_t scalars = PassStorage::scalars<P>();
        S* re = g.storage<S>(scalars);
        S* im = g.storage<S>(scalars);
        S* kept = g.storage<S>(scalars);
        S* tw_re = g.storage<S>(P.passes > 1 ? P.n : 0);
        S* tw_im = g.storage<S>(P.passes > 1 ? P.n : 0);
        return {re, im, kept, tw_re, tw_im};
    }

    // Input (or, after the last pass, output) k of butterfly beta of slot q in pass p.
    template <const PassPlan& P, size_t p>
    static constexpr uint64_t at(uint64_t q, uint64_t beta, size_t k) {
        return k * (P.per_block * Pass<P, p>::K + kPad) + q * Pass<P, p>::K + beta;
    }
};

// Copies the twiddles of passes 1 to P - 1 from the table into storage, pass p
// column-contiguous: table entry (L_p - 1) + c (R_p - 1) + (k - 1) goes to
// (L_p - 1) + (k - 1) L_p + c, so that a pass's loop over consecutive columns
// reads consecutive twiddles. The entries of pass 0 are not read.
template <const PassPlan& P, typename S, size_t... p>
[[gnu::always_inline]] inline void stage_twiddles(tuvex::Group& g, S* __restrict tw_re, S* __restrict tw_im,
                                                  const Cplx<S>* __restrict twiddles, std::index_sequence<p...>) {
    [[maybe_unused]] auto one = [&](auto pass) {
        using This = Pass<P, decltype(pass)::value + 1>;
        g.each(This::L, This::R - 1, [&](uint64_t c, uint64_t k) __attribute__((always_inline)) {
            const Cplx<S> w = twiddles[(This::L - 1) + c * (This::R - 1) + k];
            tw_re[(This::L - 1) + k * This::L + c] = w.x;
            tw_im[(This::L - 1) + k * This::L + c] = w.y;
        });
    };
    (one(std::integral_constant<size_t, p>{}), ...);
}

// The loop over every butterfly of pass p of the first `active` slots, as
// f(q, a, c) for butterfly beta = a * L_p + c: butterflies run in groups of L_p
// consecutive ones, c the twiddle column, whose outputs k lie at consecutive
// positions a * L_p * R_p + c + k * L_p.
template <const PassPlan& P, size_t p, typename F>
[[gnu::always_inline]] inline void each_butterfly(tuvex::Group& g, uint64_t active, F&& f) {
    using This = Pass<P, p>;
    const tuvex::Rows slots(P.per_block, active);
    if constexpr (This::L == 1) {
        g.each(slots, This::K, [&](uint64_t q, uint64_t a) __attribute__((always_inline)) { f(q, a, 0); });
    } else {
        g.each(slots, This::K / This::L, This::L, f);
    }
}

// Pass p on the inputs in storage (`re`, `im`): the real parts of its outputs to
// the LDS slots (at their output positions), the imaginary parts to `kept`; or,
// for the last pass, both parts back to `re` and `im`. The arrays never overlap:
// the loops vectorize without run-time alias checks.
template <const PassPlan& P, size_t p, bool Fwd, typename S>
[[gnu::always_inline]] inline void compute_pass(tuvex::Group& g, S* __restrict re, S* __restrict im,
                                                S* __restrict kept, S* __restrict lds,
                                                const S* __restrict tw_re, const S* __restrict tw_im,
                                                uint64_t active) {
    using This = Pass<P, p>;
    using St = PassStorage<S>;
    each_butterfly<P, p>(g, active, [&](uint64_t q, uint64_t a, uint64_t c) __attribute__((always_inline)) {
        const uint64_t beta = a * This::L + c;
        Cplx<S> x[This::R];
        #pragma GCC unroll 16
        for (size_t k = 0; k < This::R; ++k)
            x[k] = {re[St::template at<P, p>(q, beta, k)], im[St::template at<P, p>(q, beta, k)]};
        if constexpr (p > 0) {
            #pragma GCC unroll 16
            for (size_t k = 1; k < This::R; ++k) {
                const uint64_t e = (This::L - 1) + (k - 1) * This::L + c;
                x[k] = twiddle<Fwd>(x[k], Cplx<S>{tw_re[e], tw_im[e]});
            }
        }
        butterfly<This::R, Fwd>(x);
        #pragma GCC unroll 16
        for (size_t k = 0; k < This::R; ++k) {
            if constexpr (p + 1 < P.passes) {
                lds[q * P.n + This::output(a, c, k)] = x[k].x;
                kept[St::template at<P, p>(q, beta, k)] = x[k].y;
            } else {
                re[St::template at<P, p>(q, beta, k)] = x[k].x;
                im[St::template at<P, p>(q, beta, k)] = x[k].y;
            }
        }
    });
}

// Reads one part of the inputs of pass p + 1 from the LDS slots into storage.
template <const PassPlan& P, size_t p, typename S>
[[gnu::always_inline]] inline void read_inputs(tuvex::Group& g, S* __restrict to, const S* __restrict lds,
                                               uint64_t active) {
    using Next = Pass<P, p + 1>;
    g.each(tuvex::Rows(P.per_block, active), Next::K, [&](uint64_t q, uint64_t beta) __attribute__((always_inline)) {
        #pragma GCC unroll 16
        for (size_t k = 0; k < Next::R; ++k)
            to[PassStorage<S>::template at<P, p + 1>(q, beta, k)] = lds[q * P.n + Next::input(beta, k)];
    });
}

// Writes the kept imaginary parts of the outputs of pass p to the LDS slots.
template <const PassPlan& P, size_t p, typename S>
[[gnu::always_inline]] inline void write_kept(tuvex::Group& g, const S* __restrict kept, S* __restrict lds,
                                              uint64_t active) {
    using This = Pass<P, p>;
    each_butterfly<P, p>(g, active, [&](uint64_t q, uint64_t a, uint64_t c) __attribute__((always_inline)) {
        #pragma GCC unroll 16
        for (size_t k = 0; k < This::R; ++k)
            lds[q * P.n + This::output(a, c, k)] = kept[PassStorage<S>::template at<P, p>(q, a * This::L + c, k)];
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
    write_kept<P, p>(g, st.kept, lds, active);
    g.barrier();
    read_inputs<P, p>(g, st.im, lds, active);
    g.barrier();  // every imaginary part is read: the next pass may write the slots
}

template <const PassPlan& P, bool Fwd, typename S, size_t... p>
inline void run_passes(tuvex::Group& g, const PassStorage<S>& st, S* lds, uint64_t active,
                       std::index_sequence<p...>) {
    [[maybe_unused]] auto one = [&](auto pass) {
        constexpr size_t index = decltype(pass)::value;
        if constexpr (index > 0) exchange<P, index - 1>(g, st, lds, active);
        compute_pass<P, index, Fwd>(g, st.re, st.im, st.kept, lds, st.tw_re, st.tw_im, active);
    };
    (one(std::integral_constant<size_t, p>{}), ...);
}

template <const PassPlan& P, bool Fwd, typename S>
[[gnu::always_inline]] inline void all_passes(tuvex::Group& g, const PassStorage<S>& st, S* lds,
                                              const Cplx<S>* twiddles, uint64_t active) {
    static_assert(plan_is_whole(P));
    stage_twiddles<P>(g, st.tw_re, st.tw_im, twiddles, std::make_index_sequence<P.passes - 1>{});
    run_passes<P, Fwd>(g, st, lds, active, std::make_index_sequence<P.passes>{});
}

// The passes compiled for the baseline x86-64 and for CPUs with 256-bit vectors.
// Flattened: every loop body is inlined into its loop, which then vectorizes
// across butterflies.
template <const PassPlan& P, bool Fwd, typename S>
__attribute__((noinline, flatten)) void passes_baseline(tuvex::Group& g, const PassStorage<S>& st, S* lds,
                                                        const Cplx<S>* twiddles, uint64_t active) {
    all_passes<P, Fwd>(g, st, lds, twiddles, active);
}
template <const PassPlan& P, bool Fwd, typename S>
__attribute__((noinline, flatten, target("avx2"))) void passes_avx2(tuvex::Group& g, const PassStorage<S>& st,
                                                                    S* lds, const Cplx<S>* twiddles,
                                                                    uint64_t active) {
    all_passes<P, Fwd>(g, st, lds, twiddles, active);
}

// Whether this CPU has 256-bit vectors (AVX2), asked once.
inline bool has_wide_vectors() {
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide;
}

// All passes of the workgroup's first `active` transforms (slots). On entry,
// storage holds the pass-0 inputs (the caller's load loop ran in this phase);
// on return it holds the last pass's outputs (the caller's store loop runs in
// this phase). `lds` is the workgroup's B x N scalars (unused with one pass).
// Every work-item reaches the 4 x (P - 1) barriers. Out of line: the 16 layout,
// stride and callback variants of a direction share it. Both builds compute
// the same operations on the same values, so they give the same bits.
template <const PassPlan& P, bool Fwd, typename S>
void passes(tuvex::Group& g, const PassStorage<S>& st, S* lds, const Cplx<S>* twiddles, uint64_t active) {
    if (has_wide_vectors()) passes_avx2<P, Fwd>(g, st, lds, twiddles, active);
    else passes_baseline<P, Fwd>(g, st, lds, twiddles, active);
}

}  // namespace vantor::engine
