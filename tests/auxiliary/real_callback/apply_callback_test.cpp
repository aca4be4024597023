// Applying the user's callbacks to real data: the launch decisions in record
// mode (grid, arguments, which precisions launch), and the kernel on sentinel-
// guarded buffers, where recording callbacks must see every element of the
// layout once at its offset, and nothing else changes. Every kernel case runs
// on the fast executor and on the checking one in random order, with one result.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "auxiliary/real_callback/apply_callback.h"
#include "device_buffer.h"
#include "operation_harness.h"

namespace vantor::testing {
namespace {

// --- Launch decisions ---

class RealCallbackLaunch : public RecordedCalls {
  protected:
    // Each pointer is a distinct fake address, so the argument checks can tell which record field
    // reached which kernel argument. Addresses this arbitrary are usable only because record mode
    // runs no kernel.
    testhost::RecordFields record() {
        testhost::RecordFields r;
        r.buf_in[0] = fake(0x1100);
        r.buf_in[1] = fake(0x1200);
        r.buf_out[0] = fake(0x2100);  // not read
        r.stream = stream_;
        r.grid[0] = 9, r.block[0] = 256;  // the operation computes its own
        r.load_cb_fn = fake(0x4100);
        r.load_cb_data = fake(0x3100);
        r.load_cb_lds_bytes = 77;
        r.store_cb_fn = fake(0x4200);
        r.store_cb_data = fake(0x3200);
        return r;
    }
};

// The expected grid is length[0] / 64 rounded up, then the product of the other lengths, then the
// batch. 65 elements need two workgroups and 130 need three. With one dimension the expected row
// stride is in_dist, otherwise in_stride[1].
struct GridCase {
    const char* name;
    std::vector<size_t> length, in_stride;
    size_t in_dist, batch;
    tuvexDim3 grid;
    size_t stride;  // the row stride the kernel receives
};
// GoogleTest finds this overload by argument lookup and prints the case name instead of the
// object's raw bytes.
void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

// A zero length still expects one push and one launch, with 0 in the grid's x. In the last case
// the row product is 2^32 + 2^16, whose low 32 bits are 65536, and the batch of 2^32 + 5 keeps
// only 5.
const GridCase kGridCases[] = {
    {"dim1_len64_one_workgroup", {64}, {1}, 100, 7, {1, 1, 7}, 100},
    {"dim1_len65_two_workgroups", {65}, {1}, 100, 7, {2, 1, 7}, 100},
    {"dim1_len0_no_workgroup", {0}, {1}, 5, 2, {0, 1, 2}, 5},
    {"dim2", {10, 6}, {1, 12}, 80, 3, {1, 6, 3}, 12},
    // Rows of the third dimension too lie in_stride[1] apart.
    {"dim3_rows_at_in_stride_1", {130, 4, 5}, {1, 131, 9999}, 99999, 2, {3, 20, 2}, 131},
    // 2^16 (2^16 + 1) rows and 2^32 + 5 transforms, each count cut to 32 bits.
    {"rows_and_batch_truncated", {1, 1 << 16, (1 << 16) + 1}, {1, 1, 1}, 1, (size_t{1} << 32) + 5, {1, 1 << 16, 5}, 1},
};

class RealCallbackGrid : public RealCallbackLaunch, public ::testing::WithParamInterface<GridCase> {};

// Runs the same node once per precision, so the geometry and arguments must agree and only the
// kernel's template argument may change.
TEST_P(RealCallbackGrid, LaunchesOneThreadPerElement) {
    const GridCase& c = GetParam();
    for (int precision : {0, 1}) {
        SCOPED_TRACE(precision == 0 ? "single" : "double");
        testhost::NodeFields n;
        n.batch = c.batch;
        n.length = c.length;
        n.in_stride = c.in_stride;
        n.out_stride = {7, 7, 7};  // not read
        n.in_dist = c.in_dist;
        n.out_dist = 3;  // not read
        n.precision = precision;
        n.in_array_type = 2;
        testhost::LaunchRecordImage image(n, record());
        const Recording seen = call(&apply_real_callback, image);
        ASSERT_EQ(seen.pushes.size(), 1u);
        ASSERT_EQ(seen.launches.size(), 1u);
        expect_push(seen.pushes[0], c.grid, stream_);
        const tuvexctlRecord& l = seen.launches[0];
        EXPECT_EQ(kernel_of(l), precision == 0 ? "apply_real_callback_kernel<float>"
                                               : "apply_real_callback_kernel<double>");
        // The second argument of arg_at is a byte offset into the packed kernel arguments. The
        // 4-byte count at 48 is followed by four bytes of padding, since the pointer after it
        // needs 8-byte alignment and so starts at 56.
        EXPECT_EQ(arg_at<size_t>(l, 0), c.length[0]);
        EXPECT_EQ(arg_at<size_t>(l, 8), c.stride);
        EXPECT_EQ(arg_at<void*>(l, 16), fake(0x1100));
        EXPECT_EQ(arg_at<size_t>(l, 24), c.in_dist);
        EXPECT_EQ(arg_at<void*>(l, 32), fake(0x4100));
        EXPECT_EQ(arg_at<void*>(l, 40), fake(0x3100));
        EXPECT_EQ(arg_at<uint32_t>(l, 48), 77u);
        EXPECT_EQ(arg_at<void*>(l, 56), fake(0x4200));
        EXPECT_EQ(arg_at<void*>(l, 64), fake(0x3200));
        EXPECT_EQ(seen.out, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, RealCallbackGrid, ::testing::ValuesIn(kGridCases),
                         [](const ::testing::TestParamInfo<GridCase>& info) { return info.param.name; });

// Only precisions 0 and 1 launch; a record without a length, or without a row
// stride for its rows, launches nothing either. Nothing is ever written.
TEST_F(RealCallbackLaunch, LaunchesNothingForOtherPrecisionsOrMissingSizes) {
    struct Case {
        const char* name;
        int32_t precision;
        std::vector<size_t> length, in_stride;
    };
    // Each case breaks one condition. The first three have complete sizes and an unsupported
    // precision, the fourth has no length, and the last has two dimensions but no in_stride[1].
    const Case cases[] = {{"precision_2", 2, {64}, {1}},
                          {"precision_minus_1", -1, {64}, {1}},
                          {"precision_7_dim2", 7, {8, 8}, {1, 8}},
                          {"no_length", 0, {}, {1}},
                          {"dim2_one_stride", 1, {8, 8}, {1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testhost::NodeFields n;
        n.length = c.length;
        n.in_stride = c.in_stride;
        n.precision = c.precision;
        testhost::LaunchRecordImage image(n, record());
        const Recording seen = call(&apply_real_callback, image);
        EXPECT_TRUE(seen.nothing_pushed());
        EXPECT_EQ(seen.out, "");
    }
}

TEST_F(RealCallbackLaunch, AFailedPushLaunchesNothing) {
    testhost::NodeFields n;
    n.length = {64};
    n.in_stride = {1};
    testhost::LaunchRecordImage image(n, record());
    tuvexctl_fail_pushes(1, 1);
    const Recording seen = call(&apply_real_callback, image);
    // The failed push is still recorded, so one entry here shows that the operation got as far as
    // pushing and stopped before the launch.
    EXPECT_EQ(seen.pushes.size(), 1u);
    EXPECT_TRUE(seen.launches.empty());
}

// --- The kernel ---

struct DataCase {
    const char* name;
    std::vector<size_t> length, in_stride;
    size_t in_dist, batch;

    // Every element's offset: rows of length[0], row r of transform b at
    // b in_dist + r in_stride[1] (b in_dist alone in one dimension).
    std::set<size_t> offsets() const {
        // The product over no further dimensions leaves one row, which is what a one-dimensional
        // transform has.
        size_t rows = 1;
        for (size_t d = 1; d < length.size(); ++d) rows *= length[d];
        // in_stride[1] need not exist in one dimension. Zero is enough there because r takes only
        // the value 0.
        const size_t row_stride = length.size() > 1 ? in_stride[1] : 0;
        // The set is ordered, so run_real can take its last entry as the highest offset.
        std::set<size_t> s;
        for (size_t b = 0; b < batch; ++b)
            for (size_t r = 0; r < rows; ++r)
                for (size_t x = 0; x < length[0]; ++x) s.insert(b * in_dist + r * row_stride + x);
        return s;
    }
};
void PrintTo(const DataCase& c, std::ostream* os) { *os << c.name; }

// The lengths 63, 64 and 65 lie on both sides of a workgroup boundary. In dim2_padded_rows the
// distance is 429, so row 2 of transform 1 starts at 429 + 2 * 140 = 709. In the last case the
// highest offset is 200 + 125 + 19 = 344, so a kernel that used in_stride[2] = 500 would leave the
// layout.
const DataCase kDataCases[] = {
    {"dim1_len1", {1}, {1}, 3, 4},
    {"dim1_len63", {63}, {1}, 70, 3},
    {"dim1_len64_dense", {64}, {1}, 64, 3},
    {"dim1_len65_gaps", {65}, {1}, 71, 3},
    {"dim2_padded_rows", {130, 3}, {1, 140}, 3 * 140 + 9, 2},
    {"dim3_dense", {20, 3, 2}, {1, 20, 60}, 120, 2},
    // in_stride[2] is not read: the six rows lie 25 apart.
    {"dim3_rows_by_in_stride_1", {20, 3, 2}, {1, 25, 500}, 200, 2},
};

// The flags decide which callbacks run_real puts into the record. With neither set, the expected
// data equals the input.
struct CallbackMode {
    const char* name;
    bool load, store;
};
void PrintTo(const CallbackMode& m, std::ostream* os) { *os << m.name; }
const CallbackMode kModes[] = {
    {"defaults", false, false}, {"load", true, false}, {"store", false, true}, {"both", true, true}};

// Holds the buffer before and after one call. The log is on the heap because its address goes into
// the record as callback data and has to stay the same when the run is handed to the caller.
template <typename R>
struct RealRun {
    std::vector<R> before, after;
    std::unique_ptr<CallbackLog> log;
};

// Applies the operation in place to one buffer. The generator's seed is fixed, so two runs of a
// case start from identical bytes and their results can be compared directly.
template <typename R>
RealRun<R> run_real(const DataCase& c, const CallbackMode& mode, Executor e) {
    const std::set<size_t> offsets = c.offsets();
    // Highest offset plus one, plus eight guard elements. For dim1_len1 the offsets are 0, 3, 6
    // and 9, which gives 10 + 8 = 18. An empty layout leaves just the guards.
    const size_t span = (offsets.empty() ? 0 : *offsets.rbegin() + 1) + 8;
    testhost::DeviceBuffer<R> buffer(span);
    RealRun<R> run;
    run.before = buffer.download();  // sentinels past the last element
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    // Writing the bound as i + 8 < span keeps the unsigned arithmetic from wrapping. Gaps between
    // rows get random values too, so only the last eight elements keep the sentinel.
    for (size_t i = 0; i + 8 < span; ++i) run.before[i] = static_cast<R>(d(gen));
    buffer.upload(run.before);
    run.log = std::make_unique<CallbackLog>(buffer.get(), span, buffer.get(), span);

    testhost::NodeFields n;
    n.batch = c.batch;
    n.length = c.length;
    n.in_stride = c.in_stride;
    n.in_dist = c.in_dist;
    n.precision = sizeof(R) == 8 ? 1 : 0;
    testhost::RecordFields rec;
    rec.buf_in[0] = buffer.get();
    if (mode.load) rec.load_cb_fn = reinterpret_cast<void*>(&doubling_load<R>);
    if (mode.store) rec.store_cb_fn = reinterpret_cast<void*>(&negating_store<R>);
    // Both data pointers are set in each mode, including those where a callback is absent.
    rec.load_cb_data = rec.store_cb_data = run.log.get();
    testhost::LaunchRecordImage image(n, rec);
    // Must be in place before the call and last until the download returns, so that the queued
    // kernel runs on the chosen executor.
    ExecutorScope scope(e);
    apply_real_callback(image.data(), nullptr);
    run.after = buffer.download();
    return run;
}

// Builds the expected value of each position from the contents before the call, then repeats the
// run on the checking executor and compares the bytes.
template <typename R>
void expect_applied(const DataCase& c, const CallbackMode& mode) {
    const RealRun<R> run = run_real<R>(c, mode, Executor::fast);
    const std::set<size_t> offsets = c.offsets();
    size_t wrong = 0, stray = 0, load_miscounts = 0, store_miscounts = 0;
    for (size_t at = 0; at < run.after.size(); ++at) {
        const bool element = offsets.count(at) != 0;
        R want = run.before[at];
        // The load result is what gets stored, so the doubling comes before the negation: 0.25
        // becomes -0.5 with both callbacks. Both steps are exact in floating point, which allows a
        // comparison of bytes.
        if (element && mode.load) want = 2 * want;
        if (element && mode.store) want = -want;
        // Comparing bytes also works for bit patterns that are NaN and tells -0 from 0. A mismatch
        // counts as wrong inside the layout and as stray in gaps and guards.
        if (std::memcmp(&want, &run.after[at], sizeof(R)) != 0) ++(element ? wrong : stray);
        // Each comparison adds 0 or 1, so the sum is the number of offsets with an unexpected call
        // count. Offsets outside the layout must have none.
        load_miscounts += run.log->loads[at] != (element && mode.load ? 1u : 0u);
        store_miscounts += run.log->stores[at] != (element && mode.store ? 1u : 0u);
    }
    EXPECT_EQ(wrong, 0u) << "elements that did not pass through the callbacks as set";
    EXPECT_EQ(stray, 0u) << "positions outside the layout that changed";
    EXPECT_EQ(load_miscounts, 0u);
    EXPECT_EQ(store_miscounts, 0u);
    EXPECT_EQ(run.log->bad_calls.load(), 0u);
    const RealRun<R> checking = run_real<R>(c, mode, Executor::checking_random);
    EXPECT_EQ(std::memcmp(checking.after.data(), run.after.data(), run.after.size() * sizeof(R)), 0)
        << "checking executor differs";
}

// Seven layouts, four callback modes and two precisions combine to 56 tests.
class RealCallbackKernel : public ::testing::TestWithParam<std::tuple<DataCase, CallbackMode, bool>> {};

TEST_P(RealCallbackKernel, PassesEveryElementOnceThroughTheCallbacks) {
    const auto& [c, mode, dp] = GetParam();
    if (dp) expect_applied<double>(c, mode);
    else expect_applied<float>(c, mode);
}

INSTANTIATE_TEST_SUITE_P(Layouts, RealCallbackKernel,
                         ::testing::Combine(::testing::ValuesIn(kDataCases), ::testing::ValuesIn(kModes),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<DataCase, CallbackMode, bool>>& info) {
                             // GoogleTest needs unique names made of letters, digits and
                             // underscores. An example is dim1_len65_gaps_both_double.
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name +
                                    (std::get<2>(info.param) ? "_double" : "_single");
                         });

}  // namespace
}  // namespace vantor::testing
