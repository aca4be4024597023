// The even-length real pre- and post-processing: with a half-length complex
// transform they give the real transforms (against FFTW's long-double real
// transforms); every way of running a step (both executors, planar Hermitian
// side, callbacks, in place) gives bit for bit the same values; the special
// values exactly; the kernel tables, launch geometry and the lookup message.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "real_even_run.h"

namespace vantor::testing {
namespace {

// Real sequences of length 2N, one per transform, in the working precision.
template <typename S>
std::vector<std::vector<long double>> real_signals(size_t n, size_t batch, unsigned seed) {
    std::vector<std::vector<long double>> x(batch);
    for (size_t b = 0; b < batch; ++b) {
        // Consecutive seeds give each transform its own data: seed 11 with a batch of 3 draws from
        // 11, 12 and 13, so a result read from the wrong transform shows up as an error.
        const auto v = testhost::random_signal(n, seed + static_cast<unsigned>(b));
        for (const CplxL& c : v) {
            // n complex samples supply the 2n reals. The cast to S drops the digits the working
            // precision cannot hold, although the values stay stored as long double for the
            // reference transforms.
            x[b].push_back(static_cast<S>(c.real()));
            x[b].push_back(static_cast<S>(c.imag()));
        }
    }
    return x;
}

// The forward transform of length N of the pairs x[2t] + i x[2t + 1].
std::vector<CplxL> half_length_transform(const std::vector<long double>& x) {
    std::vector<CplxL> z(x.size() / 2);
    // Even samples become real parts and odd samples imaginary parts: {a, b, c, d} packs to {a +
    // ib, c + id}. pre_error unpacks its reference in the same order.
    for (size_t t = 0; t < z.size(); ++t) z[t] = {x[2 * t], x[2 * t + 1]};
    return testhost::reference_dft(z, -1);
}

// Rounds to the working precision, as an upload does.
template <typename S>
std::vector<CplxL> rounded(const std::vector<CplxL>& v) {
    std::vector<CplxL> r;
    for (const CplxL& c : v) r.emplace_back(static_cast<S>(c.real()), static_cast<S>(c.imag()));
    return r;
}

// n is the complex length N, so the real transform has length 2n: n = 1025 stands for 2050 real
// samples.
struct LengthCase {
    size_t n;
    bool dp;
};
// Used as the GoogleTest parameter name, which has to be unique and made of letters, digits and
// underscores, for example N512_double.
std::string length_case_name(const LengthCase& c) { return "N" + std::to_string(c.n) + (c.dp ? "_double" : "_single"); }
// GoogleTest finds this overload through the argument's namespace and prints the name in failures
// instead of the raw bytes of the struct.
void PrintTo(const LengthCase& c, std::ostream* os) { *os << length_case_name(c); }

// Odd and even N, with and without pairs (1, 2), one and several workgroups of
// threads (256 pairs a workgroup: 512, 513, 1024, 1025).
std::vector<LengthCase> length_cases() {
    std::vector<LengthCase> cases;
    // 17 lengths in two precisions make 34 cases, and each test of the fixture runs once for each
    // of them.
    for (size_t n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 17, 100, 511, 512, 513, 1024, 1025})
        for (bool dp : {false, true}) cases.push_back({n, dp});
    return cases;
}

class EvenStep : public ::testing::TestWithParam<LengthCase> {
  protected:
    static constexpr size_t kBatch = 3;
};

// Takes random reals to their half-length transform in long double, rounds that to S, runs the
// post step on it and compares with the real transform of the same reals. The batch is joined into
// one vector, so the result is a single relative error over all transforms.
template <typename S>
long double post_error(const LengthCase& c, size_t batch) {
    const auto x = real_signals<S>(c.n, batch, 11);
    std::vector<std::vector<CplxL>> z;
    // The transform itself is computed in long double and rounded only at the end, so the error
    // measured comes from this one rounding and the step, not from a working-precision FFT.
    for (const auto& xb : x) z.push_back(rounded<S>(half_length_transform(xb)));
    EvenRun r;
    r.step = Step::post, r.n = c.n, r.batch = batch, r.dp = c.dp;
    const EvenOutcome o = run_even(r, z);
    // Checked here as well as in the variants test, because this is where batches of three meet
    // the long lengths with several workgroups and a write into the gaps would not change the
    // error.
    EXPECT_TRUE(o.outside_untouched);
    std::vector<CplxL> actual, expected;
    for (size_t b = 0; b < batch; ++b) {
        // The real length 2N gives N + 1 spectrum values, as many as the post step writes per
        // transform: 5 for N = 4. Both vectors therefore stay aligned across the batch.
        const auto ref = testhost::reference_r2c({2 * c.n}, x[b]);
        expected.insert(expected.end(), ref.begin(), ref.end());
        actual.insert(actual.end(), o.out[b].begin(), o.out[b].end());
        // Both ends of the spectrum are real: imaginary parts exactly +0.
        EXPECT_EQ(std::signbit(o.out[b][0].imag()), false);
        // -0 compares equal to 0, so this comparison alone would not see the sign; that is what
        // the signbit check is for.
        EXPECT_EQ(o.out[b][0].imag(), 0);
        EXPECT_EQ(o.out[b][c.n].imag(), 0);
    }
    return testhost::relative_l2(actual, expected);
}

// The mirror of post_error: a rounded reference spectrum goes through the pre step, then a
// long-double backward transform of length N finishes the work, and the result is compared with
// the inverse real transform of the same spectrum.
template <typename S>
long double pre_error(const LengthCase& c, size_t batch) {
    const auto x = real_signals<S>(c.n, batch, 23);
    std::vector<std::vector<CplxL>> spectra;
    for (const auto& xb : x) {
        // Rounding comes before both uses of the spectrum. The device step and reference_c2r then
        // start from identical values, and the rounding does not count as an error of the step.
        auto s = rounded<S>(testhost::reference_r2c({2 * c.n}, xb));
        s.front().imag(0), s.back().imag(0);  // a real transform's: exactly real ends
        spectra.push_back(s);
    }
    EvenRun r;
    r.step = Step::pre, r.n = c.n, r.batch = batch, r.dp = c.dp;
    const EvenOutcome o = run_even(r, spectra);
    EXPECT_TRUE(o.outside_untouched);
    // The backward transform of length N of the output gives the pairs of the
    // unnormalised inverse real transform.
    std::vector<CplxL> actual, expected;
    for (size_t b = 0; b < batch; ++b) {
        // The sign +1 selects the backward transform, the opposite of the -1 in
        // half_length_transform. Neither it nor reference_c2r is normalised, so no factor of 2N
        // has to be divided out.
        const auto pairs = testhost::reference_dft(o.out[b], +1);
        const auto real = testhost::reference_c2r({2 * c.n}, spectra[b]);
        actual.insert(actual.end(), pairs.begin(), pairs.end());
        // Packs two neighbouring reals into one complex value, since the half-length backward
        // transform delivers x[2t] and x[2t + 1] as the real and imaginary part of element t.
        for (size_t t = 0; t < c.n; ++t) expected.emplace_back(real[2 * t], real[2 * t + 1]);
    }
    return testhost::relative_l2(actual, expected);
}

TEST_P(EvenStep, PostProcessingGivesTheRealForwardTransform) {
    const LengthCase& c = GetParam();
    const long double err = c.dp ? post_error<double>(c, kBatch) : post_error<float>(c, kBatch);
    // Stored in the test report even when the test passes, so the margin to the bound can be
    // followed.
    RecordProperty("relative_l2", scientific(err));
    // The bound is taken for the real length 2N, the size of the transform being checked, not for
    // the N the step is given.
    EXPECT_LE(err, error_bound(2 * c.n, c.dp)) << "relative L2 error " << static_cast<double>(err);
}

TEST_P(EvenStep, PreProcessingGivesTheRealBackwardTransform) {
    const LengthCase& c = GetParam();
    const long double err = c.dp ? pre_error<double>(c, kBatch) : pre_error<float>(c, kBatch);
    RecordProperty("relative_l2", scientific(err));
    EXPECT_LE(err, error_bound(2 * c.n, c.dp)) << "relative L2 error " << static_cast<double>(err);
}

// The post-processing halves, the pre-processing does not: one after the other
// gives 2Z, to rounding.
TEST_P(EvenStep, PreProcessingUndoesPostProcessingTimesTwo) {
    const LengthCase& c = GetParam();
    std::vector<std::vector<CplxL>> z;
    for (size_t b = 0; b < 2; ++b) {
        const auto v = testhost::random_signal(c.n, 5 + static_cast<unsigned>(b));
        // Rounded before it is kept, so the expected 2Z is built from the very values that are
        // uploaded.
        z.push_back(c.dp ? rounded<double>(v) : rounded<float>(v));
    }
    EvenRun post;
    post.step = Step::post, post.n = c.n, post.batch = 2, post.dp = c.dp;
    // Copying keeps length, batch and precision equal in both runs, which the chaining needs: the
    // N + 1 values per transform that post returns are exactly the input count of pre.
    EvenRun pre = post;
    pre.step = Step::pre;
    const EvenOutcome back = run_even(pre, run_even(post, z).out);
    std::vector<CplxL> actual, expected;
    for (size_t b = 0; b < 2; ++b)
        for (size_t k = 0; k < c.n; ++k) {
            actual.push_back(back.out[b][k]);
            expected.push_back(2.0L * z[b][k]);
        }
    EXPECT_LE(testhost::relative_l2(actual, expected), error_bound(c.n, c.dp, 4));
}

// Every way of running one step gives the same values bit for bit: the
// checking executor, each planar format value, callbacks on the step's side
// (each element through it once) or only on the other side (never called), in
// place.
struct Variant {
    // One way of running a step, given as its differences from the reference run in
    // expect_variants_agree; the name labels failures.
    const char* name;
    Executor executor;
    uint32_t format;
    bool in_place;
    // "Own" is the callback on the Hermitian side of the step, store for post and load for pre;
    // "other" is the remaining one, which must not be called even when set.
    bool own_callback, other_callback;
};
const Variant kVariants[] = {
    {"checking_executor", Executor::checking, 3, false, false, false},
    {"planar_format_4", Executor::fast, 4, false, false, false},
    {"planar_format_1", Executor::fast, 1, false, false, false},
    {"planar_format_0", Executor::fast, 0, false, false, false},
    {"in_place", Executor::fast, 3, true, false, false},
    {"own_callback", Executor::fast, 3, false, true, true},
    {"other_callback_only", Executor::fast, 3, false, false, true},
    {"planar_with_callbacks_set", Executor::fast, 4, false, true, true},
};

// Runs the step once with the defaults of EvenRun (fast executor, interleaved, separate buffers,
// no callbacks) and then once per variant on the same input. No outside reference is involved: the
// accuracy tests cover correctness, this one only agreement.
template <typename S>
void expect_variants_agree(const LengthCase& c, Step step) {
    using T = TUVEX_vector_type<S, 2u>;
    const size_t batch = 2;
    std::vector<std::vector<CplxL>> input;
    for (size_t b = 0; b < batch; ++b)
        input.push_back(rounded<S>(testhost::random_signal(step == Step::post ? c.n : c.n + 1, 31 + unsigned(b))));
    EvenRun base;
    base.step = step, base.n = c.n, base.batch = batch, base.dp = c.dp;
    const EvenOutcome reference = run_even(base, input);
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        EvenRun r = base;
        r.executor = v.executor, r.format = v.format, r.in_place = v.in_place;
        // Must follow the in_place assignment, because the distances depend on it: post with N = 8
        // uses 10 and 12 for separate buffers but 11 for both sides in place. The counters are
        // sized and indexed with these values.
        const EvenLayout l = even_layout(r);
        const bool post = step == Step::post;
        const bool planar = v.format != 3;
        // post: stores through its callback; pre: loads.
        CallbackCounts own(nullptr, post ? l.out_span : l.in_span), other(nullptr, 1);
        // A hook is needed because the buffers are created inside run_even and their addresses are
        // unknown here. It captures locals by reference, which holds because run_even is called
        // within the same iteration.
        r.hook = [&](testhost::RecordFields& rec) {
            own.buffer = post ? rec.buf_out[0] : rec.buf_in[0];
            void* own_fn = post ? reinterpret_cast<void*>(&counting_store<T>) : reinterpret_cast<void*>(&counting_load<T>);
            // The other side gets a function that reports any call through bad_calls, checked
            // after the run.
            void* other_fn = post ? reinterpret_cast<void*>(&forbidden_load<T>) : reinterpret_cast<void*>(&forbidden_store<T>);
            (post ? rec.store_cb_fn : rec.load_cb_fn) = v.own_callback ? own_fn : nullptr;
            (post ? rec.store_cb_data : rec.load_cb_data) = &own;
            (post ? rec.load_cb_fn : rec.store_cb_fn) = v.other_callback ? other_fn : nullptr;
            (post ? rec.load_cb_data : rec.store_cb_data) = &other;
        };
        const EvenOutcome o = run_even(r, input);
        // Compares the values read back per transform rather than the raw bytes, since planar and
        // in-place runs arrange their arrays differently from the reference.
        EXPECT_TRUE(o.out == reference.out) << "values differ from the fast interleaved run";
        EXPECT_TRUE(o.outside_untouched);
        EXPECT_EQ(other.bad_calls, 0u);
        EXPECT_EQ(own.bad_calls, 0u);
        // Planar kernels take no callbacks; the others pass each element of
        // their side through the set callback exactly once.
        const uint64_t want = v.own_callback && !planar ? batch * (post ? l.out_count : l.in_count) : 0;
        // With N = 8 and a batch of 2 the total is 18 for either step, as post stores and pre
        // loads N + 1 = 9 values per transform. Without an own callback, or in a planar run, it
        // must be 0.
        EXPECT_EQ(own.total(), want);
        if (want != 0) {
            // The total alone could hide one element handled twice and another skipped, so each
            // element's own count is checked, at its position b * distance + k in the buffer.
            size_t miscounts = 0;
            for (size_t b = 0; b < batch; ++b)
                for (size_t k = 0; k < (post ? l.out_count : l.in_count); ++k)
                    miscounts += own.calls[b * (post ? l.out_dist : l.in_dist) + k] != 1 ? 1 : 0;
            EXPECT_EQ(miscounts, 0u);
        }
    }
}

TEST_P(EvenStep, EveryWayOfRunningAStepAgreesBitForBit) {
    const LengthCase& c = GetParam();
    for (Step step : {Step::post, Step::pre}) {
        SCOPED_TRACE(name_of(step));
        if (c.dp) expect_variants_agree<double>(c, step);
        else expect_variants_agree<float>(c, step);
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, EvenStep, ::testing::ValuesIn(length_cases()),
                         [](const ::testing::TestParamInfo<LengthCase>& info) {
                             return length_case_name(info.param);
                         });

// Thread 0's values, from small integers: exact whatever the order of
// operations, so the formulas themselves are checked (non-zero imaginary parts
// at both ends; the pre-processing takes X[N] unconjugated).
struct SpecialCase {
    const char* name;
    Step step;
    size_t n;
    std::vector<CplxL> input;
    // Only the listed indices are compared. The N = 4 post case, for instance, checks 0, 2 and 4
    // and leaves 1 and 3 to the accuracy tests.
    std::vector<std::pair<size_t, CplxL>> want;  // (index, value)
};
void PrintTo(const SpecialCase& c, std::ostream* os) { *os << c.name; }

// Worked through: post turns Z[0] = 3 + 5i into 3 + 5 = 8 and 3 - 5 = -2, and conjugates the
// middle 7 - 2i. Pre forms (X[0] + X[N]) + i(X[0] - X[N]): with 3 + 5i and 2 - 7i that is (5 - 2i)
// + i(1 + 12i) = -7 - i. Its middle value is conjugated and doubled, 1.5 - 4i to 3 + 8i.
const SpecialCase kSpecialCases[] = {
    {"post_N1", Step::post, 1, {{3, 5}}, {{0, {8, 0}}, {1, {-2, 0}}}},
    {"post_N2_middle", Step::post, 2, {{3, 5}, {7, -2}}, {{0, {8, 0}}, {2, {-2, 0}}, {1, {7, 2}}}},
    {"post_N4_middle", Step::post, 4, {{3, 5}, {0, 0}, {7, -2}, {0, 0}}, {{0, {8, 0}}, {4, {-2, 0}}, {2, {7, 2}}}},
    {"pre_N1", Step::pre, 1, {{3, 5}, {2, -7}}, {{0, {-7, -1}}}},
    {"pre_N2_middle", Step::pre, 2, {{3, 5}, {1.5, -4}, {2, -7}}, {{0, {-7, -1}}, {1, {3, 8}}}},
    {"pre_N4_middle", Step::pre, 4, {{3, 5}, {0, 0}, {1.5, -4}, {0, 0}, {2, -7}}, {{0, {-7, -1}}, {2, {3, 8}}}},
};

class EvenSpecialValues : public ::testing::TestWithParam<SpecialCase> {};

TEST_P(EvenSpecialValues, FollowTheFormulasExactly) {
    const SpecialCase& c = GetParam();
    for (bool dp : {false, true}) {
        EvenRun r;
        r.step = c.step, r.n = c.n, r.dp = dp;
        const EvenOutcome o = run_even(r, {c.input});
        // Exact equality is right here: the inputs and results are small integers or 1.5, which
        // both precisions represent without rounding.
        for (const auto& [k, v] : c.want) EXPECT_EQ(o.out[0][k], v) << "index " << k << (dp ? " double" : " single");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EvenSpecialValues, ::testing::ValuesIn(kSpecialCases),
                         [](const ::testing::TestParamInfo<SpecialCase>& info) { return std::string(info.param.name); });

// Launch geometry, kernel choice and arguments, in record mode.
struct EvenLaunchCase {
    const char* name;
    Step step;
    // The first entry is N; further entries are row counts, and an empty list or a zero entry must
    // lead to no launch.
    std::vector<size_t> lengths;
    size_t batch;
    int32_t precision;
    uint32_t format;
    bool load, store;
    tuvexDim3 grid;      // (0, 0, 0): nothing pushed
    std::string kernel;  // start of the demangled name
};
void PrintTo(const EvenLaunchCase& c, std::ostream* os) { *os << c.name; }

// Pieces of the expected kernel names. They have to be defined before the table, which reads them
// during its own initialisation.
const std::string kF = "TUVEX_vector_type<float, 2u>", kD = "TUVEX_vector_type<double, 2u>";

// In the rows that launch, grid x is N / 512 rounded up (512 gives 1, 513 gives 2, 1025 gives 3)
// and z is the batch. The bool in the kernel name is true for even N. Interleaved kernels get
// CallbackType 1 as soon as either callback is set, even the one on the other side; planar names
// carry no callback type. A batch of 2^32, whose low 32 bits are zero, pushes nothing.
const EvenLaunchCase kEvenLaunchCases[] = {
    {"post_N1", Step::post, {1}, 4, 0, 3, false, false, {1, 1, 4},
     "void real_post_process_kernel_interleaved_1D<" + kF + ", false, (CallbackType)0>("},
    {"post_N2", Step::post, {2}, 1, 0, 3, false, false, {1, 1, 1},
     "void real_post_process_kernel_interleaved_1D<" + kF + ", true, (CallbackType)0>("},
    {"post_N512", Step::post, {512}, 1, 1, 3, false, false, {1, 1, 1},
     "void real_post_process_kernel_interleaved_1D<" + kD + ", true, (CallbackType)0>("},
    {"post_N513", Step::post, {513}, 1, 0, 3, false, false, {2, 1, 1},
     "void real_post_process_kernel_interleaved_1D<" + kF + ", false, (CallbackType)0>("},
    {"post_N1024", Step::post, {1024}, 1, 0, 3, false, false, {2, 1, 1},
     "void real_post_process_kernel_interleaved_1D<" + kF + ", true, (CallbackType)0>("},
    {"post_N1025", Step::post, {1025}, 1, 0, 3, false, false, {3, 1, 1},
     "void real_post_process_kernel_interleaved_1D<" + kF + ", false, (CallbackType)0>("},
    {"post_load_callback_only", Step::post, {8}, 1, 0, 3, true, false, {1, 1, 1},
     "void real_post_process_kernel_interleaved_1D<" + kF + ", true, (CallbackType)1>("},
    {"post_format_4_planar", Step::post, {8}, 1, 0, 4, true, true, {1, 1, 1},
     "void real_post_process_kernel_planar_1D<" + kF + ", true>("},
    {"post_format_1_planar", Step::post, {9}, 1, 1, 1, false, false, {1, 1, 1},
     "void real_post_process_kernel_planar_1D<" + kD + ", false>("},
    {"post_format_0_planar", Step::post, {8}, 1, 0, 0, false, false, {1, 1, 1},
     "void real_post_process_kernel_planar_1D<" + kF + ", true>("},
    {"pre_store_callback_only", Step::pre, {7}, 2, 1, 3, false, true, {1, 1, 2},
     "void real_pre_process_kernel<" + kD + ", false, (CallbackType)1>("},
    {"pre_format_4_planar", Step::pre, {600}, 2, 0, 4, true, false, {2, 1, 2},
     "void real_pre_process_kernel_planar<" + kF + ", true>("},
    // Further lengths: one row is launched (each grid line would redo row 0).
    {"post_rows_launch_one", Step::post, {8, 3, 2}, 2, 0, 3, false, false, {1, 1, 2},
     "void real_post_process_kernel_interleaved_1D<" + kF + ", true, (CallbackType)0>("},
    {"pre_rows_launch_one", Step::pre, {8, 5}, 2, 0, 3, false, false, {1, 1, 2},
     "void real_pre_process_kernel<" + kF + ", true, (CallbackType)0>("},
    {"post_no_rows", Step::post, {8, 0}, 1, 0, 3, false, false, {0, 0, 0}, ""},
    {"pre_length_0", Step::pre, {0}, 1, 0, 3, false, false, {0, 0, 0}, ""},
    {"post_batch_0", Step::post, {8}, 0, 0, 3, false, false, {0, 0, 0}, ""},
    {"pre_batch_2to32", Step::pre, {8}, size_t{1} << 32, 0, 3, false, false, {0, 0, 0}, ""},
    {"post_no_length", Step::post, {}, 1, 0, 3, false, false, {0, 0, 0}, ""},
};

testhost::NodeFields even_node(const std::vector<size_t>& lengths, size_t batch, int32_t precision, Step step,
                               uint32_t format) {
    testhost::NodeFields node;
    node.batch = batch;
    node.length = lengths;
    // The two distances differ so that swapped arguments are noticed; EvenArguments looks for
    // these exact numbers in the argument segment.
    node.in_dist = 5000;
    node.out_dist = 6000;
    node.precision = precision;
    (step == Step::post ? node.out_array_type : node.in_array_type) = format;
    node.twiddles = reinterpret_cast<const void*>(0x7100);
    return node;
}

LaunchFunction* function_of(Step s) { return s == Step::post ? &::r2c_1d_post : &::c2r_1d_pre; }

class EvenLaunch : public ::testing::TestWithParam<EvenLaunchCase> {};

TEST_P(EvenLaunch, PushesItsGeometryAndLaunchesTheTablesKernel) {
    const EvenLaunchCase& c = GetParam();
    // Has to exist before the call so that it catches whatever the operation writes; the cases
    // that launch nothing must be silent too.
    CapturedOutput captured;
    const Recorded r = record_call(function_of(c.step), even_node(c.lengths, c.batch, c.precision, c.step, c.format),
                                   fake_record(c.load, c.store));
    EXPECT_EQ(captured.out() + captured.err(), "");
    expect_launch(r, c.grid, {256, 1, 1}, c.kernel);
}

INSTANTIATE_TEST_SUITE_P(Cases, EvenLaunch, ::testing::ValuesIn(kEvenLaunchCases),
                         [](const ::testing::TestParamInfo<EvenLaunchCase>& info) {
                             return std::string(info.param.name);
                         });

// The argument lists of the four variants, as the kernels' segments hold them
// (fake addresses of fake_record; twiddles 0x7100, distances 5000 and 6000).
struct ArgumentsCase {
    const char* name;
    Step step;
    uint32_t format;
    uint32_t bytes;  // the explicit part of the argument segment
    std::vector<std::pair<size_t, uint64_t>> values;  // (offset, 8-byte value)
};
void PrintTo(const ArgumentsCase& c, std::ostream* os) { *os << c.name; }

// Every argument takes 8 bytes, so the segment ends 8 after the last offset: 80 + 8 = 88. Pre has
// two extra zero arguments after the length. Planar variants add a second address on the Hermitian
// side and drop the five trailing callback arguments: 88 + 8 - 40 = 56, and 104 + 8 - 40 = 72.
const ArgumentsCase kArgumentsCases[] = {
    {"post_interleaved", Step::post, 3, 88,
     {{0, 10}, {8, 0x1100}, {16, 5000}, {24, 0x2100}, {32, 6000}, {40, 0x7100}, {48, 0x3100}, {56, 0x3110},
      {64, 77}, {72, 0x3200}, {80, 0x3210}}},
    {"post_planar", Step::post, 4, 56, {{0, 10}, {8, 0x1100}, {16, 5000}, {24, 0x2100}, {32, 0x2200}, {40, 6000}, {48, 0x7100}}},
    {"pre_interleaved", Step::pre, 3, 104,
     {{0, 10}, {8, 0}, {16, 0}, {24, 0x1100}, {32, 5000}, {40, 0x2100}, {48, 6000}, {56, 0x7100}, {64, 0x3100},
      {72, 0x3110}, {80, 77}, {88, 0x3200}, {96, 0x3210}}},
    {"pre_planar", Step::pre, 1, 72,
     {{0, 10}, {8, 0}, {16, 0}, {24, 0x1100}, {32, 0x1200}, {40, 5000}, {48, 0x2100}, {56, 6000}, {64, 0x7100}}},
};

class EvenArguments : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(EvenArguments, EachVariantPassesItsParameterList) {
    const ArgumentsCase& c = GetParam();
    // Both callbacks are set for all variants, so the interleaved lists carry real callback values
    // and the planar ones show that they leave them out.
    const Recorded r = record_call(function_of(c.step), even_node({10}, 1, 0, c.step, c.format), fake_record(true, true));
    // An assertion that stops the test, because launches[0] is read right after it.
    ASSERT_EQ(r.launches.size(), 1u);
    EXPECT_EQ(r.launches[0].arg_bytes, c.bytes);
    for (const auto& [offset, value] : c.values) EXPECT_EQ(r.arg<uint64_t>(offset), value) << "offset " << offset;
}

INSTANTIATE_TEST_SUITE_P(Variants, EvenArguments, ::testing::ValuesIn(kArgumentsCases),
                         [](const ::testing::TestParamInfo<ArgumentsCase>& info) { return std::string(info.param.name); });

// A precision other than 0 and 1 misses both tables: the lookup's message on
// the operation's stream, nothing launched, and the pushed configuration taken
// back (ten misses in a row would otherwise fill the thread's eight slots).
TEST(EvenLookupMiss, WritesMapAtToTheOperationsStreamAndLaunchesNothing) {
    struct Want {
        Step step;
        int32_t precision;
        uint32_t format;
        const char* out;
        const char* err;
    };
    // The stream depends on the step: post is expected to write to err, pre to out. Each step is
    // tried with an interleaved and a planar format, as each has its own table.
    for (const Want& w : {Want{Step::post, 2, 3, "", "map::at\n"}, Want{Step::post, 7, 4, "", "map::at\n"},
                          Want{Step::pre, 2, 3, "map::at\n", ""}, Want{Step::pre, -1, 1, "map::at\n", ""}}) {
        SCOPED_TRACE(std::string(name_of(w.step)) + " precision " + std::to_string(w.precision));
        // Clears the fault counts of earlier work, so the zero counts checked below speak for this
        // case alone.
        tuvexctl_reset_faults();
        for (int i = 0; i < 10; ++i) {
            // A fresh capture for each miss means the message must appear exactly once per call,
            // not merely somewhere in the ten.
            CapturedOutput captured;
            const Recorded r = record_call(function_of(w.step), even_node({8}, 1, w.precision, w.step, w.format),
                                           fake_record(false, false));
            EXPECT_EQ(captured.out(), w.out);
            EXPECT_EQ(captured.err(), w.err);
            EXPECT_EQ(r.pushes.size(), 1u);
            EXPECT_TRUE(r.launches.empty());
        }
        // A valid precision on the same thread after the ten misses: it launches with status 0
        // only if the misses gave their slots back, and the fault counts show that they did not
        // pop more than they pushed.
        const Recorded next = record_call(function_of(w.step), even_node({8}, 1, 0, w.step, 3), fake_record(false, false));
        ASSERT_EQ(next.launches.size(), 1u);
        EXPECT_EQ(next.launches[0].status, 0u);
        EXPECT_EQ(tuvexctl_fault_count(tuvexctlFaultBadConfiguration), 0u);
        EXPECT_EQ(tuvexctl_fault_count(tuvexctlFaultPopWithoutPush), 0u);
    }
}

TEST(EvenLookupMiss, AFailedPushLooksNothingUpAndWritesNothing) {
    for (Step step : {Step::post, Step::pre}) {
        SCOPED_TRACE(name_of(step));
        CapturedOutput captured;
        // Set anew for each step, directly before the call whose push is to fail.
        tuvexctl_fail_pushes(1, 1);
        // Precision 2 would miss the table and produce the map::at message, so the empty output
        // below proves that the lookup was never reached.
        const Recorded r = record_call(function_of(step), even_node({8}, 1, 2, step, 3), fake_record(false, false));
        EXPECT_EQ(captured.out() + captured.err(), "");
        // The failed push is still recorded as an attempt, hence one entry although nothing is
        // launched.
        ASSERT_EQ(r.pushes.size(), 1u);
        EXPECT_TRUE(r.launches.empty());
    }
}

}  // namespace
}  // namespace vantor::testing
