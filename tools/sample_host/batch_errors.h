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

// `input` and `output` hold transforms of length n one after another; returns
// (error vs FFTW, error vs long double) of the transforms in `direction`.
template <typename S>
std::pair<double, double> batch_errors(const std::vector<TUVEX_vector_type<S, 2u>>& input,
                                       const std::vector<TUVEX_vector_type<S, 2u>>& output, size_t n, int direction) {
    using testhost::CplxL;
    std::vector<CplxL> ours(output.size()), peer(output.size()), exact(output.size());
    for (size_t b = 0; b < output.size() / n; ++b) {
        std::vector<std::complex<S>> one(n);
        std::vector<CplxL> one_l(n);
        for (size_t i = 0; i < n; ++i) {
            one[i] = {input[b * n + i].x, input[b * n + i].y};
            one_l[i] = {input[b * n + i].x, input[b * n + i].y};
        }
        const auto f = testhost::fftw_dft(one, direction);
        const auto e = testhost::reference_dft(one_l, direction);
        for (size_t i = 0; i < n; ++i) {
            ours[b * n + i] = {output[b * n + i].x, output[b * n + i].y};
            peer[b * n + i] = {f[i].real(), f[i].imag()};
            exact[b * n + i] = e[i];
        }
    }
    return {static_cast<double>(testhost::relative_l2(ours, peer)),
            static_cast<double>(testhost::relative_l2(ours, exact))};
}

}  // namespace vantor::sample
