// What the runtime API tests share: the test kernels registered as one module
// of a hand-built container, a launch written as a launch function writes it,
// device buffers, and a fixture that puts the runtime back in its default modes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "test_module.h"
#include "tuvex/control.h"
#include "tuvex/runtime.h"

namespace tuvex::test {

// Push, then call the stub, as a launch function does; false when the push failed.
template <typename... P, typename... A>
bool launch(void (*stub)(P...), tuvexDim3 grid, tuvexDim3 block, size_t lds, ituvexStream_t stream, A... args) {
    if (__tuvexPushCallConfiguration(grid, block, lds, stream) != 0) return false;
    stub(static_cast<P>(args)...);
    return true;
}

// Managed device memory of `n` elements, zeroed, freed at scope end.
template <typename T>
class DeviceBuffer {
  public:
    explicit DeviceBuffer(size_t n, T fill = T{}) : n_(n) {
        void* p = nullptr;
        EXPECT_EQ(tuvexMallocManaged(&p, n * sizeof(T), tuvexMemAttachGlobal), tuvexSuccess);
        p_ = static_cast<T*>(p);
        for (size_t i = 0; i < n; ++i) p_[i] = fill;
    }
    DeviceBuffer(const DeviceBuffer&) = delete;
    DeviceBuffer& operator=(const DeviceBuffer&) = delete;
    ~DeviceBuffer() { tuvexFree(p_); }
    T* get() const { return p_; }
    T& operator[](size_t i) const { return p_[i]; }
    std::vector<T> host() const {
        std::vector<T> v(n_);
        EXPECT_EQ(tuvexMemcpy(v.data(), p_, n_ * sizeof(T), tuvexMemcpyDeviceToHost), tuvexSuccess);
        return v;
    }

  private:
    size_t n_;
    T* p_ = nullptr;
};

// Every test starts with no faults counted, and leaves the runtime in its
// default modes with no work queued.
class RuntimeTest : public ::testing::Test {
  protected:
    void SetUp() override { restore(); }
    void TearDown() override { restore(); }
    static void restore() {
        tuvexDeviceSynchronize();
        tuvexctl_set_record(0);
        tuvexctl_fail_pushes(0, 0);
        tuvexctl_set_memory_log(0);
        for (int c = 0; c < tuvexctlMemoryCallCount; ++c) tuvexctl_fail_memory(static_cast<tuvexctlMemoryCall>(c), 0, 0);
        tuvexctl_set_synchronous(0);
        tuvexctl_set_executor(tuvexctlExecutorThreaded);
        tuvexctl_set_order(tuvexctlOrderInOrder, 0);
        tuvexctl_set_host_threads(0);
        tuvexctl_set_target("pexant:vorpel-");
        tuvexctl_reset_faults();
    }
    static uint64_t faults(tuvexctlFault f) { return tuvexctl_fault_count(f); }
    static uint64_t all_faults() {
        uint64_t n = 0;
        for (int f = 0; f < tuvexctlFaultCount; ++f) n += tuvexctl_fault_count(static_cast<tuvexctlFault>(f));
        return n;
    }
};

}  // namespace tuvex::test
