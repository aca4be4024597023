// The pass engine's radix butterflies against a long-double forward DFT, in
// both precisions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kernels/engine/butterfly.h"
#include "reference.h"

namespace vantor::engine {
namespace {

using testhost::CplxL;

struct ButterflyCase {
    size_t radix;
    bool double_precision;
};

// Transforms `radix` random points in place and returns their relative L2 distance from the
// reference; output i is compared with bin i, so the butterfly must leave its results in natural
// order.
template <typename S>
long double butterfly_error(size_t radix) {
    // The seed depends on the radix alone (496 for radix 16), so both precisions start from the
    // same signal.
    const auto signal = testhost::random_signal(radix, static_cast<unsigned>(radix * 31));
    // Holds the largest radix of the switch; a larger one must grow this array too, since the loop
    // below fills it before the switch can reject the radix.
    Cplx<S> x[16];
    std::vector<CplxL> in(radix);
    for (size_t i = 0; i < radix; ++i) {
        x[i] = {static_cast<S>(signal[i].real()), static_cast<S>(signal[i].imag())};
        // The reference transforms the values as rounded to S, so input rounding does not count as
        // butterfly error.
        in[i] = {x[i].x, x[i].y};
    }
    // Carries the radix in the argument's type, which makes it a constant for the template
    // argument.
    auto run = [&](auto r) {
        constexpr size_t R = decltype(r)::value;
        butterfly<R>(x);
    };
    switch (radix) {
        case 1: run(std::integral_constant<size_t, 1>{}); break;
        case 2: run(std::integral_constant<size_t, 2>{}); break;
        case 3: run(std::integral_constant<size_t, 3>{}); break;
        case 4: run(std::integral_constant<size_t, 4>{}); break;
        case 5: run(std::integral_constant<size_t, 5>{}); break;
        case 6: run(std::integral_constant<size_t, 6>{}); break;
        case 7: run(std::integral_constant<size_t, 7>{}); break;
        case 8: run(std::integral_constant<size_t, 8>{}); break;
        case 10: run(std::integral_constant<size_t, 10>{}); break;
        case 11: run(std::integral_constant<size_t, 11>{}); break;
        case 13: run(std::integral_constant<size_t, 13>{}); break;
        case 16: run(std::integral_constant<size_t, 16>{}); break;
        // Does not return: x keeps the untransformed input and the comparison still runs.
        default: ADD_FAILURE() << "no butterfly for radix " << radix;
    }
    std::vector<CplxL> out(radix);
    for (size_t i = 0; i < radix; ++i) out[i] = {x[i].x, x[i].y};
    return testhost::relative_l2(out, testhost::naive_dft(in, -1));
}

class Butterfly : public ::testing::TestWithParam<ButterflyCase> {};

void PrintTo(const ButterflyCase& c, std::ostream* os) {
    *os << "radix " << c.radix << (c.double_precision ? " double" : " single");
}

// A few units in the last place: the constants are at the full precision of the type.
TEST_P(Butterfly, MatchesTheDft) {
    const ButterflyCase& c = GetParam();
    // Unit roundoff of each type; the limit of 4 eps is 2^-51 in double and 2^-22 in single
    // precision.
    const long double eps = c.double_precision ? std::ldexp(1.0L, -53) : std::ldexp(1.0L, -24);
    const long double err =
        c.double_precision ? butterfly_error<double>(c.radix) : butterfly_error<float>(c.radix);
    EXPECT_LE(err, 4 * eps) << "relative L2 error " << static_cast<double>(err);
}

// Twelve radices in two precisions give 24 cases; a radix added here also needs its case in the
// switch.
std::vector<ButterflyCase> cases() {
    std::vector<ButterflyCase> v;
    for (size_t r : {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 13, 16})
        for (bool dp : {false, true}) v.push_back({r, dp});
    return v;
}

INSTANTIATE_TEST_SUITE_P(AllRadices, Butterfly, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<ButterflyCase>& info) {
                             // Test names must be unique and hold only letters, digits and
                             // underscores, as in radix16_double.
                             return "radix" + std::to_string(info.param.radix) +
                                    (info.param.double_precision ? "_double" : "_single");
                         });

}  // namespace
}  // namespace vantor::engine
