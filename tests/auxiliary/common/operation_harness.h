// What the tests of the auxiliary operations share: calls in the runtime's
// record mode, what the process writes to standard output meanwhile (the log
// stream included), runs on the fast and on the checking executor, and a
// callback log that counts every call per offset.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launch/record_reading.h"
#include "launch/types.h"
#include "record_builder.h"
#include "tuvex/control.h"
#include "tuvex/runtime.h"
#include "vantor/log_stream.h"

namespace vantor::testing {

// The kernel's name with its template arguments, without the parameter list.
inline std::string kernel_of(const tuvexctlRecord& launch) {
    std::string s = demangle(launch.device_name);
    int depth = 0;  // the parameter list opens outside the template arguments
    size_t open = 0;
    for (; open < s.size(); ++open) {
        if (s[open] == '<') ++depth;
        else if (s[open] == '>') --depth;
        else if (s[open] == '(' && depth == 0) break;
    }
    s = s.substr(0, open);
    if (s.rfind("void ", 0) == 0) s = s.substr(5);
    return s;
}

struct Recording {
    std::vector<tuvexctlRecord> pushes, launches;
    std::string out;  // standard output, the calling thread's log stream flushed

    bool nothing_pushed() const { return pushes.empty() && launches.empty(); }
};

// The configuration every auxiliary operation pushes: `grid`, workgroups of 64
// threads, no dynamic workgroup memory, the record's stream.
inline void expect_push(const tuvexctlRecord& push, tuvexDim3 grid, ituvexStream_t stream) {
    EXPECT_EQ(push.grid.x, grid.x);
    EXPECT_EQ(push.grid.y, grid.y);
    EXPECT_EQ(push.grid.z, grid.z);
    EXPECT_EQ(push.block.x, 64u);
    EXPECT_EQ(push.block.y, 1u);
    EXPECT_EQ(push.block.z, 1u);
    EXPECT_EQ(push.shared_mem, 0u);
    EXPECT_EQ(push.stream, stream);
}

// Writes to file descriptor 1 between construction and text(): the C stream and
// the calling thread's log stream are flushed at both ends, so what either held
// before does not show and what they hold at the end does.
class StdoutCapture {
  public:
    StdoutCapture() {
        flush_all();
        file_ = std::tmpfile();
        saved_ = dup(1);
        dup2(fileno(file_), 1);
    }
    ~StdoutCapture() { restore(); }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // What reached descriptor 1 so far, without flushing anything.
    std::string delivered() {
        std::fflush(stdout);
        std::string s;
        std::rewind(file_);
        char buf[512];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) s.append(buf, n);
        return s;
    }
    // Everything written, after flushing both streams; ends the capture.
    std::string text() {
        flush_all();
        std::string s = delivered();
        restore();
        return s;
    }

  private:
    static void flush_all() {
        std::fflush(stdout);
        vantor_ostream::cout().flush();
    }
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
        saved_ = -1;
        std::fclose(file_);
    }
    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

// Record mode around each call, on a stream of the fixture's own.
class RecordedCalls : public InRecordMode<> {
  protected:
    // Calls `fn` on the image and returns every push and launch it made and
    // what it wrote to standard output.
    Recording call(LaunchFunction* fn, const testhost::LaunchRecordImage& image) {
        const size_t before = tuvexctl_record_count();
        Recording out;
        StdoutCapture capture;
        fn(image.data(), nullptr);
        out.out = capture.text();
        for (size_t i = before; i < tuvexctl_record_count(); ++i) {
            tuvexctlRecord r;
            if (!tuvexctl_record_get(i, &r)) continue;
            (r.kind == tuvexctlRecordPush ? out.pushes : out.launches).push_back(r);
        }
        return out;
    }
};

// The two ways the CPU device runs phase kernels. Checking runs one fiber per
// work-item in a random order with garbage-filled memory.
enum class Executor { fast, checking_random };

inline const char* executor_name(Executor e) { return e == Executor::fast ? "fast" : "checking_random"; }

// Selects an executor for its lifetime, then goes back to the executor and
// order the test program was started with (VANTOR_TEST_ORDER, as the test main
// reads it).
class ExecutorScope {
  public:
    explicit ExecutorScope(Executor e) {
        tuvexctl_set_checking(e == Executor::checking_random ? 1 : 0);
        if (e == Executor::checking_random) tuvexctl_set_order(tuvexctlOrderRandom, 20260117);
    }
    ~ExecutorScope() {
        const char* order = std::getenv("VANTOR_TEST_ORDER");
        auto is = [&](const char* name) { return order != nullptr && std::strcmp(order, name) == 0; };
        tuvexctl_set_checking(is("checking") ? 1 : 0);
        if (is("reversed")) tuvexctl_set_order(tuvexctlOrderReversed, 0);
        else if (is("random") || is("checking")) tuvexctl_set_order(tuvexctlOrderRandom, 20261217);
        else tuvexctl_set_order(tuvexctlOrderInOrder, 0);
    }
    ExecutorScope(const ExecutorScope&) = delete;
    ExecutorScope& operator=(const ExecutorScope&) = delete;
};

// Counts the calls of the test callbacks per offset of the array they were
// given; cb_data points here. Any call with another array, another cb_data, a
// shared-memory pointer or an offset beyond the array counts as bad.
struct CallbackLog {
    static constexpr uint64_t kMagic = 0x4155584341424C47ull;
    uint64_t magic = kMagic;
    const void* load_array = nullptr;
    const void* store_array = nullptr;
    size_t load_span = 0, store_span = 0;
    std::unique_ptr<std::atomic<uint32_t>[]> loads, stores;
    std::atomic<uint32_t> bad_calls{0};

    CallbackLog(const void* load_at, size_t load_n, const void* store_at, size_t store_n)
        : load_array(load_at), store_array(store_at), load_span(load_n), store_span(store_n),
          loads(new std::atomic<uint32_t>[load_n]()), stores(new std::atomic<uint32_t>[store_n]()) {}

    bool good(void* data, const void* array, const void* expected_array, size_t offset, size_t span,
              void* shared_mem) {
        if (data != this || magic != kMagic || array != expected_array || shared_mem != nullptr || offset >= span) {
            ++bad_calls;
            return false;
        }
        return true;
    }
};

// The test callbacks change what passes through them, so a result shows whether
// it went through a callback: a load doubles the element, a store negates it.
template <typename E>
E scale_by(E v, int c) {
    if constexpr (std::is_arithmetic_v<E>) return static_cast<E>(v * c);
    else return E{v.x * c, v.y * c};
}

template <typename E>
E doubling_load(E* buffer, size_t offset, void* data, void* shared_mem) {
    auto* log = static_cast<CallbackLog*>(data);
    if (!log->good(data, buffer, log->load_array, offset, log->load_span, shared_mem)) return E{};
    ++log->loads[offset];
    return scale_by(buffer[offset], 2);
}

template <typename E>
void negating_store(E* buffer, size_t offset, E element, void* data, void* shared_mem) {
    auto* log = static_cast<CallbackLog*>(data);
    if (!log->good(data, buffer, log->store_array, offset, log->store_span, shared_mem)) return;
    ++log->stores[offset];
    buffer[offset] = scale_by(element, -1);
}

}  // namespace vantor::testing
