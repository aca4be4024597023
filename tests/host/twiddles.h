// Twiddle tables as the host library builds them, computed in long double and
// rounded once: the Stockham table of a radix plan, and the table of the
// even-length real pre- and post-processing.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "launch/types.h"

namespace vantor::testhost {

// N - 1 entries, pass by pass; entry (L_p - 1) + c (R_p - 1) + (k - 1) holds
// exp(-2 pi i c k / (L_p R_p)).
template <typename S>
std::vector<TUVEX_vector_type<S, 2u>> stockham_twiddles(const std::vector<size_t>& radices) {
    size_t n = 1;
    for (size_t r : radices) n *= r;
    std::vector<TUVEX_vector_type<S, 2u>> table(n > 0 ? n - 1 : 0);
    const long double two_pi = 6.283185307179586476925286766559005768L;
    size_t l = 1;  // L_p: product of the earlier radices
    for (size_t r : radices) {
        for (size_t c = 0; c < l; ++c) {
            for (size_t k = 1; k < r; ++k) {
                // Reduce c*k modulo L_p*R_p before scaling keeps the angle exact.
                const long double a = two_pi * static_cast<long double>((c * k) % (l * r)) / (l * r);
                table[(l - 1) + c * (r - 1) + (k - 1)] = {static_cast<S>(std::cos(a)), static_cast<S>(-std::sin(a))};
            }
        }
        l *= r;
    }
    return table;
}

// The even-length real table of complex length n: entry k = exp(-2 pi i k /
// 2n), for the entries 1 to ceil(n / 2) - 1 the kernels read; entry 0 and the
// entries beyond hold NaN, so that reading them shows.
template <typename S>
std::vector<TUVEX_vector_type<S, 2u>> even_twiddles(size_t n) {
    const S nan = std::numeric_limits<S>::quiet_NaN();
    std::vector<TUVEX_vector_type<S, 2u>> table(n + 2, {nan, nan});
    const long double two_pi = 6.283185307179586476925286766559005768L;
    for (size_t k = 1; k < n / 2 + n % 2; ++k) {
        const long double a = two_pi * static_cast<long double>(k) / static_cast<long double>(2 * n);
        table[k] = {static_cast<S>(std::cos(a)), static_cast<S>(-std::sin(a))};
    }
    return table;
}

}  // namespace vantor::testhost

namespace vantor::testhost {

// The large-1D twiddle table for size `size`: `levels` levels of 2^base entries;
// entry l 2^base + d holds exp(-2 pi i d 2^(base l) / size). Computed in long
// double from the exponent reduced modulo the size, rounded once.
template <typename S>
std::vector<TUVEX_vector_type<S, 2u>> large_twiddles(size_t size, size_t base, size_t levels) {
    const size_t per_level = size_t{1} << base;
    std::vector<TUVEX_vector_type<S, 2u>> table(levels * per_level);
    const long double two_pi = 6.283185307179586476925286766559005768L;
    for (size_t l = 0; l < levels; ++l)
        for (size_t d = 0; d < per_level; ++d) {
            const unsigned __int128 e = static_cast<unsigned __int128>(d) << (base * l);
            const long double a = two_pi * static_cast<long double>(static_cast<size_t>(e % size)) / size;
            table[l * per_level + d] = {static_cast<S>(std::cos(a)), static_cast<S>(-std::sin(a))};
        }
    return table;
}

}  // namespace vantor::testhost
