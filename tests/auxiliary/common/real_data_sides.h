// One side of a real-data operation's data in tests: one array of complex
// elements, one of real elements, or a planar pair, in device memory filled
// with the sentinel, with a host image to fill, read and compare byte for byte.
#pragma once

#include <complex>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "device_buffer.h"
#include "launch/types.h"
#include "reference.h"

namespace vantor::testing {

using testhost::CplxL;

enum class Layout { complex, real, planar };

// The host image of a side; fresh images hold the sentinel in every byte.
template <typename S>
struct HostSide {
    using T = TUVEX_vector_type<S, 2u>;
    Layout layout;
    size_t span;
    std::vector<T> c;
    std::vector<S> re, im;

    HostSide(Layout l, size_t n) : layout(l), span(n) {
        if (layout == Layout::complex) {
            c.resize(n);
            std::memset(c.data(), testhost::kSentinelByte, n * sizeof(T));
        } else {
            re.resize(n);
            std::memset(re.data(), testhost::kSentinelByte, n * sizeof(S));
            if (layout == Layout::planar) im = re;
        }
    }
    // A real side takes only the real part.
    void set(size_t at, CplxL v) {
        const S x = static_cast<S>(v.real()), y = static_cast<S>(v.imag());
        if (layout == Layout::complex) c[at] = {x, y};
        else if (layout == Layout::real) re[at] = x;
        else re[at] = x, im[at] = y;
    }
    CplxL get(size_t at) const {
        if (layout == Layout::complex) return {c[at].x, c[at].y};
        if (layout == Layout::real) return {re[at], 0};
        return {re[at], im[at]};
    }
    // Element i holds the same bytes in both images.
    bool same_at(const HostSide& other, size_t i) const {
        if (layout == Layout::complex) return std::memcmp(&c[i], &other.c[i], sizeof(T)) == 0;
        const bool same_re = std::memcmp(&re[i], &other.re[i], sizeof(S)) == 0;
        return layout == Layout::real ? same_re : same_re && std::memcmp(&im[i], &other.im[i], sizeof(S)) == 0;
    }
    std::vector<unsigned char> bytes() const {
        std::vector<unsigned char> b;
        auto append = [&](const void* p, size_t n) {
            auto u = static_cast<const unsigned char*>(p);
            b.insert(b.end(), u, u + n);
        };
        append(c.data(), c.size() * sizeof(T));
        append(re.data(), re.size() * sizeof(S));
        append(im.data(), im.size() * sizeof(S));
        return b;
    }
};

// A side in device memory with its host image.
template <typename S>
class DeviceSide {
  public:
    using T = TUVEX_vector_type<S, 2u>;
    HostSide<S> host;

    DeviceSide(Layout l, size_t n) : host(l, n) {
        if (l == Layout::complex) {
            c_ = std::make_unique<testhost::DeviceBuffer<T>>(n);
        } else {
            re_ = std::make_unique<testhost::DeviceBuffer<S>>(n);
            if (l == Layout::planar) im_ = std::make_unique<testhost::DeviceBuffer<S>>(n);
        }
    }
    // Element 0 of the record's buffer pair, or element 1 (planar only, else null).
    void* ptr(int i) const {
        if (c_) return i == 0 ? c_->get() : nullptr;
        if (i == 0) return re_->get();
        return im_ ? im_->get() : nullptr;
    }
    void upload() {
        if (c_) c_->upload(host.c);
        if (re_) re_->upload(host.re);
        if (im_) im_->upload(host.im);
    }
    // Waits for queued work (the copies do).
    void download() {
        if (c_) host.c = c_->download();
        if (re_) host.re = re_->download();
        if (im_) host.im = im_->download();
    }

  private:
    std::unique_ptr<testhost::DeviceBuffer<T>> c_;
    std::unique_ptr<testhost::DeviceBuffer<S>> re_, im_;
};

}  // namespace vantor::testing
