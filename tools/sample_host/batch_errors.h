// The sample host's measure of a batch of contiguous transforms: the relative L2
// error over the batch against FFTW in the same precision and against long
// double. Used by each family's file.
#pragma once

#include <complex>
#include <cstddef>
#include <utility>
#include <vector>

#include "launch/types.h"
#include "reference.h"

namespace vantor::sample {

// `input` and `output` hold transforms of n elements one after another; `peer`
// maps one transform's input (std::complex<S>) to FFTW's result, `exact` (long
// double) to the reference. Returns (error vs peer, error vs exact).
template <typename S, typename Peer, typename Exact>
std::pair<double, double> batch_errors(const std::vector<TUVEX_vector_type<S, 2u>>& input,
                                       const std::vector<TUVEX_vector_type<S, 2u>>& output, size_t n, Peer peer,
                                       Exact exact) {
    using testhost::CplxL;
    std::vector<CplxL> ours(output.size()), peers(output.size()), exacts(output.size());
    for (size_t b = 0; b < output.size() / n; ++b) {
        std::vector<std::complex<S>> one(n);
        std::vector<CplxL> one_l(n);
        for (size_t i = 0; i < n; ++i) {
            one[i] = {input[b * n + i].x, input[b * n + i].y};
            one_l[i] = {input[b * n + i].x, input[b * n + i].y};
        }
        const auto f = peer(one);
        const auto e = exact(one_l);
        for (size_t i = 0; i < n; ++i) {
            ours[b * n + i] = {output[b * n + i].x, output[b * n + i].y};
            peers[b * n + i] = {f[i].real(), f[i].imag()};
            exacts[b * n + i] = e[i];
        }
    }
    return {static_cast<double>(testhost::relative_l2(ours, peers)),
            static_cast<double>(testhost::relative_l2(ours, exacts))};
}

// 1D transforms of length n in `direction`.
template <typename S>
std::pair<double, double> batch_errors(const std::vector<TUVEX_vector_type<S, 2u>>& input,
                                       const std::vector<TUVEX_vector_type<S, 2u>>& output, size_t n, int direction) {
    return batch_errors<S>(
        input, output, n, [direction](const auto& x) { return testhost::fftw_dft(x, direction); },
        [direction](const auto& x) { return testhost::reference_dft(x, direction); });
}

}  // namespace vantor::sample
