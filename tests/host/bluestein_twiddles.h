// The large-twiddle table of a Bluestein chirp, as the host library builds it,
// and the exact chirp it stands for. Used by the Bluestein tests and the sample
// host.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "launch/types.h"

namespace vantor::testhost {

// `levels` levels of 256 entries; entry e of level j holds exp(-pi i e 256^j / N),
// so the chirp factor of an index k below 256^levels is the product of entry
// (k >> 8j) & 255 of every level j. Computed in long double from the angle
// reduced modulo 2N, rounded once.
template <typename S>
std::vector<TUVEX_vector_type<S, 2u>> chirp_twiddles(size_t n, int levels) {
    const long double pi = 3.141592653589793238462643383279502884L;
    std::vector<TUVEX_vector_type<S, 2u>> table(256 * static_cast<size_t>(levels));
    for (int j = 0; j < levels; ++j)
        for (uint64_t e = 0; e < 256; ++e) {
            const long double a = pi * static_cast<long double>(((e << (8 * j)) % (2 * n))) / n;
            table[256 * j + e] = {static_cast<S>(std::cos(a)), static_cast<S>(-std::sin(a))};
        }
    return table;
}

// The chirp the steps rely on: c_k = exp(-dir pi i k^2 / N), k^2 reduced modulo 2N.
inline std::complex<long double> exact_chirp(size_t n, size_t k, int dir) {
    const long double pi = 3.141592653589793238462643383279502884L;
    const uint64_t kk = static_cast<uint64_t>(k) * k % (2 * n);
    const long double a = pi * static_cast<long double>(kk) / n;
    return {std::cos(a), -dir * std::sin(a)};
}

}  // namespace vantor::testhost
