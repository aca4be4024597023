// The transpose launch and template as the host library meets them, in record
// mode: the matrix shape, count, leading dimensions, tile order, twiddle levels,
// stride class, callbacks and layouts each node gives, the grid and block, the
// device copies of planar pairs (made input first, released input first, never
// launched with when they fail), nodes too small for their scheme, the lines
// written when no kernel serves, and the one message on standard output.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "auxiliary/transpose/transpose.h"
#include "memory_calls.h"
#include "operation_harness.h"
#include "platform/host/stream_events.h"
#include "record_builder.h"
#include "transpose_case.h"
#include "tuvex/control.h"

namespace vantor::testing {
namespace {

using ::testing::ElementsAre;

// A node for record mode: the buffers are addresses no kernel reads.
struct LaunchCase {
    std::string name;
    // The defaults form a gapless 8 by 8 plane, single precision and forward, which gets a kernel
    // as it stands. A test therefore changes just the fields it is about.
    std::vector<size_t> lengths = {8, 8};
    std::vector<size_t> in_stride = {1, 8}, out_stride = {1, 8};
    size_t batch = 1;
    int scheme = 0;
    int precision = 0;
    uint32_t in_format = 0, out_format = 0;
    size_t large1D = 0;
    int direction = -1;
    std::string arch = "miluth:vorpel-";
    bool load_callback = false, store_callback = false;
};
void PrintTo(const LaunchCase& c, std::ostream* os) { *os << c.name; }

// What one call did: pushes, the launch, the memory calls, standard output.
struct Seen {
    size_t pushes = 0, launches = 0;
    // Holds the last launch recorded, and stays zeroed when there was none. Tests check the launch
    // count before they read it.
    tuvexctlRecord launch{};
    KernelChoice kernel;
    std::vector<tuvexctlMemoryEvent> memory;
    long leaked = 0;
    std::string out;
    // An address to compare with the launch's arguments. The array behind it belongs to the step
    // that record() destroys on return, so it must not be dereferenced.
    const size_t* kernel_args = nullptr;
    const void* twiddles = nullptr;

    // V has to have the type of the argument at that byte offset; the offsets come from kernel2_at
    // or scheme_at, depending on which kernel was launched.
    template <typename V>
    V arg(size_t offset) const {
        return arg_at<V>(launch, offset);
    }
    uint32_t grid(int d) const { return d == 0 ? launch.grid.x : d == 1 ? launch.grid.y : launch.grid.z; }
};

// The record of a case, with its device argument array.
struct FakeStep {
    std::unique_ptr<testhost::KernelArgs> args;
    std::unique_ptr<testhost::LaunchRecordImage> image;

    explicit FakeStep(const LaunchCase& c) {
        std::vector<size_t> in_dev = c.in_stride, out_dev = c.out_stride;
        // Pads the device strides to the number of lengths, so that the distance lands at the
        // index after the last dimension. Each section has 16 slots, hence at most 15 strides plus
        // that distance.
        in_dev.resize(std::min<size_t>(std::max(in_dev.size(), c.lengths.size()), 15), 1);
        out_dev.resize(std::min<size_t>(std::max(out_dev.size(), c.lengths.size()), 15), 1);
        args = std::make_unique<testhost::KernelArgs>(c.lengths, in_dev, 1 << 20, out_dev, 1 << 21);
        testhost::NodeFields node;
        node.batch = c.batch;
        node.length = c.lengths;
        // The node gets the strides as the case gives them, not the padded ones. Otherwise a node
        // with too few strides would look complete and the incomplete-node tests would check
        // nothing.
        node.in_stride = c.in_stride;
        node.out_stride = c.out_stride;
        node.direction = c.direction;
        node.precision = c.precision;
        node.in_array_type = c.in_format;
        node.out_array_type = c.out_format;
        node.large1D = c.large1D;
        node.scheme = c.scheme;
        // Each pointer gets its own made-up address, so a test can tell from the launch's
        // arguments which field ended up where. The twiddle pointer is set even when large1D is 0.
        node.large_twiddles = fake(0x7000);
        node.kernel_args = args->device();
        testhost::RecordFields rec;
        rec.buf_in[0] = fake(0x1000);
        // The second pointers are filled in for interleaved formats too, which shows that such a
        // side takes its first pointer whatever the second one holds.
        rec.buf_in[1] = fake(0x2000);
        rec.buf_out[0] = fake(0x3000);
        rec.buf_out[1] = fake(0x4000);
        rec.arch_name = c.arch;
        if (c.load_callback) rec.load_cb_fn = fake(0x5000);
        if (c.store_callback) rec.store_cb_fn = fake(0x6000);
        // Callback data and the shared-memory size are set with or without a callback function, so
        // tests can check that they arrive unchanged.
        rec.load_cb_data = fake(0x5008);
        rec.store_cb_data = fake(0x6008);
        rec.load_cb_lds_bytes = 77;
        image = std::make_unique<testhost::LaunchRecordImage>(node, rec);
    }
};

// `arrange` runs right before the call (after the test's own allocations).
Seen record(const LaunchCase& c, const std::function<void()>& arrange = {}) {
    const FakeStep step(c);
    Seen seen;
    seen.kernel_args = step.args->device();
    seen.twiddles = fake(0x7000);
    {
        // Opened after the step has made its own device array, so the event list holds the
        // launch's calls alone and can be compared as a whole.
        MemoryCalls calls;
        tuvexctl_set_record(16);
        // Failures armed here hit the launch's own calls; armed any earlier, they could be used up
        // by the test's setup.
        if (arrange) arrange();
        ::testing::internal::CaptureStdout();
        vantor_internal_transpose_var2(step.image->data(), nullptr);
        seen.out = ::testing::internal::GetCapturedStdout();
        seen.memory = calls.events();
        seen.leaked = calls.leaked();
    }
    // The records are read while record mode is still on; it is switched off afterwards so that
    // later tests run their kernels normally.
    for (size_t i = 0; i < tuvexctl_record_count(); ++i) {
        tuvexctlRecord r;
        if (!tuvexctl_record_get(i, &r)) continue;
        if (r.kind == tuvexctlRecordPush) {
            ++seen.pushes;
        } else {
            ++seen.launches;
            seen.launch = r;
            // The parser throws for a name that is no transpose kernel, so an unexpected launch
            // fails the test instead of leaving default values.
            seen.kernel = parse_kernel_name(r.device_name);
        }
    }
    tuvexctl_set_record(0);
    return seen;
}

// Offsets of the explicit arguments in the kernels' argument segments.
namespace kernel2_at {
// Byte offsets follow the kernel's parameter order with natural alignment. The shared-memory size
// takes four bytes at 64, and the next pointer starts at 72 because it needs an eight-byte
// boundary. A changed parameter list must be mirrored here.
constexpr size_t input = 0, output = 8, twiddles = 16, lengths = 24, stride_in = 32, stride_out = 40, load_fn = 48,
                 load_data = 56, lds = 64, store_fn = 72, store_data = 80, end = 88;
}
namespace scheme_at {
// The same layout with four extra eight-byte values after the strides, which moves everything
// behind them up by 32: load_fn goes from 48 to 80 and the end from 88 to 120.
constexpr size_t input = 0, output = 8, twiddles = 16, lengths = 24, stride_in = 32, stride_out = 40, ld_in = 48,
                 ld_out = 56, m = 64, n = 72, load_fn = 80, load_data = 88, lds = 96, store_fn = 104,
                 store_data = 112, end = 120;
}

// --- Shape: m, n, count, leading dimensions per scheme ---

struct ShapeCase {
    LaunchCase node;
    bool scheme_kernel;
    size_t m, n, count;
    // Zero in the rows for the plane kernel, which has no such arguments; the test does not read
    // them there.
    size_t ld_in, ld_out;  // scheme kernels
};
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.node.name; }

class TransposeShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(TransposeShape, GivesTheMatricesAndTheirCount) {
    const ShapeCase& c = GetParam();
    const Seen s = record(c.node);
    ASSERT_EQ(s.launches, 1u);
    EXPECT_EQ(s.pushes, 1u);
    EXPECT_EQ(s.kernel.scheme_kernel, c.scheme_kernel);
    // Single-precision tiles cover 64 by 64 elements, rounded up: columns give the first grid
    // dimension and rows the second. For m = 221 and n = 11 the grid is 1 by 4, since (221 + 63) /
    // 64 is 4.
    EXPECT_EQ(s.grid(0), (c.n + 63) / 64);
    EXPECT_EQ(s.grid(1), (c.m + 63) / 64);
    EXPECT_EQ(s.grid(2), c.count);
    EXPECT_EQ(s.launch.block.x, 64u);
    EXPECT_EQ(s.launch.block.y, 16u);
    EXPECT_EQ(s.launch.block.z, 1u);
    EXPECT_EQ(s.launch.shared_mem, 0u);
    if (c.scheme_kernel) {
        ASSERT_EQ(s.launch.arg_bytes, scheme_at::end);
        EXPECT_EQ(s.arg<size_t>(scheme_at::m), c.m);
        EXPECT_EQ(s.arg<size_t>(scheme_at::n), c.n);
        EXPECT_EQ(s.arg<size_t>(scheme_at::ld_in), c.ld_in);
        EXPECT_EQ(s.arg<size_t>(scheme_at::ld_out), c.ld_out);
        // Lengths, input strides and output strides are sections of one device array, 16 entries
        // apart. The launch must pass pointers into that array rather than copies.
        EXPECT_EQ(s.arg<const size_t*>(scheme_at::lengths), s.kernel_args);
        EXPECT_EQ(s.arg<const size_t*>(scheme_at::stride_in), s.kernel_args + 16);
        EXPECT_EQ(s.arg<const size_t*>(scheme_at::stride_out), s.kernel_args + 32);
        EXPECT_EQ(s.arg<const void*>(scheme_at::twiddles), s.twiddles);
    } else {
        ASSERT_EQ(s.launch.arg_bytes, kernel2_at::end);
        EXPECT_EQ(s.arg<const size_t*>(kernel2_at::lengths), s.kernel_args);
        EXPECT_EQ(s.arg<const size_t*>(kernel2_at::stride_in), s.kernel_args + 16);
        EXPECT_EQ(s.arg<const size_t*>(kernel2_at::stride_out), s.kernel_args + 32);
        EXPECT_EQ(s.arg<const void*>(kernel2_at::twiddles), s.twiddles);
    }
}

// The lengths and the batch are different primes, so each product in the expected shapes shows
// which dimensions went into it; a swapped or forgotten factor cannot give the same number.
LaunchCase four_lengths(const char* name, int scheme) {
    LaunchCase c;
    c.name = name;
    c.lengths = {11, 13, 17, 19};
    c.in_stride = {1, 11, 143, 2431};
    c.out_stride = {1, 13, 221, 3757};
    c.batch = 7;
    c.scheme = scheme;
    return c;
}

LaunchCase lengths_and_strides(const char* name, int scheme, std::vector<size_t> l, std::vector<size_t> is,
                               std::vector<size_t> os, size_t batch) {
    LaunchCase c;
    c.name = name;
    c.scheme = scheme;
    c.lengths = std::move(l);
    c.in_stride = std::move(is);
    c.out_stride = std::move(os);
    c.batch = batch;
    return c;
}

// A plane has m = L[1], n = L[0], and further lengths multiply the count: 7 * 17 * 19. XY to Z has
// m = L[2] and n = L[0] * L[1], with leading dimensions in_stride[2] and out_stride[1]. Z to XY
// has m = L[1] * L[2] and n = L[0], with in_stride[1] and out_stride[2]. Scheme 9 shows that an
// unlisted scheme is handled as a plane.
const ShapeCase kShapes[] = {
    {four_lengths("plane_of_four_lengths", 0), false, 13, 11, 7 * 17 * 19, 0, 0},
    {four_lengths("xy_z_of_four_lengths", 6), true, 17, 143, 7 * 19, 143, 13},
    {four_lengths("z_xy_of_four_lengths", 7), true, 221, 11, 7 * 19, 11, 221},
    {lengths_and_strides("xy_z_of_three_lengths", 6, {5, 6, 7}, {1, 5, 30}, {1, 7, 35}, 9), true, 7, 30, 9, 30, 7},
    {lengths_and_strides("z_xy_of_three_lengths", 7, {5, 6, 7}, {1, 5, 30}, {1, 6, 42}, 9), true, 42, 5, 9, 5, 42},
    {lengths_and_strides("plane_of_two_lengths", 0, {100, 70}, {1, 100}, {1, 70}, 3), false, 70, 100, 3, 0, 0},
    {lengths_and_strides("other_scheme_is_a_plane", 9, {100, 70}, {1, 100}, {1, 70}, 3), false, 70, 100, 3, 0, 0},
};
// The case name becomes part of the test's name, so it must be unique within the table and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Nodes, TransposeShape, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return info.param.node.name; });

// --- The diagonal tile order: m and out_stride[1] multiples of 256, except for
// XY-to-Z on "sorvik" and "pexant" devices (first six characters, exact case).

struct DiagonalCase {
    std::string name;
    int scheme;
    size_t m, out_row;
    std::string arch;
    bool diagonal;
};
void PrintTo(const DiagonalCase& c, std::ostream* os) { *os << c.name; }

class TransposeDiagonal : public ::testing::TestWithParam<DiagonalCase> {};

TEST_P(TransposeDiagonal, FollowsTheRowsTheOutputPitchAndTheDevice) {
    const DiagonalCase& c = GetParam();
    LaunchCase n;
    n.scheme = c.scheme;
    n.arch = c.arch;
    // Each scheme builds m rows from different lengths: the third one for XY to Z, the second
    // times the third for Z to XY, the second for a plane. In the Z to XY case m is split as m / 2
    // times 2, so it has to be even; 514 becomes 257 * 2.
    if (c.scheme == 6) n.lengths = {2, 2, c.m}, n.in_stride = {1, 2, 4}, n.out_stride = {1, c.out_row, 9};
    else if (c.scheme == 7) n.lengths = {4, c.m / 2, 2}, n.in_stride = {1, 4, 4 * c.m / 2}, n.out_stride = {1, c.out_row, 2048};
    else n.lengths = {4, c.m}, n.in_stride = {1, 4}, n.out_stride = {1, c.out_row};
    const Seen s = record(n);
    ASSERT_EQ(s.launches, 1u);
    EXPECT_EQ(s.kernel.diagonal, c.diagonal);
}

// Crosses seven device names with three schemes under sizes that allow the diagonal order, then
// breaks one size condition at a time on a device that is not excluded.
std::vector<DiagonalCase> diagonal_cases() {
    std::vector<DiagonalCase> cases;
    const struct {
        const char* name;
        const char* arch;
        bool excluded;  // from the diagonal order for XY to Z
    } devices[] = {{"miluth", "miluth:vorpel-", false}, {"sorvik", "sorvik:vorpel-", true},
                   {"pexant_plus", "pexant:vorpel+", true}, {"bare_pexant", "pexant", true},
                   {"capital_sorvik", "Sorvik:vorpel-", false}, {"five_characters", "sorvi", false},
                   {"runoka", "runoka", false}};
    for (const auto& d : devices)
        for (int scheme : {0, 6, 7}) {
            const std::string s = scheme == 6 ? "xy_z" : scheme == 7 ? "z_xy" : "plane";
            // 512 and 1024 are both multiples of 256, so the device name alone decides here, and
            // it matters for scheme 6 only. "Sorvik" and "sorvi" do not match the excluded names
            // and keep the diagonal order.
            cases.push_back({s + "_" + d.name, scheme, 512, 1024, d.arch, !(d.excluded && scheme == 6)});
        }
    for (int scheme : {0, 6, 7}) {
        const std::string s = scheme == 6 ? "xy_z" : scheme == 7 ? "z_xy" : "plane";
        // 514 leaves a remainder of 2 and 1025 a remainder of 1 when divided by 256, so each case
        // fails exactly one of the two conditions.
        cases.push_back({s + "_m_514", scheme, 514, 1024, "miluth:vorpel-", false});
        cases.push_back({s + "_out_pitch_1025", scheme, 512, 1025, "miluth:vorpel-", false});
    }
    return cases;
}
INSTANTIATE_TEST_SUITE_P(Nodes, TransposeDiagonal, ::testing::ValuesIn(diagonal_cases()),
                         [](const auto& info) { return info.param.name; });

// --- Twiddle levels from the large-1D twiddle size; above 2^32 the message, and
// the launch goes ahead without twiddles.

struct LevelsCase {
    size_t large1D;
    int twl;
};
void PrintTo(const LevelsCase& c, std::ostream* os) { *os << "large1D " << c.large1D; }

class TransposeTwiddleLevels : public ::testing::TestWithParam<LevelsCase> {};

TEST_P(TransposeTwiddleLevels, FollowTheLargeTwiddleSize) {
    LaunchCase n;
    n.large1D = GetParam().large1D;
    const Seen s = record(n);
    ASSERT_EQ(s.launches, 1u);
    EXPECT_EQ(s.kernel.twl, GetParam().twl);
    // The message has no line break at its end, and up to and including 2^32 nothing at all may be
    // written.
    EXPECT_EQ(s.out, n.large1D > (size_t{1} << 32) ? "large1D twiddle size too large error" : "");
}

// Sizes on both sides of each power of 256, where the level count steps up. The largest size_t is
// there because a limit computed by repeated multiplication or a narrowing conversion could wrap
// and accept it.
const LevelsCase kLevels[] = {{0, 0},
                              {1, 1},
                              {256, 1},
                              {257, 2},
                              {65536, 2},
                              {65537, 3},
                              {size_t{1} << 24, 3},
                              {(size_t{1} << 24) + 1, 4},
                              {size_t{1} << 32, 4},
                              {(size_t{1} << 32) + 1, 0},
                              {~size_t{0}, 0}};
INSTANTIATE_TEST_SUITE_P(Sizes, TransposeTwiddleLevels, ::testing::ValuesIn(kLevels),
                         [](const auto& info) { return "large1D_" + std::to_string(info.param.large1D); });

// The 3-D transposes take no twiddles; the message comes all the same.
TEST(TransposeLaunch, TheMessageComesAlsoForThreeDimensionalTransposes) {
    LaunchCase n = lengths_and_strides("xy_z", 6, {5, 6, 7}, {1, 5, 30}, {1, 7, 35}, 1);
    n.large1D = (size_t{1} << 32) + 1;
    const Seen s = record(n);
    EXPECT_EQ(s.launches, 1u);
    EXPECT_TRUE(s.kernel.scheme_kernel);
    EXPECT_EQ(s.out, "large1D twiddle size too large error");
}

// --- Stride class, callbacks, direction, precision ---

TEST(TransposeLaunch, UnitStrideNeedsStrideOneOnBothSides) {
    LaunchCase n;
    EXPECT_TRUE(record(n).kernel.unit_stride);
    n.out_stride = {2, 16};
    EXPECT_FALSE(record(n).kernel.unit_stride);
    // The output goes back to stride one before the input changes, so that the last check depends
    // on the input stride alone.
    n.out_stride = {1, 8};
    n.in_stride = {3, 24};
    EXPECT_FALSE(record(n).kernel.unit_stride);
}

TEST(TransposeLaunch, EitherCallbackSelectsTheCallbackKernelAndEveryFieldPassesUnchanged) {
    LaunchCase n;
    EXPECT_EQ(record(n).kernel.callback, CALLBACK_NONE);
    n.store_callback = true;
    Seen s = record(n);
    EXPECT_EQ(s.kernel.callback, CALLBACK_USER);
    // With a store callback alone, the load function stays null although the callback kernel was
    // chosen, so that kernel has to cope with either function being absent.
    EXPECT_EQ(s.arg<void*>(kernel2_at::load_fn), nullptr);
    EXPECT_EQ(s.arg<void*>(kernel2_at::store_fn), fake(0x6000));
    EXPECT_EQ(s.arg<void*>(kernel2_at::load_data), fake(0x5008));
    EXPECT_EQ(s.arg<void*>(kernel2_at::store_data), fake(0x6008));
    EXPECT_EQ(s.arg<uint32_t>(kernel2_at::lds), 77u);
    EXPECT_EQ(s.launch.shared_mem, 0u) << "the callback's shared memory is never given";
    n.store_callback = false;
    n.load_callback = true;
    EXPECT_EQ(record(n).kernel.callback, CALLBACK_USER);
}

TEST(TransposeLaunch, DirectionPassesUnchanged) {
    LaunchCase n;
    n.direction = 1;
    EXPECT_EQ(record(n).kernel.dir, 1);
    n.direction = -1;
    EXPECT_EQ(record(n).kernel.dir, -1);
}

TEST(TransposeLaunch, AnyPrecisionButZeroIsDouble) {
    LaunchCase n;
    n.lengths = {96, 32};
    n.in_stride = {1, 96};
    n.out_stride = {1, 32};
    // The values 2 and -1 show that the test is "not zero" rather than "equal to one" or
    // "positive".
    for (int precision : {1, 2, -1}) {
        n.precision = precision;
        const Seen s = record(n);
        ASSERT_EQ(s.launches, 1u);
        EXPECT_TRUE(s.kernel.double_precision);
        EXPECT_EQ(s.kernel.dim_x, 32u);
        EXPECT_EQ(s.launch.block.x, 32u);
        EXPECT_EQ(s.launch.block.y, 32u);
        // 96 columns in double-precision tiles of 32 give three tiles. The 64-wide
        // single-precision tile would give two, so the grid also reveals which tile size was used.
        EXPECT_EQ(s.grid(0), 3u);
        EXPECT_EQ(s.grid(1), 1u);
        EXPECT_TRUE(s.kernel.all);
    }
}

// --- Layouts and device copies of planar pairs ---

struct LayoutCase {
    std::string name;
    uint32_t in_format, out_format;
    bool in_planar, out_planar;
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class TransposeLayouts : public ::testing::TestWithParam<LayoutCase> {};

// A planar side gets a 16-byte device copy of its pair, made input first and
// released input first, after the launch; an interleaved side gets buf[0].
TEST_P(TransposeLayouts, CopyOnlyThePlanarPairs) {
    const LayoutCase& c = GetParam();
    LaunchCase n;
    n.in_format = c.in_format;
    n.out_format = c.out_format;
    const Seen s = record(n);
    ASSERT_EQ(s.launches, 1u);
    EXPECT_EQ(s.kernel.in_planar, c.in_planar);
    EXPECT_EQ(s.kernel.out_planar, c.out_planar);
    EXPECT_EQ(s.leaked, 0);
    std::vector<std::string> want;
    // With both sides planar the events are allocate, copy, allocate, copy, free, free, at indices
    // 0 to 5. The expected list is built in that order, and the index arithmetic below relies on
    // it.
    for (bool planar : {c.in_planar, c.out_planar})
        if (planar) want.push_back("malloc 16"), want.push_back("copy 16 kind 1");
    for (bool planar : {c.in_planar, c.out_planar})
        if (planar) want.push_back("free");
    EXPECT_EQ(describe(s.memory), want);

    // The kernel's sides: the copies (in the order they were made) or buf[0].
    size_t copy = 0;
    // Each call for a planar side uses up the next allocate-and-copy pair, so the input has to be
    // asked for before the output. Written as two arguments of one call, the order would not be
    // guaranteed.
    auto side = [&](bool planar, uintptr_t buf0) {
        if (!planar) return fake(buf0);
        void* p = s.memory[2 * copy].ptr;
        EXPECT_EQ(s.memory[2 * copy + 1].ptr, p);
        ++copy;
        return p;
    };
    void* in = side(c.in_planar, 0x1000);
    void* out = side(c.out_planar, 0x3000);
    EXPECT_EQ(s.arg<void*>(kernel2_at::input), in);
    EXPECT_EQ(s.arg<void*>(kernel2_at::output), out);
    // Only with two copies is there a release order to check; their releases follow the four
    // events that made them.
    if (c.in_planar && c.out_planar) {
        EXPECT_EQ(s.memory[4].ptr, in) << "the input's copy is released first";
        EXPECT_EQ(s.memory[5].ptr, out);
    }
}

// Formats 0 and 3 are interleaved, 1 and 4 planar. A format outside these on either side makes
// both sides interleaved: 2 to 1 gives no planar output although 1 alone would, and 1 to 5 no
// planar input.
const LayoutCase kLayouts[] = {
    {"interleaved", 0, 0, false, false},
    {"hermitian_interleaved", 3, 3, false, false},
    {"interleaved_to_planar", 0, 1, false, true},
    {"hermitian_interleaved_to_hermitian_planar", 3, 4, false, true},
    {"planar_to_interleaved", 1, 0, true, false},
    {"hermitian_planar_to_interleaved", 4, 3, true, false},
    {"planar", 1, 1, true, true},
    {"hermitian_planar", 4, 4, true, true},
    {"real_to_planar_as_interleaved", 2, 1, false, false},
    {"planar_to_format_5_as_interleaved", 1, 5, false, false},
    {"format_9_to_interleaved", 9, 0, false, false},
};
INSTANTIATE_TEST_SUITE_P(Formats, TransposeLayouts, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return info.param.name; });

// A copy that cannot be made launches nothing and leaves nothing allocated;
// a refused push launches nothing and still releases the copies.
struct CopyFailure {
    std::string name;
    tuvexctlMemoryCall call;
    // For instance, 1 with the allocation call lets the input's allocation through and fails the
    // output's.
    uint32_t after;  // calls of that kind that succeed first
    std::vector<std::string> memory;
};
void PrintTo(const CopyFailure& c, std::ostream* os) { *os << c.name; }

class TransposeCopyFailures : public ::testing::TestWithParam<CopyFailure> {};

TEST_P(TransposeCopyFailures, LaunchNothingAndReleaseWhatWasMade) {
    const CopyFailure& f = GetParam();
    LaunchCase n;
    // Both sides are planar, so there are two allocations and two copies, and each of the four can
    // be made to fail in turn.
    n.in_format = n.out_format = 1;
    const Seen s = record(n, [&] { tuvexctl_fail_memory(f.call, f.after, 1, tuvexErrorMemoryAllocation); });
    EXPECT_EQ(s.pushes, 0u);
    EXPECT_EQ(s.launches, 0u);
    EXPECT_EQ(s.leaked, 0);
    EXPECT_EQ(describe(s.memory), f.memory);
    EXPECT_EQ(s.out, "");
}

// A failed allocation leaves nothing of its own to free, while a failed copy still has its
// allocation to give back. When the output's copy fails, both allocations are released.
const CopyFailure kCopyFailures[] = {
    {"input_allocation", tuvexctlMemoryMalloc, 0, {"malloc 16 failed 2"}},
    {"input_copy", tuvexctlMemoryCopy, 0, {"malloc 16", "copy 16 kind 1 failed 2", "free"}},
    {"output_allocation", tuvexctlMemoryMalloc, 1, {"malloc 16", "copy 16 kind 1", "malloc 16 failed 2", "free"}},
    {"output_copy",
     tuvexctlMemoryCopy,
     1,
     {"malloc 16", "copy 16 kind 1", "malloc 16", "copy 16 kind 1 failed 2", "free", "free"}},
};
INSTANTIATE_TEST_SUITE_P(Calls, TransposeCopyFailures, ::testing::ValuesIn(kCopyFailures),
                         [](const auto& info) { return info.param.name; });

TEST(TransposeLaunch, ARefusedPushLaunchesNothingAndReleasesTheCopies) {
    LaunchCase n;
    n.in_format = n.out_format = 4;
    // The push is refused after both copies have been made. Unlike the case where no kernel
    // serves, this writes no lines, which is why the output must be empty.
    const Seen s = record(n, [] { tuvexctl_fail_pushes(1, tuvexErrorInvalidConfiguration); });
    EXPECT_EQ(s.launches, 0u);
    EXPECT_EQ(s.out, "");
    EXPECT_EQ(s.leaked, 0);
    EXPECT_THAT(describe(s.memory), ElementsAre("malloc 16", "copy 16 kind 1", "malloc 16", "copy 16 kind 1", "free", "free"));
}

// --- Nodes below what their scheme reads: nothing is read past a vector's end,
// nothing allocated, pushed or written.

class TransposeIncompleteNodes : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(TransposeIncompleteNodes, LaunchNothing) {
    LaunchCase n = GetParam();
    // Planar formats would bring device copies, so an empty memory log proves that the node is
    // checked before any copy is made.
    n.in_format = n.out_format = 1;
    const Seen s = record(n);
    EXPECT_EQ(s.pushes, 0u);
    EXPECT_TRUE(s.memory.empty());
    EXPECT_EQ(s.out, "");
}

// The strides required are those the shape is read from. XY to Z needs three input strides but
// only two output strides, Z to XY the reverse, and both need three lengths. Apart from the first,
// each row falls short in one vector, so the checks cannot cover for one another.
const LaunchCase kIncomplete[] = {
    lengths_and_strides("plane_of_one_length", 0, {8}, {1}, {1}, 1),
    lengths_and_strides("plane_with_one_output_stride", 0, {8, 8}, {1, 8}, {1}, 1),
    lengths_and_strides("plane_without_input_strides", 0, {8, 8}, {}, {1, 8}, 1),
    lengths_and_strides("xy_z_of_two_lengths", 6, {8, 8}, {1, 8, 64}, {1, 8, 64}, 1),
    lengths_and_strides("xy_z_with_two_input_strides", 6, {4, 4, 4}, {1, 4}, {1, 4, 16}, 1),
    lengths_and_strides("xy_z_with_one_output_stride", 6, {4, 4, 4}, {1, 4, 16}, {1}, 1),
    lengths_and_strides("z_xy_of_two_lengths", 7, {8, 8}, {1, 8, 64}, {1, 8, 64}, 1),
    lengths_and_strides("z_xy_with_one_input_stride", 7, {4, 4, 4}, {1}, {1, 4, 16}, 1),
    lengths_and_strides("z_xy_with_two_output_strides", 7, {4, 4, 4}, {1, 4, 16}, {1, 4}, 1),
};
INSTANTIATE_TEST_SUITE_P(Nodes, TransposeIncompleteNodes, ::testing::ValuesIn(kIncomplete),
                         [](const auto& info) { return info.param.name; });

// --- No kernel: the five lines on the calling thread's standard-output stream ---

TEST(TransposeLaunch, ADirectionOtherThanOneWritesFiveLinesAndLaunchesNothing) {
    LaunchCase n;
    // The 65 rows do not fill whole tiles, which gives "all: false", and 300 needs two twiddle
    // levels. The direction 0 is what leaves the node without a kernel.
    n.lengths = {64, 65};
    n.in_stride = {1, 64};
    n.out_stride = {1, 65};
    n.large1D = 300;
    n.direction = 0;
    n.in_format = n.out_format = 1;
    const Seen s = record(n);
    EXPECT_EQ(s.pushes, 0u);
    EXPECT_EQ(s.out, "scheme: 0\ntwl: 2\ndir: 0\nall: false\ndiagonal: false\n");
    EXPECT_EQ(s.leaked, 0);
    // Both copies are made before the kernel is looked for, so they appear in the log and must be
    // released on this path too.
    EXPECT_THAT(describe(s.memory), ElementsAre("malloc 16", "copy 16 kind 1", "malloc 16", "copy 16 kind 1", "free", "free"));
}

TEST(TransposeLaunch, TheThreeDimensionalTransposesIgnoreTheDirection) {
    for (int scheme : {6, 7}) {
        LaunchCase n = lengths_and_strides("3d", scheme, {4, 4, 4}, {1, 4, 16}, {1, 4, 16}, 1);
        n.direction = 0;
        const Seen s = record(n);
        EXPECT_EQ(s.launches, 1u) << scheme;
        EXPECT_EQ(s.out, "");
    }
}

// The stream's construction throws on a thread that has not written yet: the
// exception reaches the caller, and the device copies are released all the same.
TEST(TransposeLaunch, AnExceptionFromTheLogStreamReleasesTheCopies) {
    LaunchCase n;
    // Direction 0 leads to the path that writes the five lines and so constructs the stream. No
    // kernel is launched on it, so the made-up buffer addresses are not read although record mode
    // is off.
    n.direction = 0;
    n.in_format = n.out_format = 1;
    bool thrown = false;
    // Starts at a value the final check rejects, so the test cannot pass if the thread does not
    // get as far as counting.
    long leaked = -1;
    // A new thread is needed because the stream is built once per thread, at its first write; on
    // the test's own thread an earlier test may already have built it. The exception is caught
    // inside, since one leaving a thread function ends the program.
    std::thread t([&] {
        const FakeStep step(n);
        MemoryCalls calls;
        host_standin::fail_stream_constructions(1);
        try {
            vantor_internal_transpose_var2(step.image->data(), nullptr);
        } catch (const std::runtime_error&) {
            thrown = true;
        }
        leaked = calls.leaked();
    });
    t.join();
    EXPECT_TRUE(thrown);
    EXPECT_EQ(leaked, 0);
}

// --- The template, called directly ---

using Float2 = TUVEX_vector_type<float, 2u>;
using Double2 = TUVEX_vector_type<double, 2u>;

struct TemplateCall {
    std::string name;
    bool double_precision;
    size_t m, n, count;
    int twl, dir, scheme, cbtype;
    bool diagonal;
    // What must come of it: a push with this grid, or these lines.
    bool launched;
    uint32_t grid[3];
    std::string out;
};
void PrintTo(const TemplateCall& c, std::ostream* os) { *os << c.name; }

class TransposeTemplate : public ::testing::TestWithParam<TemplateCall> {};

TEST_P(TransposeTemplate, ChoosesPushesOrWritesItsLines) {
    const TemplateCall& c = GetParam();
    // Three sections of 16 for lengths, input strides and output strides. In record mode no kernel
    // reads them, so a host array is enough.
    size_t device[48] = {};
    tuvexctl_set_record(8);
    ::testing::internal::CaptureStdout();
    vantor_status_e status;
    // The two instantiations differ in more than precision: double goes from interleaved to planar
    // with 32 by 32 blocks, single stays interleaved with 64 by 16 blocks.
    if (c.double_precision)
        status = vantor_transpose_outofplace_template<Double2, Double2, planar<Double2>, 32, 32>(
            c.m, c.n, static_cast<const Double2*>(fake(0x1000)), static_cast<planar<Double2>*>(fake(0x2000)), nullptr,
            c.count, device, device + 16, device + 32, c.twl, c.dir, c.scheme, true, c.diagonal, 5, 6, nullptr,
            static_cast<CallbackType>(c.cbtype), nullptr, nullptr, 0, nullptr, nullptr);
    else
        status = vantor_transpose_outofplace_template<Float2, Float2, Float2, 64, 16>(
            c.m, c.n, static_cast<const Float2*>(fake(0x1000)), static_cast<Float2*>(fake(0x2000)), nullptr, c.count,
            device, device + 16, device + 32, c.twl, c.dir, c.scheme, true, c.diagonal, 5, 6, nullptr,
            static_cast<CallbackType>(c.cbtype), nullptr, nullptr, 0, nullptr, nullptr);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Success is expected in every case, including those without a kernel, so a caller cannot
    // learn from the status whether anything was launched.
    EXPECT_EQ(status, vantor_status_success);
    EXPECT_EQ(out, c.out);
    size_t pushes = 0, launches = 0;
    tuvexctlRecord push{};
    for (size_t i = 0; i < tuvexctl_record_count(); ++i) {
        tuvexctlRecord r;
        ASSERT_TRUE(tuvexctl_record_get(i, &r));
        if (r.kind == tuvexctlRecordPush) ++pushes, push = r;
        else ++launches;
    }
    tuvexctl_set_record(0);
    EXPECT_EQ(pushes, c.launched ? 1u : 0u);
    // Rows that launch nothing leave their grid empty, and it is not compared.
    if (c.launched) {
        EXPECT_EQ(push.grid.x, c.grid[0]);
        EXPECT_EQ(push.grid.y, c.grid[1]);
        EXPECT_EQ(push.grid.z, c.grid[2]);
        EXPECT_EQ(push.block.x, c.double_precision ? 32u : 64u);
        EXPECT_EQ(push.block.y, c.double_precision ? 32u : 16u);
        EXPECT_EQ(push.block.z, 1u);
        EXPECT_EQ(push.shared_mem, 0u);
    }
}

constexpr size_t kAbove32Bits = size_t{1} << 32;
// Grid sizes are 32-bit and keep the low bits: a count of 2^32 + 5 gives 5, and 2^38 + 64 columns
// make 2^32 + 1 tiles, which gives 1. An empty matrix is still pushed, with a zero in its grid.
// Schemes other than 0 accept level 9 and direction 0, which scheme 0 turns down, but an unknown
// callback type finds no kernel there either.
const TemplateCall kTemplateCalls[] = {
    // name                         dp     m    n    count  twl dir sch cb  diag   launched grid
    {"full_tile",                   false, 64,  64,  3,     0,  -1, 0,  0,  false, true,  {1, 1, 3}, ""},
    {"one_row_more",                false, 65,  64,  3,     0,  -1, 0,  0,  false, true,  {1, 2, 3}, ""},
    {"double_96_rows",              true,  96,  32,  3,     0,  -1, 0,  0,  false, true,  {1, 3, 3}, ""},
    {"no_columns",                  false, 64,  0,   3,     0,  -1, 0,  0,  false, true,  {0, 1, 3}, ""},
    {"no_rows",                     false, 0,   64,  3,     0,  -1, 0,  0,  false, true,  {1, 0, 3}, ""},
    {"count_above_32_bits",         false, 64,  64,  kAbove32Bits + 5, 0, -1, 0, 0, false, true, {1, 1, 5}, ""},
    {"columns_above_32_bits_of_tiles", false, 64, (kAbove32Bits << 6) + 64, 3, 0, -1, 0, 0, false, true, {1, 1, 3}, ""},
    {"scheme_1_ignores_levels_and_direction", false, 64, 64, 3, 9, 0, 1, 0, false, true, {1, 1, 3}, ""},
    {"scheme_2_ignores_levels_and_direction", false, 64, 64, 3, 9, 0, 2, 0, false, true, {1, 1, 3}, ""},
    {"scheme_minus_3_ignores_levels_and_direction", false, 64, 64, 3, 9, 0, -3, 0, false, true, {1, 1, 3}, ""},
    {"direction_0", false, 64, 64, 3, 0, 0, 0, 0, false, false, {},
     "scheme: 0\ntwl: 0\ndir: 0\nall: true\ndiagonal: false\n"},
    {"five_levels", false, 70, 64, 3, 5, -1, 0, 0, true, false, {},
     "scheme: 0\ntwl: 5\ndir: -1\nall: false\ndiagonal: true\n"},
    {"negative_levels", false, 64, 64, 3, -1, 1, 0, 0, false, false, {},
     "scheme: 0\ntwl: -1\ndir: 1\nall: true\ndiagonal: false\n"},
    {"unknown_callback_type", false, 64, 64, 3, 0, -1, 1, 2, false, false, {},
     "scheme: 1\ntwl: 0\ndir: -1\nall: true\ndiagonal: false\n"},
};
INSTANTIATE_TEST_SUITE_P(Calls, TransposeTemplate, ::testing::ValuesIn(kTemplateCalls),
                         [](const auto& info) { return info.param.name; });

TEST(TransposeTemplate, ARefusedPushLaunchesNothingAndWritesNothing) {
    size_t device[48] = {};
    tuvexctl_set_record(8);
    tuvexctl_fail_pushes(1, tuvexErrorInvalidConfiguration);
    ::testing::internal::CaptureStdout();
    // A planar input and an interleaved output, a pairing the table above does not use. The
    // refused push has to come back as success and silence, just as the callers above see it.
    const vantor_status_e status = vantor_transpose_outofplace_template<Float2, planar<Float2>, Float2, 64, 16>(
        64, 64, static_cast<const planar<Float2>*>(fake(0x1000)), static_cast<Float2*>(fake(0x2000)), nullptr, 1,
        device, device + 16, device + 32, 0, -1, 0, true, false, 0, 0, nullptr, CALLBACK_NONE, nullptr, nullptr, 0,
        nullptr, nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(status, vantor_status_success);
    size_t launches = 0;
    for (size_t i = 0; i < tuvexctl_record_count(); ++i) {
        tuvexctlRecord r;
        ASSERT_TRUE(tuvexctl_record_get(i, &r));
        launches += r.kind == tuvexctlRecordLaunch;
    }
    tuvexctl_set_record(0);
    EXPECT_EQ(launches, 0u);
}

}  // namespace
}  // namespace vantor::testing
