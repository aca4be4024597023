// Per-call device memory of the auxiliary operations: `gpubuf_t`, the owning
// holder of one device allocation (plain or managed memory, by the
// VANTOR_MALLOC_MANAGED switch), and `cmplx_planar_device_buffer`, the device
// copy of one planar pointer pair that a kernel reads through a `planar<T>*`.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "auxiliary/common/planar.h"
#include "tuvex/runtime.h"

// Default visibility: alloc, the destructors, the switch and its once-guard are
// exported as weak definitions, one per element type, which the host library's
// inline copies share.
#pragma GCC visibility push(default)

// Owns at most one device allocation, released when the holder ends. T is the
// element the memory holds (planar<TUVEX_vector_type<float|double, 2u>>).
// Holders live in one call on one thread; they are neither copied nor moved, so
// an allocation is released exactly once.
template <typename T>
class gpubuf_t {
  public:
    gpubuf_t() = default;
    ~gpubuf_t();
    gpubuf_t(const gpubuf_t&) = delete;
    gpubuf_t& operator=(const gpubuf_t&) = delete;

    // Releases what the holder owns, then allocates `bytes` of device memory:
    // managed memory (attached globally) when VANTOR_MALLOC_MANAGED was set at
    // this instantiation's first call, plain device memory otherwise. Returns the
    // runtime's status; after a failure the holder owns nothing.
    tuvexError_t alloc(size_t bytes);

    // The device pointer; null while nothing is owned.
    T* data() const { return buf_; }

  private:
    T* buf_ = nullptr;
};

// The device copy of one planar pair {re, im}, made when the holder is built and
// released when it ends. data() is null when the copy could not be allocated or
// filled: a kernel must then not be launched with it.
// T: TUVEX_vector_type<float, 2u> or TUVEX_vector_type<double, 2u>.
template <typename T>
class cmplx_planar_device_buffer {
  public:
    cmplx_planar_device_buffer(typename real_type<T>::type* re, typename real_type<T>::type* im) {
        const planar<T> host{re, im};
        if (pair_.alloc(sizeof host) != tuvexSuccess) return;
        // The copy is complete when the call returns: the host pair may end here.
        // A copy that failed leaves the device pair unknown: give the memory back
        // (an allocation of no bytes owns nothing).
        if (tuvexMemcpy(pair_.data(), &host, sizeof host, tuvexMemcpyHostToDevice) != tuvexSuccess)
            pair_.alloc(0);
    }
    ~cmplx_planar_device_buffer();
    cmplx_planar_device_buffer(const cmplx_planar_device_buffer&) = delete;
    cmplx_planar_device_buffer& operator=(const cmplx_planar_device_buffer&) = delete;

    planar<T>* data() const { return pair_.data(); }

  private:
    gpubuf_t<planar<T>> pair_;
};

template <typename T>
tuvexError_t gpubuf_t<T>::alloc(size_t bytes) {
    // Read once per instantiation, under the language runtime's once-guard; any
    // value counts, the empty one included.
    static bool alloc_managed = std::getenv("VANTOR_MALLOC_MANAGED") != nullptr;
    if (buf_ != nullptr) {
        tuvexFree(buf_);
        buf_ = nullptr;
    }
    void* p = nullptr;
    const tuvexError_t status =
        alloc_managed ? tuvexMallocManaged(&p, bytes, tuvexMemAttachGlobal) : tuvexMalloc(&p, bytes);
    buf_ = status == tuvexSuccess ? static_cast<T*>(p) : nullptr;
    return status;
}

// The release does not wait for the kernel queued with the memory: the
// runtime's free waits for work queued before it.
template <typename T>
gpubuf_t<T>::~gpubuf_t() {
    if (buf_ != nullptr) {
        tuvexFree(buf_);
        buf_ = nullptr;
    }
}

template <typename T>
cmplx_planar_device_buffer<T>::~cmplx_planar_device_buffer() = default;

// The library's definitions (auxiliary/common/device_buffers.cpp) serve every user.
extern template class gpubuf_t<planar<TUVEX_vector_type<float, 2u>>>;
extern template class gpubuf_t<planar<TUVEX_vector_type<double, 2u>>>;
extern template class cmplx_planar_device_buffer<TUVEX_vector_type<float, 2u>>;
extern template class cmplx_planar_device_buffer<TUVEX_vector_type<double, 2u>>;

#pragma GCC visibility pop

static_assert(sizeof(gpubuf_t<planar<TUVEX_vector_type<float, 2u>>>) == 8, "one member: the device pointer");
static_assert(sizeof(cmplx_planar_device_buffer<TUVEX_vector_type<double, 2u>>) == 8, "one member: the holder");
