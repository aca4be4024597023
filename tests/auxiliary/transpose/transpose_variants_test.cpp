// Every transpose kernel instantiation, reached through the transpose launch:
// each of the 1,280 + 128 variants is chosen for a node made to need it, runs
// on the fast executor bit for bit as naive loops over the node's dimensions
// have it (large twiddles multiplied out entry by entry), writes nothing else
// and calls back exactly where it must; a quarter also run on the checking
// executor in random work-item order, bit for bit as on the fast one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "auxiliary/transpose/table.h"
#include "transpose_case.h"
#include "tuvex/control.h"

namespace vantor::testing {
namespace {

using transpose::Kernel2Variant;
using transpose::SchemeVariant;

struct Group {
    bool double_precision;
    Side in, out;
    int scheme;  // 0: transpose_kernel2; 6, 7: transpose_kernel2_scheme
};

std::string group_name(const Group& g) {
    auto side = [](Side s) { return s == Side::planar ? "planar" : "interleaved"; };
    return std::string(g.double_precision ? "double_" : "single_") + side(g.in) + "_to_" + side(g.out) +
           (g.scheme == 6 ? "_xy_z" : g.scheme == 7 ? "_z_xy" : "_2d");
}

void PrintTo(const Group& g, std::ostream* os) { *os << group_name(g); }

// A large-1D twiddle size per level count.
constexpr size_t kLarge1D[] = {0, 200, 5000, 100000, size_t{1} << 25};

struct Variant {
    int twl = 0, dir = -1;
    bool all, unit, diag;
    CallbackType cb;
};

// A node that needs exactly the variant: full tiles or not, element strides 1
// or not, a diagonal-order shape (m and the output row pitch multiples of 256)
// or not, callbacks or not.
TransposeCase case_for(const Group& g, const Variant& v, size_t index) {
    const size_t dx = g.double_precision ? 32 : 64;
    TransposeCase c;
    c.double_precision = g.double_precision;
    c.scheme = g.scheme;
    c.in = g.in;
    c.out = g.out;
    c.batch = 2;
    c.load_callback = c.store_callback = v.cb == CALLBACK_USER;
    c.seed = static_cast<unsigned>(index) + 1;
    const size_t is0 = v.unit ? 1 : 2, os0 = v.unit ? 1 : 3;
    if (g.scheme == 0) {
        const size_t n = v.all ? dx : dx + 5, m = v.diag ? 256 : v.all ? 2 * dx : 2 * dx + 3;
        const size_t is1 = n * is0 + 3, os1 = v.diag ? 256 * os0 : m * os0 + 5;
        c.lengths = {n, m};
        c.in_stride = {is0, is1};
        c.out_stride = {os0, os1};
        c.in_dist = m * is1 + 7;
        c.out_dist = n * os1 + 9;
        c.large1D = kLarge1D[v.twl];
        c.direction = v.dir;
    } else if (g.scheme == 6) {
        const size_t l0 = v.all ? 8 : dx / 2 + 3, l1 = v.all ? dx / 8 : 2, n = l0 * l1;
        const size_t m = v.diag ? 256 : v.all ? 2 * dx : 2 * dx + 3;
        const size_t ld_in = n * is0 + 3, ld_out = v.diag ? 256 * os0 : m * os0 + 5;
        c.lengths = {l0, l1, m};
        c.in_stride = {is0, l0 * is0, ld_in};
        c.out_stride = {os0, ld_out, l0 * ld_out};
        c.in_dist = m * ld_in + 7;
        c.out_dist = n * ld_out + 9;
    } else {
        const size_t n = v.all ? dx : dx + 5;
        const size_t l1 = v.diag ? 256 : v.all ? dx / 2 : dx + 3, l2 = v.diag ? 1 : v.all ? 4 : 2, m = l1 * l2;
        const size_t ld_in = n * is0 + 3, ld_out = m * os0 + 5;
        c.lengths = {n, l1, l2};
        c.in_stride = {is0, ld_in, l1 * ld_in};
        c.out_stride = {os0, l1 * os0, ld_out};
        c.in_dist = m * ld_in + 7;
        c.out_dist = n * ld_out + 9;
    }
    if (g.scheme != 0) {
        // Twiddles and direction mean nothing to the 3-D transposes.
        c.large1D = kLarge1D[index % 5];
        c.direction = index % 3 == 0 ? 0 : 1;
    }
    c.name = group_name(g) + " #" + std::to_string(index);
    return c;
}

KernelChoice choice_for(const Group& g, const Variant& v) {
    KernelChoice k;
    k.scheme_kernel = g.scheme != 0;
    k.double_precision = g.double_precision;
    k.in_planar = g.in == Side::planar;
    k.out_planar = g.out == Side::planar;
    k.dim_x = g.double_precision ? 32 : 64;
    k.dim_y = g.double_precision ? 32 : 16;
    if (g.scheme == 0) k.twl = v.twl, k.dir = v.dir;
    k.all = v.all;
    k.unit_stride = v.unit;
    k.diagonal = v.diag;
    k.callback = v.cb;
    return k;
}

std::vector<Variant> variants_of(const Group& g) {
    std::vector<Variant> out;
    if (g.scheme == 0) {
        for (size_t i = 0; i < transpose::kKernel2Variants; ++i) {
            const Kernel2Variant k = transpose::kernel2_variant(i);
            out.push_back({k.twl, k.dir, k.all, k.unit_stride, k.diagonal, k.cb});
        }
    } else {
        for (size_t i = 0; i < transpose::kSchemeVariants; ++i) {
            const SchemeVariant k = transpose::scheme_variant(i);
            out.push_back({0, 0, k.all, k.unit_stride, k.diagonal, k.cb});
        }
    }
    return out;
}

class TransposeVariants : public ::testing::TestWithParam<Group> {
  protected:
    void TearDown() override {
        tuvexctl_set_checking(0);
        tuvexctl_set_order(tuvexctlOrderInOrder, 0);
    }
};

TEST_P(TransposeVariants, EachIsChosenAndTransposesBitForBit) {
    const Group g = GetParam();
    const std::vector<Variant> variants = variants_of(g);
    for (size_t index = 0; index < variants.size(); ++index) {
        const Variant& v = variants[index];
        const TransposeCase c = case_for(g, v, index);
        const KernelChoice want = choice_for(g, v);
        SCOPED_TRACE(::testing::PrintToString(want));

        const LaunchSeen seen = record_transpose(c);
        ASSERT_TRUE(seen.launched);
        EXPECT_EQ(seen.pushes, 1u);
        EXPECT_EQ(seen.kernel, want);

        const TransposeResult fast = run_transpose(c);
        EXPECT_TRUE(fast.bit_exact) << fast.mismatches << " elements differ";
        EXPECT_EQ(fast.stray_writes, 0u);
        EXPECT_EQ(fast.load_miscounts, 0u);
        EXPECT_EQ(fast.store_miscounts, 0u);
        EXPECT_EQ(fast.bad_callback_calls, 0u);

        if (index % 4 == 0) {
            tuvexctl_set_checking(1);
            tuvexctl_set_order(tuvexctlOrderRandom, 1000 + index);
            const TransposeResult checked = run_transpose(c);
            tuvexctl_set_checking(0);
            tuvexctl_set_order(tuvexctlOrderInOrder, 0);
            EXPECT_TRUE(checked.output_bytes == fast.output_bytes) << "the checking executor differs";
        }
    }
}

std::vector<Group> all_groups() {
    std::vector<Group> groups;
    for (bool dp : {false, true})
        for (Side in : {Side::interleaved, Side::planar})
            for (Side out : {Side::interleaved, Side::planar})
                for (int scheme : {0, 6, 7}) groups.push_back({dp, in, out, scheme});
    return groups;
}

INSTANTIATE_TEST_SUITE_P(AllLayouts, TransposeVariants, ::testing::ValuesIn(all_groups()),
                         [](const ::testing::TestParamInfo<Group>& info) { return group_name(info.param); });

}  // namespace
}  // namespace vantor::testing
