// The launch path: per-thread configurations paired with their own stub calls,
// failing pushes, pops without pushes, unknown stubs, record mode.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "runtime_fixture.h"
#include "test_kernels.h"

namespace tuvex::test {
namespace {

// Launches kernels through their stubs and through the raw push, pop and launch calls, then checks
// the returned statuses, the fault counts and what the kernels wrote. For the launches here
// write_shape leaves grid.x * 1000 + block.x in the slot it is given, so one number tells which
// configuration a stub received. Kernels run after the launch returns, so output is read only
// after a device synchronise.
const void* stub_address(void (*stub)(uint64_t, uint64_t*)) { return reinterpret_cast<const void*>(stub); }

TEST_F(RuntimeTest, AFailedPushHoldsNothingAndItsLaunchFunctionLaunchesNothing) {
    DeviceBuffer<uint64_t> out(4);
    // Arms one failure with status 77. The helper must then return false without calling the stub,
    // which is why slot 0 still holds 0 at the end.
    tuvexctl_fail_pushes(1, 77);
    EXPECT_FALSE(launch(&TUVEX_STUB_NAME(write_shape), {3, 1, 1}, {2, 1, 1}, 0, nullptr, uint64_t{0}, out.get()));
    tuvexDim3 grid, block;
    size_t lds;
    ituvexStream_t stream;
    EXPECT_EQ(__tuvexPopCallConfiguration(&grid, &block, &lds, &stream), tuvexErrorMissingConfiguration)
        << "the failed push held nothing";
    // The next push is not failed again.
    EXPECT_TRUE(launch(&TUVEX_STUB_NAME(write_shape), {3, 1, 1}, {2, 1, 1}, 0, nullptr, uint64_t{1}, out.get()));
    tuvexDeviceSynchronize();
    EXPECT_EQ(out[0], 0u);
    // Grid 3 and block 2 give 3 * 1000 + 2.
    EXPECT_EQ(out[1], 3002u);
}

TEST_F(RuntimeTest, InjectedPushFailuresReturnTheirStatusOnAnyThread) {
    tuvexctl_fail_pushes(3, 5);
    std::vector<unsigned> status(4);
    for (int i = 0; i < 3; ++i) {
        // Each thread is joined before the next starts, so the three armed failures are used up
        // one by one, each on a new thread. The fourth push, on this thread, finds none left.
        std::thread([&, i] { status[i] = __tuvexPushCallConfiguration({1, 1, 1}, {1, 1, 1}, 0, nullptr); }).join();
    }
    status[3] = __tuvexPushCallConfiguration({1, 1, 1}, {1, 1, 1}, 0, nullptr);
    EXPECT_EQ(status, (std::vector<unsigned>{5, 5, 5, 0}));
    tuvexDim3 g, b;
    size_t l;
    ituvexStream_t s;
    // Takes back the one push that succeeded, the only configuration this thread holds.
    EXPECT_EQ(__tuvexPopCallConfiguration(&g, &b, &l, &s), tuvexSuccess);
}

TEST_F(RuntimeTest, PopWithoutPushIsReportedAndItsLaunchRefused) {
    DeviceBuffer<uint64_t> out(1);
    TUVEX_STUB_NAME(write_shape)(0, out.get());  // a stub called without a push
    tuvexDeviceSynchronize();
    EXPECT_EQ(faults(tuvexctlFaultPopWithoutPush), 1u);
    EXPECT_EQ(all_faults(), 1u) << "the refused launch is not reported a second time";
    EXPECT_EQ(out[0], 0u);
    // The thread is sound afterwards.
    EXPECT_TRUE(launch(&TUVEX_STUB_NAME(write_shape), {1, 1, 1}, {5, 1, 1}, 0, nullptr, uint64_t{0}, out.get()));
    tuvexDeviceSynchronize();
    EXPECT_EQ(out[0], 1005u);
}

TEST_F(RuntimeTest, NestedPushesPopInReverseOrder) {
    // A stub may be called while building the arguments of an outer launch.
    DeviceBuffer<uint64_t> out(2);
    // This outer configuration, grid 2, stays held while the launch below pushes grid 7 and its
    // stub pops it. The last stub call must then get grid 2 back, hence 2001 in slot 0 and 7001 in
    // slot 1.
    ASSERT_EQ(__tuvexPushCallConfiguration({2, 1, 1}, {1, 1, 1}, 0, nullptr), 0u);
    ASSERT_TRUE(launch(&TUVEX_STUB_NAME(write_shape), {7, 1, 1}, {1, 1, 1}, 0, nullptr, uint64_t{1}, out.get()));
    TUVEX_STUB_NAME(write_shape)(0, out.get());
    tuvexDeviceSynchronize();
    EXPECT_EQ(out[0], 2001u);
    EXPECT_EQ(out[1], 7001u);
}

TEST_F(RuntimeTest, PushesHeldWithoutTheirLaunchesAreBoundedAndReported) {
    // Counts the pushes accepted until the first refusal. The limit of 100 only ends the loop if
    // no push is refused; the exact bound is not tested.
    unsigned held = 0;
    while (held < 100 && __tuvexPushCallConfiguration({1, 1, 1}, {1, 1, 1}, 0, nullptr) == 0) ++held;
    EXPECT_LT(held, 100u);
    EXPECT_EQ(faults(tuvexctlFaultBadConfiguration), 1u);
    tuvexDim3 g, b;
    size_t l;
    ituvexStream_t s;
    // Each accepted push must still pop, which shows that the refused one displaced none of them.
    for (unsigned i = 0; i < held; ++i) ASSERT_EQ(__tuvexPopCallConfiguration(&g, &b, &l, &s), tuvexSuccess);
}

TEST_F(RuntimeTest, LaunchByAnUnknownAddressIsReported) {
    static const int not_a_stub = 0;
    DeviceBuffer<uint64_t> out(1);
    // A non-null array, so that the stub address is the one thing to refuse.
    void* args[] = {&out};
    EXPECT_EQ(tuvexLaunchKernel(&not_a_stub, {1, 1, 1}, {1, 1, 1}, args, 0, nullptr), tuvexErrorInvalidDeviceFunction);
    EXPECT_EQ(tuvexLaunchKernel(nullptr, {1, 1, 1}, {1, 1, 1}, args, 0, nullptr), tuvexErrorInvalidDeviceFunction);
    EXPECT_EQ(faults(tuvexctlFaultUnknownStub), 2u);
    // Equal to the count above, so neither call was reported as a second kind of fault too.
    EXPECT_EQ(all_faults(), 2u);
}

TEST_F(RuntimeTest, ALaunchWithoutItsArgumentArrayIsRefused) {
    // The stub is a known one here, so the refusal comes from the missing array.
    EXPECT_EQ(tuvexLaunchKernel(stub_address(&TUVEX_STUB_NAME(write_shape)), {1, 1, 1}, {1, 1, 1}, nullptr, 0, nullptr),
              tuvexErrorInvalidValue);
    EXPECT_EQ(faults(tuvexctlFaultBadArgument), 1u);
}

TEST_F(RuntimeTest, ConcurrentLaunchesPairEachPushWithItsOwnStub) {
    // Every thread pushes its own grid and names its own output slot; a push
    // paired with another thread's stub would write a wrong shape.
    constexpr unsigned threads = 8, launches = 200;
    DeviceBuffer<uint64_t> out(threads * launches);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (unsigned i = 0; i < launches; ++i) {
                // Thread 2 at launch 70 uses grid 3 and block 1 + 70 % 64 = 7, and so expects 3007
                // in slot 2 * 200 + 70 = 470. Blocks stay below 1000, so the two parts of the
                // number cannot run into each other.
                const uint32_t grid = 1 + t, block = 1 + i % 64;
                launch(&TUVEX_STUB_NAME(write_shape), {grid, 1, 1}, {block, 1, 1}, 0, nullptr,
                       uint64_t{t * launches + i}, out.get());
            }
        });
    }
    // The joins come before the synchronise, because it can wait only for launches already made.
    for (auto& th : pool) th.join();
    tuvexDeviceSynchronize();
    for (unsigned t = 0; t < threads; ++t)
        for (unsigned i = 0; i < launches; ++i)
            ASSERT_EQ(out[t * launches + i], (1 + t) * 1000 + 1 + i % 64) << t << "," << i;
    EXPECT_EQ(all_faults(), 0u);
}

TEST_F(RuntimeTest, RecordModeLogsPushesAndLaunchesAndRunsNothing) {
    DeviceBuffer<uint64_t> a(1, 5), d(1, 9);
    ituvexStream_t stream;
    ASSERT_EQ(tuvexStreamCreate(&stream), tuvexSuccess);
    tuvexctl_set_record(16);
    ASSERT_TRUE(launch(&TUVEX_STUB_NAME(mixed_args), {3, 2, 1}, {64, 1, 1}, 256, stream, a.get(), uint32_t{0xabcdef01},
                       uint64_t{0x1122334455667788}, d.get()));
    // The failed push is recorded, but its stub is not called, so it adds one record and not two:
    // push, launch, failed push.
    tuvexctl_fail_pushes(1, 4);
    EXPECT_FALSE(launch(&TUVEX_STUB_NAME(mixed_args), {1, 1, 1}, {1, 1, 1}, 0, nullptr, a.get(), uint32_t{0}, uint64_t{0},
                        d.get()));
    ASSERT_EQ(tuvexctl_record_count(), 3u);

    tuvexctlRecord push, launched, failed;
    ASSERT_TRUE(tuvexctl_record_get(0, &push));
    ASSERT_TRUE(tuvexctl_record_get(1, &launched));
    ASSERT_TRUE(tuvexctl_record_get(2, &failed));
    // One past the last record. The checks of failed further down rely on this refused call
    // leaving it unwritten.
    EXPECT_FALSE(tuvexctl_record_get(3, &failed));
    EXPECT_EQ(push.kind, tuvexctlRecordPush);
    EXPECT_EQ(push.status, 0u);
    EXPECT_EQ(push.grid.x, 3u);
    EXPECT_EQ(push.grid.y, 2u);
    EXPECT_EQ(push.block.x, 64u);
    EXPECT_EQ(push.shared_mem, 256u);
    EXPECT_EQ(push.stream, stream);

    EXPECT_EQ(launched.kind, tuvexctlRecordLaunch);
    EXPECT_EQ(launched.status, tuvexSuccess);
    EXPECT_EQ(launched.stub, reinterpret_cast<const void*>(&TUVEX_STUB_NAME(mixed_args)));
    EXPECT_STREQ(launched.device_name, "mixed_args");
    EXPECT_EQ(launched.grid.x, 3u);
    EXPECT_EQ(launched.grid.y, 2u);
    EXPECT_EQ(launched.grid.z, 1u);
    EXPECT_EQ(launched.block.x, 64u);
    EXPECT_EQ(launched.shared_mem, 256u);
    EXPECT_EQ(launched.stream, stream);
    // (const uint64_t*, uint32_t, uint64_t, uint64_t*): offsets 0, 8, 16, 24; 4 padding bytes after the scalar.
    ASSERT_EQ(launched.arg_bytes, 32u);
    // Zeroed first, so the comparison also demands zeros in the padding bytes 12 to 15.
    unsigned char expected[32] = {};
    uint64_t* pa = a.get();
    uint32_t b = 0xabcdef01;
    uint64_t c = 0x1122334455667788;
    uint64_t* pd = d.get();
    std::memcpy(expected, &pa, 8);
    std::memcpy(expected + 8, &b, 4);
    std::memcpy(expected + 16, &c, 8);
    std::memcpy(expected + 24, &pd, 8);
    EXPECT_EQ(std::memcmp(launched.args, expected, 32), 0);

    EXPECT_EQ(failed.kind, tuvexctlRecordPush);
    EXPECT_EQ(failed.status, 4u);

    // Record mode ends before the synchronise, so d still holding 9 shows that the recorded launch
    // was dropped and not merely held back.
    tuvexctl_set_record(0);
    ASSERT_EQ(tuvexDeviceSynchronize(), tuvexSuccess);
    EXPECT_EQ(d[0], 9u) << "nothing ran";
    EXPECT_EQ(tuvexStreamDestroy(stream), tuvexSuccess);
}

TEST_F(RuntimeTest, RecordModeLogsRefusedLaunchesWithTheirStatus) {
    static const int not_a_stub = 0;
    tuvexctl_set_record(4);
    DeviceBuffer<uint64_t> out(1);
    void* args[] = {&out};
    tuvexLaunchKernel(&not_a_stub, {1, 1, 1}, {1, 1, 1}, args, 0, nullptr);
    // A known stub, but a block of 512 is more than its kernel allows. Its record still names the
    // kernel, while that of the unknown stub has a null name. Both launches bypass the push call,
    // so they are records 0 and 1.
    tuvexLaunchKernel(reinterpret_cast<const void*>(&TUVEX_STUB_NAME(diverge_at_barrier)), {1, 1, 1}, {512, 1, 1},
                      args, 0, nullptr);
    tuvexctlRecord r;
    ASSERT_TRUE(tuvexctl_record_get(0, &r));
    EXPECT_EQ(r.status, tuvexErrorInvalidDeviceFunction);
    EXPECT_EQ(r.device_name, nullptr);
    ASSERT_TRUE(tuvexctl_record_get(1, &r));
    EXPECT_EQ(r.status, tuvexErrorInvalidConfiguration);
    EXPECT_STREQ(r.device_name, "diverge_at_barrier");
    EXPECT_EQ(faults(tuvexctlFaultUnknownStub), 1u);
    EXPECT_EQ(faults(tuvexctlFaultBlockTooLarge), 1u);
}

TEST_F(RuntimeTest, TheRecordRingKeepsTheNewestRecords) {
    tuvexctl_set_record(4);
    int held = 0;
    for (uint32_t i = 0; i < 10; ++i) {
        // The grid carries the push's number plus one, which identifies each record when it is
        // read back.
        tuvexDim3 g{i + 1, 1, 1}, b{1, 1, 1};
        held += __tuvexPushCallConfiguration(g, b, 0, nullptr) == 0;
        if (held == 4) {  // keep within the configurations a thread may hold
            // Pops are not recorded, so they leave the count of 10 below alone. When every push
            // succeeds this runs after i = 3 and i = 7, and two configurations remain for the last
            // loop.
            for (; held > 0; --held) __tuvexPopCallConfiguration(&g, &b, nullptr, nullptr);
        }
    }
    // The count covers all records ever made, and indices keep counting from the first one. With
    // room for 4 of 10, records 6 to 9 remain and 5 is gone.
    EXPECT_EQ(tuvexctl_record_count(), 10u);
    tuvexctlRecord r;
    EXPECT_FALSE(tuvexctl_record_get(5, &r)) << "overwritten";
    for (size_t i = 6; i < 10; ++i) {
        ASSERT_TRUE(tuvexctl_record_get(i, &r));
        EXPECT_EQ(r.grid.x, i + 1);
    }
    tuvexDim3 g, b;
    for (; held > 0; --held) __tuvexPopCallConfiguration(&g, &b, nullptr, nullptr);
}

}  // namespace
}  // namespace tuvex::test
