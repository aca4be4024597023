// Device memory for tests: allocated through the runtime, filled with a sentinel
// bit pattern, copied to and from the host with the runtime's copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "tuvex/runtime.h"

namespace vantor::testhost {

// Byte written to every byte of a fresh buffer; a float or double made of it is a
// NaN with a payload no computation produces, so "still the sentinel" is exact.
inline constexpr unsigned char kSentinelByte = 0xFB;

template <typename E>
class DeviceBuffer {
  public:
    explicit DeviceBuffer(size_t count) : count_(count) {
        void* p = nullptr;
        if (tuvexMalloc(&p, bytes()) != tuvexSuccess) throw std::bad_alloc();
        data_ = static_cast<E*>(p);
        fill_sentinel();
    }
    ~DeviceBuffer() { tuvexFree(data_); }
    DeviceBuffer(const DeviceBuffer&) = delete;
    DeviceBuffer& operator=(const DeviceBuffer&) = delete;

    E* get() const { return data_; }
    size_t size() const { return count_; }
    size_t bytes() const { return count_ * sizeof(E); }

    void fill_sentinel() {
        std::vector<unsigned char> s(bytes(), kSentinelByte);
        tuvexMemcpy(data_, s.data(), bytes(), tuvexMemcpyHostToDevice);
    }
    void upload(const std::vector<E>& host) {
        tuvexMemcpy(data_, host.data(), std::min(bytes(), host.size() * sizeof(E)), tuvexMemcpyHostToDevice);
    }
    // Waits for queued work (the copy does) and returns the contents.
    std::vector<E> download() const {
        std::vector<E> host(count_);
        tuvexMemcpy(host.data(), data_, bytes(), tuvexMemcpyDeviceToHost);
        return host;
    }

  private:
    size_t count_;
    E* data_ = nullptr;
};

// True when every byte of `value` is the sentinel byte.
template <typename E>
bool is_sentinel(const E& value) {
    unsigned char b[sizeof(E)];
    std::memcpy(b, &value, sizeof(E));
    for (unsigned char c : b)
        if (c != kSentinelByte) return false;
    return true;
}

}  // namespace vantor::testhost
