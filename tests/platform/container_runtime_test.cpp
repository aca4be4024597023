// The runtime with real code containers: the test kernel library, packed by the
// build, is loaded and unloaded here; its kernels run on every target through
// the container reader, with the argument layout the container's metadata gives.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "tuvex/control.h"
#include "tuvex/runtime.h"

namespace {

// The kernels' device names and their stubs' symbols: mangled names of the
// functions in namespace tuvex::test.
constexpr const char* kReverseKernel = "_ZN5tuvex4test14reverse_in_ldsEPKmPm";
// The length prefix covers the stub's whole name: 27 is the 13 characters of "__tuvex_stub_" plus
// the 14 of "reverse_in_lds". A renamed kernel or a changed parameter list needs new strings here,
// or the lookup in SetUp returns null.
constexpr const char* kReverseStub = "_ZN5tuvex4test27__tuvex_stub_reverse_in_ldsEPKmPm";
constexpr const char* kMixedKernel = "_ZN5tuvex4test10mixed_argsEPKmjmPm";
constexpr const char* kMixedStub = "_ZN5tuvex4test23__tuvex_stub_mixed_argsEPKmjmPm";
// Must equal the number of kernels the test library registers. The tests also use it as an index:
// event 0 is the container, 1 to 11 are the kernels, and 12 is the unregistration after an unload.
constexpr size_t kKernelsInUnit = 11;

using ReverseStub = void (*)(const uint64_t*, uint64_t*);
using MixedStub = void (*)(const uint64_t*, uint32_t, uint64_t, uint64_t*);

// Loads the library for one test, noting the registration calls its load made.
class ContainerTest : public ::testing::Test {
  protected:
    // The event count is taken before dlopen, because the library registers itself while it loads.
    // A fatal failure in here makes gtest skip the test body but still run TearDown.
    void SetUp() override {
        tuvexctl_set_target("pexant:vorpel-");
        tuvexctl_reset_faults();
        first_event_ = tuvexctl_registration_count();
        library_ = dlopen(VANTOR_TEST_KERNEL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        reverse_ = reinterpret_cast<ReverseStub>(dlsym(library_, kReverseStub));
        mixed_ = reinterpret_cast<MixedStub>(dlsym(library_, kMixedStub));
        ASSERT_NE(reverse_, nullptr) << "stubs are exported";
        ASSERT_NE(mixed_, nullptr);
    }
    void TearDown() override {
        tuvexctl_set_record(0);
        // The handle is null when the load failed or when a test has already closed the library,
        // so it is not closed twice.
        if (library_) dlclose(library_);
    }
    // Takes an index relative to this test's load, since events from earlier tests may still
    // precede first_event_.
    tuvexctlRegistrationEvent event(size_t i) {
        tuvexctlRegistrationEvent e{};
        EXPECT_TRUE(tuvexctl_registration_get(first_event_ + i, &e)) << i;
        return e;
    }
    // Returns zeroed managed memory for n 64-bit values, which the host fills and reads directly.
    // The caller releases it with tuvexFree.
    static uint64_t* device(size_t n) {
        void* p = nullptr;
        EXPECT_EQ(tuvexMallocManaged(&p, n * sizeof(uint64_t), tuvexMemAttachGlobal), tuvexSuccess);
        std::memset(p, 0, n * sizeof(uint64_t));
        return static_cast<uint64_t*>(p);
    }

    size_t first_event_ = 0;
    void* library_ = nullptr;
    ReverseStub reverse_ = nullptr;
    MixedStub mixed_ = nullptr;
};

class OnEveryTarget : public ContainerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OnEveryTarget, KernelsRunWithTheirMetadatasArgumentLayout) {
    // SetUp has already loaded the library under another setting, so the target changes after
    // registration and before the first launch.
    ASSERT_EQ(tuvexctl_set_target(GetParam()), 1);
    constexpr uint32_t n = 128, groups = 5;
    uint64_t* in = device(n * groups);
    uint64_t* out = device(n * groups);
    std::iota(in, in + n * groups, uint64_t{1});
    // The pushed configuration applies to the stub call that follows, so the two must stay paired
    // and in this order: here 5 workgroups of 128 work-items.
    ASSERT_EQ(__tuvexPushCallConfiguration({groups, 1, 1}, {n, 1, 1}, 0, nullptr), 0u);
    reverse_(in, out);
    // A 4-byte scalar between 8-byte arguments: its padding and the next
    // argument's offset come from the container.
    uint64_t* sum = device(1);
    ASSERT_EQ(__tuvexPushCallConfiguration({1, 1, 1}, {1, 1, 1}, 0, nullptr), 0u);
    // The scalars need more than 16 and more than 32 bits, so a truncated value or one read from a
    // wrong offset changes the sum.
    mixed_(in, 0x10000, uint64_t{1} << 40, sum);
    // Both launches are queued by now; the host must wait here before it reads out and sum.
    ASSERT_EQ(tuvexDeviceSynchronize(), tuvexSuccess);
    // The input holds in[k] = k + 1, so the mirrored element in[g * n + n - 1 - i] equals g * n +
    // n - i. For g = 1 and i = 0 that is in[255] = 256.
    for (uint64_t g = 0; g < groups; ++g)
        for (uint64_t i = 0; i < n; ++i) ASSERT_EQ(out[g * n + i], g * n + n - i) << g << "," << i;
    // The leading 1 is in[0], the first value iota wrote.
    EXPECT_EQ(sum[0], 1 + 0x10000 + (uint64_t{1} << 40));
    for (int f = 0; f < tuvexctlFaultCount; ++f) EXPECT_EQ(tuvexctl_fault_count(static_cast<tuvexctlFault>(f)), 0u) << f;
    tuvexFree(in);
    tuvexFree(out);
    tuvexFree(sum);
}

INSTANTIATE_TEST_SUITE_P(Targets, OnEveryTarget,
                         ::testing::Values("runoka", "qarnel", "tevosh:vorpel-", "miluth:vorpel-", "sorvik:vorpel-",
                                           "pexant:vorpel+", "pexant:vorpel-"),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores. Spelling
                             // out the signs keeps the two pexant variants apart: "pexant:vorpel+"
                             // becomes "pexant_vorpelon" and "pexant:vorpel-" becomes
                             // "pexant_vorpeloff".
                             std::string name;
                             for (const char* c = info.param; *c; ++c)
                                 name += *c == ':' ? "_" : *c == '+' ? "on" : *c == '-' ? "off" : std::string(1, *c);
                             return name;
                         });

TEST_F(ContainerTest, TheLoadRegisteredTheContainerThenEveryKernelUnderItsStub) {
    // Fatal on a mismatch, because the loop below indexes events 1 to 11.
    ASSERT_EQ(tuvexctl_registration_count() - first_event_, 1 + kKernelsInUnit);
    tuvexctlRegistrationEvent module = event(0);
    EXPECT_EQ(module.kind, tuvexctlRegisterFatBinary);
    EXPECT_NE(module.wrapper, nullptr);
    ASSERT_NE(module.module, nullptr);
    bool saw_reverse = false;
    for (size_t i = 1; i <= kKernelsInUnit; ++i) {
        tuvexctlRegistrationEvent e = event(i);
        EXPECT_EQ(e.kind, tuvexctlRegisterFunction);
        EXPECT_EQ(e.module, module.module);
        if (std::strcmp(e.device_name, kReverseKernel) == 0) {
            saw_reverse = true;
            EXPECT_EQ(e.stub, reinterpret_cast<const void*>(reverse_));
        }
    }
    // Without this flag the loop would pass even if no event carried the kernel's name.
    EXPECT_TRUE(saw_reverse);
}

TEST_F(ContainerTest, UnloadingUnregistersTheContainerAndItsKernels) {
    // Read before the unload, to compare its module handle with the one in the unregistration
    // event.
    tuvexctlRegistrationEvent module = event(0);
    const void* stub = reinterpret_cast<const void*>(reverse_);
    ASSERT_EQ(dlclose(library_), 0);
    // Keeps TearDown from closing the handle again.
    library_ = nullptr;
    // One event more than after the load: the container is unregistered once, with no separate
    // event for each kernel.
    ASSERT_EQ(tuvexctl_registration_count() - first_event_, 2 + kKernelsInUnit);
    tuvexctlRegistrationEvent last = event(1 + kKernelsInUnit);
    EXPECT_EQ(last.kind, tuvexctlUnregisterFatBinary);
    EXPECT_EQ(last.module, module.module);
    // The address no longer names a kernel.
    uint64_t* out = device(1);
    void* args[] = {&out, &out};
    // Launches by address instead of calling the stub, whose code may no longer be mapped. The
    // address serves only as a lookup key.
    EXPECT_EQ(tuvexLaunchKernel(stub, {1, 1, 1}, {1, 1, 1}, args, 0, nullptr), tuvexErrorInvalidDeviceFunction);
    EXPECT_EQ(tuvexctl_fault_count(tuvexctlFaultUnknownStub), 1u);
    EXPECT_EQ(tuvexctl_fault_count(tuvexctlFaultBadModule), 0u);
    tuvexFree(out);
}

TEST_F(ContainerTest, RecordModeNamesTheKernelAndLaysOutItsArgumentsAsTheContainerSays) {
    tuvexctl_set_record(8);
    // Invented addresses with distinct byte patterns. The test compares only their recorded bytes
    // and relies on the launch being recorded, not run on them.
    const uint64_t* a = reinterpret_cast<const uint64_t*>(0x1111222233334444);
    uint64_t* d = reinterpret_cast<uint64_t*>(0x5555666677778888);
    ASSERT_EQ(__tuvexPushCallConfiguration({2, 1, 1}, {32, 1, 1}, 0, nullptr), 0u);
    mixed_(a, 0xdeadbeef, 42, d);
    tuvexctlRecord r;
    ASSERT_TRUE(tuvexctl_record_get(1, &r));
    EXPECT_EQ(r.kind, tuvexctlRecordLaunch);
    EXPECT_STREQ(r.device_name, kMixedKernel);
    // The layout is a at 0 to 7, b at 8 to 11, padding at 12 to 15, c at 16 to 23 and d at 24 to
    // 31.
    ASSERT_EQ(r.arg_bytes, 32u);
    const uint32_t b = 0xdeadbeef;
    const uint64_t c = 42;
    // Zero-filled because the comparison covers all 32 bytes, so the four padding bytes must be
    // recorded as zero too.
    unsigned char expected[32] = {};
    std::memcpy(expected, &a, 8);
    std::memcpy(expected + 8, &b, 4);
    std::memcpy(expected + 16, &c, 8);
    std::memcpy(expected + 24, &d, 8);
    EXPECT_EQ(std::memcmp(r.args, expected, 32), 0);
}

}  // namespace
