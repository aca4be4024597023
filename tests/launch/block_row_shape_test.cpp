// The block-row launch shape in the runtime's record mode: every one of the 68
// block-row launch functions, found by the name the naming rule gives it,
// launches its own length's kernels with its own SBRC_TYPE and transpose (all
// ten instantiations reachable); the decision table of formats, callbacks and
// direction; placement and strides never read; lds_bytes pushed unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "launch/record_mode.h"
#include "record_builder.h"
#include "tuvex/control.h"
#include "tuvex/runtime.h"

namespace vantor::testing {
namespace {

// A member as the member list gives it: length, SBRC_TYPE value, kernel
// transpose value (1 diagonal, 2 tile aligned) and precision.
struct Member {
    size_t n;
    int type;
    int transpose;
    bool dp;
};

// The launch function's name by the naming rule.
std::string launch_name(const Member& m) {
    std::string name = std::string("vantor_internal_dfn_") + (m.dp ? "dp" : "sp") + "_op_ci_ci_sbrc";
    if (m.type != 2) {
        name += "3d_fft_";
        name += m.type == 3 ? "trans_xy_z_" : m.type == 4 ? "trans_z_xy_" : "erc_trans_z_xy_";
        name += m.transpose == 1 ? "diagonal" : "tile_aligned";
    }
    return name + "_" + std::to_string(m.n);
}

void PrintTo(const Member& m, std::ostream* os) { *os << launch_name(m); }

std::vector<Member> all_members() {
    std::vector<Member> members;
    for (bool dp : {false, true})
        for (size_t n : {50, 64, 81, 100, 128, 200, 256}) {
            for (int type : {2, 3, 4, 6}) members.push_back({n, type, 2, dp});
            if (n == 128 || n == 256)
                for (int type : {3, 4, 6}) members.push_back({n, type, 1, dp});
        }
    return members;
}

struct Expected {
    bool forward;
    Lay layout;
    int callback;
};

std::string expected_kernel(const Member& m, const Expected& e) {
    return std::string("void fft_") + (e.forward ? "fwd" : "back") + "_op_len" + std::to_string(m.n) + "_sbrc<" +
           element_type(m.dp) + ", (StrideBin)0, (SBRC_TYPE)" + std::to_string(m.type) + ", (SBRC_TRANSPOSE_TYPE)" +
           std::to_string(m.transpose) + ", (CallbackType)" + std::to_string(e.callback) + ">(" +
           parameter_list(m.dp, e.layout) + ")";
}

constexpr uintptr_t kTwiddles = 0x7100, kArgs = 0x7200;
constexpr uint32_t kLdsBytes = 77777;

// The fixture: the member's launch function in record mode.
template <typename Param>
class RecordedMember : public RecordedLaunch<Param> {
  protected:
    virtual const Member& member() const = 0;
    std::string launch_function() const override { return launch_name(member()); }

    static testhost::NodeFields node(uint32_t in_fmt = 0, uint32_t out_fmt = 0) {
        testhost::NodeFields n;
        n.batch = 13;
        n.length = {64, 32, 3};
        n.in_stride = {1};
        n.out_stride = {1};
        n.direction = -1;
        n.placement = 1;
        n.in_array_type = in_fmt;
        n.out_array_type = out_fmt;
        n.twiddles = fake(kTwiddles);
        n.large_twiddles = fake(0x7180);
        n.kernel_args = static_cast<const size_t*>(fake(kArgs));
        return n;
    }
    testhost::RecordFields record() const { return fake_record(this->stream_, 6, 128, kLdsBytes); }

    // The one push and launch of a call that selected `e`: lds_bytes is the
    // launch's dynamic workgroup memory; the eleven common parameters, 8 bytes
    // each, then the buffers (104, 112 or 120 bytes).
    void expect_launch(const Recording& seen, const Expected& e, const testhost::RecordFields& r) {
        expect_configuration(seen, r.grid[0], r.block[0], r.lds_bytes, this->stream_);
        if (seen.launches.size() != 1) return;
        const tuvexctlRecord& l = seen.launches[0];
        EXPECT_EQ(demangle(l.device_name), expected_kernel(member(), e));
        EXPECT_EQ(arg_at<uintptr_t>(l, 0), kTwiddles);
        EXPECT_EQ(arg_at<size_t>(l, 8), 3u);
        EXPECT_EQ(arg_at<uintptr_t>(l, 16), kArgs);
        EXPECT_EQ(arg_at<uintptr_t>(l, 24), kArgs + 128);
        EXPECT_EQ(arg_at<uintptr_t>(l, 32), kArgs + 256);
        expect_argument_tail(l, 40, 13, r.load_cb_fn, r.store_cb_fn, e.layout);
    }
};

class BlockRowMembers : public RecordedMember<Member> {
  protected:
    const Member& member() const override { return GetParam(); }
};

// Each member reaches its ten instantiations, each by one combination of
// formats, callbacks and direction, whatever the placement.
TEST_P(BlockRowMembers, ReachTheirTenInstantiations) {
    struct Combination {
        uint32_t in_fmt, out_fmt;
        bool callbacks;
        Lay layout;
    };
    const Combination combinations[] = {{0, 0, false, Lay::op_ii},
                                        {3, 0, true, Lay::op_ii},
                                        {0, 4, true, Lay::op_ip},
                                        {1, 3, false, Lay::op_pi},
                                        {4, 1, true, Lay::op_pp}};
    std::set<std::string> names;
    for (const Combination& c : combinations)
        for (bool forward : {true, false}) {
            testhost::NodeFields n = node(c.in_fmt, c.out_fmt);
            n.direction = forward ? -1 : 1;
            n.placement = forward ? 0 : 1;
            testhost::RecordFields r = record();
            if (c.callbacks) r.store_cb_fn = fake(0x4200);
            testhost::LaunchRecordImage image(n, r);
            const Recording seen = call(image);
            const bool user = c.callbacks && c.layout == Lay::op_ii;
            expect_launch(seen, {forward, c.layout, user ? 1 : 0}, r);
            if (!seen.launches.empty()) names.insert(demangle(seen.launches[0].device_name));
        }
    EXPECT_EQ(names.size(), 10u);
}

INSTANTIATE_TEST_SUITE_P(All, BlockRowMembers, ::testing::ValuesIn(all_members()),
                         [](const ::testing::TestParamInfo<Member>& info) { return launch_name(info.param); });

// One row of the decision table.
struct Row {
    const char* name;
    int32_t placement;
    uint32_t in_fmt, out_fmt;
    bool load_cb, store_cb;
    int32_t direction;
    std::optional<Expected> expected;  // nothing launched when empty
};
void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

constexpr uint32_t kMinusOne = 0xFFFFFFFFu;

const Row kRows[] = {
    {"formats_00", 1, 0, 0, false, false, -1, Expected{true, Lay::op_ii, 0}},
    {"in_place_still_out_of_place", 0, 0, 0, false, false, -1, Expected{true, Lay::op_ii, 0}},
    {"placement_minus1", -1, 3, 3, false, false, -1, Expected{true, Lay::op_ii, 0}},
    {"formats_03", 0, 0, 3, false, false, 1, Expected{false, Lay::op_ii, 0}},
    {"formats_01", 1, 0, 1, false, false, -1, Expected{true, Lay::op_ip, 0}},
    {"formats_in_place_10", 0, 1, 0, false, false, -1, Expected{true, Lay::op_pi, 0}},
    {"formats_44", 0, 4, 4, false, false, 0, Expected{false, Lay::op_pp, 0}},
    {"in_2", 1, 2, 0, false, false, -1, std::nullopt},
    {"in_5", 1, 5, 0, false, false, -1, std::nullopt},
    {"in_minus1", 1, kMinusOne, 0, false, false, -1, std::nullopt},
    {"out_2", 1, 0, 2, false, false, -1, std::nullopt},
    {"out_top_bit", 1, 1, 0x80000000u, false, false, -1, std::nullopt},
    {"load_cb", 1, 0, 0, true, false, -1, Expected{true, Lay::op_ii, 1}},
    {"store_cb_only", 1, 0, 0, false, true, 1, Expected{false, Lay::op_ii, 1}},
    {"planar_output_cb_ignored", 1, 0, 1, true, false, -1, Expected{true, Lay::op_ip, 0}},
    {"planar_input_cb_ignored", 1, 4, 3, true, true, -1, Expected{true, Lay::op_pi, 0}},
    {"direction_0", 1, 0, 0, false, false, 0, Expected{false, Lay::op_ii, 0}},
    {"direction_2", 1, 0, 0, false, false, 2, Expected{false, Lay::op_ii, 0}},
};

class BlockRowDecision : public RecordedMember<std::tuple<Member, Row>> {
  protected:
    const Member& member() const override { return std::get<0>(GetParam()); }
};

// The strides are never read (their vectors point at a page that faults), nor
// is the placement: the out-of-place STRIDE_UNIT kernel runs from buf_in to buf_out.
TEST_P(BlockRowDecision, LaunchesTheRowsInstantiation) {
    const Row& row = std::get<1>(GetParam());
    testhost::NodeFields n = node(row.in_fmt, row.out_fmt);
    n.placement = row.placement;
    n.direction = row.direction;
    testhost::RecordFields r = record();
    if (row.load_cb) r.load_cb_fn = fake(0x4100);
    if (row.store_cb) r.store_cb_fn = fake(0x4200);
    testhost::LaunchRecordImage image(n, r);
    poison_vector(image, kInStrideAt);
    poison_vector(image, kOutStrideAt);
    const Recording seen = call(image);
    if (!row.expected) {
        EXPECT_TRUE(seen.pushes.empty() && seen.launches.empty()) << "nothing may be pushed or launched";
        return;
    }
    expect_launch(seen, *row.expected, r);
}

const Member kDecisionMembers[] = {{64, 2, 2, false}, {256, 6, 1, true}};

INSTANTIATE_TEST_SUITE_P(Table, BlockRowDecision,
                         ::testing::Combine(::testing::ValuesIn(kDecisionMembers), ::testing::ValuesIn(kRows)),
                         [](const ::testing::TestParamInfo<std::tuple<Member, Row>>& info) {
                             return launch_name(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

class BlockRowShape : public RecordedMember<Member> {
  protected:
    const Member& member() const override { return GetParam(); }
};

// lds_bytes, 0 or any value, is pushed unchanged; grid and block y and z are not read.
TEST_P(BlockRowShape, PushesLdsBytesUnchanged) {
    for (uint32_t lds : {0u, 1u, 8192u, 0xFFFFFFFFu}) {
        testhost::RecordFields r = record();
        r.lds_bytes = lds;
        testhost::LaunchRecordImage image(node(), r);
        const Recording seen = call(image);
        ASSERT_EQ(seen.pushes.size(), 1u);
        EXPECT_EQ(seen.pushes[0].shared_mem, lds);
    }
}

// A failed push: no stub call, no launch; the next call launches normally.
TEST_P(BlockRowShape, FailedPushLaunchesNothing) {
    testhost::LaunchRecordImage image(node(), record());
    expect_failed_push_launches_nothing(fn_, image.data());
}

// An unsupported format ends the call before the length vector, the output
// format or anything further is followed.
TEST_P(BlockRowShape, UnsupportedFormatsReadNothingFurther) {
    for (auto [in, out] : {std::pair{2u, 0u}, std::pair{0u, 5u}, std::pair{kMinusOne, 1u}}) {
        testhost::LaunchRecordImage image(node(in, out), record());
        poison_vector(image, kLengthAt);
        poison_vector(image, kInStrideAt);
        poison_vector(image, kOutStrideAt);
        const Recording seen = call(image);
        EXPECT_TRUE(seen.pushes.empty() && seen.launches.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Members, BlockRowShape, ::testing::ValuesIn(kDecisionMembers),
                         [](const ::testing::TestParamInfo<Member>& info) { return launch_name(info.param); });

}  // namespace
}  // namespace vantor::testing
