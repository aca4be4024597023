// The arrays of one side of a kernel step on the CPU device (an interleaved
// array or a planar pair, sentinel-filled, with a host copy to fill and
// compare), and the user callbacks the kernel tests install, which count every
// call per position. Used by the tests of the kernel families.
#pragma once

#include <atomic>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "device_buffer.h"
#include "launch/types.h"
#include "reference.h"

namespace vantor::testing {

using testhost::CplxL;

enum class Side { interleaved, planar };

// What the test callbacks saw; cb_data points here.
struct CallbackLog {
    static constexpr uint64_t kMagic = 0x5354434B48414D21ull;
    uint64_t magic = kMagic;
    const void* in_buffer = nullptr;
    const void* out_buffer = nullptr;
    std::unique_ptr<std::atomic<uint32_t>[]> loads, stores;
    size_t in_span = 0, out_span = 0;
    std::atomic<uint32_t> bad_calls{0};  // wrong buffer, data, shared_mem or offset

    void reset(const void* in, size_t in_n, const void* out, size_t out_n) {
        in_buffer = in;
        out_buffer = out;
        in_span = in_n;
        out_span = out_n;
        loads.reset(new std::atomic<uint32_t>[in_n]());
        stores.reset(new std::atomic<uint32_t>[out_n]());
    }
    // Positions loaded (stored) other than once where `expected` holds, or at
    // all elsewhere.
    size_t load_miscounts(const std::vector<bool>& expected) const { return miscounts(loads.get(), expected); }
    size_t store_miscounts(const std::vector<bool>& expected) const { return miscounts(stores.get(), expected); }

  private:
    static size_t miscounts(const std::atomic<uint32_t>* calls, const std::vector<bool>& expected) {
        size_t wrong = 0;
        for (size_t at = 0; at < expected.size(); ++at) wrong += calls[at] != (expected[at] ? 1u : 0u) ? 1 : 0;
        return wrong;
    }
};

template <typename T>
T test_load_callback(T* buffer, size_t offset, void* data, void* shared_mem) {
    auto* log = static_cast<CallbackLog*>(data);
    if (log->magic != CallbackLog::kMagic || buffer != log->in_buffer || shared_mem != nullptr ||
        offset >= log->in_span) {
        ++log->bad_calls;
        return T{};
    }
    ++log->loads[offset];
    return buffer[offset];
}

template <typename T>
void test_store_callback(T* buffer, size_t offset, T element, void* data, void* shared_mem) {
    auto* log = static_cast<CallbackLog*>(data);
    if (log->magic != CallbackLog::kMagic || buffer != log->out_buffer || shared_mem != nullptr ||
        offset >= log->out_span) {
        ++log->bad_calls;
        return;
    }
    ++log->stores[offset];
    buffer[offset] = element;
}

// One side's arrays: one array of T, or two of S.
template <typename S>
struct SideArrays {
    using T = TUVEX_vector_type<S, 2u>;
    Side side;
    size_t span;
    std::unique_ptr<testhost::DeviceBuffer<T>> interleaved;
    std::unique_ptr<testhost::DeviceBuffer<S>> re, im;
    std::vector<T> host_interleaved;
    std::vector<S> host_re, host_im;

    SideArrays(Side s, size_t n) : side(s), span(n) {
        if (side == Side::interleaved) {
            interleaved = std::make_unique<testhost::DeviceBuffer<T>>(n);
            host_interleaved = interleaved->download();
        } else {
            re = std::make_unique<testhost::DeviceBuffer<S>>(n);
            im = std::make_unique<testhost::DeviceBuffer<S>>(n);
            host_re = re->download();
            host_im = im->download();
        }
    }
    void* ptr(int i) const {
        if (side == Side::interleaved) return i == 0 ? static_cast<void*>(interleaved->get()) : nullptr;
        return i == 0 ? static_cast<void*>(re->get()) : static_cast<void*>(im->get());
    }
    void set(size_t at, CplxL v) {
        if (side == Side::interleaved) host_interleaved[at] = {static_cast<S>(v.real()), static_cast<S>(v.imag())};
        else host_re[at] = static_cast<S>(v.real()), host_im[at] = static_cast<S>(v.imag());
    }
    CplxL get(size_t at) const {
        if (side == Side::interleaved) return {host_interleaved[at].x, host_interleaved[at].y};
        return {host_re[at], host_im[at]};
    }
    void upload() {
        if (side == Side::interleaved) interleaved->upload(host_interleaved);
        else re->upload(host_re), im->upload(host_im);
    }
    // Replaces the host copy with the device contents; returns the positions whose
    // bytes differ from `before`.
    std::vector<bool> download_and_diff() {
        std::vector<bool> changed(span, false);
        if (side == Side::interleaved) {
            auto now = interleaved->download();
            for (size_t i = 0; i < span; ++i)
                changed[i] = std::memcmp(&now[i], &host_interleaved[i], sizeof(T)) != 0;
            host_interleaved = std::move(now);
        } else {
            auto now_re = re->download(), now_im = im->download();
            for (size_t i = 0; i < span; ++i)
                changed[i] = std::memcmp(&now_re[i], &host_re[i], sizeof(S)) != 0 ||
                             std::memcmp(&now_im[i], &host_im[i], sizeof(S)) != 0;
            host_re = std::move(now_re);
            host_im = std::move(now_im);
        }
        return changed;
    }
    std::vector<unsigned char> bytes() const {
        std::vector<unsigned char> b;
        auto append = [&](const void* p, size_t n) {
            auto c = static_cast<const unsigned char*>(p);
            b.insert(b.end(), c, c + n);
        };
        if (side == Side::interleaved) append(host_interleaved.data(), span * sizeof(T));
        else append(host_re.data(), span * sizeof(S)), append(host_im.data(), span * sizeof(S));
        return b;
    }
};

}  // namespace vantor::testing
