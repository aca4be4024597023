// The 2D launch functions in the runtime's record mode: every member reaches
// each of its pair's 32 kernels from exactly one combination of direction,
// buffer layout, stride class and callback presence, with the record's grid and
// block and the layout's buffers; the libraries hold exactly the pairs of their
// precision. The shape's other decisions are the shared launch shape's, tested
// with it.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "launch/record_mode.h"
#include "plane_step.h"
#include "record_builder.h"
#include "tuvex/control.h"
#include "tuvex/runtime.h"

namespace vantor::testing {
namespace {

struct Combination {
    bool forward;
    Lay layout;
    int stride_bin;
    int callback;
};

// The 32: per direction every layout in both stride classes, callbacks only on
// the layouts interleaved on both sides.
std::vector<Combination> all_combinations() {
    std::vector<Combination> v;
    for (bool forward : {true, false})
        for (Lay l : {Lay::ip_i, Lay::ip_p, Lay::op_ii, Lay::op_ip, Lay::op_pi, Lay::op_pp})
            for (int sb : {0, 1})
                for (int cb : {0, 1})
                    if (cb == 0 || l == Lay::ip_i || l == Lay::op_ii) v.push_back({forward, l, sb, cb});
    return v;
}

class TwoDSelection : public ::testing::Test {
  protected:
    void SetUp() override { tuvexctl_set_record(16); }
    void TearDown() override { tuvexctl_set_record(0); }

    // Calls `fn` on a node and record built for `c` and returns the launches and
    // pushes the runtime recorded.
    std::vector<tuvexctlRecord> call(LaunchFunction* fn, const Combination& c) {
        const bool planar_in = c.layout == Lay::ip_p || c.layout == Lay::op_pi || c.layout == Lay::op_pp;
        const bool planar_out = c.layout == Lay::ip_p || c.layout == Lay::op_ip || c.layout == Lay::op_pp;
        testhost::NodeFields n;
        n.batch = 6;
        n.length = {8, 9, 3};
        n.in_stride = {c.stride_bin == 0 ? 1u : 2u, 16, 160};
        n.out_stride = {1, 8, 72};
        n.direction = c.forward ? -1 : 1;
        n.placement = in_place(c.layout) ? 0 : 1;
        n.in_array_type = planar_in ? 4 : 3;  // the Hermitian formats count as their complex twins
        n.out_array_type = planar_out ? 1 : 0;
        n.twiddles = fake(0x7100);
        n.kernel_args = static_cast<const size_t*>(fake(0x7200));
        testhost::RecordFields r = fake_buffers();
        r.grid[0] = 6, r.grid[1] = 3;
        r.block[0] = 24, r.block[1] = 2;
        r.load_cb_fn = c.callback ? fake(0x4100) : nullptr;
        r.load_cb_data = fake(0x3100);
        r.load_cb_lds_bytes = 4096;
        r.store_cb_data = fake(0x3200);
        testhost::LaunchRecordImage image(n, r);
        const size_t before = tuvexctl_record_count();
        fn(image.data(), nullptr);
        std::vector<tuvexctlRecord> out;
        for (size_t i = before; i < tuvexctl_record_count(); ++i) {
            tuvexctlRecord rec;
            if (tuvexctl_record_get(i, &rec)) out.push_back(rec);
        }
        return out;
    }

    // Calls member n1 x n2 of precision dp with combination c and checks the
    // push and the launch: the record's geometry, the expected kernel, the
    // layout's buffers. Returns the launched kernel's name.
    std::string expect_launch(size_t n1, size_t n2, bool dp, LaunchFunction* fn, const Combination& c) {
        const std::string kernel = std::string("fft_") + (c.forward ? "fwd" : "back") +
                                   (in_place(c.layout) ? "_ip" : "_op") + "_2D_" + std::to_string(n1) + "_" +
                                   std::to_string(n2);
        const std::string expected = shape_kernel_name(kernel, dp, c.layout, c.stride_bin, c.callback);
        SCOPED_TRACE(expected);
        const std::vector<tuvexctlRecord> recs = call(fn, c);
        if (recs.size() != 2 || recs[0].kind != tuvexctlRecordPush || recs[1].kind != tuvexctlRecordLaunch) {
            ADD_FAILURE() << "expected one push and one launch, got " << recs.size() << " records";
            return "";
        }
        const tuvexctlRecord &push = recs[0], &launch = recs[1];
        EXPECT_EQ(push.grid.x, 6u);
        EXPECT_EQ(push.grid.y * push.grid.z * push.block.y * push.block.z, 1u);
        EXPECT_EQ(push.block.x, 24u);
        EXPECT_EQ(push.shared_mem, 0u);
        const std::string name = demangle(launch.device_name);
        EXPECT_EQ(name, expected);
        // The buffers close the argument list; dim counts the node's lengths.
        const size_t shift = in_place(c.layout) ? 0 : 8;
        const std::vector<uintptr_t> buffers = expected_buffers(c.layout);
        EXPECT_EQ(launch.arg_bytes, 80 + shift + 8 * buffers.size());
        EXPECT_EQ(arg_at<size_t>(launch, 8), 3u);
        EXPECT_EQ(arg_at<uint32_t>(launch, 56 + shift), 4096u);
        for (size_t i = 0; i < buffers.size() && 88 + shift + 8 * i <= launch.arg_bytes; ++i)
            EXPECT_EQ(arg_at<uintptr_t>(launch, 80 + shift + 8 * i), buffers[i]) << "buffer " << i;
        return name;
    }
};

// All 32 combinations on one member of each group, in both precisions (the
// launch shape is one template; what differs between members is their stamping).
class TwoDSelectionOf : public TwoDSelection, public ::testing::WithParamInterface<twod::PairRow> {};

TEST_P(TwoDSelectionOf, ReachesEachOfItsKernelsOnce) {
    const twod::PairRow& pair = GetParam();
    const std::vector<Combination> combinations = all_combinations();
    ASSERT_EQ(combinations.size(), 32u);
    for (bool dp : {false, true}) {
        LaunchFunction* fn = find_launch_function(twod_launch_name(pair.n1, pair.n2, dp));
        if (fn == nullptr) {
            if (!dp) GTEST_SKIP() << "pair not built";
            continue;
        }
        std::set<std::string> seen;
        for (const Combination& c : combinations) seen.insert(expect_launch(pair.n1, pair.n2, dp, fn, c));
        EXPECT_EQ(seen.size(), 32u);
    }
}

const twod::PairRow kOnePerGroup[] = {
    twod::kPairs[twod::pair_index(16, 8)],  twod::kPairs[twod::pair_index(128, 32)],
    twod::kPairs[twod::pair_index(243, 9)], twod::kPairs[twod::pair_index(25, 25)],
    twod::kPairs[twod::pair_index(8, 9)],   twod::kPairs[twod::pair_index(9, 8)],
    twod::kPairs[twod::pair_index(81, 25)], twod::kPairs[twod::pair_index(125, 9)],
    twod::kPairs[twod::pair_index(32, 125)], twod::kPairs[twod::pair_index(125, 32)],
};

INSTANTIATE_TEST_SUITE_P(OnePerGroup, TwoDSelectionOf, ::testing::ValuesIn(kOnePerGroup),
                         [](const ::testing::TestParamInfo<twod::PairRow>& info) {
                             return pair_name(info.param.n1, info.param.n2);
                         });

// Every member launches its own pair's kernels: the first and the last of its
// 32 (a kernel's first launch looks it up in its unit's code object, so all
// 6,976 would take long).
TEST_F(TwoDSelection, EveryMemberLaunchesItsOwnKernels) {
    const std::vector<Combination> combinations = all_combinations();
    size_t members = 0;
    for (const twod::PairRow& pair : twod::kPairs)
        for (bool dp : {false, true}) {
            LaunchFunction* fn = find_launch_function(twod_launch_name(pair.n1, pair.n2, dp));
            if (fn == nullptr) continue;
            ++members;
            expect_launch(pair.n1, pair.n2, dp, fn, combinations.front());
            expect_launch(pair.n1, pair.n2, dp, fn, combinations.back());
        }
    if (members == 0) GTEST_SKIP() << "no 2D pair built";
}

// The libraries hold exactly their precision's pairs: no double-precision
// member for the eight pairs whose double LDS would exceed 64 KiB, none in
// either precision for pairs whose workgroup would reach 1024.
TEST(TwoDMembers, EachPrecisionHoldsItsPairs) {
    if (find_launch_function(twod_launch_name(8, 9, false)) == nullptr) GTEST_SKIP() << "8x9 not built";
    struct Case {
        size_t n1, n2;
        bool single, dbl;
    };
    const Case cases[] = {
        {128, 32, true, false}, {32, 128, true, false}, {125, 32, true, false}, {32, 125, true, false},
        {128, 25, true, false}, {25, 128, true, false}, {125, 25, true, false}, {25, 125, true, false},
        {81, 32, true, true},   {25, 25, true, true},   {4, 4, true, true},     {64, 64, false, false},
        {16, 256, false, false}, {256, 16, false, false}, {243, 27, false, false},
    };
    for (const Case& c : cases) {
        if (c.single && twod::pair_index(c.n1, c.n2) < twod::kPairCount &&
            find_launch_function(twod_launch_name(c.n1, c.n2, false)) == nullptr)
            continue;  // narrowed build
        EXPECT_EQ(find_launch_function(twod_launch_name(c.n1, c.n2, false)) != nullptr, c.single)
            << pair_name(c.n1, c.n2) << " single";
        EXPECT_EQ(find_launch_function(twod_launch_name(c.n1, c.n2, true)) != nullptr, c.dbl)
            << pair_name(c.n1, c.n2) << " double";
    }
}

}  // namespace
}  // namespace vantor::testing
