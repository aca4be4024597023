// The pass driver every kernel family runs on: the radix passes of a plan over
// the workgroup's transforms (its slots) in the phase form, from the inputs of
// pass 0 to the outputs of the last pass. What the families do differently is a
// named choice of the driver: where the values lie between passes (Between),
// how the loops run over the slots (Order), which slots run (`active`) and when
// the twiddles are staged (Staging). The heavy code of every kernel:
// instantiated once per plan, precision and choice, and shared by both
// directions and the layout, stride and callback variants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <utility>

#include "kernels/engine/butterfly.h"
#include "kernels/engine/pass_plan.h"
#include "kernels/engine/vectorized.h"
#include "tuvex/phases.h"

namespace vantor::engine {

// Butterfly beta of pass p (0 <= beta < K_p) takes its inputs at positions
// beta + k * K_p and puts output k at (beta / L_p) * L_p * R_p + beta mod L_p + k * L_p.
// Thread j of a transform computes beta = j * m_p + i, i < m_p: in the phase
// form, the loops run over (slot q, beta) and the work-items own those
// butterflies by blocks of the loop's index space.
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

// Both directions run the forward passes: the backward transform of x is the
// forward transform of x with its real and imaginary parts exchanged, the
// outputs exchanged back (exchanging the parts is multiplying the conjugate by
// i, and the passes are linear). So with `sign` -1 (backward; 1 forward) pass 0
// reads each input's imaginary part as its real part and the other way round,
// and the last pass writes its outputs so: a choice of arrays made once per
// pass, no arithmetic, and the loops vectorize as in the forward direction
// (a product per imaginary part would keep pass 0 from vectorizing). One
// instance of the passes serves both directions: half the code to compile of
// an instance per direction.
template <typename S, bool Fwd>
constexpr S direction_sign() {
    return Fwd ? S(1) : S(-1);
}

// Whether the vectorizer can store (or load) R values that lie side by side,
// of consecutive loop steps R apart, as one interleaved group: when R is a
// power of two, or three times one.
constexpr bool interleaves(size_t r) {
    while (r > 1 && r % 2 == 0) r /= 2;
    return r == 1 || r == 3;
}

// L_p R_p, the distance between the outputs of butterflies a and a + 1 of
// pass p, a run-time value where the vectorizer should not see it: pass 0's
// outputs k of consecutive butterflies lie R apart, which it takes as one
// interleaved group when R interleaves and else not at all; when it cannot see
// R, it stores them one by one and still computes the butterflies side by side.
template <const PassPlan& P, size_t p>
[[gnu::always_inline]] inline uint64_t output_step() {
    uint64_t step = P.span(p) * P.radix[p];
    if constexpr (p == 0 && !interleaves(P.radix[p])) asm("" : "+r"(step));
    return step;
}

// Where a pass's values lie between passes.
enum class Between {
    // In per-work-item storage. The exchange to the next pass goes through the
    // LDS slots, one scalar per element: real parts written and read, then
    // imaginary parts, four phases per boundary. The LDS holds B x N scalars.
    // The caller loads pass 0's inputs into storage and stores the last pass's
    // outputs from it (first generation, both phases of 2D).
    storage,
    // As whole complex values in the LDS slots: every pass reads its inputs
    // from them, passes a barrier, writes its outputs back and passes a
    // barrier. The caller fills the slots before and empties them after
    // (second generation, block rows and columns).
    lds,
};

// How the loops of a pass run over the slots, and so how storage (and, with
// Between::storage, the LDS) is arranged.
enum class Order {
    // Consecutive butterflies of a slot side by side, slot after slot: a slot's
    // LDS positions are contiguous, and only the first `active` slots run (the
    // slots past the transform count, or past the last column, do nothing).
    by_butterfly,
    // The same butterfly of consecutive slots side by side, and LDS position n
    // of slot q at n B + q: every step of a loop shares its twiddles, and the
    // loops are as long as there are slots, however short the transform. Every
    // slot runs (the lines of a 2D phase, all of which hold data).
    by_slot,
};

// When the twiddles of a run reach storage.
enum class Staging {
    // The run copies them, in the phase it starts in.
    each_run,
    // The caller did (stage_twiddles), once for several runs of the plan (the
    // row groups of a block-row tile), and nothing has overwritten them since.
    by_caller,
};

// What a workgroup's passes keep in per-work-item storage: the inputs of the
// running pass (`re`, `im`), with Between::storage the imaginary parts of its
// outputs while their real parts travel through LDS (`kept`), and the twiddle
// table's entries as the passes read them (`tw_re`, `tw_im`, see
// stage_twiddles). The values are R_p rows of B x K_p scalars, input k of
// butterfly beta of slot q in row k at beta + q K_p (Order::by_butterfly) or
// q + beta B (Order::by_slot): consecutive loop steps touch consecutive
// scalars, so the loops vectorize. After the last pass `re` and `im` hold its
// outputs in the same arrangement.
template <typename S>
struct PassStorage {
    S* re;
    S* im;
    S* kept;
    S* tw_re;
    S* tw_im;

    // Rows lie B x K_p scalars plus kPad apart: rows a power of two long would
    // all fall on the same cache sets.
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

    // Storage for the runs of plans Ps one after the other (a 2D kernel's two
    // phases share it).
    template <Between B, const PassPlan&... Ps>
    static PassStorage make(tuvex::Group& g) {
        constexpr uint64_t values = most({scalars<Ps>()...});
        constexpr uint64_t twiddles = most({(Ps.passes > 1 ? Ps.n : 0)...});
        S* re = g.storage<S>(values);
        S* im = g.storage<S>(values);
        S* kept = B == Between::storage ? g.storage<S>(values) : nullptr;
        S* tw_re = g.storage<S>(twiddles);
        S* tw_im = g.storage<S>(twiddles);
        return {re, im, kept, tw_re, tw_im};
    }

    // Input (or, after the last pass, output) k of butterfly beta of slot q in pass p.
    template <const PassPlan& P, size_t p, Order O>
    static constexpr uint64_t at(uint64_t q, uint64_t beta, size_t k) {
        constexpr uint64_t K = Pass<P, p>::K, row = P.per_block * K + kPad;
        if constexpr (O == Order::by_butterfly) return k * row + q * K + beta;
        else return k * row + beta * P.per_block + q;
    }

  private:
    static constexpr uint64_t most(std::initializer_list<uint64_t> n) {
        uint64_t m = 0;
        for (uint64_t v : n) m = v > m ? v : m;
        return m;
    }
};

// The LDS slots a run goes through: with Between::storage the workgroup's
// B x N scalars (slot q's position n at q N + n, or n B + q by slot), with
// Between::lds complex values, slot q's position n at q `pitch` + n (pitch N,
// or more where the family's rows carry an extra value).
template <Order O, const PassPlan& P, typename V>
struct SlotMemory {
    V* lds;
    uint64_t pitch;

    uint64_t at(uint64_t q, uint64_t n) const {
        if constexpr (O == Order::by_butterfly) return q * pitch + n;
        else return n * P.per_block + q;
    }
};

// Copies the twiddles of passes 1 to P - 1 from the table into storage, pass p
// column-contiguous: table entry (L_p - 1) + c (R_p - 1) + (k - 1) goes to
// (L_p - 1) + (k - 1) L_p + c, so that a pass's loop over consecutive columns
// reads consecutive twiddles. The entries of pass 0 are not read.
template <const PassPlan& P, typename S, size_t... p>
[[gnu::always_inline]] inline void stage_pass_twiddles(tuvex::Group& g, S* __restrict tw_re, S* __restrict tw_im,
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

template <const PassPlan& P, typename S>
[[gnu::always_inline]] inline void stage_twiddles(tuvex::Group& g, const PassStorage<S>& st, const Cplx<S>* twiddles) {
    stage_pass_twiddles<P>(g, st.tw_re, st.tw_im, twiddles, std::make_index_sequence<P.passes - 1>{});
}

// The loop over every butterfly of pass p, as f(q, a, c) for butterfly
// beta = a * L_p + c of slot q, with c the twiddle column: butterflies run in
// groups of L_p consecutive ones, whose outputs k lie at consecutive positions
// a * L_p * R_p + c + k * L_p. By butterfly, the first `active` slots run; by
// slot, every slot, with q fastest.
template <const PassPlan& P, size_t p, Order O, typename F>
[[gnu::always_inline]] inline void each_butterfly(tuvex::Group& g, uint64_t active, F&& f) {
    using This = Pass<P, p>;
    if constexpr (O == Order::by_butterfly) {
        const tuvex::Rows slots(P.per_block, active);
        if constexpr (This::L == 1) {
            g.each(slots, This::K, [&](uint64_t q, uint64_t a) __attribute__((always_inline)) { f(q, a, 0); });
        } else {
            g.each(slots, This::K / This::L, This::L, f);
        }
    } else {
        if constexpr (This::L == 1) {
            g.each(This::K, P.per_block, [&](uint64_t a, uint64_t q) __attribute__((always_inline)) { f(q, a, 0); });
        } else {
            g.each(This::K / This::L, This::L, P.per_block,
                   [&](uint64_t a, uint64_t c, uint64_t q) __attribute__((always_inline)) { f(q, a, c); });
        }
    }
}

// With the values in LDS between passes (Between::lds), loops along the slots'
// butterflies are only K_p long (10 for a length-100 row): the vectorized loop
// runs once or not at all, and its scalar remainder does most of the work. Two
// passes run instead as one loop over i = q K_p + beta across the first
// `active` slots, as f(0, i, 0) or f(0, 0, i): the same index space and owners
// as each_butterfly's, and the same positions, since every position the pass
// forms is linear in q K_p + beta:
// - pass 0 (L_p = 1), whose outputs k go to slot position beta R_p + k, when
//   slots lie N apart (q N + beta R_p = (q K_p + beta) R_p);
// - the last pass, whose values stay in storage, when its twiddles were applied
//   as its inputs were read (twiddles_on_read).
// Other passes loop slot by slot.
template <const PassPlan& P, size_t p>
constexpr bool twiddles_on_read() {
    return p > 0 && p + 1 == P.passes;
}

template <const PassPlan& P, size_t p, typename F>
[[gnu::always_inline]] inline void each_butterfly_flat(tuvex::Group& g, uint64_t active, F&& f) {
    using This = Pass<P, p>;
    static_assert(This::L == 1 || This::L == This::K, "a pass whose butterflies are linear in q K_p + beta");
    g.each(tuvex::Rows(P.per_block * This::K, active * This::K), [&](uint64_t i) __attribute__((always_inline)) {
        if constexpr (This::L == 1) f(0, i, 0);
        else f(0, 0, i);
    });
}

// The loop over every input position of pass p, as f(q, beta): the same index
// space, and so the same owners, as each_butterfly's.
template <const PassPlan& P, size_t p, Order O, typename F>
[[gnu::always_inline]] inline void each_input(tuvex::Group& g, uint64_t active, F&& f) {
    using This = Pass<P, p>;
    if constexpr (O == Order::by_butterfly) {
        g.each(tuvex::Rows(P.per_block, active), This::K, f);
    } else {
        g.each(This::K, P.per_block, [&](uint64_t beta, uint64_t q) __attribute__((always_inline)) { f(q, beta); });
    }
}

// Pass p on the inputs in storage (`re`, `im`), forward (with `sign` -1, pass
// 0 reads the real and imaginary arrays exchanged and the last pass writes
// them so, see direction_sign): twiddles from pass 1 on, the radix-R_p butterfly, and the outputs to where the
// next pass finds them: with Between::storage the real parts to the LDS slots
// and the imaginary parts to `kept`, with Between::lds whole values to the
// slots; after the last pass, both parts back to `re` and `im`. The arrays
// never overlap: the loops vectorize without run-time alias checks.
template <const PassPlan& P, size_t p, Order O, typename S, typename V>
[[gnu::always_inline]] inline void compute_pass(tuvex::Group& g, S* __restrict re, S* __restrict im,
                                                S* __restrict kept, SlotMemory<O, P, V> slots,
                                                const S* __restrict tw_re, const S* __restrict tw_im,
                                                uint64_t active, S sign) {
    using This = Pass<P, p>;
    using St = PassStorage<S>;
    // Backward, the parts exchanged where the transform reads its inputs (pass
    // 0) and where it leaves its outputs (the last pass): see direction_sign.
    const bool backward = sign < S(0);
    const S* in_re = p == 0 && backward ? im : re;
    const S* in_im = p == 0 && backward ? re : im;
    S* out_re = backward ? im : re;
    S* out_im = backward ? re : im;
    V* __restrict lds = slots.lds;
    const uint64_t step = output_step<P, p>();
    constexpr bool whole = !std::is_same_v<V, S>;
    constexpr bool read_twiddled = whole && twiddles_on_read<P, p>();
    auto body = [&](uint64_t q, uint64_t a, uint64_t c) __attribute__((always_inline)) {
        const uint64_t beta = a * This::L + c;
        Cplx<S> x[This::R];
        #pragma GCC unroll 16
        for (size_t k = 0; k < This::R; ++k) {
            x[k] = {in_re[St::template at<P, p, O>(q, beta, k)], in_im[St::template at<P, p, O>(q, beta, k)]};
        }
        if constexpr (p > 0 && !read_twiddled) {
            #pragma GCC unroll 16
            for (size_t k = 1; k < This::R; ++k) {
                const uint64_t e = (This::L - 1) + (k - 1) * This::L + c;
                x[k] = twiddle<true>(x[k], Cplx<S>{tw_re[e], tw_im[e]});
            }
        }
        butterfly<This::R>(x);
        #pragma GCC unroll 16
        for (size_t k = 0; k < This::R; ++k) {
            const uint64_t at = St::template at<P, p, O>(q, beta, k);
            if constexpr (p + 1 == P.passes) {
                out_re[at] = x[k].x;
                out_im[at] = x[k].y;
            } else if constexpr (std::is_same_v<V, S>) {
                lds[slots.at(q, a * step + c + k * This::L)] = x[k].x;
                kept[at] = x[k].y;
            } else {
                // Part by part: the vectorizer takes no copy of a whole struct.
                lds[slots.at(q, a * step + c + k * This::L)].x = x[k].x;
                lds[slots.at(q, a * step + c + k * This::L)].y = x[k].y;
            }
        }
    };
    if constexpr (whole && O == Order::by_butterfly && (p == 0 || read_twiddled)) {
        if (p + 1 == P.passes || slots.pitch == P.n) return each_butterfly_flat<P, p>(g, active, body);
    }
    each_butterfly<P, p, O>(g, active, body);
}

// Reads the inputs of pass p from the LDS slots into storage: one part
// (Between::storage) into `to`, ...
template <const PassPlan& P, size_t p, Order O, typename S>
[[gnu::always_inline]] inline void read_part(tuvex::Group& g, S* __restrict to, SlotMemory<O, P, S> slots,
                                             uint64_t active) {
    using This = Pass<P, p>;
    const S* __restrict lds = slots.lds;
    each_input<P, p, O>(g, active, [&](uint64_t q, uint64_t beta) __attribute__((always_inline)) {
        #pragma GCC unroll 16
        for (size_t k = 0; k < This::R; ++k)
            to[PassStorage<S>::template at<P, p, O>(q, beta, k)] = lds[slots.at(q, This::input(beta, k))];
    });
}

// ... or whole values (Between::lds) into `re` and `im`, the last pass's
// inputs multiplied by its twiddles here (twiddles_on_read: the same products
// compute_pass forms otherwise, with column c = beta as L_p = K_p).
template <const PassPlan& P, size_t p, Order O, typename S>
[[gnu::always_inline]] inline void read_values(tuvex::Group& g, S* __restrict re, S* __restrict im,
                                               const S* __restrict tw_re, const S* __restrict tw_im,
                                               SlotMemory<O, P, Cplx<S>> slots, uint64_t active) {
    using This = Pass<P, p>;
    const Cplx<S>* __restrict lds = slots.lds;
    each_input<P, p, O>(g, active, [&](uint64_t q, uint64_t beta) __attribute__((always_inline)) {
        #pragma GCC unroll 16
        for (size_t k = 0; k < This::R; ++k) {
            const uint64_t at = PassStorage<S>::template at<P, p, O>(q, beta, k);
            Cplx<S> x{lds[slots.at(q, This::input(beta, k))].x, lds[slots.at(q, This::input(beta, k))].y};
            if constexpr (twiddles_on_read<P, p>()) {
                if (k > 0) {
                    const uint64_t e = (This::L - 1) + (k - 1) * This::L + beta;
                    x = twiddle<true>(x, Cplx<S>{tw_re[e], tw_im[e]});
                }
            }
            re[at] = x.x;
            im[at] = x.y;
        }
    });
}

// Between::storage: writes the kept imaginary parts of the outputs of pass p
// to the LDS slots.
template <const PassPlan& P, size_t p, Order O, typename S>
[[gnu::always_inline]] inline void write_kept(tuvex::Group& g, const S* __restrict kept, SlotMemory<O, P, S> slots,
                                              uint64_t active) {
    using This = Pass<P, p>;
    S* __restrict lds = slots.lds;
    const uint64_t step = output_step<P, p>();
    each_butterfly<P, p, O>(g, active, [&](uint64_t q, uint64_t a, uint64_t c) __attribute__((always_inline)) {
        #pragma GCC unroll 16
        for (size_t k = 0; k < This::R; ++k)
            lds[slots.at(q, a * step + c + k * This::L)] =
                kept[PassStorage<S>::template at<P, p, O>(q, a * This::L + c, k)];
    });
}

// The exchange from pass p to pass p + 1 with Between::storage, four phases:
// real parts written (by pass p) and read, then imaginary parts written and
// read. Each ends at a barrier that every work-item reaches, active or not.
template <const PassPlan& P, size_t p, Order O, typename S>
[[gnu::always_inline]] inline void exchange_parts(tuvex::Group& g, const PassStorage<S>& st,
                                                  SlotMemory<O, P, S> slots, uint64_t active) {
    g.barrier();  // the real parts of pass p's outputs are in LDS
    read_part<P, p + 1>(g, st.re, slots, active);
    g.barrier();  // every real part is read: the slots take the imaginary parts
    write_kept<P, p>(g, st.kept, slots, active);
    g.barrier();
    read_part<P, p + 1>(g, st.im, slots, active);
    g.barrier();  // every imaginary part is read: the next pass may write the slots
}

template <const PassPlan& P, Between B, Order O, typename S, typename V, size_t... p>
[[gnu::always_inline]] inline void each_pass(tuvex::Group& g, const PassStorage<S>& st, SlotMemory<O, P, V> slots,
                                             uint64_t active, S sign, std::index_sequence<p...>) {
    [[maybe_unused]] auto one = [&](auto pass) {
        constexpr size_t index = decltype(pass)::value;
        if constexpr (B == Between::storage) {
            if constexpr (index > 0) exchange_parts<P, index - 1>(g, st, slots, active);
        } else {
            read_values<P, index>(g, st.re, st.im, st.tw_re, st.tw_im, slots, active);
            // Every input of the pass is read before any output overwrites it.
            g.barrier();
        }
        compute_pass<P, index>(g, st.re, st.im, st.kept, slots, st.tw_re, st.tw_im, active, sign);
        if constexpr (B == Between::lds && index + 1 < P.passes) g.barrier();
    };
    (one(std::integral_constant<size_t, p>{}), ...);
}

// All passes of plan P on its slots, the first `active` of them by butterfly
// (every one by slot), in the direction of `sign` (direction_sign). On entry,
// with Between::storage, storage holds the inputs of pass 0 (the caller's load
// loop ran in this phase, over each_input's index space); with Between::lds
// the slots hold them (after a barrier). On return storage holds the last pass's outputs, in the phase the
// caller goes on in (to store them, or to finish and write them back with
// write_outputs). Barriers: 4 (P - 1), or 2 P - 1. Every work-item reaches
// each, active or not. Inlined into the family's vectorized body.
template <const PassPlan& P, Between B, Order O, Staging T, typename S, typename V>
[[gnu::always_inline]] inline void run_passes(tuvex::Group& g, const PassStorage<S>& st, SlotMemory<O, P, V> slots,
                                              const Cplx<S>* twiddles, uint64_t active, S sign) {
    static_assert(plan_runs(P));
    static_assert(std::is_same_v<V, S> == (B == Between::storage), "scalar slots exchange parts, complex ones values");
    static_assert(O == Order::by_butterfly || B == Between::storage, "the families' LDS rows run by butterfly");
    // Read in pass 1, at least a barrier on.
    if constexpr (T == Staging::each_run) stage_twiddles<P>(g, st, twiddles);
    each_pass<P, B>(g, st, slots, active, sign, std::make_index_sequence<P.passes>{});
}

// Between::lds, after the last pass (and whatever the caller did to its
// outputs in storage): the outputs to their positions (beta + k L, as
// beta < L there), then the barrier after which the slots may be read.
template <const PassPlan& P, typename S>
[[gnu::always_inline]] inline void write_outputs(tuvex::Group& g, SlotMemory<Order::by_butterfly, P, Cplx<S>> slots,
                                                 const PassStorage<S>& st, uint64_t active) {
    constexpr size_t p = P.passes - 1;
    using Last = Pass<P, p>;
    using St = PassStorage<S>;
    each_butterfly<P, p, Order::by_butterfly>(g, active, [&](uint64_t q, uint64_t a, uint64_t c)
                                                             __attribute__((always_inline)) {
        #pragma GCC unroll 16
        for (size_t k = 0; k < Last::R; ++k) {
            const uint64_t at = St::template at<P, p, Order::by_butterfly>(q, a * Last::L + c, k);
            slots.lds[slots.at(q, Last::output(a, c, k))].x = st.re[at];
            slots.lds[slots.at(q, Last::output(a, c, k))].y = st.im[at];
        }
    });
    g.barrier();
}

// The passes of the families whose slots hold whole complex values (second
// generation, block columns): Between::lds, slot q at q N, loops along each
// slot's butterflies over the first `active` slots, twiddles staged in the
// phase of pass 0's reads. The outputs stay in storage for the caller to
// finish; SlotOutputs writes them back.
template <const PassPlan& P>
struct SlotPasses {
    template <typename S>
    [[gnu::always_inline]] static void run(tuvex::Group& g, const PassStorage<S>& st, Cplx<S>* lds,
                                           const Cplx<S>* twiddles, uint64_t active, S sign) {
        run_passes<P, Between::lds, Order::by_butterfly, Staging::each_run>(
            g, st, SlotMemory<Order::by_butterfly, P, Cplx<S>>{lds, P.n}, twiddles, active, sign);
    }
};
template <const PassPlan& P>
struct SlotOutputs {
    template <typename S>
    [[gnu::always_inline]] static void run(tuvex::Group& g, const PassStorage<S>& st, Cplx<S>* lds, uint64_t active) {
        write_outputs<P>(g, SlotMemory<Order::by_butterfly, P, Cplx<S>>{lds, P.n}, st, active);
    }
};

}  // namespace vantor::engine
