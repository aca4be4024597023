// Device memory and streams: frees and copies wait for queued work, launches
// return before their kernels run, streams keep their order and run
// independently, destroyed streams are refused.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>

#include "runtime_fixture.h"
#include "test_kernels.h"

namespace tuvex::test {
namespace {

// Queues kernels that finish late, calls the function under test and reads the output right after
// it, so a call that returns too early shows as a missing 1 or a wrong sum. Where order between
// launches matters, a gate word set by the host holds a stream back. The remaining tests give the
// memory calls bad arguments, injected failures and a log, and compare statuses with fault counts.
TEST_F(RuntimeTest, FreeWaitsForTheQueuedKernelThatReadsTheBuffer) {
    constexpr uint64_t n = 1000;
    DeviceBuffer<uint64_t> out(2);
    void* in = nullptr;
    ASSERT_EQ(tuvexMalloc(&in, n * sizeof(uint64_t)), tuvexSuccess);
    std::vector<uint64_t> values(n);
    std::iota(values.begin(), values.end(), uint64_t{1});
    ASSERT_EQ(tuvexMemcpy(in, values.data(), n * sizeof(uint64_t), tuvexMemcpyHostToDevice), tuvexSuccess);
    ASSERT_TRUE(launch(&TUVEX_STUB_NAME(slow_sum), {1, 1, 1}, {1, 1, 1}, 0, nullptr, static_cast<const uint64_t*>(in), n,
                       uint64_t{100}, out.get()));
    ASSERT_EQ(tuvexFree(in), tuvexSuccess);
    // Read the results without any other synchronisation: the free waited.
    EXPECT_EQ(out[1], 1u) << "freed before the kernel ran";
    // The sum of 1 to 1000, 500500; any other value means the buffer changed while the kernel was
    // reading it.
    EXPECT_EQ(out[0], n * (n + 1) / 2);
}

TEST_F(RuntimeTest, ALaunchReturnsBeforeItsKernelRunsAndTheStreamKeepsItsOrder) {
    ituvexStream_t stream;
    ASSERT_EQ(tuvexStreamCreate(&stream), tuvexSuccess);
    DeviceBuffer<uint64_t> gate(1), first(1), second(8);
    ASSERT_TRUE(launch(&TUVEX_STUB_NAME(wait_for_gate), {1, 1, 1}, {1, 1, 1}, 0, stream,
                       static_cast<const uint64_t*>(gate.get()), first.get()));
    ASSERT_TRUE(launch(&TUVEX_STUB_NAME(write_shape), {4, 1, 1}, {2, 1, 1}, 0, stream, uint64_t{0}, second.get()));
    // Both launches have returned; the first waits for the gate, the second for the first.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Atomic loads, since a kernel that started too early would be writing these words from
    // another thread. The sleep gives such a kernel time to show itself.
    EXPECT_EQ(__atomic_load_n(&first[0], __ATOMIC_ACQUIRE), 0u);
    EXPECT_EQ(__atomic_load_n(&second[0], __ATOMIC_ACQUIRE), 0u);
    // Another stream is not held up by it.
    ituvexStream_t other;
    ASSERT_EQ(tuvexStreamCreate(&other), tuvexSuccess);
    DeviceBuffer<uint64_t> independent(1);
    ASSERT_TRUE(launch(&TUVEX_STUB_NAME(write_shape), {9, 1, 1}, {1, 1, 1}, 0, other, uint64_t{0}, independent.get()));
    // Must wait for this stream alone: the gate is opened only further down, so a wait for all
    // queued work would never return.
    ASSERT_EQ(tuvexStreamSynchronize(other), tuvexSuccess);
    EXPECT_EQ(independent[0], 9001u);

    // Opens the gate. Synchronising or destroying the first stream before this store would hang.
    __atomic_store_n(&gate[0], 1, __ATOMIC_RELEASE);
    ASSERT_EQ(tuvexStreamSynchronize(stream), tuvexSuccess);
    EXPECT_EQ(first[0], 1u);
    EXPECT_EQ(second[0], 4002u);
    EXPECT_EQ(tuvexStreamDestroy(stream), tuvexSuccess);
    EXPECT_EQ(tuvexStreamDestroy(other), tuvexSuccess);
}

TEST_F(RuntimeTest, EachStreamRunsItsLaunchesInOrder) {
    // Each launch reverses the previous launch's output: out of order, the
    // chain would end with another permutation.
    constexpr uint32_t n = 64, steps = 41;
    ituvexStream_t stream;
    ASSERT_EQ(tuvexStreamCreate(&stream), tuvexSuccess);
    DeviceBuffer<uint64_t> a(n), b(n);
    std::iota(&a[0], &a[0] + n, uint64_t{0});
    // Shift by a grid that changes each time, so that any reordering shows.
    for (uint32_t s = 0; s < steps; ++s) {
        // Even steps read a and write b, odd steps the other way round, so each launch reads what
        // the one before it wrote.
        uint64_t* from = s % 2 ? b.get() : a.get();
        uint64_t* to = s % 2 ? a.get() : b.get();
        // The block alternates between 64 and 63 items. Step 0 turns 0..63 into 63..0; step 1
        // reverses only the first 63 of those, giving 1..63, and leaves the old 63 in the last
        // place. Each such pair of steps moves the values down by one, so the final result depends
        // on all steps having run in order.
        ASSERT_TRUE(launch(&TUVEX_STUB_NAME(reverse_in_lds), {1, 1, 1}, {n - s % 2, 1, 1}, 0, stream,
                           static_cast<const uint64_t*>(from), to));
    }
    ASSERT_EQ(tuvexStreamSynchronize(stream), tuvexSuccess);
    // Reference: the same chain on the host.
    std::vector<uint64_t> x(n), y(n);
    // x stands for a and y for b. The start values of y do not matter, as step 0 writes all 64
    // elements.
    std::iota(x.begin(), x.end(), uint64_t{0});
    for (uint32_t s = 0; s < steps; ++s) {
        std::vector<uint64_t>& from = s % 2 ? y : x;
        std::vector<uint64_t>& to = s % 2 ? x : y;
        uint32_t m = n - s % 2;
        for (uint32_t i = 0; i < m; ++i) to[i] = from[m - 1 - i];
    }
    // 41 steps end with step 40, an even one, so the last output is in y and b. It starts with 63
    // in places 0 to 20 and falls to 20 in place 63.
    const std::vector<uint64_t>& last = steps % 2 ? y : x;
    EXPECT_EQ((steps % 2 ? b : a).host(), last);
    EXPECT_EQ(tuvexStreamDestroy(stream), tuvexSuccess);
}

TEST_F(RuntimeTest, SynchronousModeFinishesTheLaunchBeforeReturning) {
    tuvexctl_set_synchronous(1);
    DeviceBuffer<uint64_t> in(3, 5), out(2);
    ASSERT_TRUE(launch(&TUVEX_STUB_NAME(slow_sum), {1, 1, 1}, {1, 1, 1}, 0, nullptr,
                       static_cast<const uint64_t*>(in.get()), uint64_t{3}, uint64_t{30}, out.get()));
    // Nothing between the launch and this read waits for the kernel, so the result is here only if
    // the launch itself did.
    EXPECT_EQ(out[1], 1u);
    EXPECT_EQ(out[0], 15u);
}

TEST_F(RuntimeTest, ADestroyedStreamIsRefusedForEveryUse) {
    ituvexStream_t stream;
    ASSERT_EQ(tuvexStreamCreate(&stream), tuvexSuccess);
    // The gate starts at 1, already open; with a closed one the destroy below would wait for ever.
    DeviceBuffer<uint64_t> gate(1, 1), out(1);
    ASSERT_TRUE(launch(&TUVEX_STUB_NAME(wait_for_gate), {1, 1, 1}, {1, 1, 1}, 0, stream,
                       static_cast<const uint64_t*>(gate.get()), out.get()));
    ASSERT_EQ(tuvexStreamDestroy(stream), tuvexSuccess);
    EXPECT_EQ(out[0], 1u) << "destroying a stream finishes its work";

    // Cleared, so that a 1 at the end would betray a kernel run on the destroyed stream.
    out[0] = 0;
    // The helper still returns true: the refusal shows in the fault count, not in its result.
    ASSERT_TRUE(launch(&TUVEX_STUB_NAME(wait_for_gate), {1, 1, 1}, {1, 1, 1}, 0, stream,
                       static_cast<const uint64_t*>(gate.get()), out.get()));
    EXPECT_EQ(tuvexStreamSynchronize(stream), tuvexErrorInvalidHandle);
    EXPECT_EQ(tuvexStreamDestroy(stream), tuvexErrorInvalidHandle);
    EXPECT_EQ(tuvexStreamDestroy(nullptr), tuvexErrorInvalidHandle) << "the default stream stays";
    tuvexDeviceSynchronize();
    EXPECT_EQ(out[0], 0u);
    // One each for the launch, the synchronise, the second destroy and the destroy of the null
    // handle.
    EXPECT_EQ(faults(tuvexctlFaultBadStream), 4u);
    EXPECT_EQ(all_faults(), 4u);
    // A new stream gets a new handle, never the destroyed one.
    ituvexStream_t again;
    ASSERT_EQ(tuvexStreamCreate(&again), tuvexSuccess);
    EXPECT_NE(again, stream);
    EXPECT_EQ(tuvexStreamDestroy(again), tuvexSuccess);
}

// Every copy kind moves the bytes, and waits for the work queued before it.
class Copies : public RuntimeTest, public ::testing::WithParamInterface<tuvexMemcpyKind> {};

TEST_P(Copies, CopyWaitsForQueuedWork) {
    DeviceBuffer<uint64_t> in(4, 3), out(2), copy(2);
    ASSERT_TRUE(launch(&TUVEX_STUB_NAME(slow_sum), {1, 1, 1}, {1, 1, 1}, 0, nullptr,
                       static_cast<const uint64_t*>(in.get()), uint64_t{4}, uint64_t{30}, out.get()));
    // The source is the output of the kernel just queued, so a copy that did not wait would pick
    // up the values from before it finished.
    ASSERT_EQ(tuvexMemcpy(copy.get(), out.get(), 2 * sizeof(uint64_t), GetParam()), tuvexSuccess);
    // Four elements of 3.
    EXPECT_EQ(copy[0], 12u);
    EXPECT_EQ(copy[1], 1u);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, Copies,
                         ::testing::Values(tuvexMemcpyHostToHost, tuvexMemcpyHostToDevice, tuvexMemcpyDeviceToHost,
                                           tuvexMemcpyDeviceToDevice, tuvexMemcpyDefault));

TEST_F(RuntimeTest, MemoryMisuseIsReportedNotFatal) {
    void* p = nullptr;
    ASSERT_EQ(tuvexMalloc(&p, 100), tuvexSuccess);
    // The alignment of 256 holds even for a size that is no multiple of it.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 256, 0u);
    EXPECT_EQ(tuvexFree(p), tuvexSuccess);
    EXPECT_EQ(tuvexFree(p), tuvexErrorInvalidValue) << "freed twice";
    int on_stack = 0;
    EXPECT_EQ(tuvexFree(&on_stack), tuvexErrorInvalidValue);
    // Freeing null is allowed and counts no fault.
    EXPECT_EQ(tuvexFree(nullptr), tuvexSuccess);
    EXPECT_EQ(tuvexMallocManaged(&p, 8, 2), tuvexErrorInvalidValue);
    EXPECT_EQ(tuvexMemcpy(nullptr, &on_stack, 4, tuvexMemcpyHostToDevice), tuvexErrorInvalidValue);
    EXPECT_EQ(tuvexMemcpy(&on_stack, &on_stack, 4, static_cast<tuvexMemcpyKind>(9)), tuvexErrorInvalidValue);
    EXPECT_EQ(tuvexMalloc(nullptr, 8), tuvexErrorInvalidValue);
    // The second free, the free of a stack address, the bad managed flag, the null copy target,
    // the unknown copy kind and the null result pointer.
    EXPECT_EQ(faults(tuvexctlFaultBadArgument), 6u);
    // An empty request succeeds and yields null, so a null pointer alone does not mean failure;
    // the status does.
    ASSERT_EQ(tuvexMalloc(&p, 0), tuvexSuccess);
    EXPECT_EQ(p, nullptr);
}

// The memory-call log holds every call in order, with what it returned; a free
// is logged after the queued kernel that reads the memory has run.
TEST_F(RuntimeTest, MemoryLogHoldsEveryCallInOrder) {
    DeviceBuffer<uint64_t> out(2);
    // A baseline taken after out exists, so the later counts do not depend on what out itself
    // allocates.
    const size_t live = tuvexctl_live_allocations();
    tuvexctl_set_memory_log(16);
    void *plain = nullptr, *managed = nullptr;
    ASSERT_EQ(tuvexMalloc(&plain, 32), tuvexSuccess);
    ASSERT_EQ(tuvexMallocManaged(&managed, 8, tuvexMemAttachGlobal), tuvexSuccess);
    const uint64_t values[4] = {1, 2, 3, 4};
    ASSERT_EQ(tuvexMemcpy(plain, values, sizeof values, tuvexMemcpyHostToDevice), tuvexSuccess);
    EXPECT_EQ(tuvexctl_live_allocations(), live + 2);
    ASSERT_TRUE(launch(&TUVEX_STUB_NAME(slow_sum), {1, 1, 1}, {1, 1, 1}, 0, nullptr, static_cast<const uint64_t*>(plain),
                       uint64_t{4}, uint64_t{30}, out.get()));
    EXPECT_EQ(tuvexFree(plain), tuvexSuccess);
    EXPECT_EQ(tuvexFree(managed), tuvexSuccess);
    // Fails, yet is logged as the sixth event, and must not lower the number of live allocations
    // again.
    EXPECT_EQ(tuvexFree(managed), tuvexErrorInvalidValue);
    EXPECT_EQ(tuvexctl_live_allocations(), live);

    // Two allocations, one copy and three frees; the launch is not a memory call and leaves no
    // event.
    ASSERT_EQ(tuvexctl_memory_log_count(), 6u);
    tuvexctlMemoryEvent e[6];
    for (size_t i = 0; i < 6; ++i) ASSERT_TRUE(tuvexctl_memory_log_get(i, &e[i]));
    EXPECT_EQ(e[0].call, tuvexctlMemoryMalloc);
    EXPECT_EQ(e[0].ptr, plain);
    EXPECT_EQ(e[0].size, 32u);
    EXPECT_EQ(e[1].call, tuvexctlMemoryMallocManaged);
    EXPECT_EQ(e[1].flags, unsigned{tuvexMemAttachGlobal});
    EXPECT_EQ(e[2].call, tuvexctlMemoryCopy);
    EXPECT_EQ(e[2].ptr, plain);
    EXPECT_EQ(e[2].src, static_cast<const void*>(values));
    EXPECT_EQ(e[2].flags, unsigned{tuvexMemcpyHostToDevice});
    EXPECT_EQ(e[3].call, tuvexctlMemoryFree);
    EXPECT_EQ(e[3].ptr, plain);
    // No synchronise came before this read; the free of plain did the waiting.
    EXPECT_EQ(out[1], 1u) << "the free was logged before the kernel that reads the memory ran";
    EXPECT_EQ(e[5].status, unsigned{tuvexErrorInvalidValue});
    tuvexctl_reset_faults();
}

// Injected failures hit the next calls of their kind only, return the injected
// status and do nothing else.
TEST_F(RuntimeTest, InjectedMemoryFailuresDoNothing) {
    tuvexctl_fail_memory(tuvexctlMemoryMalloc, 1, tuvexErrorLaunchFailure);
    // Starts non-null, so the null checked below must have been written by the failing call.
    void* p = reinterpret_cast<void*>(uintptr_t{1});
    EXPECT_EQ(tuvexMalloc(&p, 8), tuvexErrorLaunchFailure);
    EXPECT_EQ(p, nullptr);
    ASSERT_EQ(tuvexMalloc(&p, 8), tuvexSuccess);
    // With an injected status of 0 the failing calls return tuvexErrorMemoryAllocation. The two
    // copies below use up the count of 2; the frees between them do not touch it.
    tuvexctl_fail_memory(tuvexctlMemoryCopy, 2, 0);
    uint64_t value = 7;
    EXPECT_EQ(tuvexMemcpy(p, &value, 8, tuvexMemcpyHostToDevice), tuvexErrorMemoryAllocation);
    tuvexctl_fail_memory(tuvexctlMemoryFree, 1, tuvexErrorInvalidValue);
    // The failed free leaves p allocated, so the later free of the same pointer succeeds.
    EXPECT_EQ(tuvexFree(p), tuvexErrorInvalidValue);
    EXPECT_EQ(tuvexMemcpy(p, &value, 8, tuvexMemcpyHostToDevice), tuvexErrorMemoryAllocation) << "still kept";
    EXPECT_EQ(tuvexFree(p), tuvexSuccess);
    // Injected failures are not misuse: even one returning tuvexErrorInvalidValue counts no fault.
    EXPECT_EQ(all_faults(), 0u);
}

TEST_F(RuntimeTest, HostThreadCountIsSettable) {
#ifdef VANTOR_TSAN
    // hardware_concurrency may return 0 when the number is unknown, hence the floor of 1. In this
    // build the default is also capped at 4.
    const unsigned per_core = std::min(std::max(1u, std::thread::hardware_concurrency()), 4u);
#else
    const unsigned per_core = std::max(1u, std::thread::hardware_concurrency());
#endif
    EXPECT_EQ(tuvexctl_host_threads(), per_core) << "one per core by default";
    tuvexctl_set_host_threads(3);
    EXPECT_EQ(tuvexctl_host_threads(), 3u);
    // The grid counts blocks: 100 blocks of 64 items need 6400 slots. A non-zero last slot shows
    // that three threads reached the end of the grid.
    DeviceBuffer<uint64_t> out(64 * 100);
    ASSERT_TRUE(launch(&TUVEX_STUB_NAME(hash_rounds), {100, 1, 1}, {64, 1, 1}, 0, nullptr, uint64_t{10}, out.get()));
    tuvexDeviceSynchronize();
    EXPECT_NE(out[64 * 100 - 1], 0u);
}

}  // namespace
}  // namespace tuvex::test
