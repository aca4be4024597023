// The sample host's real transforms: a real-to-complex and a complex-to-real
// transform of even length from a half-length Stockham transform and the
// even-length post- and pre-processing, and two-dimensional real transforms
// from Stockham passes and the transposing post- and pre-processing, checked
// against FFTW's long-double real transforms.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "real_transforms.h"
#include "reference.h"
#include "samples.h"

namespace {

using vantor::testhost::RealRoute;

struct RealSample {
    RealRoute route;
    std::vector<size_t> dims;  // slowest first; the last is the real length
};

// Half lengths and columns of the Stockham lengths this program is built with.
const RealSample kSamples[] = {
    {RealRoute::even_1d, {128}},       {RealRoute::even_1d, {2000}}, {RealRoute::even_1d, {8192}},
    {RealRoute::transposed, {81, 128}}, {RealRoute::transposed, {64, 2000}},
};

std::string shape(const std::vector<size_t>& dims) {
    std::string s;
    for (size_t d : dims) s += (s.empty() ? "" : "x") + std::to_string(d);
    return s;
}

template <typename S>
double error_of(const RealSample& s, bool forward) {
    const auto cmp = vantor::testhost::assembled_real_transform<S>(s.route, s.dims, 2, forward);
    if (!cmp.built) return -1;
    return static_cast<double>(vantor::testhost::relative_l2(cmp.actual, cmp.expected));
}

}  // namespace

namespace vantor::sample {

bool run_real() {
    bool ok = true;
    std::printf("%-10s %-9s %-10s %-9s %14s\n", "route", "size", "direction", "precision", "vs FFTW");
    for (const RealSample& s : kSamples) {
        size_t count = 1;
        for (size_t d : s.dims) count *= d;
        for (bool forward : {true, false})
            for (int precision = 0; precision < 2; ++precision) {
                const double err = precision == 0 ? error_of<float>(s, forward) : error_of<double>(s, forward);
                const double eps = precision == 0 ? std::ldexp(1.0, -24) : std::ldexp(1.0, -53);
                const double bound = 3 * eps * std::max(1.0, std::log2(static_cast<double>(count)));
                const bool good = err >= 0 && err <= bound;
                ok = ok && good;
                std::printf("%-10s %-9s %-10s %-9s %14.3e %s\n", vantor::testhost::name_of(s.route),
                            shape(s.dims).c_str(), forward ? "r2c" : "c2r", precision == 0 ? "single" : "double", err,
                            err < 0 ? "  <-- a pass is not built" : good ? "" : "  <-- above 3 eps log2 N");
            }
    }
    return ok;
}

}  // namespace vantor::sample
