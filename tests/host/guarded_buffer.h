// Read-only device memory for tests that ends where readable memory ends: the
// last element sits right before an inaccessible page, so a kernel that reads
// past the end of a table (or writes into it) faults at once. Device memory is
// host memory on the CPU device, so kernels take these addresses as they are.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

namespace vantor::testhost {

template <typename E>
class GuardedBuffer {
  public:
    // A copy of `data`; with no data, get() is the inaccessible page itself.
    explicit GuardedBuffer(const std::vector<E>& data) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t bytes = data.size() * sizeof(E);
        data_pages_ = (bytes + page - 1) / page * page;
        mapped_ = data_pages_ + page;
        void* p = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        base_ = static_cast<std::byte*>(p);
        data_ = reinterpret_cast<E*>(base_ + data_pages_ - bytes);
        if (bytes != 0) std::memcpy(data_, data.data(), bytes);
        mprotect(base_, data_pages_, PROT_READ);
        mprotect(base_ + data_pages_, page, PROT_NONE);
    }
    ~GuardedBuffer() { munmap(base_, mapped_); }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    E* get() const { return data_; }

  private:
    std::byte* base_ = nullptr;
    size_t mapped_ = 0;
    size_t data_pages_ = 0;
    E* data_ = nullptr;
};

}  // namespace vantor::testhost
