// Whole Bluestein transforms of lengths no kernel covers (primes and others),
// assembled from the chirp, the three multiplies and length-M transforms (FFTW's,
// or the library's Stockham launch functions where the build has length M),
// compared with the direct transform of length N in long double and with FFTW
// in the same precision. Also the other layouts the steps allow: several
// dimensions, strides, planar input and output.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "bluestein_steps.h"
#include "complex_side.h"
#include "kernels/common/launch_functions.h"
#include "reference.h"

namespace vantor::testing {
namespace {

enum class Padded { fftw, stockham };

struct TransformCase {
    const char* name;
    testhost::BluesteinShape shape;
    Fmt data = Fmt::I;  // input and output
    Padded padded = Padded::fftw;
};
void PrintTo(const TransformCase& c, std::ostream* os) { *os << c.name; }

// Contiguous batches: element stride 1, distance N.
testhost::BluesteinShape contiguous(size_t n, size_t m, size_t batch) {
    return {n, m, {}, batch, {1}, n, {1}, n};
}

const TransformCase kCases[] = {
    {"n1_m1", contiguous(1, 1, 3)},
    {"n2_m3", contiguous(2, 3, 3)},
    {"n17_m33", contiguous(17, 33, 3)},
    {"n17_m64", contiguous(17, 64, 3)},
    {"n97_m193", contiguous(97, 193, 2)},
    {"n97_m256", contiguous(97, 256, 2)},
    {"n97_m300", contiguous(97, 300, 2)},
    {"n1009_m2017", contiguous(1009, 2017, 2)},
    {"n1009_m2048", contiguous(1009, 2048, 2)},
    {"n1009_m2187", contiguous(1009, 2187, 1)},
    {"n2039_m4096", contiguous(2039, 4096, 1)},
    {"n100_m199_composite", contiguous(100, 199, 2)},
    // Rows of 23 in a 23 x 3 x 2 block, elements 2 apart, with gaps; the output
    // in another arrangement (the third dimension's stride below the second's).
    {"n23_m64_dim3_strided", {23, 64, {3, 2}, 2, {2, 50, 160}, 330, {1, 48, 24}, 150}},
    {"n17_m40_planar_data", contiguous(17, 40, 3), Fmt::P},
    {"n31_m61_planar_strided", {31, 61, {4}, 1, {3, 100}, 0, {2, 70}, 0}, Fmt::P},
    {"n17_m64_stockham", contiguous(17, 64, 5), Fmt::I, Padded::stockham},
    {"n1009_m2187_stockham", contiguous(1009, 2187, 2), Fmt::I, Padded::stockham},
    {"n2039_m4096_stockham_planar_data", contiguous(2039, 4096, 1), Fmt::P, Padded::stockham},
};

struct TransformErrors {
    long double vs_exact = 0, vs_fftw = 0;
    size_t stray = 0;
};

template <typename S>
TransformErrors run_case(const TransformCase& c, int dir) {
    const testhost::BluesteinShape& s = c.shape;
    size_t in_n = 1, out_n = 1;
    s.each_sequence([&](size_t io, size_t oo) {
        in_n = std::max(in_n, io + (s.n - 1) * s.in_strides[0] + 1);
        out_n = std::max(out_n, oo + (s.n - 1) * s.out_strides[0] + 1);
    });
    ComplexSide<S> x(c.data, in_n), y(c.data, out_n + 8);
    x.fill_random(s.n * 31 + s.m);
    x.upload();

    testhost::PaddedTransform<S> padded;
    if (c.padded == Padded::fftw) {
        padded = testhost::fftw_padded<S>(s.m);
    } else {
        LaunchFunction* fn = find_launch_function(stockham_launch_name(s.m, sizeof(S) == 8));
        if (fn == nullptr) return {-1, -1, 0};
        padded = testhost::stockham_padded<S>(s.m, fn);
    }
    void* const xs[2] = {x.ptr(0), x.ptr(1)};
    void* const ys[2] = {y.ptr(0), y.ptr(1)};
    testhost::run_bluestein<S>(s, dir, xs, array_type(c.data), ys, array_type(c.data), padded);
    y.download();

    std::vector<CplxL> ours, exact, peer;
    std::vector<bool> is_output(y.size(), false);
    s.each_sequence([&](size_t io, size_t oo) {
        std::vector<CplxL> in(s.n);
        std::vector<std::complex<S>> in_s(s.n);
        for (size_t k = 0; k < s.n; ++k) {
            in[k] = x.get(io + k * s.in_strides[0]);
            in_s[k] = {static_cast<S>(in[k].real()), static_cast<S>(in[k].imag())};
        }
        const auto e = testhost::reference_dft(in, dir);
        const auto p = testhost::fftw_dft(in_s, dir);
        for (size_t k = 0; k < s.n; ++k) {
            const size_t at = oo + k * s.out_strides[0];
            is_output[at] = true;
            ours.push_back(y.get(at));
            exact.push_back(e[k]);
            peer.push_back({p[k].real(), p[k].imag()});
        }
    });
    TransformErrors r;
    r.vs_exact = testhost::relative_l2(ours, exact);
    r.vs_fftw = testhost::relative_l2(ours, peer);
    for (size_t at = 0; at < y.size(); ++at) r.stray += !is_output[at] && !y.is_sentinel(at);
    return r;
}

std::string scientific(long double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3e", static_cast<double>(v));
    return text;
}

class BluesteinTransform : public ::testing::TestWithParam<std::tuple<TransformCase, bool, int>> {};

// The bound: the rounding of the chirp and of the products (a few eps) carried
// through two transforms of length M, whose error grows like log2 M; the
// errors stay well within it (prime M gives the largest).
TEST_P(BluesteinTransform, MatchesTheDirectTransform) {
    const auto& [c, dp, dir] = GetParam();
    const TransformErrors r = dp ? run_case<double>(c, dir) : run_case<float>(c, dir);
    if (r.vs_exact < 0) GTEST_SKIP() << "no Stockham launch function of length " << c.shape.m << " in this build";
    const long double eps = dp ? std::numeric_limits<double>::epsilon() : std::numeric_limits<float>::epsilon();
    const long double bound = 2 * eps * std::max(1.0L, std::log2(static_cast<long double>(c.shape.m)));
    RecordProperty("error_vs_exact", scientific(r.vs_exact));
    RecordProperty("error_vs_fftw", scientific(r.vs_fftw));
    EXPECT_LE(r.vs_exact, bound) << "against FFTW in the same precision: " << static_cast<double>(r.vs_fftw);
    EXPECT_EQ(r.stray, 0u) << "output elements written outside the transforms";
}

INSTANTIATE_TEST_SUITE_P(Lengths, BluesteinTransform,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool(), ::testing::Values(-1, 1)),
                         [](const ::testing::TestParamInfo<std::tuple<TransformCase, bool, int>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_double" : "_single") +
                                    (std::get<2>(info.param) < 0 ? "_forward" : "_backward");
                         });

}  // namespace
}  // namespace vantor::testing
