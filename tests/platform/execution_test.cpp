// Kernels run through the public launch path: barriers and workgroup memory give
// correct results under every executor and work-item order, workgroups run once
// each, and faulty launches are reported and refused without hanging.
#include <gtest/gtest.h>

#include <numeric>
#include <ostream>
#include <string>
#include <tuple>

#include "runtime_fixture.h"
#include "test_kernels.h"

namespace tuvex::test {
namespace {

// One way of running work-items. The seed varies the random order; the rows with a fixed order
// leave it at 0.
struct Mode {
    const char* name;
    tuvexctlExecutor executor;
    tuvexctlOrder order;
    uint64_t seed;
};
const Mode kModes[] = {
    {"threaded_in_order", tuvexctlExecutorThreaded, tuvexctlOrderInOrder, 0},
    {"threaded_reversed", tuvexctlExecutorThreaded, tuvexctlOrderReversed, 0},
    {"threaded_random1", tuvexctlExecutorThreaded, tuvexctlOrderRandom, 1},
    {"threaded_random2", tuvexctlExecutorThreaded, tuvexctlOrderRandom, 2},
    {"sequential_in_order", tuvexctlExecutorInOrder, tuvexctlOrderInOrder, 0},
    {"sequential_reversed", tuvexctlExecutorInOrder, tuvexctlOrderReversed, 0},
    {"sequential_random", tuvexctlExecutorInOrder, tuvexctlOrderRandom, 3},
};
// Found by gtest through argument-dependent lookup, so it must stay in Mode's namespace. Without
// it a failing parameter is printed as raw bytes.
void PrintTo(const Mode& m, std::ostream* os) { *os << m.name; }

// Workgroup shapes of the LDS kernels: one work-item, odd and power-of-two sizes, the largest.
const uint32_t kBlocks[] = {1, 2, 64, 256, 1024};

// Each test runs for every pair of mode and workgroup size, 7 times 5 or 35 cases.
class LdsAndBarriers : public RuntimeTest, public ::testing::WithParamInterface<std::tuple<Mode, uint32_t>> {
  protected:
    void SetUp() override {
        // The base fixture is set up first, so that the mode chosen below is the last setting made
        // before the test body.
        RuntimeTest::SetUp();
        const Mode& m = std::get<0>(GetParam());
        tuvexctl_set_executor(m.executor);
        tuvexctl_set_order(m.order, m.seed);
    }
};

TEST_P(LdsAndBarriers, ReverseThroughStaticLds) {
    const uint32_t n = std::get<1>(GetParam()), groups = 9;
    DeviceBuffer<uint64_t> in(n * groups), out(n * groups);
    // Every element gets a different value, so a swapped or misplaced element cannot go unnoticed.
    for (uint64_t i = 0; i < n * groups; ++i) in[i] = i * 7 + 3;
    ASSERT_TRUE(launch(&TUVEX_STUB_NAME(reverse_in_lds), {groups, 1, 1}, {n, 1, 1}, 0, nullptr, in.get(), out.get()));
    std::vector<uint64_t> got = out.host();
    // Each workgroup is mirrored within its own range. With n = 64, g = 1 and i = 0, the expected
    // value is in[127] = 892.
    for (uint64_t g = 0; g < groups; ++g)
        for (uint64_t i = 0; i < n; ++i) ASSERT_EQ(got[g * n + i], in[g * n + n - 1 - i]) << g << "," << i;
    EXPECT_EQ(all_faults(), 0u);
}

TEST_P(LdsAndBarriers, TreeSumThroughDynamicLds) {
    const uint32_t n = std::get<1>(GetParam()), groups = 7;
    DeviceBuffer<uint64_t> in(n * groups), out(groups);
    // The product is computed in 64 bits because i is 64 bits wide. The remainder keeps every
    // element below 1000, so even 1024 of them sum to little more than a million.
    for (uint64_t i = 0; i < n * groups; ++i) in[i] = (i * 2654435761u) % 1000;
    // Requests one 64-bit slot of dynamic workgroup memory per work-item, 8192 bytes for the
    // largest size.
    ASSERT_TRUE(launch(&TUVEX_STUB_NAME(sum_in_lds), {groups, 1, 1}, {n, 1, 1}, n * sizeof(uint64_t), nullptr,
                       in.get(), out.get()));
    std::vector<uint64_t> got = out.host();
    for (uint64_t g = 0; g < groups; ++g)
        EXPECT_EQ(got[g], std::accumulate(&in[g * n], &in[g * n] + n, uint64_t{0})) << g;
    EXPECT_EQ(all_faults(), 0u);
}

TEST_P(LdsAndBarriers, EightBarrierRoundsThroughLds) {
    const uint32_t n = std::get<1>(GetParam()), groups = 3;
    DeviceBuffer<uint64_t> out(n * groups);
    ASSERT_TRUE(launch(&TUVEX_STUB_NAME(barrier_rounds), {groups, 1, 1}, {n, 1, 1}, 0, nullptr, out.get()));
    std::vector<uint64_t> got = out.host();
    // The kernel takes no input, so the expected value follows from the group, the work-item's
    // index and the workgroup size alone.
    for (uint64_t g = 0; g < groups; ++g)
        for (uint64_t i = 0; i < n; ++i) ASSERT_EQ(got[g * n + i], barrier_rounds_expected(g, i, n)) << g << "," << i;
}

INSTANTIATE_TEST_SUITE_P(AllModes, LdsAndBarriers, ::testing::Combine(::testing::ValuesIn(kModes),
                                                                       ::testing::ValuesIn(kBlocks)),
                         [](const auto& info) {
                             // Gives names such as "threaded_reversed_block256". The pair of mode
                             // and size must stay unique, as gtest rejects duplicate names.
                             return std::string(std::get<0>(info.param).name) + "_block" +
                                    std::to_string(std::get<1>(info.param));
                         });

class Workgroups : public RuntimeTest, public ::testing::WithParamInterface<Mode> {};

TEST_P(Workgroups, ManyWorkgroupsOfA3DGridEachRunOnce) {
    tuvexctl_set_executor(GetParam().executor);
    tuvexctl_set_order(GetParam().order, GetParam().seed);
    // That is 2880 workgroups of 64 work-items, so out holds 512 * 36 * 10 = 184320 values.
    const tuvexDim3 grid{64, 9, 5}, block{8, 4, 2};
    const uint64_t nx = grid.x * block.x, ny = grid.y * block.y, nz = grid.z * block.z;
    DeviceBuffer<uint64_t> out(nx * ny * nz);
    ASSERT_TRUE(launch(&TUVEX_STUB_NAME(stamp_ids), grid, block, 0, nullptr, out.get()));
    std::vector<uint64_t> got = out.host();
    const uint64_t per_group = uint64_t{block.x} * block.y * block.z;
    for (uint64_t z = 0; z < nz; ++z)
        for (uint64_t y = 0; y < ny; ++y)
            for (uint64_t x = 0; x < nx; ++x) {
                // Output is ordered by workgroup, then by work-item, with x running fastest in
                // both. Item (10, 5, 3) is in group 1 + 64 * (1 + 9 * 1) = 641 with local index 2
                // + 8 * (1 + 4 * 1) = 42, so its stamp is at 641 * 64 + 42 = 41066.
                uint64_t group = x / block.x + grid.x * (y / block.y + uint64_t{grid.y} * (z / block.z));
                uint64_t local = x % block.x + block.x * (y % block.y + uint64_t{block.y} * (z % block.z));
                // x and y stay below 1000, so each item's stamp is unique, and the added 1 keeps
                // the first one from being zero. Item (10, 5, 3) expects 3005011.
                ASSERT_EQ(got[group * per_group + local], x + 1000 * y + 1000000 * z + 1) << x << "," << y << "," << z;
            }
}

TEST_P(Workgroups, BarrierDivergenceIsReportedAndTheLaunchFinishes) {
    tuvexctl_set_executor(GetParam().executor);
    tuvexctl_set_order(GetParam().order, GetParam().seed);
    const uint32_t n = 32, groups = 40;
    DeviceBuffer<uint64_t> out(n * groups), in(n), reversed(n);
    std::iota(&in[0], &in[0] + n, uint64_t{0});
    // The launch itself is accepted, because divergence shows only while the work-items run.
    ASSERT_TRUE(launch(&TUVEX_STUB_NAME(diverge_at_barrier), {groups, 1, 1}, {n, 1, 1}, 0, nullptr, out.get()));
    // Work queued behind the divergent launch still runs.
    ASSERT_TRUE(launch(&TUVEX_STUB_NAME(reverse_in_lds), {1, 1, 1}, {n, 1, 1}, 0, nullptr, in.get(), reversed.get()));
    // Both launches must have finished before the fault counts and the buffers are read.
    ASSERT_EQ(tuvexDeviceSynchronize(), tuvexSuccess);
    EXPECT_EQ(faults(tuvexctlFaultBarrierDivergence), 1u) << "one report per launch";
    EXPECT_EQ(all_faults(), 1u);
    // Even work-items leave a 1 and odd ones a 0 in all 40 workgroups, so a workgroup abandoned
    // halfway would show.
    for (uint64_t i = 0; i < n * groups; ++i) EXPECT_EQ(out[i], i % 2 == 0 ? 1u : 0u) << i;
    EXPECT_EQ(reversed[0], n - 1);
}

INSTANTIATE_TEST_SUITE_P(AllModes, Workgroups, ::testing::ValuesIn(kModes),
                         [](const auto& info) { return std::string(info.param.name); });

// Launches the runtime must refuse: nothing runs, one fault of the given kind.
struct Refusal {
    const char* name;
    tuvexDim3 grid;
    tuvexDim3 block;
    size_t dynamic_lds;
    tuvexctlFault fault;
};
// The rows sit just past a limit or where arithmetic could hide the excess. 16 * 4 * 5 is 320
// although each side is below 256, and 65536 * 65536 * 2 is 2^33, which a 32-bit product would
// turn into 0.
const Refusal kRefusals[] = {
    // diverge_at_barrier is built for workgroups of up to 256 work-items.
    {"block_above_kernel_limit", {1, 1, 1}, {257, 1, 1}, 0, tuvexctlFaultBlockTooLarge},
    {"block_above_kernel_limit_in_3d", {1, 1, 1}, {16, 4, 5}, 0, tuvexctlFaultBlockTooLarge},
    {"block_overflowing_32_bits", {1, 1, 1}, {65536, 65536, 2}, 0, tuvexctlFaultBlockTooLarge},
    {"lds_one_byte_above_64k", {1, 1, 1}, {8, 1, 1}, 65537, tuvexctlFaultLdsTooLarge},
    {"lds_far_above_64k", {1, 1, 1}, {8, 1, 1}, size_t{1} << 40, tuvexctlFaultLdsTooLarge},
    {"empty_grid", {0, 1, 1}, {8, 1, 1}, 0, tuvexctlFaultBadConfiguration},
    {"empty_block", {1, 1, 1}, {8, 0, 1}, 0, tuvexctlFaultBadConfiguration},
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class Refused : public RuntimeTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Refused, NothingRunsAndOneFaultIsCounted) {
    const Refusal& r = GetParam();
    // The fill value 7 differs from the 0 and 1 the kernel leaves behind, so any work-item that
    // ran would be visible.
    DeviceBuffer<uint64_t> out(1024, 7);
    // Pushing succeeds even for a bad configuration; the refusal comes with the stub call.
    ASSERT_EQ(__tuvexPushCallConfiguration(r.grid, r.block, r.dynamic_lds, nullptr), 0u);
    TUVEX_STUB_NAME(diverge_at_barrier)(out.get());
    ASSERT_EQ(tuvexDeviceSynchronize(), tuvexSuccess);
    EXPECT_EQ(faults(r.fault), 1u);
    // Together with the check above this proves that the one fault has the expected kind and that
    // no second kind was raised.
    EXPECT_EQ(all_faults(), 1u);
    for (uint64_t i = 0; i < 1024; ++i) ASSERT_EQ(out[i], 7u) << i;
}

TEST_P(Refused, TheStatusSaysInvalidConfiguration) {
    const Refusal& r = GetParam();
    DeviceBuffer<uint64_t> out(1);
    void* args[] = {&out};
    EXPECT_EQ(tuvexLaunchKernel(reinterpret_cast<const void*>(&TUVEX_STUB_NAME(diverge_at_barrier)), r.grid, r.block,
                                args, r.dynamic_lds, nullptr),
              tuvexErrorInvalidConfiguration);
}

INSTANTIATE_TEST_SUITE_P(Cases, Refused, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RuntimeTest, DynamicLdsThatWouldWrapTheSumIsRefused) {
    // With 8 KiB of static memory, this size makes the 64-bit sum exactly 0.
    DeviceBuffer<uint64_t> in(8), out(8, 7);
    // The helper reports success although the launch is refused, so the refusal has to be read
    // from the fault count. A check on the wrapped sum alone would see 0 bytes and accept it.
    ASSERT_TRUE(launch(&TUVEX_STUB_NAME(reverse_in_lds), {1, 1, 1}, {8, 1, 1}, SIZE_MAX - kReverseLdsBytes + 1, nullptr,
                       in.get(), out.get()));
    tuvexDeviceSynchronize();
    EXPECT_EQ(faults(tuvexctlFaultLdsTooLarge), 1u);
    EXPECT_EQ(out[0], 7u);
}

// The counterpart to the refusals above: both limits are inclusive.
TEST_F(RuntimeTest, TheLargestLegalLaunchRuns) {
    // Exactly 64 KiB of workgroup memory (static 8 KiB + dynamic 56 KiB) and the
    // kernel's largest block are accepted.
    const uint32_t n = kTestMaxBlock;
    DeviceBuffer<uint64_t> in(n), out(n);
    std::iota(&in[0], &in[0] + n, uint64_t{0});
    ASSERT_TRUE(launch(&TUVEX_STUB_NAME(reverse_in_lds), {1, 1, 1}, {n, 1, 1}, 65536 - kReverseLdsBytes, nullptr,
                       in.get(), out.get()));
    // The input is in[i] = i, so the first output is the last index.
    EXPECT_EQ(out.host()[0], n - 1);
    EXPECT_EQ(all_faults(), 0u);
}

}  // namespace
}  // namespace tuvex::test
