// The device buffers: the owning holder releases exactly what it allocated, the
// planar pair's device copy holds the two addresses, failures leave nothing
// owned, and the managed-memory switch is read once per element type (each
// switch case in a process of its own).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "auxiliary/common/device_buffers.h"
#include "memory_calls.h"

namespace vantor::testing {
namespace {

using ::testing::ElementsAre;
using Float2 = TUVEX_vector_type<float, 2u>;
using Double2 = TUVEX_vector_type<double, 2u>;

TEST(DeviceHolder, AnEmptyHolderMakesNoRuntimeCall) {
    MemoryCalls calls;
    { gpubuf_t<planar<Float2>> holder; }
    EXPECT_TRUE(calls.events().empty());
}

TEST(DeviceHolder, AllocatingAgainReleasesTheFirstAllocationFirst) {
    MemoryCalls calls;
    {
        gpubuf_t<planar<Double2>> holder;
        ASSERT_EQ(holder.alloc(16), tuvexSuccess);
        void* first = holder.data();
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(holder.alloc(48), tuvexSuccess);
        const auto events = calls.events();
        ASSERT_EQ(events.size(), 3u);
        EXPECT_EQ(events[1].call, tuvexctlMemoryFree);
        EXPECT_EQ(events[1].ptr, first);
        EXPECT_EQ(events[2].ptr, static_cast<void*>(holder.data()));
        EXPECT_EQ(calls.leaked(), 1);
    }
    EXPECT_THAT(describe(calls.events()), ElementsAre("malloc 16", "free", "malloc 48", "free"));
    EXPECT_EQ(calls.leaked(), 0);
}

// A failed allocation returns the runtime's status unchanged and leaves the
// holder empty, also when it owned memory before.
TEST(DeviceHolder, AFailedAllocationLeavesNothingOwned) {
    MemoryCalls calls;
    {
        gpubuf_t<planar<Float2>> holder;
        ASSERT_EQ(holder.alloc(16), tuvexSuccess);
        tuvexctl_fail_memory(tuvexctlMemoryMalloc, 0, 1, tuvexErrorLaunchFailure);
        EXPECT_EQ(holder.alloc(16), tuvexErrorLaunchFailure);
        EXPECT_EQ(holder.data(), nullptr);
        EXPECT_EQ(calls.leaked(), 0);
    }
    EXPECT_THAT(describe(calls.events()), ElementsAre("malloc 16", "free", "malloc 16 failed 719"));
}

template <typename T>
class PlanarPairCopy : public ::testing::Test {
  protected:
    using R = typename real_type<T>::type;
    // Two arrays that are never touched: only their addresses travel.
    R re_[4] = {}, im_[4] = {};
};
using ElementTypes = ::testing::Types<Float2, Double2>;
struct ElementTypeNames {
    template <typename T>
    static std::string GetName(int) {
        return sizeof(T) == 8 ? "single" : "double";
    }
};
TYPED_TEST_SUITE(PlanarPairCopy, ElementTypes, ElementTypeNames);

TYPED_TEST(PlanarPairCopy, HoldsTheTwoAddressesUntilItEnds) {
    MemoryCalls calls;
    void* device = nullptr;
    {
        cmplx_planar_device_buffer<TypeParam> pair(this->re_, this->im_);
        device = pair.data();
        ASSERT_NE(device, nullptr);
        planar<TypeParam> back{};
        ASSERT_EQ(tuvexMemcpy(&back, device, sizeof back, tuvexMemcpyDeviceToHost), tuvexSuccess);
        EXPECT_EQ(back.re, this->re_);
        EXPECT_EQ(back.im, this->im_);
    }
    const auto events = calls.events();
    EXPECT_THAT(describe(events), ElementsAre("malloc 16", "copy 16 kind 1", "copy 16 kind 2", "free"));
    EXPECT_EQ(events[1].ptr, device);
    EXPECT_EQ(events[3].ptr, device);
    EXPECT_EQ(calls.leaked(), 0);
}

TYPED_TEST(PlanarPairCopy, AFailedAllocationGivesNoPairAndCopiesNothing) {
    MemoryCalls calls;
    tuvexctl_fail_memory(tuvexctlMemoryMalloc, 0, 1, tuvexErrorMemoryAllocation);
    {
        cmplx_planar_device_buffer<TypeParam> pair(this->re_, this->im_);
        EXPECT_EQ(pair.data(), nullptr);
    }
    EXPECT_THAT(describe(calls.events()), ElementsAre("malloc 16 failed 2"));
}

TYPED_TEST(PlanarPairCopy, AFailedCopyGivesNoPairAndReleasesTheMemory) {
    MemoryCalls calls;
    tuvexctl_fail_memory(tuvexctlMemoryCopy, 0, 1, tuvexErrorInvalidValue);
    {
        cmplx_planar_device_buffer<TypeParam> pair(this->re_, this->im_);
        EXPECT_EQ(pair.data(), nullptr);
        EXPECT_EQ(calls.leaked(), 0);
    }
    // The empty allocation that releases the copy's memory asks for nothing.
    EXPECT_THAT(describe(calls.events()), ElementsAre("malloc 16", "copy 16 kind 1 failed 1", "free", "malloc 0"));
}

TYPED_TEST(PlanarPairCopy, AnExceptionLeavingTheCallReleasesTheCopy) {
    MemoryCalls calls;
    EXPECT_THROW(
        {
            cmplx_planar_device_buffer<TypeParam> pair(this->re_, this->im_);
            throw std::runtime_error("log stream failed");
        },
        std::runtime_error);
    EXPECT_EQ(calls.leaked(), 0);
}

// --- The managed-memory switch: one flag per element type, read on that type's
// first allocation. Each case runs in a freshly started process (the
// "threadsafe" death-test style re-executes this program), whatever ran before.

std::string kind_of(const tuvexctlMemoryEvent& e) {
    if (e.call == tuvexctlMemoryMallocManaged) return e.flags == tuvexMemAttachGlobal ? "managed" : "managed?";
    return e.call == tuvexctlMemoryMalloc ? "plain" : "other";
}

// Appends what one allocation of element type T used: "plain" or "managed".
template <typename T>
void allocate_once(std::string& seen) {
    MemoryCalls calls;
    gpubuf_t<planar<T>> holder;
    if (holder.alloc(16) != tuvexSuccess) {
        seen += "failed ";
        return;
    }
    seen += kind_of(calls.events().at(0)) + " ";
}

void expect_in_fresh_process(void (*run)(std::string&), const std::string& want) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::string seen;
            run(seen);
            std::fprintf(stderr, "seen: %s\n", seen.c_str());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "seen: " + want + "\n");
}

TEST(ManagedSwitch, UnsetSelectsPlainMemory) {
    expect_in_fresh_process(
        [](std::string& seen) {
            unsetenv("VANTOR_MALLOC_MANAGED");
            allocate_once<Float2>(seen);
            allocate_once<Double2>(seen);
        },
        "plain plain ");
}

TEST(ManagedSwitch, AnEmptyValueSelectsManagedMemory) {
    expect_in_fresh_process(
        [](std::string& seen) {
            setenv("VANTOR_MALLOC_MANAGED", "", 1);
            allocate_once<Float2>(seen);
            allocate_once<Double2>(seen);
        },
        "managed managed ");
}

// Setting the variable after single precision's first allocation changes only
// double precision, whose first allocation comes later; removing it afterwards
// changes nothing.
TEST(ManagedSwitch, IsReadOncePerElementType) {
    expect_in_fresh_process(
        [](std::string& seen) {
            unsetenv("VANTOR_MALLOC_MANAGED");
            allocate_once<Float2>(seen);
            setenv("VANTOR_MALLOC_MANAGED", "0", 1);
            allocate_once<Float2>(seen);
            allocate_once<Double2>(seen);
            unsetenv("VANTOR_MALLOC_MANAGED");
            allocate_once<Double2>(seen);
            allocate_once<Float2>(seen);
        },
        "plain plain managed managed plain ");
}

}  // namespace
}  // namespace vantor::testing
