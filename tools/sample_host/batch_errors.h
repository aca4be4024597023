// The errors of a batch of transforms the device computed: relative L2 over the
// whole batch against a same-precision peer (FFTW) and against a long-double
// reference, each run on every transform's input. Used by the sample host's
// families.
#pragma once

#include <complex>
#include <cstddef>
#include <utility>
#include <vector>

#include "launch/types.h"
#include "reference.h"

namespace vantor::sample {

// `in` and `out`: `batch` transforms of n elements, one after the other. `peer`
// maps one transform's input (std::complex<S>) to FFTW's result, `exact` (long
// double) to the reference. Returns (error vs peer, error vs exact).
template <typename S, typename Peer, typename Exact>
std::pair<double, double> batch_errors(const std::vector<TUVEX_vector_type<S, 2u>>& in,
                                       const std::vector<TUVEX_vector_type<S, 2u>>& out, size_t n, size_t batch,
                                       Peer peer, Exact exact) {
    using testhost::CplxL;
    std::vector<CplxL> ours(out.size()), peers(out.size()), exacts(out.size());
    for (size_t b = 0; b < batch; ++b) {
        std::vector<std::complex<S>> one(n);
        std::vector<CplxL> one_l(n);
        for (size_t i = 0; i < n; ++i) {
            one[i] = {in[b * n + i].x, in[b * n + i].y};
            one_l[i] = {in[b * n + i].x, in[b * n + i].y};
        }
        const auto f = peer(one);
        const auto e = exact(one_l);
        for (size_t i = 0; i < n; ++i) {
            ours[b * n + i] = {out[b * n + i].x, out[b * n + i].y};
            peers[b * n + i] = {f[i].real(), f[i].imag()};
            exacts[b * n + i] = e[i];
        }
    }
    return {static_cast<double>(testhost::relative_l2(ours, peers)),
            static_cast<double>(testhost::relative_l2(ours, exacts))};
}

}  // namespace vantor::sample
