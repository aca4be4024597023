// The Stockham launch shape in the runtime's record mode: which instantiation
// each combination of placement, formats, callbacks, strides and direction
// launches, with which configuration and arguments; which cases launch nothing;
// and which record fields are left unread when the shape gives up.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kernels/common/launch_functions.h"
#include "launch/record_mode.h"
#include "record_builder.h"
#include "tuvex/control.h"
#include "tuvex/runtime.h"

namespace vantor::testing {
namespace {

// Predicts the one kernel a node and record must launch, and checks it against what record mode
// saw. A table row carries an Expected, or none when the shape must give up; expected_kernel turns
// it into a demangled name to compare with the launch's device name. Tests start from the
// fixture's baseline node() and record(), change a few fields, build the image and pass it through
// call(). The callback member is the kernel's callback type, not whether the record holds
// callbacks: rows with planar buffers set callbacks and still expect 0.
struct Expected {
    bool forward;
    Lay layout;
    int stride_bin;
    int callback;
};

// The device name's demangled text, spelled from the names and parameter lists
// the launch shape gives.
std::string expected_kernel(size_t length, bool dp, const Expected& e) {
    // For length 81, {false, Lay::op_ii, 1, 1} gives fft_back_op_len81; the stride bin and
    // callback type become template arguments in shape_kernel_name.
    const std::string kernel = std::string("fft_") + (e.forward ? "fwd" : "back") +
                               (in_place(e.layout) ? "_ip" : "_op") + "_len" + std::to_string(length);
    return shape_kernel_name(kernel, dp, e.layout, e.stride_bin, e.callback);
}

// Each test looks up its own launch function, because length and precision vary within the
// fixture. The base SetUp creates stream_, so record() is useful only inside a running test.
class StockhamShape : public InRecordMode<> {
  protected:
    // Null when the build lacks this length and precision; callers test for it and skip before
    // calling.
    LaunchFunction* launch(size_t length, bool dp) {
        return find_launch_function(stockham_launch_name(length, dp));
    }

    Recording call(LaunchFunction* fn, testhost::LaunchRecordImage& image) { return record_calls(fn, image.data()); }

    // The baseline is a forward, in-place, one-dimensional node with unit strides, so a test
    // changes just the fields it is about. The twiddle and kernel_args pointers are fake: the
    // launch may pass them on or offset them, but not follow them.
    testhost::NodeFields node(uint32_t in_fmt = 0, uint32_t out_fmt = 0) {
        testhost::NodeFields n;
        n.batch = 13;
        n.length = {81};
        n.in_stride = {1};
        n.out_stride = {1};
        n.direction = -1;
        n.placement = 0;
        n.in_array_type = in_fmt;
        n.out_array_type = out_fmt;
        n.twiddles = fake(0x7100);
        n.kernel_args = static_cast<const size_t*>(fake(0x7200));
        return n;
    }
    // Grid 2 and block 243 must come through as x. The 4096 LDS bytes must not:
    // expect_configuration is given 0 for shared memory.
    testhost::RecordFields record() { return fake_record(stream_, 2, 243, 4096); }
};

// One row of the decision table.
struct Row : DecisionRow {
    std::optional<Expected> expected;  // nothing launched when empty
};

// The low 32 bits of this stride are 1, so a comparison cut to 32 bits would take it for a unit
// stride and pick bin 0 instead of 1.
constexpr size_t kBig = (size_t{1} << 32) + 1;
// As a signed value this is -1, which would slip under a check that tests only an upper bound.
constexpr uint32_t kMinusOne = 0xFFFFFFFFu;

// Columns follow DecisionRow, then the expected kernel. Formats 0 and 3 mean one buffer on that
// side, 1 and 4 two; in place both sides must agree, out of place they may differ, and other
// formats launch nothing. Placement 0 is in place and the other values tried are out of place;
// direction -1 is forward and the others tried are backward. The stride bin is 0 only when both
// strides are 1.
const Row kRows[] = {
    {"ip_00_fwd_unit", 0, 0, 0, false, false, 1, 1, -1, Expected{true, Lay::ip_i, 0, 0}},
    {"ip_03_like_00", 0, 0, 3, false, false, 1, 1, -1, Expected{true, Lay::ip_i, 0, 0}},
    {"ip_30_like_00", 0, 3, 0, false, false, 1, 1, -1, Expected{true, Lay::ip_i, 0, 0}},
    {"ip_33_like_00", 0, 3, 3, false, false, 1, 1, -1, Expected{true, Lay::ip_i, 0, 0}},
    {"ip_11_planar", 0, 1, 1, false, false, 1, 1, -1, Expected{true, Lay::ip_p, 0, 0}},
    {"ip_14_planar", 0, 1, 4, false, false, 1, 1, 1, Expected{false, Lay::ip_p, 0, 0}},
    {"ip_01_mixed", 0, 0, 1, false, false, 1, 1, -1, std::nullopt},
    {"ip_10_mixed", 0, 1, 0, false, false, 1, 1, -1, std::nullopt},
    {"ip_43_mixed", 0, 4, 3, false, false, 1, 1, -1, std::nullopt},
    {"ip_in_2", 0, 2, 0, false, false, 1, 1, -1, std::nullopt},
    {"ip_out_5", 0, 0, 5, false, false, 1, 1, -1, std::nullopt},
    {"op_in_minus1", 1, kMinusOne, 0, false, false, 1, 1, -1, std::nullopt},
    {"op_out_6", 1, 0, 6, false, false, 1, 1, -1, std::nullopt},
    {"op_out_top_bit", 1, 1, 0x80000000u, false, false, 1, 1, -1, std::nullopt},
    {"op_00", 1, 0, 0, false, false, 1, 1, -1, Expected{true, Lay::op_ii, 0, 0}},
    {"op_placement_minus1", -1, 0, 0, false, false, 1, 1, -1, Expected{true, Lay::op_ii, 0, 0}},
    {"op_placement_7", 7, 3, 3, false, false, 1, 1, -1, Expected{true, Lay::op_ii, 0, 0}},
    {"op_01", 1, 0, 1, false, false, 1, 1, -1, Expected{true, Lay::op_ip, 0, 0}},
    {"op_40", 2, 4, 0, false, false, 1, 1, -1, Expected{true, Lay::op_pi, 0, 0}},
    {"op_14", 1, 1, 4, false, false, 1, 1, -1, Expected{true, Lay::op_pp, 0, 0}},
    {"direction_1", 0, 0, 0, false, false, 1, 1, 1, Expected{false, Lay::ip_i, 0, 0}},
    {"direction_0", 0, 0, 0, false, false, 1, 1, 0, Expected{false, Lay::ip_i, 0, 0}},
    {"direction_2", 1, 0, 0, false, false, 1, 1, 2, Expected{false, Lay::op_ii, 0, 0}},
    {"direction_minus2", 1, 1, 1, false, false, 1, 1, -2, Expected{false, Lay::op_pp, 0, 0}},
    {"ip_in_stride_2", 0, 0, 0, false, false, 2, 1, -1, Expected{true, Lay::ip_i, 1, 0}},
    {"ip_out_stride_2_still_compared", 0, 0, 0, false, false, 1, 2, -1, Expected{true, Lay::ip_i, 1, 0}},
    {"stride_2_pow_32_plus_1", 1, 0, 0, false, false, kBig, 1, -1, Expected{true, Lay::op_ii, 1, 0}},
    {"out_stride_2_pow_32_plus_1", 1, 0, 1, false, false, 1, kBig, 1, Expected{false, Lay::op_ip, 1, 0}},
    {"ip_load_cb", 0, 0, 0, true, false, 1, 1, -1, Expected{true, Lay::ip_i, 0, 1}},
    {"ip_store_cb_only", 0, 0, 0, false, true, 1, 1, -1, Expected{true, Lay::ip_i, 0, 1}},
    {"op_both_cb_strided", 1, 3, 0, true, true, 3, 1, 1, Expected{false, Lay::op_ii, 1, 1}},
    {"ip_planar_cb_ignored", 0, 1, 1, true, true, 1, 1, -1, Expected{true, Lay::ip_p, 0, 0}},
    {"op_ip_cb_ignored", 1, 0, 1, true, false, 1, 1, -1, Expected{true, Lay::op_ip, 0, 0}},
    {"op_pi_cb_ignored", 1, 1, 0, false, true, 1, 1, -1, Expected{true, Lay::op_pi, 0, 0}},
    {"op_pp_cb_ignored", 1, 4, 4, true, true, 2, 1, 1, Expected{false, Lay::op_pp, 1, 0}},
};

// WithParamInterface adds GetParam() without a second ::testing::Test base, which TestWithParam
// would bring in beside the fixture's own. The bool selects double precision.
class StockhamDecision : public StockhamShape, public ::testing::WithParamInterface<std::tuple<Row, bool>> {};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure
// messages.
void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

TEST_P(StockhamDecision, LaunchesTheRowsKernel) {
    const Row& row = std::get<0>(GetParam());
    const bool dp = std::get<1>(GetParam());
    LaunchFunction* fn = launch(81, dp);
    if (fn == nullptr) GTEST_SKIP() << "length 81 not built";

    testhost::NodeFields n = node();
    testhost::RecordFields r = record();
    // Overwrites placement, formats, strides and direction, and sets only the callbacks the row
    // asks for; batch 13, length 81 and the fake pointers stay as the checks below expect.
    row.apply(n, r);
    testhost::LaunchRecordImage image(n, r);
    const Recording seen = call(fn, image);

    // A push without a launch would be wrong too, so both lists must be empty. The return also
    // keeps the empty optional from being dereferenced.
    if (!row.expected) {
        EXPECT_TRUE(seen.pushes.empty() && seen.launches.empty()) << "nothing may be pushed or launched";
        return;
    }
    const Expected& e = *row.expected;
    expect_configuration(seen, 2, 243, 0, stream_);
    // A failed ASSERT inside expect_configuration leaves only that helper, so the size is tested
    // again before indexing.
    if (seen.launches.size() != 1) return;
    const tuvexctlRecord& l = seen.launches[0];
    EXPECT_EQ(demangle(l.device_name), expected_kernel(81, dp, e));

    // The argument segment at the offsets of the kernel structure.
    const bool ip = in_place(e.layout);
    // Out of place, a second stride pointer sits before batch and moves the rest by 8 bytes. For
    // op_ip, batch is at 40, the three buffers start at 88 and the segment ends at 112.
    const size_t shift = ip ? 0 : 8;
    EXPECT_EQ(arg_at<void*>(l, 0), fake(0x7100));
    EXPECT_EQ(arg_at<size_t>(l, 8), 1u);
    EXPECT_EQ(arg_at<uintptr_t>(l, 16), 0x7200u);
    // kernel_args is one array with sections 128 bytes, or 16 size_t values, apart: lengths first,
    // then strides. Only out-of-place kernels take the section at 256.
    EXPECT_EQ(arg_at<uintptr_t>(l, 24), 0x7200u + 128);
    if (!ip) {
        EXPECT_EQ(arg_at<uintptr_t>(l, 32), 0x7200u + 256);
    }
    // The callback pointers are passed even when the kernel ignores them: op_pp_cb_ignored expects
    // callback type 0 in the name, yet 0x4100 and 0x4200 in the arguments.
    expect_argument_tail(l, 32 + shift, 13, r.load_cb_fn, r.store_cb_fn, e.layout);
}

// Runs each row in both precisions. The row name becomes part of the test name, so it must be
// unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, StockhamDecision, ::testing::Combine(::testing::ValuesIn(kRows), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Row, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_double" : "_single");
                         });

// An unsupported format ends the call before any stride, length or other field
// is followed.
TEST_F(StockhamShape, UnsupportedFormatsReadNothingFurther) {
    LaunchFunction* fn = launch(81, false);
    if (fn == nullptr) GTEST_SKIP();
    // Covers an unsupported input format, an unsupported output format, an in-place mix of formats
    // that are valid alone, and the all-ones value.
    for (auto [placement, in, out] : {std::tuple{0, 2u, 0u}, std::tuple{1, 0u, 5u}, std::tuple{0, 0u, 1u},
                                      std::tuple{1, kMinusOne, 0u}}) {
        testhost::NodeFields n = node(in, out);
        n.placement = placement;
        testhost::LaunchRecordImage image(n, record());
        // Poisoning patches the finished image, so it has to follow construction. The vector still
        // appears to hold one element, so a size check passes and only reading the element faults.
        poison_vector(image, kInStrideAt);
        poison_vector(image, kOutStrideAt);
        poison_vector(image, kLengthAt);
        const Recording seen = call(fn, image);
        EXPECT_TRUE(seen.pushes.empty() && seen.launches.empty());
    }
}

// Element 0 of out_stride is read only when element 0 of in_stride is 1.
TEST_F(StockhamShape, OutStrideUnreadUnlessInStrideIsOne) {
    LaunchFunction* fn = launch(81, false);
    if (fn == nullptr) GTEST_SKIP();
    testhost::NodeFields n = node();
    // A first input stride of 3 already settles stride bin 1, so the poisoned output stride need
    // not be read.
    n.in_stride = {3};
    testhost::LaunchRecordImage image(n, record());
    poison_vector(image, kOutStrideAt);
    const Recording seen = call(fn, image);
    ASSERT_EQ(seen.launches.size(), 1u);
    EXPECT_EQ(demangle(seen.launches[0].device_name), expected_kernel(81, false, {true, Lay::ip_i, 1, 0}));
}

// In place, buf_out has no effect on the launch.
TEST_F(StockhamShape, InPlaceIgnoresTheOutputBuffers) {
    LaunchFunction* fn = launch(81, false);
    if (fn == nullptr) GTEST_SKIP();
    testhost::RecordFields r = record();
    // These differ from the fake input pointers, so passing one on by mistake would show in the
    // arguments, and following one would fault.
    r.buf_out[0] = guard_page();
    r.buf_out[1] = guard_page();
    testhost::LaunchRecordImage image(node(1, 4), r);
    const Recording seen = call(fn, image);
    ASSERT_EQ(seen.launches.size(), 1u);
    // In place, batch is at 32 and the buffers begin 48 bytes later, at 80; the second planar
    // buffer follows at 88.
    EXPECT_EQ(arg_at<uintptr_t>(seen.launches[0], 80), 0x1100u);
    EXPECT_EQ(arg_at<uintptr_t>(seen.launches[0], 88), 0x1200u);
}

// A failed push: no stub call, no launch; the next call launches normally.
TEST_F(StockhamShape, FailedPushLaunchesNothing) {
    LaunchFunction* fn = launch(81, false);
    if (fn == nullptr) GTEST_SKIP();
    testhost::LaunchRecordImage image(node(), record());
    expect_failed_push_launches_nothing(fn, image.data());
}

// dim counts the node's dimensions; a node with five launches with dim 5.
TEST_F(StockhamShape, PassesTheDimensionCount) {
    LaunchFunction* fn = launch(81, true);
    if (fn == nullptr) GTEST_SKIP();
    testhost::NodeFields n = node();
    // The stride vectors keep their single element, so the 5 can only come from the number of
    // lengths.
    n.length = {81, 2, 3, 4, 5};
    testhost::LaunchRecordImage image(n, record());
    const Recording seen = call(fn, image);
    ASSERT_EQ(seen.launches.size(), 1u);
    EXPECT_EQ(arg_at<size_t>(seen.launches[0], 8), 5u);
}

// Nodes the device argument array cannot describe, and stride vectors without
// an element 0, launch nothing (and push nothing: every push needs its stub call).
TEST_F(StockhamShape, RefusesNodesOutsideTheArgumentArray) {
    LaunchFunction* fn = launch(81, false);
    if (fn == nullptr) GTEST_SKIP();
    struct Case {
        const char* what;
        std::vector<size_t> length, in_stride, out_stride;
    };
    // Each case spoils one vector and leaves the others valid. The empty out_stride needs an
    // in_stride of 1, since otherwise the output stride is not consulted.
    const Case cases[] = {
        {"dim 0", {}, {1}, {1}},
        {"dim 16", std::vector<size_t>(16, 1), {1}, {1}},
        {"empty in_stride", {81}, {}, {1}},
        {"empty out_stride after in_stride 1", {81}, {1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testhost::NodeFields n = node();
        n.length = c.length;
        n.in_stride = c.in_stride;
        n.out_stride = c.out_stride;
        testhost::LaunchRecordImage image(n, record());
        const Recording seen = call(fn, image);
        EXPECT_TRUE(seen.pushes.empty() && seen.launches.empty());
    }
    // dim 15 is the largest the array holds.
    testhost::NodeFields n = node();
    // Guards the limit from the other side: 16 is refused above, 15 must launch. Element 0 is 1
    // rather than 81, and a launch is still expected.
    n.length = std::vector<size_t>(15, 1);
    testhost::LaunchRecordImage image(n, record());
    EXPECT_EQ(call(fn, image).launches.size(), 1u);
}

}  // namespace
}  // namespace vantor::testing
