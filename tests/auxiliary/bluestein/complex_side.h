// One complex array of a test, interleaved (one array of T) or planar (two
// arrays of the scalar), in device memory with a host copy that is filled,
// uploaded, downloaded and compared bit for bit. Used by the Bluestein tests.
#pragma once

#include <complex>
#include <cstddef>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

#include "device_buffer.h"
#include "launch/types.h"
#include "reference.h"

namespace vantor::testing {

using testhost::CplxL;

enum class Fmt { I, P };
inline std::ostream& operator<<(std::ostream& os, Fmt f) { return os << (f == Fmt::I ? "interleaved" : "planar"); }
inline uint32_t array_type(Fmt f) { return f == Fmt::I ? 0 : 1; }

template <typename S>
class ComplexSide {
  public:
    using T = TUVEX_vector_type<S, 2u>;

    // `n` elements, every one a sentinel until filled.
    ComplexSide(Fmt fmt, size_t n) : fmt_(fmt), n_(n) {
        if (fmt == Fmt::I) {
            interleaved_ = std::make_unique<testhost::DeviceBuffer<T>>(n);
        } else {
            re_buf_ = std::make_unique<testhost::DeviceBuffer<S>>(n);
            im_buf_ = std::make_unique<testhost::DeviceBuffer<S>>(n);
        }
        download();
    }

    Fmt fmt() const { return fmt_; }
    size_t size() const { return n_; }
    // The record's pointer pair: [0] the array (or real parts), [1] the imaginary parts.
    void* ptr(int i) const {
        if (fmt_ == Fmt::I) return i == 0 ? static_cast<void*>(interleaved_->get()) : nullptr;
        return i == 0 ? static_cast<void*>(re_buf_->get()) : static_cast<void*>(im_buf_->get());
    }

    CplxL get(size_t at) const { return {re_[at], im_[at]}; }
    void set(size_t at, CplxL v) {
        re_[at] = static_cast<S>(v.real());
        im_[at] = static_cast<S>(v.imag());
    }
    // Random values in [-1, 1) at every element.
    void fill_random(unsigned seed) {
        std::mt19937 gen(seed);
        std::uniform_real_distribution<double> d(-1.0, 1.0);
        for (size_t i = 0; i < n_; ++i) re_[i] = static_cast<S>(d(gen)), im_[i] = static_cast<S>(d(gen));
    }

    void upload() {
        if (fmt_ == Fmt::I) {
            std::vector<T> v(n_);
            for (size_t i = 0; i < n_; ++i) v[i] = {re_[i], im_[i]};
            interleaved_->upload(v);
        } else {
            re_buf_->upload(re_);
            im_buf_->upload(im_);
        }
    }
    // Waits for queued work and replaces the host copy with the device contents.
    void download() {
        if (fmt_ == Fmt::I) {
            const std::vector<T> v = interleaved_->download();
            re_.resize(n_), im_.resize(n_);
            for (size_t i = 0; i < n_; ++i) re_[i] = v[i].x, im_[i] = v[i].y;
        } else {
            re_ = re_buf_->download();
            im_ = im_buf_->download();
        }
    }

    bool same_bits(size_t at, const ComplexSide& other, size_t other_at) const {
        return std::memcmp(&re_[at], &other.re_[other_at], sizeof(S)) == 0 &&
               std::memcmp(&im_[at], &other.im_[other_at], sizeof(S)) == 0;
    }
    bool same_bits(const ComplexSide& other) const {
        return n_ == other.n_ && std::memcmp(re_.data(), other.re_.data(), n_ * sizeof(S)) == 0 &&
               std::memcmp(im_.data(), other.im_.data(), n_ * sizeof(S)) == 0;
    }
    bool is_sentinel(size_t at) const { return testhost::is_sentinel(re_[at]) && testhost::is_sentinel(im_[at]); }

  private:
    Fmt fmt_;
    size_t n_;
    std::unique_ptr<testhost::DeviceBuffer<T>> interleaved_;
    std::unique_ptr<testhost::DeviceBuffer<S>> re_buf_, im_buf_;
    std::vector<S> re_, im_;
};

}  // namespace vantor::testing
