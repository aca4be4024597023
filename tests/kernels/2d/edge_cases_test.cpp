// 2D kernels on the edges of their data model: plane placement in three
// dimensions, transposed and gapped layouts, a unit stride class with a
// non-unit element stride, callbacks on one side only, callbacks ignored on
// planar layouts, fewer workgroups than planes; and the calls outside the
// contract that the kernels answer soundly: surplus workgroups, no planes,
// four dimensions, run-time lengths other than the pair. Every case runs on the
// fast executor and on the checking one, on sentinel-filled buffers, through
// the exported launch function.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "plane_step.h"

namespace vantor::testing {
namespace {

struct EdgeCase {
    const char* name;
    std::function<PlaneCase()> make;
    // Planes the launch transforms; the others must stay as they were (in place).
    size_t transformed = std::numeric_limits<size_t>::max();
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

PlaneCase base(size_t n1, size_t n2, size_t batch) {
    PlaneCase c;
    c.n1 = n1;
    c.n2 = n2;
    c.geometry = PlaneGeometry::dense(n1, n2, batch);
    return c;
}

template <typename F>
std::function<PlaneCase()> with(size_t n1, size_t n2, size_t batch, F change) {
    return [=] {
        PlaneCase c = base(n1, n2, batch);
        change(c);
        return c;
    };
}

const EdgeCase kCases[] = {
    // dim 3, third length 3: plane 5 lies at 2 s[2] + 1 s[3], on each side its own.
    {"8x9_dim3_planes_by_third_length_then_batch", with(8, 9, 2, [](PlaneCase& c) {
         c.in_place = false;
         c.geometry = {{3}, {1, 8, 80}, 250, {1, 9, 90}, 300, 2};
     })},
    // Rows along s[1] = 1 and elements along s[0] = N2: an s[0], s[1] mix-up shows.
    {"8x9_transposed_planes", with(8, 9, 3, [](PlaneCase& c) { c.geometry = {{}, {9, 1}, 72, {9, 1}, 72, 3}; })},
    {"9x8_transposed_planes", with(9, 8, 3, [](PlaneCase& c) { c.geometry = {{}, {8, 1}, 72, {8, 1}, 72, 3}; })},
    // The node's host strides select the unit stride class; the kernel's element
    // stride is 2 all the same.
    {"8x32_unit_class_element_stride_2", with(8, 32, 2, [](PlaneCase& c) {
         c.host_stride0 = 1;
         c.geometry = {{}, {2, 16}, 512, {2, 16}, 512, 2};
     })},
    {"128x9_double_unit_class_element_stride_3_out_of_place", with(128, 9, 1, [](PlaneCase& c) {
         c.double_precision = true;
         c.in_place = false;
         c.host_stride0 = 1;
         c.geometry = {{}, {3, 400}, 3600, {1, 128}, 1152, 1};
     })},
    // Input read with gaps, output dense.
    {"16x25_planar_to_interleaved_backward_gapped_input", with(16, 25, 2, [](PlaneCase& c) {
         c.in_place = false;
         c.in = Side::planar;
         c.direction = 1;
         c.geometry = {{}, {2, 32}, 800, {1, 16}, 400, 2};
     })},
    {"25x9_in_place_strided", with(25, 9, 2, [](PlaneCase& c) { c.geometry = {{}, {3, 76}, 700, {3, 76}, 700, 2}; })},
    {"243x4_interleaved_to_planar_double", with(243, 4, 2, [](PlaneCase& c) {
         c.in_place = false;
         c.out = Side::planar;
         c.double_precision = true;
     })},
    // Callbacks on one side: the other side is a plain access (the default).
    {"25x4_only_load_callback", with(25, 4, 3, [](PlaneCase& c) { c.load_callback = true; })},
    {"4x25_only_store_callback_out_of_place", with(4, 25, 3, [](PlaneCase& c) {
         c.in_place = false;
         c.store_callback = true;
     })},
    {"9x243_both_callbacks_strided", with(9, 243, 1, [](PlaneCase& c) {
         c.load_callback = c.store_callback = true;
         c.in_place = false;
         c.geometry = PlaneGeometry::strided(9, 243, 1);
     })},
    // Planar layouts have no callback variant: the callbacks are never called.
    {"16x16_planar_callbacks_ignored", with(16, 16, 2, [](PlaneCase& c) {
         c.in = c.out = Side::planar;
         c.load_callback = c.store_callback = true;
     })},
    {"64x27_planar_to_interleaved_callbacks_ignored", with(64, 27, 1, [](PlaneCase& c) {
         c.in_place = false;
         c.in = Side::planar;
         c.load_callback = c.store_callback = true;
     })},
    // The grid decides how many planes are transformed.
    {"9x9_grid_below_planes", with(9, 9, 4, [](PlaneCase& c) { c.grid = 2; }), 2},

    // Outside the contract. Workgroups beyond the planes write nothing.
    {"8x9_surplus_workgroups", with(8, 9, 4, [](PlaneCase& c) {
         c.change_node = [](std::vector<size_t>&, size_t& batch) { batch = 2; };
         c.grid = 4;
     }), 2},
    {"32x81_surplus_workgroups_dim3", with(32, 81, 1, [](PlaneCase& c) {
         c.geometry = {{2}, {1, 32, 2600}, 8000, {1, 32, 2600}, 8000, 2};
         c.change_node = [](std::vector<size_t>&, size_t& batch) { batch = 1; };
         c.grid = 4;
     }), 2},
    // No planes (batch 0, or a third length 0): no workgroup touches memory.
    {"4x4_batch_0", with(4, 4, 2, [](PlaneCase& c) {
         c.change_node = [](std::vector<size_t>&, size_t& batch) { batch = 0; };
         c.grid = 2;
     }), 0},
    {"27x9_third_length_0", with(27, 9, 2, [](PlaneCase& c) {
         c.geometry = {{2}, {1, 27, 243}, 486, {1, 27, 243}, 486, 1};
         c.change_node = [](std::vector<size_t>& lengths, size_t&) { lengths[2] = 0; };
     }), 0},
    // One dimension: no planes.
    {"16x8_dim_1", with(16, 8, 2, [](PlaneCase& c) {
         c.change_node = [](std::vector<size_t>& lengths, size_t&) { lengths.resize(1); };
     }), 0},
    // Four dimensions: every dimension above the second places the planes, the
    // batch distance at s[4].
    {"9x16_dim4", with(9, 16, 2, [](PlaneCase& c) {
         c.in_place = false;
         c.geometry = {{3, 2}, {1, 9, 150, 460}, 1000, {1, 10, 170, 520}, 1100, 2};
     })},
    // The kernels keep to their pair's lengths whatever lengths[0] and lengths[1] say.
    {"8x9_run_time_lengths_ignored", with(8, 9, 2, [](PlaneCase& c) {
         c.change_node = [](std::vector<size_t>& lengths, size_t&) { lengths[0] = lengths[1] = 64; };
     })},
};

class TwoDEdgeCases : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(TwoDEdgeCases, TransformsOnlyTheirOwnPlanes) {
    const EdgeCase& e = GetParam();
    for (bool checking : {false, true}) {
        if (checking && tuvexctl_checking()) break;  // the whole program runs on it already
        SCOPED_TRACE(checking ? "checking executor" : "fast executor");
        PlaneCase c = e.make();
        c.checking = checking;
        const StepResult r = run_plane_step(c);
        if (!r.launched) GTEST_SKIP() << "pair not built";
        EXPECT_EQ(r.stray_writes, 0u) << "positions outside the planes were written";
        EXPECT_EQ(r.load_miscounts + r.store_miscounts, 0u) << "positions not loaded or stored as expected";
        EXPECT_EQ(r.bad_callback_calls, 0u) << "callback called with a wrong buffer, data, offset or shared_mem";
        const size_t planes = std::min(e.transformed, r.input.size());
        const long double bound = error_bound(c.n1, c.n2, c.double_precision);
        for (size_t g = 0; g < r.input.size(); ++g) {
            if (g < planes) {
                const auto ref = testhost::reference_dft_2d(r.input[g], c.n1, c.n2, c.direction);
                EXPECT_LE(testhost::relative_l2(r.output[g], ref), bound) << "plane " << g;
            } else {
                EXPECT_TRUE(r.output[g] == r.input[g]) << "plane " << g << " changed";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TwoDEdgeCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) { return info.param.name; });

// Every kernel declares its pair's W as its largest workgroup: one thread more
// is refused by the runtime and changes nothing.
TEST(TwoDGeometry, OneThreadMoreThanTheWorkgroupIsRefused) {
    for (const twod::PairRow& pair : twod::kPairs)
        for (bool dp : {false, true}) {
            SCOPED_TRACE(pair_name(pair.n1, pair.n2) + (dp ? " double" : " single"));
            PlaneCase c = base(pair.n1, pair.n2, 1);
            c.double_precision = dp;
            c.block = pair.workgroup + 1;
            const uint64_t refused = tuvexctl_fault_count(tuvexctlFaultBlockTooLarge);
            const StepResult r = run_plane_step(c);
            if (!r.launched) continue;
            EXPECT_EQ(tuvexctl_fault_count(tuvexctlFaultBlockTooLarge), refused + 1);
            EXPECT_TRUE(r.output == r.input) << "a refused launch changes nothing";
        }
}

// A forward transform of all ones gives N1 N2 at (0, 0) and 0 elsewhere; the
// backward transform of a forward one gives N1 N2 times the input.
TEST(TwoDIdentities, OnesAndRoundTrip) {
    for (auto [n1, n2] : {std::pair<size_t, size_t>{243, 9}, {8, 256}, {125, 25}, {25, 81}})
        for (bool dp : {false, true}) {
            SCOPED_TRACE(pair_name(n1, n2) + (dp ? " double" : " single"));
            PlaneCase c = base(n1, n2, 1);
            c.double_precision = dp;
            c.shape_input = [](size_t, std::vector<CplxL>& x) { x.assign(x.size(), CplxL(1, 0)); };
            const StepResult ones = run_plane_step(c);
            if (!ones.launched) continue;
            const long double n = static_cast<long double>(n1 * n2);
            const long double tolerance = n * error_bound(n1, n2, dp);
            EXPECT_NEAR(static_cast<double>(ones.output[0][0].real()), static_cast<double>(n), tolerance);
            for (size_t i = 1; i < ones.output[0].size(); ++i)
                ASSERT_LE(std::abs(ones.output[0][i]), tolerance) << "element " << i;

            c.shape_input = nullptr;
            c.in_place = false;
            const StepResult fwd = run_plane_step(c);
            c.direction = 1;
            c.shape_input = [&](size_t, std::vector<CplxL>& x) { x = fwd.output[0]; };
            const StepResult back = run_plane_step(c);
            std::vector<CplxL> scaled(fwd.input[0]);
            for (CplxL& v : scaled) v *= n;
            EXPECT_LE(testhost::relative_l2(back.output[0], scaled), 2 * error_bound(n1, n2, dp));
        }
}

}  // namespace
}  // namespace vantor::testing
