// Accuracy of every member of the single-kernel families (first- and
// second-generation Stockham lengths, block-column lengths of both generations,
// 2D pairs) in both precisions and directions, each in its family's layouts,
// with the same self-checks for all: random data within the error bound of the
// long-double reference, an impulse transformed exactly, a single tone and a
// constant landing in their bins, the backward transform of the forward one
// giving N times the input, nothing written outside the transforms, and the
// same bits on the checking executor (so a whole run of the program on the
// checking executor has nothing to add). Also the 2D reference against the
// definition of the 2D DFT.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include "member_step.h"

namespace vantor::testing {
namespace {

// Where a member's transforms lie in one row of the table. Each family has its
// own rows; every row runs in both precisions and both directions.
struct Layout {
    const char* name;
    Family family;
    // Places the member's transforms (at least kShaped + 1 of them) and sets
    // what else the row changes.
    void (*place)(const Member&, MemberStep&);
};

// Transforms 0 to 2 carry inputs with a known transform; the others random data.
constexpr size_t kImpulse = 0, kTone = 1, kConstant = 2, kShaped = 3;

// 1D: two full workgroups and a partial third, at least one random transform.
void dense_1d(const Member& m, MemberStep& step) {
    std::get<StepCase>(step).geometry = Geometry::contiguous(m.n1, std::max<size_t>(2 * m.per_block + 1, kShaped + 1));
}

// Block columns: two rows of one full and one partial group of columns (two
// full groups where the kernels take whole groups only), the columns side by
// side (stride 1), a row's elements L1 + 2 apart; with the large twiddles of a
// base, or none.
template <size_t kLarge1D, size_t kBase>
void columns(const Member& m, MemberStep& step) {
    StepCase& s = std::get<StepCase>(step);
    const size_t n = m.n1, c = m.per_block, cols = m.partial_groups ? c + c / 2 + 1 : 2 * c;
    s.geometry = {{n, cols}, {cols + 2, 1}, n * (cols + 2) + 3, {cols + 2, 1}, n * (cols + 2) + 3, 2};
    s.large1D = kLarge1D;
    s.large_twiddle_base = kBase;
}

// 2D: dense planes in place; and out of place in three dimensions with gaps
// everywhere (element stride 2 in, 3 out, padded rows and planes).
void dense_planes(const Member& m, MemberStep& step) {
    std::get<PlaneCase>(step).geometry = PlaneGeometry::dense(m.n1, m.n2, kShaped + 2);
}
void strided_planes(const Member& m, MemberStep& step) {
    PlaneCase& c = std::get<PlaneCase>(step);
    c.in_place = false;
    c.geometry = PlaneGeometry::strided(m.n1, m.n2, 2);
}

const Layout kLayouts[] = {
    {"in_place", Family::stockham, &dense_1d},
    {"in_place", Family::sbrr, &dense_1d},
    {"columns", Family::block_column, &columns<0, 8>},
    {"columns_large_twiddles_base4", Family::block_column, &columns<(1 << 11), 4>},
    {"columns_large_twiddles_base5", Family::block_column, &columns<(3 << 12), 5>},
    {"columns_large_twiddles_base6", Family::block_column, &columns<(5 << 15), 6>},
    {"columns_large_twiddles_base8", Family::block_column, &columns<1000003, 8>},
    {"dense_in_place", Family::twod, &dense_planes},
    {"strided_out_of_place", Family::twod, &strided_planes},
};

bool has_large_twiddles(const MemberStep& step) {
    const auto* s = std::get_if<StepCase>(&step);
    return s != nullptr && s->large1D != 0;
}

// The frequency of the tone along each dimension: far from 0 and from N / 2,
// so that a transform in the wrong direction puts it in another bin.
size_t tone_frequency(size_t n) { return (n / 3 + 1) % n; }

// Element k of x_(a, b) = e^(+2 pi i (f1 a / N1 + f2 b / N2)), element (a, b)
// at b N1 + a (1D: N2 = 1).
std::vector<CplxL> tone(const Member& m) {
    const long double two_pi = 6.283185307179586476925286766559005768L;
    const size_t f1 = tone_frequency(m.n1), f2 = m.n2 > 1 ? tone_frequency(m.n2) : 0;
    std::vector<CplxL> x(m.points());
    for (size_t b = 0; b < m.n2; ++b)
        for (size_t a = 0; a < m.n1; ++a) {
            const long double turn = static_cast<long double>(f1 * a % m.n1) / m.n1 +
                                     static_cast<long double>(f2 * b % m.n2) / m.n2;
            x[b * m.n1 + a] = std::polar(1.0L, two_pi * turn);
        }
    return x;
}

// What the tone and the constant become, known without a reference: N in one
// bin (the forward transform puts the tone at (f1, f2), the backward one at
// (N1 - f1, N2 - f2); the constant lands at 0 either way), 0 elsewhere; a block
// column's result k then times its large twiddle.
std::vector<CplxL> one_bin(const Member& m, const MemberStep& step, const StepResult& r, size_t g, bool is_tone) {
    const int dir = direction(step);
    size_t k1 = 0, k2 = 0;
    if (is_tone) {
        k1 = tone_frequency(m.n1), k2 = m.n2 > 1 ? tone_frequency(m.n2) : 0;
        if (dir > 0) k1 = (m.n1 - k1) % m.n1, k2 = (m.n2 - k2) % m.n2;
    }
    const size_t bin = k2 * m.n1 + k1;
    std::vector<CplxL> x(m.points());
    x[bin] = static_cast<long double>(m.points());
    if (r.large1D != 0) x[bin] *= testhost::root_of_unity(r.columns[g] * bin, r.large1D, dir);
    return x;
}

// Sets the inputs of one direction of a row: transform 0 an impulse, 1 the
// tone, 2 a constant, the others random data, or (`random` given) those of
// `random`, which must outlive the step.
void shape_inputs(const Member& m, MemberStep& step, const std::vector<std::vector<CplxL>>* random) {
    change(step, [&](auto& s) {
        s.shape_input = [tone_input = tone(m), random](size_t g, std::vector<CplxL>& x) {
            if (g == kImpulse) x.assign(x.size(), 0), x[0] = 1;
            else if (g == kTone) x = tone_input;
            else if (g == kConstant) x.assign(x.size(), 1);
            else if (random != nullptr) x = (*random)[g];
        };
    });
}

// The self-checks of one run: nothing outside the transforms, the random
// transforms within the bound, the shaped ones where they must be, the same
// bits on the checking executor.
void expect_accurate(const Member& m, const MemberStep& step, const StepResult& r, const std::string& what,
                     uint64_t order_seed) {
    expect_own_elements_only(r);
    ASSERT_GT(r.output.size(), kShaped) << "no random transform";
    const long double err = error_of(step, r, kShaped, r.output.size()), limit = bound(step);
    char text[64];
    std::snprintf(text, sizeof text, "%.3e (%.3f of the bound)", static_cast<double>(err),
                  static_cast<double>(err / limit));
    ::testing::Test::RecordProperty("relative_l2_" + what, text);
    EXPECT_LE(err, limit) << "relative L2 error " << text;

    // The passes only ever multiply the impulse's zeros by twiddles, and column
    // 0's large twiddles are all 1: every bin exactly 1.
    for (size_t k = 0; k < r.output[kImpulse].size(); ++k)
        ASSERT_EQ(r.output[kImpulse][k], CplxL(1)) << "impulse, bin " << k;
    for (size_t g : {kTone, kConstant}) {
        const std::vector<CplxL> want = one_bin(m, step, r, g, g == kTone);
        const long double tolerance = m.points() * limit;
        for (size_t k = 0; k < want.size(); ++k)
            ASSERT_LE(std::abs(r.output[g][k] - want[k]), tolerance)
                << (g == kTone ? "single tone" : "constant") << ", bin " << k << " holds " << r.output[g][k];
    }
    expect_same_bits_on_checking_executor(step, r, order_seed);
}

class KernelAccuracy : public ::testing::TestWithParam<Member> {};

TEST_P(KernelAccuracy, ReferenceAndSelfChecksInEveryLayout) {
    if (tuvexctl_checking()) GTEST_SKIP() << "each run is compared bit for bit with the checking executor's";
    const Member& m = GetParam();
    for (const Layout& layout : kLayouts) {
        if (layout.family != m.family) continue;
        for (bool dp : {false, true}) {
            const std::string what = std::string(layout.name) + (dp ? "_double" : "_single");
            SCOPED_TRACE(what);
            MemberStep step = step_of(m);
            layout.place(m, step);
            change(step, [&](auto& s) {
                s.double_precision = dp;
                s.seed = static_cast<unsigned>(m.n1 * 1000 + m.n2);
            });
            if (std::get_if<StepCase>(&step) != nullptr) std::get<StepCase>(step).poison_pass0_twiddles = true;
            const uint64_t order_seed = m.n1 * 4 + m.n2 * 16 + (dp ? 2 : 0);

            change(step, [](auto& s) { s.direction = -1; });
            shape_inputs(m, step, nullptr);
            const StepResult forward = run(step);
            if (!forward.launched) {
                if (!dp) GTEST_SKIP() << launch_name(step) << " not built";
                EXPECT_FALSE(m.has_double) << launch_name(step) << " missing beside its single-precision peer";
                break;
            }
            EXPECT_TRUE(m.has_double || !dp) << launch_name(step) << " exists, yet the pair has no double precision";
            {
                SCOPED_TRACE("forward");
                expect_accurate(m, step, forward, what + "_forward", order_seed);
            }

            // The backward transform of the forward one's random transforms.
            change(step, [](auto& s) { s.direction = 1; });
            shape_inputs(m, step, &forward.output);
            const StepResult backward = run(step);
            {
                SCOPED_TRACE("backward");
                expect_accurate(m, step, backward, what + "_backward", order_seed + 1);
            }
            // A block column's large twiddles are no inverse of each other's.
            if (has_large_twiddles(step)) continue;
            std::vector<CplxL> round_trip, scaled;
            for (size_t g = kShaped; g < forward.input.size(); ++g) {
                round_trip.insert(round_trip.end(), backward.output[g].begin(), backward.output[g].end());
                for (const CplxL& v : forward.input[g]) scaled.push_back(v * static_cast<long double>(m.points()));
            }
            EXPECT_LE(testhost::relative_l2(round_trip, scaled), 2 * bound(step))
                << "the backward transform of the forward one is not N times the input";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllMembers, KernelAccuracy, ::testing::ValuesIn(all_members()),
                         [](const ::testing::TestParamInfo<Member>& info) { return member_name(info.param); });

// The 2D reference, built from 1D transforms, against the definition
// X(c, d) = sum x(a, b) e^(-+2 pi i (a c / N1 + b d / N2)), non-square in both orders.
TEST(TwoDReference, MatchesTheDefinition) {
    const long double two_pi = 6.283185307179586476925286766559005768L;
    for (auto [n1, n2] : {std::pair<size_t, size_t>{8, 9}, {9, 8}, {4, 25}, {5, 3}})
        for (int dir : {-1, 1}) {
            const auto x = testhost::random_signal(n1 * n2, 3);
            const auto ref = testhost::reference_dft_2d(x, n1, n2, dir);
            std::vector<CplxL> direct(n1 * n2);
            for (size_t d = 0; d < n2; ++d)
                for (size_t c = 0; c < n1; ++c)
                    for (size_t b = 0; b < n2; ++b)
                        for (size_t a = 0; a < n1; ++a) {
                            const long double turn = static_cast<long double>(a * c % n1) / n1 +
                                                     static_cast<long double>(b * d % n2) / n2;
                            direct[d * n1 + c] += x[b * n1 + a] * std::polar(1.0L, dir * two_pi * turn);
                        }
            EXPECT_LT(testhost::relative_l2(ref, direct), 1e-15L) << n1 << "x" << n2 << " direction " << dir;
        }
}

}  // namespace
}  // namespace vantor::testing
