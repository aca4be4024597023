// The Bluestein launch functions in the runtime's record mode: which kernel
// the chirp and the multiply launch, with which configuration and arguments,
// which records launch nothing, and the exact texts they write.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "auxiliary/bluestein/bluestein.h"
#include "complex_side.h"
#include "operation_harness.h"

namespace vantor::testing {
namespace {

// The largest large1D that still has a level count: four levels of one 8-bit digit cover 256^4 =
// 2^32, and one more gives count 0 and the message.
constexpr uint64_t kTwoPow32 = uint64_t{1} << 32;
// Both texts are compared character for character. This one ends in a line feed, while the level
// text below has none.
const char kUnsupportedText[] = "Unsported array type in bluestein kernel launch!\n";
const char kLevelsText[] = "large1D twiddle size too large error";

// Spelled exactly as the recorded kernel names spell it, because the tests compare whole names as
// strings. A space lost inside it would fail each of them.
std::string complex_type(bool dp) {
    return dp ? "TUVEX_vector_type<double, 2u>" : "TUVEX_vector_type<float, 2u>";
}

// --- The chirp ---

class ChirpLaunch : public RecordedCalls {
  protected:
    // A node the chirp accepts when 0 < n <= m; each test then overrides the field it is about.
    // large1D stays at the NodeFields default, for which ChirpGrid expects one level.
    testhost::NodeFields node(size_t n, size_t m) {
        testhost::NodeFields f;
        f.batch = 99;  // not read
        f.length = {n};
        f.bluestein_length = m;
        f.direction = -1;
        f.large_twiddles = fake(0x5100);
        f.kernel_args = static_cast<const size_t*>(fake(0x5200));  // not read
        return f;
    }
    // The pointers are made-up values that the tests only compare. They all differ, so a chirp
    // launched on the input buffer or on the second output array would show as a wrong argument.
    testhost::RecordFields record() {
        testhost::RecordFields r;
        r.buf_in[0] = fake(0x1100);
        r.buf_out[0] = fake(0x2100);
        r.buf_out[1] = fake(0x2200);
        r.stream = stream_;
        r.grid[0] = 7, r.block[0] = 128;  // the operation computes its own
        return r;
    }
};

// large1D -> the level count the kernel receives; above 2^32 also the message.
struct LevelCase {
    const char* name;
    uint64_t large1D;
    // 0 stands for no usable level: the launch still happens, and the test takes this value as the
    // sign that the message must appear.
    int twl;
};
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

// The rows sit on both sides of each power of 256. 65536 = 256^2 still fits two digits, while
// 65537 takes a third. Zero and one also get one level, so the count does not drop to 0 at the low
// end.
const LevelCase kLevelCases[] = {
    {"zero", 0, 1},
    {"one", 1, 1},
    {"256", 256, 1},
    {"257", 257, 2},
    {"65536", 65536, 2},
    {"65537", 65537, 3},
    {"two_pow_24", uint64_t{1} << 24, 3},
    {"two_pow_24_plus_1", (uint64_t{1} << 24) + 1, 4},
    {"two_pow_32", kTwoPow32, 4},
    {"two_pow_32_plus_1", kTwoPow32 + 1, 0},
    {"largest", ~uint64_t{0}, 0},
};

// The fixture already brings in the test base class, so the parameter comes through
// WithParamInterface; TestWithParam would add a second copy of that base.
class ChirpLevels : public ChirpLaunch, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(ChirpLevels, PassesTheLevelCountAndLaunchesEvenWhenTooLarge) {
    const LevelCase& c = GetParam();
    testhost::NodeFields n = node(17, 64);
    n.large1D = c.large1D;
    testhost::LaunchRecordImage image(n, record());
    const Recording seen = call(&vantor_internal_chirp, image);
    // An ASSERT rather than an EXPECT, since the next line indexes launches[0] and must not run on
    // an empty list.
    ASSERT_EQ(seen.launches.size(), 1u);
    // Offset 32 follows N, M, the output pointer and the table pointer, 8 bytes each. The
    // direction is the next 4-byte value, at 36.
    EXPECT_EQ(arg_at<int32_t>(seen.launches[0], 32), c.twl);
    EXPECT_EQ(seen.out, c.twl == 0 ? kLevelsText : "");
}

INSTANTIATE_TEST_SUITE_P(Large1D, ChirpLevels, ::testing::ValuesIn(kLevelCases),
                         [](const ::testing::TestParamInfo<LevelCase>& info) { return info.param.name; });

// N, M -> workgroups of 64 for the threads 0 to M - N.
struct ChirpGridCase {
    const char* name;
    size_t n, m;
    uint32_t groups;
};
void PrintTo(const ChirpGridCase& c, std::ostream* os) { *os << c.name; }

// Threads 0 to M - N inclusive make (M - N) / 64 + 1 groups with integer division. 80 - 17 = 63
// gives 1, 81 - 17 = 64 gives 2, and 2187 - 1009 = 1178 gives 18 + 1 = 19. M equal to N still
// launches one group.
const ChirpGridCase kChirpGrids[] = {
    {"m_equals_2n_minus_1", 17, 33, 1},
    {"difference_63", 17, 80, 1},
    {"difference_64", 17, 81, 2},
    {"m_equals_n", 5, 5, 1},
    {"n_1_m_1", 1, 1, 1},
    {"prime_1009_m_2187", 1009, 2187, 19},
    // M - N = 2^38 + 64: 2^32 + 2 workgroups, cut to 2.
    {"difference_above_2_pow_38_truncated", 3, 3 + (uint64_t{1} << 38) + 64, 2},
};

class ChirpGrid : public ChirpLaunch, public ::testing::WithParamInterface<ChirpGridCase> {};

TEST_P(ChirpGrid, LaunchesOneThreadPerPositionUpToMMinusN) {
    const ChirpGridCase& c = GetParam();
    // Zero selects the float kernel and the two nonzero values the double one, so 7 guards against
    // a comparison with 1.
    for (int precision : {0, 1, 7}) {
        SCOPED_TRACE("precision " + std::to_string(precision));
        testhost::NodeFields n = node(c.n, c.m);
        n.precision = precision;
        // Tied to the precision so that both signs pass through the argument at offset 36 without
        // another loop.
        n.direction = precision == 0 ? -1 : 1;
        testhost::LaunchRecordImage image(n, record());
        const Recording seen = call(&vantor_internal_chirp, image);
        ASSERT_EQ(seen.pushes.size(), 1u);
        ASSERT_EQ(seen.launches.size(), 1u);
        expect_push(seen.pushes[0], {c.groups, 1, 1}, stream_);

        const tuvexctlRecord& l = seen.launches[0];
        EXPECT_EQ(kernel_of(l), "chirp_device<" + complex_type(precision != 0) + " >");
        EXPECT_EQ(arg_at<size_t>(l, 0), c.n);
        EXPECT_EQ(arg_at<size_t>(l, 8), c.m);
        EXPECT_EQ(arg_at<void*>(l, 16), fake(0x2100));
        EXPECT_EQ(arg_at<void*>(l, 24), fake(0x5100));
        EXPECT_EQ(arg_at<int32_t>(l, 32), 1);
        EXPECT_EQ(arg_at<int32_t>(l, 36), n.direction);
        EXPECT_EQ(seen.out, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, ChirpGrid, ::testing::ValuesIn(kChirpGrids),
                         [](const ::testing::TestParamInfo<ChirpGridCase>& info) { return info.param.name; });

// N = 0 would divide by zero in the kernel; M < N would wrap M - N and send the
// mirrored stores outside the buffer; without a length there is no N.
TEST_F(ChirpLaunch, LaunchesNothingForNZeroOrMBelowN) {
    struct Case {
        const char* name;
        std::vector<size_t> length;
        size_t m;
        uint64_t large1D;
    };
    // M = 16 under N = 17 is the closest miss: as unsigned values, 16 - 17 would become 2^64 - 1.
    // Only the last row has a large1D that produces text; it shows that the message and the
    // refusal to launch can occur together.
    const Case cases[] = {{"n_0", {0}, 64, 0},
                          {"m_below_n", {17}, 16, 0},
                          {"m_0", {17}, 0, 0},
                          {"no_length", {}, 64, 0},
                          {"n_0_levels_too_large", {0}, 64, kTwoPow32 + 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The N given here is a placeholder: the next line replaces the whole length vector, which
        // also allows the row without a length.
        testhost::NodeFields n = node(1, c.m);
        n.length = c.length;
        n.large1D = c.large1D;
        testhost::LaunchRecordImage image(n, record());
        const Recording seen = call(&vantor_internal_chirp, image);
        EXPECT_TRUE(seen.nothing_pushed());
        // The level count is derived, and reported, before the lengths are checked.
        EXPECT_EQ(seen.out, c.large1D > kTwoPow32 && !c.length.empty() ? kLevelsText : "");
    }
}

TEST_F(ChirpLaunch, AFailedPushLaunchesNothing) {
    testhost::LaunchRecordImage image(node(17, 64), record());
    // A failed push is still recorded. One push with no launch therefore proves that the function
    // stopped at the failure, rather than returning before it got there.
    tuvexctl_fail_pushes(1, 1);
    const Recording seen = call(&vantor_internal_chirp, image);
    EXPECT_EQ(seen.pushes.size(), 1u);
    EXPECT_TRUE(seen.launches.empty());
    EXPECT_EQ(seen.out, "");
}

// --- The multiply ---

class MulLaunch : public RecordedCalls {
  protected:
    // Members of the same name and value as the constants at namespace scope further down. Inside
    // the fixtures these are the ones found; the case table uses the others, so a change must be
    // made to both.
    static constexpr size_t kN = 13, kM = 40;
    // The scheme picks the kind of multiply and the two format codes pick the kernel. Direction 1
    // and the kernel_args address come back as launch arguments in MulKinds.
    testhost::NodeFields node(uint32_t in_fmt, uint32_t out_fmt, int32_t scheme) {
        testhost::NodeFields f;
        f.batch = 3;
        f.length = {kN};
        f.bluestein_length = kM;
        f.direction = 1;
        f.scheme = scheme;
        f.in_array_type = in_fmt;
        f.out_array_type = out_fmt;
        f.large1D = 1 << 20;  // not read
        f.large_twiddles = fake(0x5100);  // not read
        f.kernel_args = static_cast<const size_t*>(fake(0x7200));
        return f;
    }
    // Callback data and the shared-memory size are set even when no callback function is, because
    // MulFormats expects them to be passed on unchanged beside a null function. The buffers lie
    // 0x10000 bytes apart, far more than the largest offset tested, 80 elements of 16 bytes = 1280
    // bytes, so a pointer advanced from the wrong buffer cannot match by chance.
    testhost::RecordFields record(bool load_cb, bool store_cb) {
        testhost::RecordFields r;
        r.buf_in[0] = fake(0x110000);
        r.buf_in[1] = fake(0x120000);
        r.buf_out[0] = fake(0x210000);
        r.buf_out[1] = fake(0x220000);
        r.stream = stream_;
        r.grid[0] = 7, r.block[0] = 128;
        if (load_cb) r.load_cb_fn = fake(0x4100);
        if (store_cb) r.store_cb_fn = fake(0x4200);
        r.load_cb_data = fake(0x3100);
        r.load_cb_lds_bytes = 77;
        r.store_cb_data = fake(0x3200);
        return r;
    }
};

// (formats, callbacks) -> kernel, or the message and no launch.
struct FormatCase {
    const char* name;
    uint32_t in_fmt, out_fmt;
    bool load_cb, store_cb;
    // A pattern in which T stands for the complex type; with_type fills it in for each precision.
    const char* kernel;  // null: the message, nothing pushed
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

// Codes 0 and 3 choose the interleaved side of a kernel name, 1 and 4 the planar side; the other
// codes tried on either side give the message. With both sides interleaved, one callback of either
// sort is enough for CallbackType 1. As soon as a side is planar, callbacks change neither the
// kernel nor the argument size.
const FormatCase kFormatCases[] = {
    {"ii", 0, 0, false, false, "mul_device_I_I<T, (CallbackType)0>"},
    {"ii_load_callback", 0, 0, true, false, "mul_device_I_I<T, (CallbackType)1>"},
    {"ii_store_callback", 0, 3, false, true, "mul_device_I_I<T, (CallbackType)1>"},
    {"hermitian_ii_both_callbacks", 3, 3, true, true, "mul_device_I_I<T, (CallbackType)1>"},
    {"ip", 0, 1, false, false, "mul_device_I_P<T >"},
    {"ip_callbacks_ignored", 3, 4, true, true, "mul_device_I_P<T >"},
    {"pi", 1, 0, false, false, "mul_device_P_I<T >"},
    {"pi_callbacks_ignored", 4, 3, true, false, "mul_device_P_I<T >"},
    {"pp", 1, 1, false, false, "mul_device_P_P<T >"},
    {"pp_callbacks_ignored", 4, 1, false, true, "mul_device_P_P<T >"},
    {"in_2_out_0", 2, 0, false, false, nullptr},
    {"in_2_out_1", 2, 1, false, false, nullptr},
    {"in_2_out_9", 2, 9, false, false, nullptr},
    {"in_5_out_0", 5, 0, false, false, nullptr},
    {"in_minus_1", 0xFFFFFFFFu, 0, true, false, nullptr},
    {"in_0_out_5", 0, 5, false, false, nullptr},
    {"in_1_out_2", 1, 2, false, false, nullptr},
    {"in_4_out_top_bit", 4, 0x80000000u, false, false, nullptr},
};

// Searches for "<T" so that the T of CallbackType is not taken, then replaces that one letter. The
// pattern must contain "<T": without it, npos + 1 wraps to 0 and the first character would be
// replaced.
std::string with_type(std::string pattern, bool dp) {
    const size_t at = pattern.find("<T");
    return pattern.replace(at + 1, 1, complex_type(dp));
}

class MulFormats : public MulLaunch, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(MulFormats, ChoosesTheKernelOrWritesTheMessage) {
    const FormatCase& c = GetParam();
    for (int precision : {0, 1, -3}) {
        SCOPED_TRACE("precision " + std::to_string(precision));
        testhost::NodeFields n = node(c.in_fmt, c.out_fmt, 0);
        n.precision = precision;
        testhost::LaunchRecordImage image(n, record(c.load_cb, c.store_cb));
        const Recording seen = call(&vantor_internal_mul, image);
        if (c.kernel == nullptr) {
            EXPECT_TRUE(seen.nothing_pushed());
            EXPECT_EQ(seen.out, kUnsupportedText);
            continue;
        }
        EXPECT_EQ(seen.out, "");
        ASSERT_EQ(seen.launches.size(), 1u);
        const tuvexctlRecord& l = seen.launches[0];
        EXPECT_EQ(kernel_of(l), with_type(c.kernel, precision != 0));
        // Only the interleaved kernel takes the five callback values.
        const size_t pointers = 2 + (c.in_fmt % 3 == 1) + (c.out_fmt % 3 == 1);
        // Four 8-byte counts (32 bytes) come before the buffer pointers, and a planar side has two
        // pointers: its codes 1 and 4 both leave 1 modulo 3. The dimension count, three array
        // pointers, the direction and the kind then take 40 bytes. Interleaved on both sides, the
        // tail starts at 48, the callback values at 88, and the total is 128; planar on both sides
        // it is 64 + 40 = 104.
        const size_t tail = 32 + 8 * pointers;
        EXPECT_EQ(l.arg_bytes, pointers == 2 ? tail + 80 : tail + 40);
        if (pointers == 2) {
            EXPECT_EQ(arg_at<void*>(l, tail + 40), c.load_cb ? fake(0x4100) : nullptr);
            EXPECT_EQ(arg_at<void*>(l, tail + 48), fake(0x3100));
            // A 4-byte value followed by 4 bytes of padding, which is why the next pointer is at
            // 64 and not at 60.
            EXPECT_EQ(arg_at<uint32_t>(l, tail + 56), 77u);
            EXPECT_EQ(arg_at<void*>(l, tail + 64), c.store_cb ? fake(0x4200) : nullptr);
            EXPECT_EQ(arg_at<void*>(l, tail + 72), fake(0x3200));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, MulFormats, ::testing::ValuesIn(kFormatCases),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

// The message is one text carrying its line end: nothing reaches the output
// until the stream is flushed (a manipulator would flush it at once).
TEST_F(MulLaunch, TheMessageWaitsInTheLogStreamUntilFlushed) {
    // Input format 2 is unsupported, so each call below only writes the message. The scheme plays
    // no part.
    testhost::LaunchRecordImage image(node(2, 0, 26), record(false, false));
    StdoutCapture capture;
    vantor_internal_mul(image.data(), nullptr);
    // delivered() gives what has already reached the output; text(), at the end, must return both
    // messages, in order and complete.
    EXPECT_EQ(capture.delivered(), "");
    vantor_internal_mul(image.data(), nullptr);
    EXPECT_EQ(capture.text(), std::string(kUnsupportedText) + kUnsupportedText);
}

// scheme -> kind, elements per sequence, pointer offsets. Sequences: batch 3
// times the higher lengths.
struct KindCase {
    const char* name;
    int32_t scheme;
    std::vector<size_t> length;
    int kind;
    // One thread per element: total is numof times the number of sequences. For dim3_input_step
    // that is 3 x 5 x 7 = 105 sequences of 40, so 4200 threads and 66 groups.
    uint64_t numof, total;
    uint64_t in_offset, out_offset;  // elements
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

constexpr size_t kN = 13, kM = 40;
// Scheme 26 gives kind 1, 28 gives kind 2, and the other values tried, including 27 between them
// and a negative one, fall to kind 0. Only the output step counts N elements per sequence; the
// others run over all M. The dim15 row has the most dimensions that are still launched.
const KindCase kKindCases[] = {
    {"scheme_26_input_step", 26, {kN}, 1, kM, 3 * kM, 0, kM},
    {"scheme_28_output_step", 28, {kN}, 2, kN, 3 * kN, 0, 0},
    {"scheme_0_spectrum_product", 0, {kN}, 0, kM, 3 * kM, kM, 2 * kM},
    {"scheme_27_spectrum_product", 27, {kN}, 0, kM, 3 * kM, kM, 2 * kM},
    {"scheme_minus_1_spectrum_product", -1, {kN}, 0, kM, 3 * kM, kM, 2 * kM},
    {"dim3_input_step", 26, {kN, 5, 7}, 1, kM, 3 * 5 * 7 * kM, 0, kM},
    {"dim2_output_step", 28, {kN, 64}, 2, kN, 3 * 64 * kN, 0, 0},
    {"dim15_spectrum_product", 0, {kN, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2}, 0, kM, 6 * kM, kM, 2 * kM},
};

class MulKinds : public MulLaunch,
                 public ::testing::WithParamInterface<std::tuple<KindCase, Fmt, Fmt, bool>> {};

TEST_P(MulKinds, PassesTheKindCountsAndOffsetPointers) {
    const auto& [c, in, out, dp] = GetParam();
    const size_t scalar = dp ? 8 : 4, complex = 2 * scalar;
    // Input and output use different codes for the same layout, 0 and 3 for interleaved, 1 and 4
    // for planar, so each code is also checked for its pointer offsets.
    testhost::NodeFields n = node(in == Fmt::P ? 1 : 0, out == Fmt::P ? 4 : 3, c.scheme);
    n.length = c.length;
    n.precision = dp ? 1 : 0;
    const testhost::RecordFields r = record(false, false);
    testhost::LaunchRecordImage image(n, r);
    const Recording seen = call(&vantor_internal_mul, image);
    ASSERT_EQ(seen.pushes.size(), 1u);
    ASSERT_EQ(seen.launches.size(), 1u);
    expect_push(seen.pushes[0], {static_cast<uint32_t>((c.total + 63) / 64), 1, 1}, stream_);

    const tuvexctlRecord& l = seen.launches[0];
    EXPECT_EQ(arg_at<uint64_t>(l, 0), c.numof);
    EXPECT_EQ(arg_at<uint64_t>(l, 8), c.total);
    EXPECT_EQ(arg_at<uint64_t>(l, 16), kN);
    EXPECT_EQ(arg_at<uint64_t>(l, 24), kM);
    // A planar pair advances both of its arrays by the same number of scalars.
    size_t at = 32;
    // Moves the shared position past the pointers it has checked, one or two. The input must
    // therefore be checked before the output, and the arguments after them are read relative to
    // where the output ended.
    auto expect_side = [&](Fmt f, void* const* buf, uint64_t offset, const char* what) {
        SCOPED_TRACE(what);
        if (f == Fmt::I) {
            // Byte arithmetic on addresses: an offset of 40 elements in double precision is 40 x
            // 16 = 640 bytes here, but 40 x 8 = 320 bytes in each array of a planar pair.
            EXPECT_EQ(arg_at<uintptr_t>(l, at), reinterpret_cast<uintptr_t>(buf[0]) + offset * complex);
            at += 8;
        } else {
            EXPECT_EQ(arg_at<uintptr_t>(l, at), reinterpret_cast<uintptr_t>(buf[0]) + offset * scalar);
            EXPECT_EQ(arg_at<uintptr_t>(l, at + 8), reinterpret_cast<uintptr_t>(buf[1]) + offset * scalar);
            at += 16;
        }
    };
    expect_side(in, r.buf_in, c.in_offset, "input");
    expect_side(out, r.buf_out, c.out_offset, "output");
    EXPECT_EQ(arg_at<size_t>(l, at), c.length.size());
    EXPECT_EQ(arg_at<uintptr_t>(l, at + 8), 0x7200u);
    // The three pointers lead into one argument array at entries 0, 16 and 32, each entry 8 bytes
    // wide, so they are 128 bytes apart.
    EXPECT_EQ(arg_at<uintptr_t>(l, at + 16), 0x7200u + 16 * 8);
    EXPECT_EQ(arg_at<uintptr_t>(l, at + 24), 0x7200u + 32 * 8);
    EXPECT_EQ(arg_at<int32_t>(l, at + 32), 1);  // the direction, passed on
    EXPECT_EQ(arg_at<int32_t>(l, at + 36), c.kind);
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, MulKinds,
    ::testing::Combine(::testing::ValuesIn(kKindCases), ::testing::Values(Fmt::I, Fmt::P),
                       ::testing::Values(Fmt::I, Fmt::P), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<KindCase, Fmt, Fmt, bool>>& info) {
        // Test names may hold only letters, digits and underscores and must be unique, so all four
        // parameters go into the name.
        std::ostringstream s;
        s << std::get<0>(info.param).name << "_" << std::get<1>(info.param) << "_to_" << std::get<2>(info.param)
          << (std::get<3>(info.param) ? "_double" : "_single");
        return s.str();
    });

// Grid counts are computed in 64 bits and cut to 32; no thread means a grid of 0.
TEST_F(MulLaunch, CountsWorkgroupsIn64BitsAndTruncates) {
    struct Case {
        const char* name;
        size_t batch;
        std::vector<size_t> length;
        int32_t scheme;
        uint32_t groups;
    };
    // Groups are (threads + 63) / 64. Without a sequence that is 63 / 64 = 0, and the grid of 0 is
    // still pushed; 40 threads give 1, and 65 need a second group.
    const Case cases[] = {
        {"no_sequence", 0, {kN}, 0, 0},
        {"one_sequence_of_m", 1, {kN}, 0, 1},
        {"output_step_65_threads", 5, {kN}, 28, 2},  // 5 x 13 threads
        // 640 (2^31 + 1) = 5 x 2^38 + 640 threads: 5 x 2^32 + 10 workgroups, cut to 10.
        {"above_2_pow_38_threads", (size_t{1} << 31) + 1, {kN, 16}, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testhost::NodeFields n = node(0, 0, c.scheme);
        n.batch = c.batch;
        n.length = c.length;
        testhost::LaunchRecordImage image(n, record(false, false));
        const Recording seen = call(&vantor_internal_mul, image);
        ASSERT_EQ(seen.pushes.size(), 1u);
        EXPECT_EQ(seen.pushes[0].grid.x, c.groups);
    }
}

// Without a length, or with more dimensions than the argument array holds, the
// kernels would read outside it: nothing is launched, nothing is written.
TEST_F(MulLaunch, LaunchesNothingWithoutALengthOrAboveFifteenDimensions) {
    // The nearest counts outside the accepted range of 1 to 15.
    for (size_t dim : {size_t{0}, size_t{16}}) {
        SCOPED_TRACE("dim " + std::to_string(dim));
        testhost::NodeFields n = node(0, 0, 0);
        // All lengths are 1, so the thread count stays small and only the number of dimensions can
        // be the cause of the refusal.
        n.length.assign(dim, 1);
        testhost::LaunchRecordImage image(n, record(false, false));
        const Recording seen = call(&vantor_internal_mul, image);
        EXPECT_TRUE(seen.nothing_pushed());
        EXPECT_EQ(seen.out, "");
    }
}

TEST_F(MulLaunch, AFailedPushLaunchesNothingAndWritesNothing) {
    // A supported pair of formats with both callbacks set, so the failed push is the only reason
    // not to launch, and the format message must not appear for it.
    testhost::LaunchRecordImage image(node(0, 1, 28), record(true, true));
    tuvexctl_fail_pushes(1, 1);
    const Recording seen = call(&vantor_internal_mul, image);
    EXPECT_EQ(seen.pushes.size(), 1u);
    EXPECT_TRUE(seen.launches.empty());
    EXPECT_EQ(seen.out, "");
}

}  // namespace
}  // namespace vantor::testing
