// The executors on their own, with hand-made launches: work-item order, barrier
// divergence, fresh workgroup memory, stack room, and the threaded executor
// running every workgroup exactly once.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <thread>
#include <vector>

#include "in_order_executor.h"
#include "kernel_codes.h"
#include "test_kernels.h"
#include "threaded_executor.h"
#include "workgroup_runner.h"

namespace tuvex::test {
namespace {

using rt::Dim3;
using rt::KernelLaunch;
using rt::WorkOrder;

// Records, per barrier phase, the order in which the work-items ran.
TUVEX_KERNEL void log_order(uint64_t phases, uint64_t* log) {
    uint64_t* next = log;  // log[0] counts the entries that follow
    for (uint64_t p = 0; p < phases; ++p) {
        // The atomic increment returns the old count, which gives each work-item its own slot: the
        // first one gets 0 and writes log[1]. The log needs 1 + items * phases elements.
        next[1 + __atomic_fetch_add(next, 1, __ATOMIC_RELAXED)] = local_id(0);
        // Holds back the next phase until every work-item has logged this one, so the entries of
        // phase p lie together.
        barrier();
    }
}

TUVEX_KERNEL void read_fresh_lds(uint64_t* out) {
    const uint64_t lid = local_id(0);
    // Each workgroup owns two runs of local_size slots, static memory first and dynamic second.
    // With 32 work-items, group 1 writes its static values from 64 and its dynamic values from 96.
    out[group_id(0) * 2 * local_size(0) + lid] = static_lds<uint64_t>()[lid];
    out[group_id(0) * 2 * local_size(0) + local_size(0) + lid] = dynamic_lds<uint64_t>()[lid];
    static_lds<uint64_t>()[lid] = 0;  // the next workgroup must not see this
    dynamic_lds<uint64_t>()[lid] = 0;
    barrier();
}

// Uses most of a work-item's stack, then waits at a barrier (its frame must survive).
TUVEX_KERNEL void deep_stack(uint64_t bytes, uint64_t* out) {
    // Volatile keeps the compiler from dropping the writes or assuming what the later reads
    // return.
    auto* frame = static_cast<volatile unsigned char*>(__builtin_alloca(bytes));
    // Touches the frame every 512 bytes with the work-item's own index, so stacks that overlap
    // would overwrite each other's marks.
    for (uint64_t i = 0; i < bytes; i += 512) frame[i] = static_cast<unsigned char>(local_id(0));
    // All work-items have filled their frames before any of them sums, so every stack is in use at
    // the same time.
    barrier();
    uint64_t sum = 0;
    for (uint64_t i = 0; i < bytes; i += 512) sum += frame[i];
    out[local_id(0)] = sum;
}


TEST(WorkgroupRunner, RunsWorkItemsInTheOrderAsked) {
    constexpr uint64_t n = 16, phases = 4;
    // Runs one workgroup with a fresh log and returns the local indices split by barrier phase.
    auto expect_order = [&](WorkOrder order, uint64_t seed) {
        std::vector<uint64_t> log(1 + n * phases);
        Launch l(code_of<&log_order>("log_order", 0, 1024), {1, 1, 1}, {n, 1, 1}, phases, log.data());
        l.launch.order = order;
        l.launch.seed = seed;
        EXPECT_TRUE(rt::WorkgroupRunner::for_this_thread().run(l.launch, 0));
        EXPECT_EQ(log[0], n * phases);
        std::vector<std::vector<uint64_t>> per_phase;
        // Skips the counter in log[0]; with 16 work-items, phase 1 is log[17] up to and including
        // log[32].
        for (uint64_t p = 0; p < phases; ++p) per_phase.emplace_back(log.begin() + 1 + p * n, log.begin() + 1 + (p + 1) * n);
        return per_phase;
    };
    std::vector<uint64_t> ascending(n);
    std::iota(ascending.begin(), ascending.end(), 0);
    std::vector<uint64_t> descending(ascending.rbegin(), ascending.rend());
    for (const auto& phase : expect_order(WorkOrder::in_order, 0)) EXPECT_EQ(phase, ascending);
    for (const auto& phase : expect_order(WorkOrder::reversed, 0)) EXPECT_EQ(phase, descending);

    auto random = expect_order(WorkOrder::random, 7);
    // Copies each phase, because sorting it in place would destroy the order that the checks below
    // compare.
    for (auto phase : random) {
        std::sort(phase.begin(), phase.end());
        EXPECT_EQ(phase, ascending);  // every work-item once per phase
    }
    EXPECT_NE(random[0], random[1]) << "the permutation changes at each barrier phase";
    EXPECT_NE(random[0], ascending);
    EXPECT_EQ(expect_order(WorkOrder::random, 7), random) << "one seed, one order";
    // The seeds are fixed, so these inequalities give the same result on every run and cannot fail
    // by chance.
    EXPECT_NE(expect_order(WorkOrder::random, 8)[0], random[0]);
}

TEST(WorkgroupRunner, ReportsDivergenceAndFinishesTheWorkgroup) {
    constexpr uint32_t n = 64;
    for (WorkOrder order : {WorkOrder::in_order, WorkOrder::reversed, WorkOrder::random}) {
        std::vector<uint64_t> out(n, 0);
        Launch l(code_of<&diverge_at_barrier>("diverge_at_barrier", 0, 1024), {1, 1, 1}, {n, 1, 1}, out.data());
        l.launch.order = order;
        // The return value reports divergence, yet the run must return and leave every work-item's
        // result in place.
        EXPECT_FALSE(rt::WorkgroupRunner::for_this_thread().run(l.launch, 0));
        for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(out[i], i % 2 == 0 ? 1u : 0u) << i;
    }
    // The runner is sound afterwards.
    std::vector<uint64_t> in(n), out(n);
    std::iota(in.begin(), in.end(), 0);
    Launch l(code_of<&reverse_in_lds>("reverse_in_lds", kReverseLdsBytes, 1024), {1, 1, 1}, {n, 1, 1}, in.data(), out.data());
    // Uses the same thread's runner again, so anything left over from the divergent runs would
    // disturb this result.
    EXPECT_TRUE(rt::WorkgroupRunner::for_this_thread().run(l.launch, 0));
    EXPECT_EQ(out, std::vector<uint64_t>(in.rbegin(), in.rend()));
}

TEST(WorkgroupRunner, EveryWorkgroupStartsWithGarbageInWorkgroupMemory) {
    constexpr uint32_t n = 32, groups = 3;
    std::vector<uint64_t> out(groups * 2 * n, 0);
    Launch l(code_of<&read_fresh_lds>("read_fresh_lds", n * 8, 1024), {groups, 1, 1}, {n, 1, 1}, out.data());
    // Static memory is sized by the kernel description above, dynamic memory by the launch, so it
    // is set separately.
    l.launch.dynamic_lds_bytes = n * 8;
    rt::run_in_order(l.launch);
    // Garbage here means all bits set. Each workgroup zeroes its memory before it ends, and out
    // starts at zero, so reused memory and slots never written both fail.
    for (uint64_t v : out) EXPECT_EQ(v, ~uint64_t{0});
}

TEST(WorkgroupRunner, WorkItemsHaveAtLeast64KiBOfStackPlusPrivateMemory) {
    constexpr uint32_t n = 8;
    std::vector<uint64_t> out(n);
    // Frames of nearly 64 KiB on the default stack, and 16 KiB more with private memory.
    for (auto [bytes, private_bytes] : {std::pair{56u * 1024, 0u}, std::pair{72u * 1024, 16384u}}) {
        Launch l(code_of<&deep_stack>("deep_stack", 0, 1024, private_bytes), {1, 1, 1}, {n, 1, 1}, uint64_t{bytes},
                 out.data());
        EXPECT_TRUE(rt::WorkgroupRunner::for_this_thread().run(l.launch, 0));
        // The kernel sums one mark per started 512 bytes: 112 marks for 56 KiB and 144 for 72 KiB.
        // Work-item 7 therefore expects 784 and then 1008.
        for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(out[i], i * ((bytes + 511) / 512)) << i;
    }
}

TEST(ThreadedExecutor, RunsEveryWorkgroupExactlyOnceOnEveryThreadCount) {
    // 555 workgroups of 16 work-items; 555 does not divide evenly among 8 threads.
    const Dim3 grid{37, 5, 3}, block{4, 2, 2};
    const uint64_t items = rt::volume(grid) * rt::volume(block);
    for (unsigned threads : {1u, 3u, 8u}) {
        rt::ThreadedExecutor pool(threads);
        std::vector<uint64_t> out(items, 0);
        Launch l(code_of<&stamp_ids>("stamp_ids", 0, 1024), grid, block, out.data());
        // The output is read straight after this call, so run must not return before the last
        // workgroup has finished.
        EXPECT_EQ(pool.run(l.launch).divergent_groups, 0u);
        for (uint64_t z = 0; z < grid.z * block.z; ++z)
            for (uint64_t y = 0; y < grid.y * block.y; ++y)
                for (uint64_t x = 0; x < grid.x * block.x; ++x) {
                    // Item (5, 3, 2) is in group 1 + 37 * (1 + 5 * 1) = 223 with local index 1 + 4
                    // * 1 = 5, so out[3573] must hold 2003006.
                    uint64_t group = x / block.x + grid.x * (y / block.y + grid.y * (z / block.z));
                    uint64_t local = x % block.x + block.x * (y % block.y + block.y * (z % block.z));
                    ASSERT_EQ(out[group * rt::volume(block) + local], x + 1000 * y + 1000000 * z + 1)
                        << threads << " threads, item " << x << "," << y << "," << z;
                }
    }
}

TEST(ThreadedExecutor, CountsDivergentWorkgroupsOfConcurrentLaunches) {
    // One pool serves two calling threads at once, and each call must get an outcome that counts
    // only its own launch.
    rt::ThreadedExecutor pool(4);
    constexpr uint32_t n = 16, groups = 50;
    std::vector<uint64_t> diverging(groups * n), reversed(groups * n), in(groups * n);
    std::iota(in.begin(), in.end(), 0);
    Launch bad(code_of<&diverge_at_barrier>("diverge_at_barrier", 0, 1024), {groups, 1, 1}, {n, 1, 1},
               diverging.data());
    Launch good(code_of<&reverse_in_lds>("reverse_in_lds", kReverseLdsBytes, 1024), {groups, 1, 1}, {n, 1, 1},
                in.data(), reversed.data());
    rt::LaunchOutcome bad_outcome, good_outcome;
    std::thread other([&] { bad_outcome = pool.run(bad.launch); });
    good_outcome = pool.run(good.launch);
    // bad_outcome is written by the other thread and may be read only after this join.
    other.join();
    EXPECT_EQ(bad_outcome.divergent_groups, groups);
    // The lowest index is expected, although workgroups on four threads can finish in any order.
    EXPECT_EQ(bad_outcome.first_divergent, 0u);
    EXPECT_EQ(good_outcome.divergent_groups, 0u);
    // Mirrors i within its workgroup of 16: for i = 20 the expected value is 16 + 15 - 4 = 27.
    for (uint64_t i = 0; i < groups * n; ++i) EXPECT_EQ(reversed[i], (i / n) * n + n - 1 - i % n);
}

}  // namespace
}  // namespace tuvex::test
