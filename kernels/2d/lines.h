// The radix passes of one phase of a 2D kernel, in the phase form: M lines
// (the plane's rows or its columns) of length N, t work-items per line, the data
// travelling between passes through each line's part of the exchange array, real
// parts first, then imaginary parts. Used by the plane transform for both phases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "kernels/engine/complex.h"
#include "kernels/engine/pass_plan.h"
#include "kernels/engine/passes.h"
#include "tuvex/phases.h"

namespace vantor::twod {

using engine::Cplx;

// Glossary (besides the engine's, kernels/engine/complex.h):
//   line  the row or column an index works on     r  the index's rank in its line (< t)
//   item  the index itself, line x t + r           E  elements an index holds (N / t)
//   re, im  the indices' registers in per-work-item storage, structure of arrays:
//           register e of item i at [e x items + i], e < E; in every pass register
//           q x R + k is input (before the butterfly) or output (after it) k of the
//           index's q-th butterfly, butterfly number r x m + q of its line.
// A phase loops over (line, r): each index is one thread of the workgroup, the
// threads of a phase being the first M x t.
template <const engine::PassPlan& P, size_t M>
struct Lines {
    static constexpr size_t N = P.n;
    static constexpr size_t t = P.threads;
    static constexpr size_t E = P.per_thread();
    static constexpr size_t items = M * t;

    // Where output k of butterfly beta of pass p goes in its line.
    template <size_t p>
    static constexpr uint64_t output(uint64_t beta, size_t k) {
        using Pass = engine::Pass<P, p>;
        return Pass::output(beta / Pass::L, beta % Pass::L, k);
    }

    // Pass p's butterflies (twiddles from pass 1 on, the conjugates backward);
    // before a further pass, each index also writes the real parts of its
    // outputs to its line's slot of the exchange array, in the same phase.
    template <size_t p, bool Fwd, typename S>
    static void butterflies(tuvex::Group& g, S* re, S* im, const Cplx<S>* twiddles, S* exchange) {
        using Pass = engine::Pass<P, p>;
        constexpr bool exchange_follows = p + 1 < P.passes;
        g.each(M, t, [&](uint64_t line, uint64_t r) {
            const uint64_t item = line * t + r;
            for (size_t q = 0; q < Pass::m; ++q) {
                Cplx<S> x[Pass::R];
                for (size_t k = 0; k < Pass::R; ++k) {
                    const uint64_t e = (q * Pass::R + k) * items + item;
                    x[k] = {re[e], im[e]};
                }
                engine::pass_butterfly<P, p, Fwd>(x, twiddles, (r * Pass::m + q) % Pass::L);
                for (size_t k = 0; k < Pass::R; ++k) {
                    const uint64_t e = (q * Pass::R + k) * items + item;
                    if constexpr (exchange_follows) exchange[line * N + output<p>(r * Pass::m + q, k)] = x[k].x;
                    else re[e] = x[k].x;
                    im[e] = x[k].y;
                }
            }
        });
    }

    // Every index writes one part of its pass-p outputs to its line's slot of
    // the exchange array.
    template <size_t p, typename S>
    static void write_part(tuvex::Group& g, const S* part, S* exchange) {
        using Pass = engine::Pass<P, p>;
        g.each(M, t, [&](uint64_t line, uint64_t r) {
            const uint64_t item = line * t + r;
            S* slot = exchange + line * N;
            for (size_t q = 0; q < Pass::m; ++q)
                for (size_t k = 0; k < Pass::R; ++k)
                    slot[output<p>(r * Pass::m + q, k)] = part[(q * Pass::R + k) * items + item];
        });
    }

    // Every index reads one part of its pass-p inputs from its line's slot.
    template <size_t p, typename S>
    static void read_part(tuvex::Group& g, S* part, const S* exchange) {
        using Pass = engine::Pass<P, p>;
        g.each(M, t, [&](uint64_t line, uint64_t r) {
            const uint64_t item = line * t + r;
            const S* slot = exchange + line * N;
            for (size_t q = 0; q < Pass::m; ++q)
                for (size_t k = 0; k < Pass::R; ++k)
                    part[(q * Pass::R + k) * items + item] = slot[Pass::input(r * Pass::m + q, k)];
        });
    }

    // All passes: the first on the registers as loaded (in the caller's phase),
    // then each exchange in four phases (real parts written with the
    // butterflies, read; imaginary parts written, read), then the next pass.
    // The last pass leaves its outputs in the registers, in the phase the
    // caller goes on in.
    template <bool Fwd, typename S>
    static void passes(tuvex::Group& g, S* re, S* im, const Cplx<S>* twiddles, S* exchange) {
        static_assert(engine::plan_is_whole(P) && P.radix[0] == E, "one first-pass butterfly per index");
        run<Fwd>(g, re, im, twiddles, exchange, std::make_index_sequence<P.passes>{});
    }

    // Output k of an index's q-th butterfly in the last pass is element
    // last_output(r, q, k) of its line (natural order).
    static constexpr uint64_t last_output(uint64_t r, size_t q, size_t k) {
        return output<P.passes - 1>(r * engine::Pass<P, P.passes - 1>::m + q, k);
    }
    static constexpr size_t last_radix = P.radix[P.passes - 1];
    static constexpr size_t last_butterflies = E / last_radix;  // per index

  private:
    template <bool Fwd, typename S, size_t... p>
    static void run(tuvex::Group& g, S* re, S* im, const Cplx<S>* twiddles, S* exchange, std::index_sequence<p...>) {
        auto one = [&](auto pass) {
            constexpr size_t index = decltype(pass)::value;
            if constexpr (index > 0) {
                // The real parts were written with the butterflies. A part is
                // read only after every index has written it, and overwritten
                // only after every index has read it.
                g.barrier();
                read_part<index>(g, re, exchange);
                g.barrier();
                write_part<index - 1>(g, im, exchange);
                g.barrier();
                read_part<index>(g, im, exchange);
                g.barrier();
            }
            butterflies<index, Fwd>(g, re, im, twiddles, exchange);
        };
        (one(std::integral_constant<size_t, p>{}), ...);
    }
};

}  // namespace vantor::twod
