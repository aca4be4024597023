// Test support for the real-data operations: calling an operation on record
// images, the two kernel executors, the log text a call writes to standard
// output and standard error, what the runtime records of a call in record mode,
// and counting user callbacks.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "launch/record_reading.h"
#include "launch/types.h"
#include "record_builder.h"
#include "twiddles.h"
#include "tuvex/control.h"
#include "tuvex/runtime.h"

// Launch shapes compare and print as (x, y, z); found by argument lookup.
inline bool operator==(const tuvexDim3& a, const tuvexDim3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline std::ostream& operator<<(std::ostream& os, const tuvexDim3& d) {
    return os << "(" << d.x << ", " << d.y << ", " << d.z << ")";
}

namespace vantor::testing {

using testhost::even_twiddles;

// Calls `op` on images of the node and record, then waits for the queued work.
inline void call_operation(LaunchFunction* op, const testhost::NodeFields& node, const testhost::RecordFields& rec) {
    testhost::LaunchRecordImage image(node, rec);
    op(image.data(), nullptr);
    tuvexDeviceSynchronize();
}

// The kernels' two executors: fast (loops over the work-items) and checking
// (one fiber per work-item in a random order, with garbage in workgroup memory
// and storage). A correct kernel gives bit-identical results on both.
enum class Executor { fast, checking };

inline const char* name_of(Executor e) { return e == Executor::fast ? "fast" : "checking"; }

class ExecutorScope {
  public:
    explicit ExecutorScope(Executor e, uint64_t seed = 7) : checking_(e == Executor::checking) {
        if (checking_) {
            tuvexctl_set_checking(1);
            tuvexctl_set_order(tuvexctlOrderRandom, seed);
        }
    }
    ~ExecutorScope() {
        if (checking_) {
            tuvexctl_set_checking(0);
            tuvexctl_set_order(tuvexctlOrderInOrder, 0);
        }
    }
    ExecutorScope(const ExecutorScope&) = delete;
    ExecutorScope& operator=(const ExecutorScope&) = delete;

  private:
    bool checking_;
};

// Everything written to file descriptors 1 and 2 while it lives (the log
// streams write there, and so does the runtime's fault report).
class CapturedOutput {
  public:
    CapturedOutput() {
        for (int fd : {1, 2}) {
            std::fflush(nullptr);
            files_[fd - 1] = std::tmpfile();
            saved_[fd - 1] = dup(fd);
            dup2(fileno(files_[fd - 1]), fd);
        }
    }
    ~CapturedOutput() { restore(); }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    std::string out() { return text(0); }
    std::string err() { return text(1); }

  private:
    void restore() {
        if (restored_) return;
        std::fflush(nullptr);
        for (int i = 0; i < 2; ++i) {
            dup2(saved_[i], i + 1);
            close(saved_[i]);
        }
        restored_ = true;
    }
    std::string text(int i) {
        restore();
        std::string s;
        std::rewind(files_[i]);
        char buf[256];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, files_[i])) > 0) s.append(buf, n);
        return s;
    }

    std::FILE* files_[2] = {};
    int saved_[2] = {};
    bool restored_ = false;
};

// The pushes and launches of one call in the runtime's record mode (nothing runs).
struct Recorded {
    std::vector<tuvexctlRecord> pushes, launches;

    // The launched kernel's demangled name, or "" when nothing was launched.
    std::string kernel() const { return launches.empty() ? "" : demangle(launches[0].device_name); }
    template <typename V>
    V arg(size_t offset) const {
        return arg_at<V>(launches.at(0), offset);
    }
};

inline Recorded record_call(LaunchFunction* op, const testhost::NodeFields& node, const testhost::RecordFields& rec) {
    tuvexctl_set_record(64);
    testhost::LaunchRecordImage image(node, rec);
    op(image.data(), nullptr);
    Recorded out;
    for (size_t i = 0; i < tuvexctl_record_count(); ++i) {
        tuvexctlRecord r;
        if (!tuvexctl_record_get(i, &r)) continue;
        (r.kind == tuvexctlRecordPush ? out.pushes : out.launches).push_back(r);
    }
    tuvexctl_set_record(0);
    return out;
}

// Recognisable fake addresses for record mode, where nothing runs: input pair
// 0x1100 / 0x1200, output pair 0x2100 / 0x2200, load callback 0x3100 (data
// 0x3110, 77 workgroup-memory bytes asked for), store callback 0x3200 (data
// 0x3210); a callback pointer only when asked for.
inline testhost::RecordFields fake_record(bool load, bool store) {
    testhost::RecordFields rec = fake_buffers();
    rec.load_cb_fn = load ? fake(0x3100) : nullptr;
    rec.load_cb_data = fake(0x3110);
    rec.load_cb_lds_bytes = 77;
    rec.store_cb_fn = store ? fake(0x3200) : nullptr;
    rec.store_cb_data = fake(0x3210);
    return rec;
}

// A grid of (0, 0, 0) expects nothing pushed or launched; any other one push
// of that grid and `block` without dynamic workgroup memory, and one launch of
// a kernel whose demangled name starts with `kernel`.
inline void expect_launch(const Recorded& r, tuvexDim3 grid, tuvexDim3 block, const std::string& kernel) {
    if (grid.x == 0) {
        EXPECT_TRUE(r.pushes.empty());
        EXPECT_TRUE(r.launches.empty());
        return;
    }
    ASSERT_EQ(r.pushes.size(), 1u);
    ASSERT_EQ(r.launches.size(), 1u);
    EXPECT_EQ(r.pushes[0].grid, grid);
    EXPECT_EQ(r.pushes[0].block, block);
    EXPECT_EQ(r.pushes[0].shared_mem, 0u);
    EXPECT_EQ(r.launches[0].grid, grid);
    EXPECT_EQ(r.kernel().rfind(kernel, 0), 0u) << r.kernel();
}

// What the test callbacks saw: the calls per element offset, and calls with
// a wrong buffer, data pointer, shared-memory pointer or offset. cb_data points here.
struct CallbackCounts {
    static constexpr uint64_t kMagic = 0x5245414C44415441ull;
    uint64_t magic = kMagic;
    const void* buffer = nullptr;
    size_t span = 0;
    std::unique_ptr<std::atomic<uint32_t>[]> calls;
    std::atomic<uint32_t> bad_calls{0};

    CallbackCounts(const void* b, size_t n) : buffer(b), span(n), calls(new std::atomic<uint32_t>[n]()) {}
    bool check(const void* b, size_t offset, void* shared_mem) {
        if (magic != kMagic || b != buffer || shared_mem != nullptr || offset >= span) {
            ++bad_calls;
            return false;
        }
        ++calls[offset];
        return true;
    }
    uint64_t total() const {
        uint64_t t = 0;
        for (size_t i = 0; i < span; ++i) t += calls[i];
        return t;
    }
};

// Callbacks that count, then read or write plainly (E: the real or complex element).
template <typename E>
E counting_load(E* buffer, size_t offset, void* data, void* shared_mem) {
    return static_cast<CallbackCounts*>(data)->check(buffer, offset, shared_mem) ? buffer[offset] : E{};
}
template <typename E>
void counting_store(E* buffer, size_t offset, E element, void* data, void* shared_mem) {
    if (static_cast<CallbackCounts*>(data)->check(buffer, offset, shared_mem)) buffer[offset] = element;
}

// A callback that must never be called: it counts into the data it is given.
template <typename E>
E forbidden_load(E*, size_t, void* data, void*) {
    ++static_cast<CallbackCounts*>(data)->bad_calls;
    return E{};
}
template <typename E>
void forbidden_store(E*, size_t, E, void* data, void*) {
    ++static_cast<CallbackCounts*>(data)->bad_calls;
}

// An error figure as test output records it: "1.234e-07".
inline std::string scientific(long double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3e", static_cast<double>(v));
    return buf;
}

// 2 x eps x max(1, log2 n): eps 2^-24 in single, 2^-53 in double precision.
inline long double error_bound(size_t n, bool double_precision, long double factor = 2) {
    const long double eps = double_precision ? std::ldexp(1.0L, -53) : std::ldexp(1.0L, -24);
    return factor * eps * std::max(1.0L, std::log2(static_cast<long double>(n)));
}

}  // namespace vantor::testing
