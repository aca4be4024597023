// Public entry points of device memory. Device memory is host memory; the
// runtime keeps the allocations it made, so that a bad free is reported, not
// fatal, and logs every call while tests ask for it.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include <sys/mman.h>

#include "device.h"
#include "faults.h"
#include "memory_log.h"
#include "tuvex/runtime.h"

namespace tuvex::rt {
namespace {

// Device allocations start on this boundary, as a GPU's do: kernels may rely on it.
constexpr size_t kAllocationAlignment = 256;

// Allocations of a huge page or more start on a huge-page boundary, fill whole
// huge pages and ask the kernel for them. A kernel that walks a matrix across
// its rows (a transpose reads 64 rows of a tile, each a few cache lines long)
// touches a new small page at nearly every row, and on the CPU device the
// address translation misses cost it about as much as the memory itself. A
// hint only: where the system gives no huge pages, nothing changes.
constexpr size_t kHugePage = size_t{2} << 20;

struct Allocations {
    std::mutex mutex;
    std::unordered_map<void*, size_t> sizes;
};
Allocations& allocations() {
    static auto* a = new Allocations;  // never destroyed: frees may come during exit
    return *a;
}

tuvexError_t allocate_unlogged(void** ptr, size_t size, tuvexctlMemoryCall call, const char* who) {
    if (!ptr) {
        report(Fault::bad_argument, "%s: null result pointer", who);
        return tuvexErrorInvalidValue;
    }
    *ptr = nullptr;
    if (uint32_t injected = take_memory_failure(call)) return static_cast<tuvexError_t>(injected);
    if (size == 0) return tuvexSuccess;
    const size_t alignment = size >= kHugePage ? kHugePage : kAllocationAlignment;
    size_t rounded = (size + alignment - 1) / alignment * alignment;
    if (rounded < size) return tuvexErrorMemoryAllocation;
    void* p = std::aligned_alloc(alignment, rounded);
    if (!p) return tuvexErrorMemoryAllocation;
    if (alignment == kHugePage) madvise(p, rounded, MADV_HUGEPAGE);
    Allocations& a = allocations();
    std::lock_guard<std::mutex> lock(a.mutex);
    a.sizes.emplace(p, size);
    *ptr = p;
    return tuvexSuccess;
}

tuvexError_t allocate(void** ptr, size_t size, tuvexctlMemoryCall call, unsigned int flags, const char* who) {
    const tuvexError_t status = allocate_unlogged(ptr, size, call, who);
    log_memory_call({call, static_cast<uint32_t>(status), ptr ? *ptr : nullptr, nullptr, size, flags});
    return status;
}

}  // namespace
}  // namespace tuvex::rt

using namespace tuvex::rt;

extern "C" {

tuvexError_t tuvexMalloc(void** ptr, size_t size) { return allocate(ptr, size, tuvexctlMemoryMalloc, 0, "tuvexMalloc"); }

tuvexError_t tuvexMallocManaged(void** ptr, size_t size, unsigned int flags) {
    if (flags != tuvexMemAttachGlobal) {
        if (ptr) *ptr = nullptr;
        report(Fault::bad_argument, "tuvexMallocManaged: flags %u (only tuvexMemAttachGlobal is supported)", flags);
        log_memory_call({tuvexctlMemoryMallocManaged, tuvexErrorInvalidValue, nullptr, nullptr, size, flags});
        return tuvexErrorInvalidValue;
    }
    return allocate(ptr, size, tuvexctlMemoryMallocManaged, flags, "tuvexMallocManaged");
}

tuvexError_t tuvexMemcpy(void* dst, const void* src, size_t size, tuvexMemcpyKind kind) {
    // The kind as a number: a caller may pass a value the enumeration lacks.
    const uint32_t kind_value = static_cast<uint32_t>(kind);
    auto logged = [=](tuvexError_t status) {
        log_memory_call({tuvexctlMemoryCopy, static_cast<uint32_t>(status), dst, src, size, kind_value});
        return status;
    };
    if (uint32_t injected = take_memory_failure(tuvexctlMemoryCopy)) return logged(static_cast<tuvexError_t>(injected));
    if (kind < tuvexMemcpyHostToHost || kind > tuvexMemcpyDefault) {
        report(Fault::bad_argument, "tuvexMemcpy: unknown copy kind %d", static_cast<int>(kind));
        return logged(tuvexErrorInvalidValue);
    }
    if (size == 0) return logged(tuvexSuccess);
    if (!dst || !src) {
        report(Fault::bad_argument, "tuvexMemcpy: null %s pointer for %zu bytes", dst ? "source" : "destination",
               size);
        return logged(tuvexErrorInvalidValue);
    }
    // Queued kernels may still read the destination or write the source.
    Device::instance().synchronize();
    std::memmove(dst, src, size);
    return logged(tuvexSuccess);
}

tuvexError_t tuvexFree(void* ptr) {
    auto logged = [ptr](tuvexError_t status) {
        log_memory_call({tuvexctlMemoryFree, static_cast<uint32_t>(status), ptr, nullptr, 0, 0});
        return status;
    };
    if (uint32_t injected = take_memory_failure(tuvexctlMemoryFree)) return logged(static_cast<tuvexError_t>(injected));
    if (!ptr) return logged(tuvexSuccess);
    // Queued kernels may still use the memory: free only after they have run.
    Device::instance().synchronize();
    Allocations& a = allocations();
    {
        std::lock_guard<std::mutex> lock(a.mutex);
        if (a.sizes.erase(ptr) == 0) {
            report(Fault::bad_argument, "tuvexFree: %p is not a device allocation (or was freed already)", ptr);
            return logged(tuvexErrorInvalidValue);
        }
    }
    // Logged once the queued work has run and the allocation is gone.
    logged(tuvexSuccess);
    std::free(ptr);
    return tuvexSuccess;
}

}  // extern "C"

size_t tuvex::rt::live_allocations() {
    Allocations& a = allocations();
    std::lock_guard<std::mutex> lock(a.mutex);
    return a.sizes.size();
}
