// Twiddle tables as the host library builds them, computed in long double and
// rounded once: the Stockham table of a radix plan, the table of a 2D size pair
// (one Stockham table per length), the table of the even-length real pre- and
// post-processing, and the large-twiddle table of a large-1D size.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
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

// The twiddle table of a 2D size pair n1 x n2, given the radix plans of its two
// lengths: the sub-table of n1 at index 0, that of n2 at index n1 (when n1 = n2
// the one sub-table serves both); n1 + n2 - 1 entries, n1 - 1 when square. The
// entry at n1 - 1 belongs to neither sub-table and is left zero.
template <typename S>
std::vector<TUVEX_vector_type<S, 2u>> twod_twiddles(const std::vector<size_t>& rows, const std::vector<size_t>& columns) {
    const auto first = stockham_twiddles<S>(rows);
    if (rows == columns) return first;
    const auto second = stockham_twiddles<S>(columns);
    std::vector<TUVEX_vector_type<S, 2u>> table(first.size() + 1 + second.size(), {S(0), S(0)});
    std::copy(first.begin(), first.end(), table.begin());
    std::copy(second.begin(), second.end(), table.begin() + static_cast<std::ptrdiff_t>(first.size() + 1));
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

// exp(-2 pi i e / s) for direction -1, exp(+2 pi i e / s) otherwise; e is
// reduced modulo s first, so the angle is exact before it is scaled.
inline std::complex<long double> root_of_unity(uint64_t e, uint64_t s, int direction) {
    const long double two_pi = 6.283185307179586476925286766559005768L;
    const long double a = two_pi * static_cast<long double>(e % s) / static_cast<long double>(s);
    return {std::cos(a), direction < 0 ? -std::sin(a) : std::sin(a)};
}

// The large-twiddle table of size `large1D`: levels of 2^base entries, entry
// l 2^base + d holding exp(-2 pi i d 2^(base l) / large1D). `levels` of them, or
// (0) as many as the exponent `most` has base-2^base digits, and at least the
// three levels that bases 4 to 6 stage.
template <typename S>
std::vector<TUVEX_vector_type<S, 2u>> large_twiddles(uint64_t large1D, size_t base, size_t levels, uint64_t most) {
    if (levels == 0) {
        levels = 1;
        while (base * levels < 64 && (most >> (base * levels)) != 0) ++levels;
        if (base >= 4 && base <= 6 && levels < 3) levels = 3;
    }
    std::vector<TUVEX_vector_type<S, 2u>> table(levels << base);
    for (size_t l = 0; l < levels; ++l) {
        // 2^(base l) modulo large1D, without overflow.
        uint64_t weight = 1 % large1D;
        for (size_t i = 0; i < base * l; ++i) weight = static_cast<uint64_t>((unsigned __int128)weight * 2 % large1D);
        for (uint64_t d = 0; d < (uint64_t{1} << base); ++d) {
            const auto w = root_of_unity(static_cast<uint64_t>((unsigned __int128)d * weight % large1D), large1D, -1);
            table[(l << base) + d] = {static_cast<S>(w.real()), static_cast<S>(w.imag())};
        }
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
