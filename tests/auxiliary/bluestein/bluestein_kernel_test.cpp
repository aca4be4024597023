// The Bluestein kernels, run through their launch functions on sentinel-filled
// or random-filled buffers: the chirp against the exact sequence, every multiply
// kind on every pair of formats, with and without callbacks, in one to three
// dimensions, each element against a long-double reference computed with loops
// of the test's own, and every other element left as it was. Each case runs on
// the fast executor and again on the checking one in random order, which must
// give the same bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "auxiliary/bluestein/bluestein.h"
#include "auxiliary/bluestein/kernels.h"
#include "bluestein_steps.h"
#include "bluestein_twiddles.h"
#include "complex_side.h"
#include "operation_harness.h"

namespace vantor::testing {
namespace {

template <typename S>
constexpr long double kEps = std::numeric_limits<S>::epsilon();

// --- The chirp ---

struct ChirpCase {
    const char* name;
    size_t n, m;
    uint64_t large1D;  // sets the level count: at most 256 one, 65536 two, 2^24 three
};
void PrintTo(const ChirpCase& c, std::ostream* os) { *os << c.name; }

const ChirpCase kChirpCases[] = {
    {"n1_m1", 1, 1, 2},
    {"n2_m3", 2, 3, 4},
    {"n5_m9", 5, 9, 10},
    {"n5_m16", 5, 16, 10},
    {"n17_m33", 17, 33, 34},
    {"n17_m64", 17, 64, 34},
    {"n17_m100_large1d_0", 17, 100, 0},
    {"n128_m255_one_full_level", 128, 255, 256},
    {"n200_m399_two_levels", 200, 399, 400},
    {"n200_m512_two_levels", 200, 512, 400},
    {"n1009_m2187_two_levels", 1009, 2187, 2018},
    {"n33000_m65999_three_levels", 33000, 65999, 66000},
};

template <typename S>
ComplexSide<S> run_chirp(const ChirpCase& c, int dir, Executor e) {
    using T = TUVEX_vector_type<S, 2u>;
    ComplexSide<S> w(Fmt::I, 2 * c.m + 8);  // 8 sentinels past the two sequences
    testhost::DeviceBuffer<T> table(4 * 256);
    table.upload(testhost::chirp_twiddles<S>(c.n, 4));
    testhost::NodeFields node;
    node.length = {c.n};
    node.bluestein_length = c.m;
    node.large1D = c.large1D;
    node.direction = dir;
    node.precision = sizeof(S) == 8 ? 1 : 0;
    node.large_twiddles = table.get();
    testhost::RecordFields rec;
    rec.buf_out[0] = w.ptr(0);
    testhost::LaunchRecordImage image(node, rec);
    ExecutorScope scope(e);
    vantor_internal_chirp(image.data(), nullptr);
    w.download();
    return w;
}

template <typename S>
void expect_chirp(const ChirpCase& c, int dir) {
    const ComplexSide<S> w = run_chirp<S>(c, dir, Executor::fast);
    const size_t n = c.n, m = c.m;
    // Three rounded table entries at most, multiplied twice.
    const long double tol = 8 * kEps<S>;
    for (size_t t = 0; t < m; ++t) {
        SCOPED_TRACE("position " + std::to_string(t));
        const CplxL got = w.get(t);
        if (t < n) {
            EXPECT_LE(std::abs(got - testhost::exact_chirp(n, t, dir)), tol);
        } else if (m - t < n) {
            EXPECT_TRUE(w.same_bits(t, w, m - t)) << "the mirror of " << m - t;
        } else {
            EXPECT_EQ(got, CplxL(0)) << "between the chirp and its mirror";
        }
        EXPECT_TRUE(w.same_bits(m + t, w, t)) << "second copy";
    }
    for (size_t t = 2 * m; t < w.size(); ++t) EXPECT_TRUE(w.is_sentinel(t)) << "written past 2M at " << t;
    EXPECT_TRUE(run_chirp<S>(c, dir, Executor::checking_random).same_bits(w)) << "checking executor differs";
}

class ChirpKernel : public ::testing::TestWithParam<std::tuple<ChirpCase, bool, int>> {};

TEST_P(ChirpKernel, WritesTheChirpTwiceWithItsMirrorAndZeros) {
    const auto& [c, dp, dir] = GetParam();
    if (dp) expect_chirp<double>(c, dir);
    else expect_chirp<float>(c, dir);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ChirpKernel,
                         ::testing::Combine(::testing::ValuesIn(kChirpCases), ::testing::Bool(), ::testing::Values(-1, 1)),
                         [](const ::testing::TestParamInfo<std::tuple<ChirpCase, bool, int>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_double" : "_single") +
                                    (std::get<2>(info.param) < 0 ? "_forward" : "_backward");
                         });

// Above 2^32 the level count is 0: the chirp is zero everywhere, yet written.
TEST(ChirpKernel, WithoutLevelsWritesZeros) {
    const ChirpCase c{"n5_m12_levels_too_large", 5, 12, (uint64_t{1} << 32) + 1};
    StdoutCapture quiet;  // the operation prints its message
    const ComplexSide<double> w = run_chirp<double>(c, 1, Executor::fast);
    EXPECT_EQ(quiet.text(), "large1D twiddle size too large error");
    for (size_t t = 0; t < 2 * c.m; ++t) EXPECT_EQ(w.get(t), CplxL(0)) << "position " << t;
}

// M = N leaves no room for the mirror: the sequences overlap (values are left
// open), but nothing lands outside the 2M elements.
TEST(ChirpKernel, MEqualToNStaysInsideTheBuffer) {
    const ChirpCase c{"n17_m17", 17, 17, 34};
    const ComplexSide<float> w = run_chirp<float>(c, -1, Executor::fast);
    for (size_t t = 0; t < 2 * c.m; ++t) EXPECT_FALSE(w.is_sentinel(t)) << "position " << t;
    for (size_t t = 2 * c.m; t < w.size(); ++t) EXPECT_TRUE(w.is_sentinel(t)) << "position " << t;
}

// The factor of index k: one entry per level, each at its masked digit, also for
// indices above what the levels cover (2^32 and more with four levels).
TEST(ChirpFactor, ReadsOneMaskedDigitPerLevel) {
    using T = TUVEX_vector_type<double, 2u>;
    std::vector<T> table(4 * 256);
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> angle(-3.0, 3.0);
    for (T& e : table) {
        const double a = angle(gen);
        e = {std::cos(a), std::sin(a)};
    }
    for (uint64_t k : {uint64_t{0}, uint64_t{255}, uint64_t{256}, uint64_t{0x12345678}, uint64_t{0xFFFFFFFF},
                       uint64_t{0x1234567890AB}, ~uint64_t{0}}) {
        CplxL expected = 1;
        for (int twl = 1; twl <= 4; ++twl) {
            const T& e = table[256 * (twl - 1) + ((k >> (8 * (twl - 1))) & 255)];
            expected *= CplxL(e.x, e.y);
            const T got = vantor::bluestein::chirp_factor(table.data(), k, twl);
            EXPECT_LE(std::abs(CplxL(got.x, got.y) - expected), 8 * kEps<double>) << "k " << k << " levels " << twl;
        }
        for (int twl : {0, 5, -1}) {
            const T got = vantor::bluestein::chirp_factor(table.data(), k, twl);
            EXPECT_EQ(got.x, 0.0) << "levels " << twl;
            EXPECT_EQ(got.y, 0.0) << "levels " << twl;
        }
    }
}

// --- The multiplies ---

constexpr size_t kN = 7, kM = 13;

// Where the sequences lie: lengths[0] is N; the stride vectors hold one stride
// per dimension, the distances follow.
struct MulGeometry {
    const char* name;
    testhost::BluesteinShape shape;
};
void PrintTo(const MulGeometry& g, std::ostream* os) { *os << g.name; }

const MulGeometry kGeometries[] = {
    {"dim1_contiguous", {kN, kM, {}, 3, {1}, kM, {1}, kM}},
    {"dim1_strided_with_gaps", {kN, kM, {}, 3, {2}, 2 * kM + 5, {3}, 3 * kM + 7}},
    {"dim1_interleaved_sequences", {kN, kM, {}, 3, {3}, 1, {3}, 1}},
    {"dim2", {kN, kM, {3}, 2, {1, kM + 2}, 3 * (kM + 2) + 1, {2, 2 * kM + 1}, 3 * (2 * kM + 1) + 4}},
    // The second dimension's stride is below the first's: a swapped digit order shows.
    {"dim3_strides_out_of_order", {kN, kM, {2, 3}, 2, {1, 3 * (kM + 1), kM + 1}, 6 * (kM + 1) + 3, {1, kM, 2 * kM}, 6 * kM}},
};

struct FormatCase {
    const char* name;
    Fmt in, out;
    bool load_cb, store_cb;
};
void PrintTo(const FormatCase& f, std::ostream* os) { *os << f.name; }

const FormatCase kFormats[] = {
    {"ii", Fmt::I, Fmt::I, false, false},
    {"ii_load_callback", Fmt::I, Fmt::I, true, false},
    {"ii_store_callback", Fmt::I, Fmt::I, false, true},
    {"ii_both_callbacks", Fmt::I, Fmt::I, true, true},
    {"ip", Fmt::I, Fmt::P, false, false},
    {"pi", Fmt::P, Fmt::I, false, false},
    {"pp", Fmt::P, Fmt::P, false, false},
};

const int32_t kSchemeOfKind[] = {0, 26, 28};
const char* const kKindName[] = {"spectrum_product", "input_step", "output_step"};

// One expected element of the output: its value from the operands, and the
// operands' magnitude for the error bound (exact zeros have magnitude 0).
struct Expected {
    CplxL value;
    long double magnitude;
};

template <typename S>
struct MulRun {
    ComplexSide<S> in, out;
    CallbackLog log;
    MulRun(Fmt in_fmt, size_t in_n, Fmt out_fmt, size_t out_n)
        : in(in_fmt, in_n), out(out_fmt, out_n), log(in.ptr(0), in_n, out.ptr(0), out_n) {}
};

// Every element the kind reads or writes lies below these spans.
std::pair<size_t, size_t> spans(int kind, const testhost::BluesteinShape& g) {
    size_t in = 0, out = 0;
    const size_t si0 = g.in_strides[0], so0 = g.out_strides[0];
    g.each_sequence([&](size_t io, size_t oo) {
        if (kind == 0) {
            in = std::max(in, kM + (kM - 1) * si0 + 1);
            out = std::max(out, 2 * kM + oo + (kM - 1) * so0 + 1);
        } else if (kind == 1) {
            in = std::max(in, io + (kN - 1) * si0 + 1);
            out = std::max(out, 2 * kM + oo + (kM - 1) * so0 + 1);
        } else {
            in = std::max(in, 2 * kM + io + (kN - 1) * si0 + 1);
            out = std::max(out, oo + (kN - 1) * so0 + 1);
        }
    });
    return {in + 8, out + 8};
}

template <typename S>
std::unique_ptr<MulRun<S>> run_mul(int kind, const testhost::BluesteinShape& g, const FormatCase& f, Executor e) {
    using T = TUVEX_vector_type<S, 2u>;
    const auto [in_n, out_n] = spans(kind, g);
    auto run = std::make_unique<MulRun<S>>(f.in, in_n, f.out, out_n);
    run->in.fill_random(11 + kind);
    run->out.fill_random(23 + kind);
    run->in.upload();
    run->out.upload();
    testhost::KernelArgs args(g.lengths(), g.in_strides, g.in_dist, g.out_strides, g.out_dist);
    testhost::NodeFields node;
    node.batch = g.batch;
    node.length = g.lengths();
    node.in_stride = g.in_strides;
    node.out_stride = g.out_strides;
    node.in_dist = g.in_dist;
    node.out_dist = g.out_dist;
    node.bluestein_length = kM;
    node.scheme = kSchemeOfKind[kind];
    node.precision = sizeof(S) == 8 ? 1 : 0;
    node.in_array_type = array_type(f.in);
    node.out_array_type = array_type(f.out);
    node.kernel_args = args.device();
    testhost::RecordFields rec;
    for (int i = 0; i < 2; ++i) rec.buf_in[i] = run->in.ptr(i), rec.buf_out[i] = run->out.ptr(i);
    if (f.load_cb) rec.load_cb_fn = reinterpret_cast<void*>(&doubling_load<T>);
    if (f.store_cb) rec.store_cb_fn = reinterpret_cast<void*>(&negating_store<T>);
    rec.load_cb_data = rec.store_cb_data = &run->log;
    rec.load_cb_lds_bytes = 256;  // never given: shared memory stays null
    testhost::LaunchRecordImage image(node, rec);
    ExecutorScope scope(e);
    vantor_internal_mul(image.data(), nullptr);
    run->in.download();
    run->out.download();
    return run;
}

// The elements the kind writes, from the operands as uploaded (`before`), and
// the input elements the load callback must see once each.
template <typename S>
std::map<size_t, Expected> expected_output(int kind, const testhost::BluesteinShape& g, const FormatCase& f,
                                           const MulRun<S>& before, std::vector<size_t>& loads) {
    std::map<size_t, Expected> out;
    const size_t si0 = g.in_strides[0], so0 = g.out_strides[0];
    g.each_sequence([&](size_t io, size_t oo) {
        if (kind == 0) {
            for (size_t k = 0; k < kM; ++k) {
                const CplxL a = before.in.get(kM + k * si0), b = before.out.get(2 * kM + oo + k * so0);
                out[2 * kM + oo + k * so0] = {a * b, std::abs(a) * std::abs(b)};
            }
        } else if (kind == 1) {
            for (size_t k = 0; k < kM; ++k) {
                if (k >= kN) {
                    out[2 * kM + oo + k * so0] = {0, 0};
                    continue;
                }
                CplxL x = before.in.get(io + k * si0);
                if (f.load_cb) x *= 2, loads.push_back(io + k * si0);
                const CplxL c = before.out.get(kM + k);
                out[2 * kM + oo + k * so0] = {x * std::conj(c), std::abs(x) * std::abs(c)};
            }
        } else {
            for (size_t k = 0; k < kN; ++k) {
                const CplxL y = before.in.get(2 * kM + io + k * si0), c = before.in.get(k);
                const CplxL v = y * std::conj(c) / static_cast<long double>(kM);
                out[oo + k * so0] = {f.store_cb ? -v : v, std::abs(y) * std::abs(c) / kM};
            }
        }
    });
    return out;
}

template <typename S>
void expect_multiply(int kind, const testhost::BluesteinShape& g, const FormatCase& f) {
    const auto run = run_mul<S>(kind, g, f, Executor::fast);
    // The operands as uploaded: the same seeds, nothing launched.
    const auto [in_n, out_n] = spans(kind, g);
    MulRun<S> before(f.in, in_n, f.out, out_n);
    before.in.fill_random(11 + kind);
    before.out.fill_random(23 + kind);
    std::vector<size_t> loads;
    const std::map<size_t, Expected> expected = expected_output(kind, g, f, before, loads);

    EXPECT_TRUE(run->in.same_bits(before.in)) << "the input was written";
    size_t stray = 0;
    for (size_t at = 0; at < out_n; ++at) {
        const auto e = expected.find(at);
        if (e == expected.end()) {
            stray += run->out.same_bits(at, before.out, at) ? 0 : 1;
            continue;
        }
        const long double err = std::abs(run->out.get(at) - e->second.value);
        EXPECT_LE(err, 6 * kEps<S> * e->second.magnitude) << "output element " << at;
    }
    EXPECT_EQ(stray, 0u) << "elements written that are no output";

    // Callbacks: loads in the input step, stores in the output step, once per
    // element, nothing else.
    CallbackLog& log = run->log;
    EXPECT_EQ(log.bad_calls.load(), 0u);
    std::vector<uint32_t> want_loads(in_n, 0), want_stores(out_n, 0);
    for (size_t at : loads) ++want_loads[at];
    if (kind == 2 && f.store_cb)
        for (const auto& e : expected) ++want_stores[e.first];
    size_t load_miscounts = 0, store_miscounts = 0;
    for (size_t at = 0; at < in_n; ++at) load_miscounts += log.loads[at] != want_loads[at];
    for (size_t at = 0; at < out_n; ++at) store_miscounts += log.stores[at] != want_stores[at];
    EXPECT_EQ(load_miscounts, 0u);
    EXPECT_EQ(store_miscounts, 0u);

    const auto checking = run_mul<S>(kind, g, f, Executor::checking_random);
    EXPECT_TRUE(checking->out.same_bits(run->out)) << "checking executor differs";
}

using MulParam = std::tuple<int, MulGeometry, FormatCase, bool>;
class MulKernel : public ::testing::TestWithParam<MulParam> {};

TEST_P(MulKernel, WritesEachProductOnceAndNothingElse) {
    const auto& [kind, g, f, dp] = GetParam();
    if (dp) expect_multiply<double>(kind, g.shape, f);
    else expect_multiply<float>(kind, g.shape, f);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MulKernel,
                         ::testing::Combine(::testing::Values(0, 1, 2), ::testing::ValuesIn(kGeometries),
                                            ::testing::ValuesIn(kFormats), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<MulParam>& info) {
                             std::ostringstream s;
                             s << kKindName[std::get<0>(info.param)] << "_" << std::get<1>(info.param).name << "_"
                               << std::get<2>(info.param).name << (std::get<3>(info.param) ? "_double" : "_single");
                             return s.str();
                         });

}  // namespace
}  // namespace vantor::testing
