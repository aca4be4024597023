// Reference transforms and error metrics for tests: FFTW (float, double, long
// double) and a naive long-double DFT for small sizes.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace vantor::testhost {

using CplxL = std::complex<long double>;

// Unscaled DFT of one transform; direction -1 forward (exponent sign minus), +1 backward.
// Computed with FFTW's long-double plans.
std::vector<CplxL> reference_dft(const std::vector<CplxL>& in, int direction);

// Unscaled 2D DFT of one n1 x n2 plane, element (a, b) at b n1 + a (n1 the
// fastest dimension): 1D transforms along the n2 rows of length n1, then along
// the n1 columns of length n2, with FFTW's long-double plans.
std::vector<CplxL> reference_dft_2d(const std::vector<CplxL>& in, size_t n1, size_t n2, int direction);

// The same, computed naively in long double (O(n^2)); for small sizes and for
// checking the FFTW path itself.
std::vector<CplxL> naive_dft(const std::vector<CplxL>& in, int direction);

// Unscaled real-to-complex DFT (FFTW's long-double plans) of a real array of
// dimensions `dims`, slowest first: the result has the same dimensions except
// the last, which holds dims.back() / 2 + 1 values (its non-redundant half).
std::vector<CplxL> reference_r2c(const std::vector<size_t>& dims, const std::vector<long double>& in);
// Unscaled complex-to-real DFT: from such a half spectrum to the real array of
// dimensions `dims` (2 x the number of values times the real data for one
// dimension of even length, with no normalisation).
std::vector<long double> reference_c2r(const std::vector<size_t>& dims, const std::vector<CplxL>& in);

// FFTW in the given precision on one transform, as a same-precision peer.
std::vector<std::complex<float>> fftw_dft(const std::vector<std::complex<float>>& in, int direction);
std::vector<std::complex<double>> fftw_dft(const std::vector<std::complex<double>>& in, int direction);

// FFTW's 2D transform in the given precision on one n1 x n2 plane (element
// (a, b) at b n1 + a), as a same-precision peer.
std::vector<std::complex<float>> fftw_dft_2d(const std::vector<std::complex<float>>& in, size_t n1, size_t n2,
                                             int direction);
std::vector<std::complex<double>> fftw_dft_2d(const std::vector<std::complex<double>>& in, size_t n1, size_t n2,
                                              int direction);

// ||actual - expected||_2 / ||expected||_2 (0 when both are zero).
long double relative_l2(const std::vector<CplxL>& actual, const std::vector<CplxL>& expected);
long double max_abs_error(const std::vector<CplxL>& actual, const std::vector<CplxL>& expected);

// Deterministic random complex data in [-1, 1).
std::vector<CplxL> random_signal(size_t n, unsigned seed);

}  // namespace vantor::testhost
