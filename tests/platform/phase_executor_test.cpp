// Phase kernels on the two executors: the fast one (loops over the work-items)
// and the checking one (a fiber per work-item, in the launch's order). A correct
// kernel gives one result on both; a kernel that reads in a phase what another
// work-item writes in the same phase is caught by the checking run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "in_order_executor.h"
#include "kernel_codes.h"
#include "threaded_executor.h"
#include "tuvex/phases.h"
#include "workgroup_runner.h"

namespace tuvex::test {
namespace {

using rt::Dim3;
using rt::KernelLaunch;
using rt::WorkOrder;

constexpr uint64_t kItems = 64;

uint64_t value_of(uint64_t group, uint64_t i) { return group * 1000 + i * 7 + 1; }

// Each work-item publishes a value in workgroup memory and keeps its own in
// per-work-item storage; after the barrier it adds its neighbour's.
TUVEX_KERNEL void rotate_through_lds(uint64_t* out) {
    Group g = this_group();
    uint64_t* lds = g.static_lds<uint64_t>();
    uint64_t* kept = g.storage<uint64_t>(g.items());
    const uint64_t n = g.items(), base = g.id() * n;
    g.each_item([&](uint64_t i) {
        lds[i] = value_of(g.id(), i);
        kept[i] = 3 * value_of(g.id(), i);
    });
    g.barrier();
    g.each_item([&](uint64_t i) { out[base + i] = kept[i] + lds[(i + 1) % n]; });
}

// The same with the barrier in the wrong place: the neighbour's value is read in
// the phase that writes it.
TUVEX_KERNEL void rotate_without_barrier(uint64_t* out) {
    Group g = this_group();
    uint64_t* lds = g.static_lds<uint64_t>();
    const uint64_t n = g.items(), base = g.id() * n;
    g.each_item([&](uint64_t i) { lds[i] = 0; });
    g.barrier();
    g.each_item([&](uint64_t i) {
        lds[i] = value_of(g.id(), i);
        out[base + i] = lds[(i + 1) % n];
    });
}

// Every index of a 3 x 5 x 7 space, a 2 x 9 one and a 13-long one adds 1 to its
// element of `out`, plus 1000 x the work-item that runs it when it runs as a
// fiber: an index run twice, never, or by another work-item shows.
constexpr uint64_t kSpace = 3 * 5 * 7 + 2 * 9 + 13;
inline uint64_t mark() {
    const WorkItem* item = detail::current_item;
    return 1 + (item ? 1000 * item->local_id[0] : 0);
}
TUVEX_KERNEL void mark_owners(uint64_t* out) {
    Group g = this_group();
    g.each(3, 5, 7, [&](uint64_t a, uint64_t b, uint64_t c) { out[(a * 5 + b) * 7 + c] += mark(); });
    g.each(2, 9, [&](uint64_t a, uint64_t b) { out[105 + a * 9 + b] += mark(); });
    g.each(13, [&](uint64_t a) { out[123 + a] += mark(); });
    g.barrier();
}

// Writes what the workgroup finds in its memory and storage before writing
// them, and the size of its dynamic workgroup memory.
TUVEX_KERNEL void read_fresh_memory(uint64_t* out) {
    Group g = this_group();
    uint64_t* storage = g.storage<uint64_t>(g.items());
    uint64_t* lds = g.static_lds<uint64_t>();
    g.each_item([&](uint64_t i) {
        out[3 * i] = lds[i];
        out[3 * i + 1] = storage[i];
        out[3 * i + 2] = g.dynamic_lds_bytes();
        lds[i] = 0;
        storage[i] = 0;
    });
}


struct ExecutorRun {
    bool checking;
    WorkOrder order;
    const char* name;
};
const ExecutorRun kRuns[] = {{false, WorkOrder::in_order, "fast"},
                     {true, WorkOrder::in_order, "checking_in_order"},
                     {true, WorkOrder::reversed, "checking_reversed"},
                     {true, WorkOrder::random, "checking_random"}};

template <auto Kernel>
std::vector<uint64_t> run_kernel(const ExecutorRun& run, uint64_t groups, size_t out_size, uint32_t lds = kItems * 8) {
    std::vector<uint64_t> out(out_size, 0);
    Launch l(code_of<Kernel, Form::phases>("k", lds, 1024), {static_cast<uint32_t>(groups), 1, 1},
             {kItems, 1, 1}, out.data());
    l.launch.checking = run.checking;
    l.launch.order = run.order;
    l.launch.seed = 5;
    rt::ThreadedExecutor pool(3);
    EXPECT_EQ(pool.run(l.launch).divergent_groups, 0u);
    return out;
}

TEST(PhaseExecutors, ACorrectKernelGivesOneResultOnEveryExecutor) {
    constexpr uint64_t groups = 5;
    std::vector<uint64_t> expected(groups * kItems);
    for (uint64_t g = 0; g < groups; ++g)
        for (uint64_t i = 0; i < kItems; ++i)
            expected[g * kItems + i] = 3 * value_of(g, i) + value_of(g, (i + 1) % kItems);
    for (const ExecutorRun& run : kRuns)
        EXPECT_EQ(run_kernel<&rotate_through_lds>(run, groups, groups * kItems), expected) << run.name;
}

TEST(PhaseExecutors, TheCheckingRunCatchesAReadOfWhatTheSamePhaseWrites) {
    constexpr uint64_t groups = 3;
    const auto fast = run_kernel<&rotate_without_barrier>(kRuns[0], groups, groups * kItems);
    EXPECT_EQ(run_kernel<&rotate_without_barrier>(kRuns[1], groups, groups * kItems), fast)
        << "in order, the fibers do what the loops do";
    EXPECT_NE(run_kernel<&rotate_without_barrier>(kRuns[2], groups, groups * kItems), fast) << "reversed";
    EXPECT_NE(run_kernel<&rotate_without_barrier>(kRuns[3], groups, groups * kItems), fast) << "random";
}

TEST(PhaseExecutors, EveryIndexRunsOnceOnItsOwningWorkItem) {
    for (const ExecutorRun& run : kRuns) {
        const auto out = run_kernel<&mark_owners>(run, 1, kSpace, 0);
        for (uint64_t k = 0; k < kSpace; ++k) {
            // Work-item w owns the w-th block of ceil(size / 64) indices.
            const uint64_t first = k < 105 ? 0 : k < 123 ? 105 : 123;
            const uint64_t size = k < 105 ? 105 : k < 123 ? 18 : 13;
            const uint64_t owner = (k - first) / ((size + kItems - 1) / kItems);
            EXPECT_EQ(out[k], 1 + (run.checking ? 1000 * owner : 0)) << run.name << " index " << k;
        }
    }
}

TEST(PhaseExecutors, OnlyTheCheckingRunFillsMemoryWithGarbage) {
    for (const ExecutorRun& run : kRuns) {
        std::vector<uint64_t> out(3 * kItems);
        Launch l(code_of<&read_fresh_memory, Form::phases>("k", kItems * 8, 1024), {1, 1, 1}, {kItems, 1, 1},
                 out.data());
        l.launch.checking = run.checking;
        l.launch.order = run.order;
        l.launch.dynamic_lds_bytes = 48;
        rt::WorkgroupRunner& runner = rt::WorkgroupRunner::for_this_thread();
        ASSERT_TRUE(runner.run(l.launch, 0));  // leaves zeros behind
        ASSERT_TRUE(runner.run(l.launch, 0));
        for (uint64_t i = 0; i < kItems; ++i) {
            const uint64_t fresh = run.checking ? ~uint64_t{0} : 0;
            EXPECT_EQ(out[3 * i], fresh) << run.name << " workgroup memory " << i;
            EXPECT_EQ(out[3 * i + 1], fresh) << run.name << " storage " << i;
            EXPECT_EQ(out[3 * i + 2], 48u) << run.name;
        }
    }
}

}  // namespace
}  // namespace tuvex::test
