// Registration: module handles, the stub-to-kernel map, kernel lookup per
// target, and the registration log that load and unload order tests read.
#include <gtest/gtest.h>

#include "fake_container.h"
#include "kernel_codes.h"
#include "runtime_fixture.h"
#include "test_kernels.h"

namespace tuvex::test {
namespace {

// Passes `name` for both name parameters; the first one takes a mutable char*, hence the cast. The
// module handle goes through unchecked, so tests can hand in null or made-up handles.
void register_function(void** module, const void* stub, const char* name) {
    __tuvexRegisterFunction(module, stub, const_cast<char*>(name), name, ~0u, nullptr, nullptr, nullptr, nullptr,
                            nullptr);
}

// Switches the target between launches of one registered stub. The kernel is looked up for the
// target set at the time, so the same stub first fails and then runs.
TEST_F(RuntimeTest, TheTargetChoosesTheCodeObject) {
    DeviceBuffer<uint64_t> out(1);
    EXPECT_STREQ(tuvexctl_target(), "pexant:vorpel-");
    // The test container has no code object for runoka.
    ASSERT_EQ(tuvexctl_set_target("runoka"), 1);
    // launch() only reports whether the push worked, so it returns true even though no kernel is
    // found. The failure shows in the fault counter and in the untouched zero in out[0].
    ASSERT_TRUE(launch(&TUVEX_STUB_NAME(write_shape), {2, 1, 1}, {1, 1, 1}, 0, nullptr, uint64_t{0}, out.get()));
    tuvexDeviceSynchronize();
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(faults(tuvexctlFaultLookupFailed), 1u);
    ASSERT_EQ(tuvexctl_set_target("pexant:vorpel+"), 1);
    ASSERT_TRUE(launch(&TUVEX_STUB_NAME(write_shape), {2, 1, 1}, {1, 1, 1}, 0, nullptr, uint64_t{0}, out.get()));
    tuvexDeviceSynchronize();
    // Two workgroups of one work-item each: 2 * 1000 + 1 = 2001.
    EXPECT_EQ(out[0], 2001u);
    // Still 1: fault counts add up until they are reset, so the second launch added none.
    EXPECT_EQ(faults(tuvexctlFaultLookupFailed), 1u);
}

TEST_F(RuntimeTest, OnlyTheSevenTargetsAreAccepted) {
    // A name without its suffix sign, an empty name, a wrong sign for tevosh and a suffix on
    // qarnel are all refused. A refused call must leave the fixture's default target in place.
    for (const char* bad : {"pexant", "pexant:vorpel", "", "tevosh:vorpel+", "qarnel:vorpel-"}) {
        EXPECT_EQ(tuvexctl_set_target(bad), 0) << bad;
        EXPECT_STREQ(tuvexctl_target(), "pexant:vorpel-");
    }
    EXPECT_EQ(tuvexctl_set_target(nullptr), 0);
    // runoka is accepted here although the test module has no code object for it: setting a target
    // does not depend on what is registered.
    for (const char* good : {"runoka", "qarnel", "tevosh:vorpel-", "miluth:vorpel-", "sorvik:vorpel-", "pexant:vorpel+",
                             "pexant:vorpel-"}) {
        EXPECT_EQ(tuvexctl_set_target(good), 1) << good;
        EXPECT_STREQ(tuvexctl_target(), good);
    }
}

TEST_F(RuntimeTest, AKernelMissingFromItsCodeObjectIsReportedAtEachLaunch) {
    static const char wrapper[24] = {};
    fake_container_add(wrapper, {"pexant:vorpel-"}, {});  // a code object without kernels
    void** module = __tuvexRegisterFatBinary(wrapper);
    ASSERT_NE(module, nullptr);
    static const int stub = 0;
    // Registering a name that the code object lacks raises no fault by itself; the total of 2
    // below comes from the two launches alone.
    register_function(module, &stub, "absent_kernel");
    DeviceBuffer<uint64_t> out(1);
    void* args[] = {&out};
    // Launches twice to show that a failed lookup is counted again each time, not just at the
    // first attempt.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(tuvexLaunchKernel(&stub, {1, 1, 1}, {1, 1, 1}, args, 0, nullptr), tuvexErrorNoBinaryForTarget);
    EXPECT_EQ(faults(tuvexctlFaultLookupFailed), 2u);
    EXPECT_EQ(all_faults(), 2u);
    __tuvexUnregisterFatBinary(module);
}

TEST_F(RuntimeTest, UnregisteringReleasesTheModulesKernels) {
    static const char wrapper[24] = {};
    // The same kernel function under another name, so a launch through the new stub depends on
    // this module and not on the shared test module.
    fake_container_add(wrapper, {"pexant:vorpel-"}, {code_of<&write_shape>("shape_again", 0, 64)});
    void** module = __tuvexRegisterFatBinary(wrapper);
    static const int stub = 0;
    register_function(module, &stub, "shape_again");
    DeviceBuffer<uint64_t> out(1);
    uint64_t slot = 0;
    uint64_t* p = out.get();
    // Each entry is the address of an argument's value, in parameter order. The output pointer is
    // itself a value, so it needs the variable `p` to point at.
    void* args[] = {&slot, &p};
    EXPECT_EQ(tuvexLaunchKernel(&stub, {5, 1, 1}, {1, 1, 1}, args, 0, nullptr), tuvexSuccess);
    tuvexDeviceSynchronize();
    EXPECT_EQ(out[0], 5001u);
    __tuvexUnregisterFatBinary(module);
    // With its module gone the stub is unknown, which gives a different error from a known stub
    // whose kernel is missing for the target.
    EXPECT_EQ(tuvexLaunchKernel(&stub, {5, 1, 1}, {1, 1, 1}, args, 0, nullptr), tuvexErrorInvalidDeviceFunction);
    EXPECT_EQ(faults(tuvexctlFaultUnknownStub), 1u);
    __tuvexUnregisterFatBinary(module);  // again: the handle is stale now
    EXPECT_EQ(faults(tuvexctlFaultBadModule), 1u);
}

TEST_F(RuntimeTest, AStubRegisteredByTwoModulesOutlivesTheFirst) {
    // Two units may hold the same kernel instantiation: one stub address.
    static const char first[24] = {}, second[24] = {};
    // Two wrappers carry the same kernel name, and one stub address is registered with both
    // modules below.
    fake_container_add(first, {"pexant:vorpel-"}, {code_of<&write_shape>("shared_kernel", 0, 64)});
    fake_container_add(second, {"pexant:vorpel-"}, {code_of<&write_shape>("shared_kernel", 0, 64)});
    static const int stub = 0;
    void** a = __tuvexRegisterFatBinary(first);
    void** b = __tuvexRegisterFatBinary(second);
    register_function(a, &stub, "shared_kernel");
    register_function(b, &stub, "shared_kernel");
    // Removing the first module must not drop the mapping that the second still provides; the
    // launch below has to run and write 3 * 1000 + 1 = 3001.
    __tuvexUnregisterFatBinary(a);
    DeviceBuffer<uint64_t> out(1);
    uint64_t slot = 0;
    uint64_t* p = out.get();
    void* args[] = {&slot, &p};
    EXPECT_EQ(tuvexLaunchKernel(&stub, {3, 1, 1}, {1, 1, 1}, args, 0, nullptr), tuvexSuccess);
    tuvexDeviceSynchronize();
    EXPECT_EQ(out[0], 3001u);
    __tuvexUnregisterFatBinary(b);
    // Covers the whole sequence: neither the second registration of the stub nor either
    // unregistration may count as a fault.
    EXPECT_EQ(all_faults(), 0u);
}

TEST_F(RuntimeTest, NullAndUnknownModuleHandlesAreReported) {
    static const int stub = 0;
    EXPECT_EQ(__tuvexRegisterFatBinary(nullptr), nullptr);
    register_function(nullptr, &stub, "orphan");
    register_function(reinterpret_cast<void**>(0x12345670), &stub, "orphan");
    __tuvexUnregisterFatBinary(nullptr);
    // One fault each for the null wrapper, the null handle, the made-up handle and the null
    // unregistration.
    EXPECT_EQ(faults(tuvexctlFaultBadModule), 4u);
    EXPECT_EQ(all_faults(), 4u);
    void* args[] = {nullptr};
    // The two refused registrations must not have left a mapping for the stub behind.
    EXPECT_EQ(tuvexLaunchKernel(&stub, {1, 1, 1}, {1, 1, 1}, args, 0, nullptr), tuvexErrorInvalidDeviceFunction)
        << "nothing was registered";
}

TEST_F(RuntimeTest, TheRegistrationLogKeepsCallOrder) {
    static const char w1[24] = {}, w2[24] = {};
    static const int s1 = 0, s2 = 0, s3 = 0;
    // The shared test module registers before main and the fixture does not clear the log, so the
    // indexes below only hold after this call.
    tuvexctl_registration_clear();
    void** m1 = __tuvexRegisterFatBinary(w1);
    register_function(m1, &s1, "k1");
    register_function(m1, &s2, "k2");
    void** m2 = __tuvexRegisterFatBinary(w2);
    register_function(m2, &s3, "k3");
    // Unloads in the reverse of load order, so that a log sorted by module would not match.
    __tuvexUnregisterFatBinary(m2);
    __tuvexUnregisterFatBinary(m1);
    // Two module registrations, three functions and two unregistrations. It is an ASSERT because
    // the loop reads all seven entries.
    ASSERT_EQ(tuvexctl_registration_count(), 7u);
    struct Expected {
        tuvexctlRegistrationKind kind;
        const void* wrapper;
        void** module;
        const void* stub;
        const char* name;
    };
    // A wrapper is expected only on module registrations, and a stub only on function
    // registrations; elsewhere those fields must be null.
    const Expected expected[] = {
        {tuvexctlRegisterFatBinary, w1, m1, nullptr, nullptr}, {tuvexctlRegisterFunction, nullptr, m1, &s1, "k1"},
        {tuvexctlRegisterFunction, nullptr, m1, &s2, "k2"},    {tuvexctlRegisterFatBinary, w2, m2, nullptr, nullptr},
        {tuvexctlRegisterFunction, nullptr, m2, &s3, "k3"},    {tuvexctlUnregisterFatBinary, nullptr, m2, nullptr, nullptr},
        {tuvexctlUnregisterFatBinary, nullptr, m1, nullptr, nullptr},
    };
    for (size_t i = 0; i < 7; ++i) {
        tuvexctlRegistrationEvent e;
        ASSERT_TRUE(tuvexctl_registration_get(i, &e));
        EXPECT_EQ(e.kind, expected[i].kind) << i;
        EXPECT_EQ(e.wrapper, expected[i].wrapper) << i;
        EXPECT_EQ(e.module, expected[i].module) << i;
        EXPECT_EQ(e.stub, expected[i].stub) << i;
        // Only function events have an expected name; for the others device_name is left
        // unchecked.
        if (expected[i].name) {
            EXPECT_STREQ(e.device_name, expected[i].name) << i;
        }
    }
    EXPECT_NE(m1, m2);
    tuvexctlRegistrationEvent e;
    // Index 7 is one past the last event, so the call must return false.
    EXPECT_FALSE(tuvexctl_registration_get(7, &e));
}

}  // namespace
}  // namespace tuvex::test
