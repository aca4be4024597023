// The 92 second-generation single-kernel launch functions in the runtime's
// record mode: each is the Stockham launch shape on its own length's SBRR
// kernels in its own precision, reaching every one of the 32 instantiations by
// exactly one combination of placement, formats, callbacks, stride class and
// direction, with the record's geometry and arguments passed on.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <set>
#include <string>

#include "kernels/common/launch_functions.h"
#include "kernels/stockham2/table.h"
#include "launch/record_mode.h"
#include "record_builder.h"
#include "tuvex/control.h"
#include "tuvex/runtime.h"

namespace vantor::testing {
namespace {

struct Member {
    size_t length;
    bool dp;
};

void PrintTo(const Member& m, std::ostream* os) { *os << m.length << (m.dp ? " double" : " single"); }

std::vector<Member> members() {
    std::vector<Member> v;
    for (const auto& row : stockham2::kSbrr)
        for (bool dp : {false, true}) v.push_back({row.length(), dp});
    return v;
}

// The device name's demangled text, spelled from the names and parameter lists
// the launch shape gives.
std::string expected_kernel(const Member& m, bool forward, Lay layout, int stride_bin, int callback) {
    const std::string kernel = std::string(in_place(layout) ? "ip_" : "op_") + (forward ? "forward" : "inverse") +
                               "_length" + std::to_string(m.length) + "_SBRR";
    return shape_kernel_name(kernel, m.dp, layout, stride_bin, callback);
}

class Stockham2Shape : public RecordedLaunch<Member> {
  protected:
    std::string launch_function() const override {
        return stockham_launch_name(GetParam().length, GetParam().dp);
    }
};

// Every combination once, in place and out of place, forward and inverse
// (direction -1 and 1, then 0 and 5 for another round of inverse ones); planar
// layouts with callback pointers set take the CALLBACK_NONE kernels.
TEST_P(Stockham2Shape, EveryInstantiationIsReachedByExactlyOneCombination) {
    const Member& m = GetParam();
    struct Layout {
        Lay lay;
        int32_t placement;
        uint32_t in_fmt, out_fmt;
    };
    const Layout layouts[] = {{Lay::ip_i, 0, 0, 3},  {Lay::ip_p, 0, 4, 1},  {Lay::op_ii, 1, 3, 0},
                              {Lay::op_ip, 2, 0, 1}, {Lay::op_pi, 1, 1, 3}, {Lay::op_pp, -1, 1, 4}};
    std::set<std::string> names;
    size_t launches = 0;
    for (const Layout& lay : layouts)
        for (int sb : {0, 1})
            for (int cb : {0, 1}) {
                const bool planar_side = lay.lay != Lay::ip_i && lay.lay != Lay::op_ii;
                for (int32_t direction : {-1, 1, 0}) {
                    SCOPED_TRACE("layout " + std::to_string(static_cast<int>(lay.lay)) + " stride " +
                                 std::to_string(sb) + " callbacks " + std::to_string(cb) + " direction " +
                                 std::to_string(direction));
                    testhost::NodeFields n;
                    n.batch = 29;
                    n.length = {m.length, 3};
                    n.in_stride = {sb == 0 ? size_t{1} : size_t{3}};
                    n.out_stride = {1};
                    n.direction = direction;
                    n.placement = lay.placement;
                    n.in_array_type = lay.in_fmt;
                    n.out_array_type = lay.out_fmt;
                    n.twiddles = fake(0x7100);
                    n.kernel_args = static_cast<const size_t*>(fake(0x7200));
                    testhost::RecordFields r = fake_buffers();
                    r.stream = stream_;
                    r.grid[0] = 123, r.grid[1] = 4;
                    r.block[0] = 77, r.block[2] = 2;
                    if (cb == 1) r.store_cb_fn = fake(0x4200);
                    r.load_cb_data = fake(0x3100);
                    testhost::LaunchRecordImage image(n, r);
                    const Recording seen = call(image);
                    ASSERT_EQ(seen.pushes.size(), 1u);
                    ASSERT_EQ(seen.launches.size(), 1u);
                    const tuvexctlRecord& push = seen.pushes[0];
                    EXPECT_EQ(push.grid.x, 123u);
                    EXPECT_EQ(push.grid.y, 1u);
                    EXPECT_EQ(push.block.x, 77u);
                    EXPECT_EQ(push.block.z, 1u);
                    EXPECT_EQ(push.shared_mem, 0u);
                    EXPECT_EQ(push.stream, stream_);
                    const tuvexctlRecord& l = seen.launches[0];
                    const int kernel_cb = planar_side ? 0 : cb;
                    const std::string name = demangle(l.device_name);
                    EXPECT_EQ(name, expected_kernel(m, direction == -1, lay.lay, sb, kernel_cb));
                    // twiddles, dim, lengths; the callback values whatever the kernel.
                    const size_t shift = in_place(lay.lay) ? 0 : 8;
                    EXPECT_EQ(arg_at<uintptr_t>(l, 0), 0x7100u);
                    EXPECT_EQ(arg_at<size_t>(l, 8), 2u);
                    EXPECT_EQ(arg_at<uintptr_t>(l, 16), 0x7200u);
                    EXPECT_EQ(arg_at<size_t>(l, 32 + shift), 29u);
                    EXPECT_EQ(arg_at<void*>(l, 48 + shift), fake(0x3100));
                    EXPECT_EQ(arg_at<void*>(l, 64 + shift), cb == 1 ? fake(0x4200) : nullptr);
                    if (direction != 0) {
                        names.insert(name);
                        ++launches;
                    }
                }
            }
    // 6 layouts x 2 stride classes x 2 callback settings x 2 directions; the
    // callback settings of the layouts with a planar side name one kernel.
    EXPECT_EQ(launches, 48u);
    EXPECT_EQ(names.size(), 32u);
}

INSTANTIATE_TEST_SUITE_P(AllMembers, Stockham2Shape, ::testing::ValuesIn(members()),
                         [](const ::testing::TestParamInfo<Member>& info) {
                             return "len" + std::to_string(info.param.length) + (info.param.dp ? "_double" : "_single");
                         });

}  // namespace
}  // namespace vantor::testing
