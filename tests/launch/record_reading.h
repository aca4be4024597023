// Reading what the runtime's record mode kept of a call (the launched kernel's
// demangled device name, values in its argument segment), the fake pointers a
// record carries where nothing behind them may be touched, and a fixture in
// record mode. Used by every test that observes calls in record mode.
#pragma once

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "record_builder.h"
#include "tuvex/control.h"
#include "tuvex/runtime.h"

namespace vantor::testing {

// The demangled text of a recorded device name; the name itself when it does
// not demangle.
inline std::string demangle(const char* name) {
    if (name == nullptr) return "(unknown stub)";
    int status = 0;
    char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string s = status == 0 ? text : name;
    std::free(text);
    return s;
}

// The value at byte `offset` of a recorded launch's argument segment.
template <typename V>
V arg_at(const tuvexctlRecord& rec, size_t offset) {
    V v{};
    std::memcpy(&v, rec.args + offset, sizeof(V));
    return v;
}

// Distinct, recognisable pointer values: record mode runs nothing, so nothing
// behind them is touched.
inline void* fake(uintptr_t v) { return reinterpret_cast<void*>(v); }

// A record whose buffers are fake: buf_in 0x1100 and 0x1200, buf_out 0x2100
// and 0x2200; every other field as a record starts.
inline testhost::RecordFields fake_buffers() {
    testhost::RecordFields r;
    r.buf_in[0] = fake(0x1100);
    r.buf_in[1] = fake(0x1200);
    r.buf_out[0] = fake(0x2100);
    r.buf_out[1] = fake(0x2200);
    return r;
}

// Record mode, and a stream of the fixture's own, around each test; `Base` is
// the fixture's GoogleTest base (plain or parameterised).
template <typename Base = ::testing::Test>
class InRecordMode : public Base {
  protected:
    void SetUp() override {
        tuvexctl_set_record(64);
        ASSERT_EQ(tuvexStreamCreate(&stream_), tuvexSuccess);
    }
    void TearDown() override {
        tuvexctl_set_record(0);
        tuvexStreamDestroy(stream_);
    }

    ituvexStream_t stream_ = nullptr;
};

}  // namespace vantor::testing
