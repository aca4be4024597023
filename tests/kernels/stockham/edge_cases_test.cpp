// Stockham kernels on the edges of their data model: partial and surplus
// workgroups, several dimensions, length 1, callbacks alone, strided layouts,
// single-pass lengths without a twiddle table, non-finite data. Every case runs
// on sentinel-filled buffers through the exported launch function.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>

#include "step_checks.h"
#include "tuvex/control.h"

namespace vantor::testing {
namespace {

struct EdgeCase {
    const char* name;
    std::function<StepCase()> step;
};

StepCase base(size_t n, size_t batch) {
    StepCase s;
    s.length = n;
    s.geometry = Geometry::contiguous(n, batch);
    return s;
}

template <typename F>
std::function<StepCase()> with(size_t n, size_t batch, F change) {
    return [=] {
        StepCase s = base(n, batch);
        change(s);
        return s;
    };
}

const EdgeCase kCases[] = {
    // B = 9: two workgroups of 243 threads, the second with 4 of its 9 slots
    // busy. Here and below the geometry is written out, not read from the table.
    {"len81_batch13_partial_workgroup", with(81, 13, [](StepCase& s) { s.grid = 2, s.block = 243; })},
    // W = 255 (not 256), B = 85.
    {"len18_batch86", with(18, 86, [](StepCase& s) { s.grid = 2, s.block = 255; })},
    // t = 1 and B = 128, yet two passes through LDS.
    {"len26_batch129", with(26, 129, [](StepCase& s) { s.grid = 2, s.block = 128; })},
    // The largest workgroups: 3888 with 324 threads, 3456 with 288; B = 1.
    {"len3888_two_workgroups", with(3888, 2, [](StepCase& s) { s.grid = 2, s.block = 324; })},
    {"len3456_two_workgroups", with(3456, 2, [](StepCase& s) { s.grid = 2, s.block = 288; })},
    {"len1080_w36", with(1080, 1, [](StepCase& s) { s.grid = 1, s.block = 36; })},
    // 15 transforms; transform 7 starts at 2 x 170 + 857 = 1197, elements 2 apart.
    {"len81_dim2_strided",
     with(81, 3, [](StepCase& s) { s.geometry = {{81, 5}, {2, 170}, 857, {2, 170}, 857, 3}; })},
    {"len81_dim4", with(81, 2, [](StepCase& s) {
         s.geometry = {{81, 2, 3, 2}, {1, 100, 250, 800}, 2000, {1, 100, 250, 800}, 2000, 2};
     })},
    // The launch shape does not limit dimensions below 16.
    {"len8_dim5_out_of_place", with(8, 2, [](StepCase& s) {
         s.in_place = false;
         s.geometry = {{8, 2, 1, 3, 2}, {1, 8, 16, 16, 48}, 96, {1, 9, 18, 18, 54}, 108, 2};
     })},
    // B = 1: six workgroups, one transform each.
    {"len1024_dim3", with(1024, 1, [](StepCase& s) {
         s.geometry = {{1024, 2, 3}, {1, 1024, 2048}, 6144, {1, 1024, 2048}, 6144, 1};
     })},
    {"len1_in_place", with(1, 70, [](StepCase&) {})},
    {"len1_out_of_place", with(1, 70, [](StepCase& s) { s.in_place = false; })},
    {"len1_in_place_callbacks", with(1, 70, [](StepCase& s) { s.load_callback = s.store_callback = true; })},
    {"len81_only_load_callback", with(81, 10, [](StepCase& s) { s.load_callback = true; })},
    {"len81_only_store_callback", with(81, 10, [](StepCase& s) { s.store_callback = true; })},
    {"len1024_only_store_callback_op", with(1024, 2, [](StepCase& s) {
         s.in_place = false;
         s.store_callback = true;
     })},
    {"len1024_interleaved_to_planar_strides_2_3", with(1024, 2, [](StepCase& s) {
         s.in_place = false;
         s.out = Side::planar;
         s.geometry = {{1024}, {2}, 2100, {3}, 3100, 2};
     })},
    {"len1024_planar_to_interleaved_strides_3_2", with(1024, 2, [](StepCase& s) {
         s.in_place = false;
         s.in = Side::planar;
         s.geometry = {{1024}, {3}, 3100, {2}, 2100, 2};
     })},
    {"len150_planar_in_place_stride_4", with(150, 13, [](StepCase& s) {
         s.in = s.out = Side::planar;
         s.geometry = {{150}, {4}, 601, {4}, 601, 13};
     })},
    // Interleaved transforms: element stride = batch, distance 1.
    {"len64_interleaved_transforms", with(64, 5, [](StepCase& s) { s.geometry = {{64}, {5}, 1, {5}, 1, 5}; })},
    // Surplus workgroups write nothing: with B > 1 and with B = 1.
    {"len81_surplus_workgroups", with(81, 13, [](StepCase& s) { s.surplus_groups = 3; })},
    {"len1024_surplus_workgroups", with(1024, 2, [](StepCase& s) { s.surplus_groups = 2; })},
    {"len13_surplus_workgroups", with(13, 5, [](StepCase& s) { s.surplus_groups = 1; })},
    {"len4096_double_surplus_workgroup", with(4096, 1, [](StepCase& s) {
         s.double_precision = true;
         s.surplus_groups = 1;
     })},
    // Single-pass kernels never read the twiddle table.
    {"len13_null_twiddles", with(13, 3, [](StepCase& s) { s.null_twiddles = true; })},
    {"len10_null_twiddles_backward", with(10, 3, [](StepCase& s) {
         s.null_twiddles = true;
         s.direction = 1;
     })},
    // The table entries of pass 0 are never read.
    {"len4096_pass0_twiddles_unread", with(4096, 1, [](StepCase& s) { s.poison_pass0_twiddles = true; })},
    {"len26_pass0_twiddles_unread", with(26, 3, [](StepCase& s) { s.poison_pass0_twiddles = true; })},
    {"len3840_pass0_twiddles_unread", with(3840, 1, [](StepCase& s) {
         s.poison_pass0_twiddles = true;
         s.direction = 1;
     })},
};

class StockhamEdgeCases : public ::testing::TestWithParam<EdgeCase> {};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

TEST_P(StockhamEdgeCases, TransformsOnlyTheirOwnElements) {
    for (bool dp : {false, true}) {
        SCOPED_TRACE(dp ? "double" : "single");
        StepCase step = GetParam().step();
        step.double_precision = step.double_precision || dp;
        const StepResult r = run_step(step);
        if (!r.launched) GTEST_SKIP() << "length not built";
        expect_clean_step(step, r);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StockhamEdgeCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) { return info.param.name; });

// Length 1 in place without callbacks: the data stay bit for bit as they were.
TEST(StockhamLengthOne, InPlaceLeavesTheDataAsTheyAre) {
    StepCase step = base(1, 70);
    step.shape_input = [](size_t g, std::vector<CplxL>& x) {
        if (g == 3) x[0] = {std::numeric_limits<long double>::quiet_NaN(), -0.0L};
    };
    const StepResult r = run_step(step);
    if (!r.launched) GTEST_SKIP() << "length not built";
    EXPECT_EQ(r.stray_writes, 0u);
    for (size_t g = 0; g < r.input.size(); ++g) {
        if (g == 3) {
            EXPECT_TRUE(std::isnan(r.output[g][0].real()));
            EXPECT_TRUE(std::signbit(r.output[g][0].imag()));
        } else {
            EXPECT_EQ(r.output[g], r.input[g]);
        }
    }
}

// Radix 2 has no sine term: length 2 backward equals forward bit for bit.
TEST(StockhamLengthTwo, BackwardEqualsForward) {
    for (bool dp : {false, true}) {
        StepCase step = base(2, 100);
        step.double_precision = dp;
        step.in_place = false;
        const StepResult fwd = run_step(step);
        if (!fwd.launched) GTEST_SKIP() << "length not built";
        step.direction = 1;
        const StepResult back = run_step(step);
        EXPECT_EQ(fwd.output, back.output);
    }
}

// A NaN in one transform spreads through that transform only.
class StockhamNonFinite : public ::testing::TestWithParam<size_t> {};

TEST_P(StockhamNonFinite, NanStaysInItsTransform) {
    const size_t n = GetParam();
    const auto& row = row_of(n);
    const size_t batch = 2 * row.plan.per_block + 1, poisoned = row.plan.per_block;  // first of the second group
    for (bool dp : {false, true}) {
        SCOPED_TRACE(dp ? "double" : "single");
        StepCase step = base(n, std::min<size_t>(batch, 5));
        step.double_precision = dp;
        const size_t victim = std::min(poisoned, step.geometry.batch - 1);
        step.shape_input = [&](size_t g, std::vector<CplxL>& x) {
            if (g == victim) x[n / 2] = {std::numeric_limits<long double>::quiet_NaN(), 0};
        };
        const StepResult r = run_step(step);
        if (!r.launched) GTEST_SKIP() << "length not built";
        EXPECT_EQ(r.stray_writes, 0u);
        for (size_t g = 0; g < r.output.size(); ++g) {
            const auto ref = testhost::reference_dft(r.input[g], step.direction);
            if (g == victim) {
                for (const CplxL& v : r.output[g]) EXPECT_TRUE(std::isnan(v.real()) || std::isnan(v.imag()));
            } else {
                EXPECT_LE(testhost::relative_l2(r.output[g], ref), error_bound(n, dp)) << "transform " << g;
            }
        }
    }
}

// Every kernel declares its length's workgroup size as its largest: one thread
// more is refused by the runtime and runs nothing (length 18: 255, not 256).
TEST(StockhamGeometry, OneThreadMoreThanTheWorkgroupIsRefused) {
    for (const auto& row : stockham::kLengths)
        for (bool dp : {false, true}) {
            SCOPED_TRACE("length " + std::to_string(row.length()) + (dp ? " double" : " single"));
            StepCase step = base(row.length(), 1);
            step.double_precision = dp;
            step.extra_threads = 1;
            const uint64_t refused = tuvexctl_fault_count(tuvexctlFaultBlockTooLarge);
            const StepResult r = run_step(step);
            if (!r.launched) continue;
            EXPECT_EQ(tuvexctl_fault_count(tuvexctlFaultBlockTooLarge), refused + 1);
            EXPECT_EQ(r.stray_writes, 0u);
            EXPECT_EQ(r.output, r.input) << "a refused launch changes nothing";
        }
}

// Launch functions keep no state: host threads launching at once, each its own
// lengths, all get their own transforms.
TEST(StockhamConcurrency, ManyHostThreadsLaunchAtOnce) {
    const size_t lengths[] = {7, 64, 81, 100, 243, 1000, 2187, 4096};
    std::vector<StepResult> results(2 * std::size(lengths));
    std::vector<StepCase> steps(results.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i) {
        steps[i] = base(lengths[i / 2], 3);
        steps[i].double_precision = i % 2 == 1;
        steps[i].direction = i % 4 < 2 ? -1 : 1;
        steps[i].seed = static_cast<unsigned>(i + 1);
        threads.emplace_back([&, i] { results[i] = run_step(steps[i]); });
    }
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE("length " + std::to_string(steps[i].length));
        if (!results[i].launched) continue;
        expect_clean_step(steps[i], results[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(SomeLengths, StockhamNonFinite, ::testing::Values(7, 26, 81, 1024));

}  // namespace
}  // namespace vantor::testing
