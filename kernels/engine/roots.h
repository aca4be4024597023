// Cosines and sines of the butterfly angles 2*pi*m/R, to more digits than any
// kernel precision holds. Used by the radix butterflies, which convert each to
// the kernel's own precision.
#pragma once

#include <cstddef>

namespace vantor::engine {

// cos(2*pi*m/R) and sin(2*pi*m/R) for m = 0 to R/2; the butterflies get the other
// half by symmetry. Each literal converts to float and to double exactly as the
// decimal value rounds (checked for every entry when the table was written).
template <size_t R>
struct Roots;

// The arrays stop at m = R/2 rounded down, here m = 1. A larger m reads entry R - m and negates
// the sine: m = 2 gives cos[1] = -0.5 and -sin[1] = -0.866.
template <>
struct Roots<3> {
    static constexpr long double cos[] = {
        1.000000000000000000000000e+0L,
        -5.000000000000000000000000e-1L,
    };
    static constexpr long double sin[] = {
        0.0L,
        8.660254037844386467637232e-1L,
    };
};

// An index product has to be reduced modulo R before it is mirrored: 2 * 4 = 8 becomes 3, which
// lies past R/2 and so reads entry 5 - 3 = 2 with the sine negated.
template <>
struct Roots<5> {
    static constexpr long double cos[] = {
        1.000000000000000000000000e+0L,
        3.090169943749474241022934e-1L,
        -8.090169943749474241022934e-1L,
    };
    static constexpr long double sin[] = {
        0.0L,
        9.510565162951535721164393e-1L,
        5.877852522924731291687060e-1L,
    };
};

template <>
struct Roots<8> {
    // An even R also holds the half turn, m = 4, which is its own mirror image, hence five
    // entries. The quarter turn is an exact zero, where a cosine computed from a rounded pi would
    // leave a small residue.
    static constexpr long double cos[] = {
        1.000000000000000000000000e+0L,
        7.071067811865475244008444e-1L,
        0.0L,
        -7.071067811865475244008444e-1L,
        -1.000000000000000000000000e+0L,
    };
    static constexpr long double sin[] = {
        0.0L,
        7.071067811865475244008444e-1L,
        1.000000000000000000000000e+0L,
        7.071067811865475244008444e-1L,
        0.0L,
    };
};

template <>
struct Roots<11> {
    static constexpr long double cos[] = {
        1.000000000000000000000000e+0L,
        8.412535328311811688618116e-1L,
        4.154150130018864255292741e-1L,
        -1.423148382732851404437927e-1L,
        -6.548607339452850640569251e-1L,
        -9.594929736144973898903681e-1L,
    };
    // No sine here is negative, since the angles stay within half a turn; a minus sign comes only
    // from mirroring. The largest value is at m = 3, as 3/11 is the closest to a quarter turn.
    static constexpr long double sin[] = {
        0.0L,
        5.406408174555975821076360e-1L,
        9.096319953545183714117154e-1L,
        9.898214418809327323760920e-1L,
        7.557495743542582837740358e-1L,
        2.817325568414296977114179e-1L,
    };
};

template <>
struct Roots<13> {
    // The sign changes between m = 3 and m = 4, because a quarter turn falls at 13/4 = 3.25.
    static constexpr long double cos[] = {
        1.000000000000000000000000e+0L,
        8.854560256532098959003755e-1L,
        5.680647467311558025118076e-1L,
        1.205366802553230533490677e-1L,
        -3.546048870425356259696379e-1L,
        -7.485107481711010986346306e-1L,
        -9.709418174260520271569823e-1L,
    };
    static constexpr long double sin[] = {
        0.0L,
        4.647231720437685456560153e-1L,
        8.229838658936563945796174e-1L,
        9.927088740980539928007516e-1L,
        9.350162426854148234397846e-1L,
        6.631226582407952023767855e-1L,
        2.393156642875577671487537e-1L,
    };
};

// Entry 2m equals entry m of Roots<8>, so a changed digit must be changed in both.
template <>
struct Roots<16> {
    static constexpr long double cos[] = {
        1.000000000000000000000000e+0L,
        9.238795325112867561281832e-1L,
        7.071067811865475244008444e-1L,
        3.826834323650897717284600e-1L,
        0.0L,
        -3.826834323650897717284600e-1L,
        -7.071067811865475244008444e-1L,
        -9.238795325112867561281832e-1L,
        -1.000000000000000000000000e+0L,
    };
    static constexpr long double sin[] = {
        0.0L,
        3.826834323650897717284600e-1L,
        7.071067811865475244008444e-1L,
        9.238795325112867561281832e-1L,
        1.000000000000000000000000e+0L,
        9.238795325112867561281832e-1L,
        7.071067811865475244008444e-1L,
        3.826834323650897717284600e-1L,
        0.0L,
    };
};

// The primary template is only declared, so reading the tables of a radix without a specialization
// fails to compile.
template <>
struct Roots<7> {
    static constexpr long double cos[] = {
        1.000000000000000000000000e+0L,
        6.234898018587335305250049e-1L,
        -2.225209339563144042889026e-1L,
        -9.009688679024191262361023e-1L,
    };
    // Each sine pairs with the cosine of the same index, and their squares sum to 1: for m = 3,
    // 0.8117 + 0.1883.
    static constexpr long double sin[] = {
        0.0L,
        7.818314824680298087084445e-1L,
        9.749279121818236070181317e-1L,
        4.338837391175581204757683e-1L,
    };
};

}  // namespace vantor::engine
