// The replaced allocation and lock functions: each counts, then calls glibc's
// own (the allocator by its __libc_ names, the locks as the next definition).
#include "call_counters.h"

#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

#include "tuvex/control.h"
#include "tuvex/runtime.h"

extern "C" {
// Counts heap and lock calls by defining the C library's own function names in this binary, so
// that calls from the process's libraries bind here. Each replacement bumps one of three
// process-wide counters and forwards its arguments. The allocator forwards to these __libc_ names
// because looking up the next malloc with dlsym could itself allocate and recurse. Counters are
// never reset, so callers take a reading before and after the work and subtract.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);
}

namespace {

// Constant-initialised, so allocations made before this unit's dynamic initialisation are counted
// correctly too.
std::atomic<uint64_t> allocations{0};
std::atomic<uint64_t> mutex_locks{0};
std::atomic<uint64_t> rwlock_locks{0};

// Relaxed order loses no increments but orders no other memory, so the three totals read together
// are not one atomic snapshot.
void count(std::atomic<uint64_t>& c) { c.fetch_add(1, std::memory_order_relaxed); }

template <typename F>
F next_definition(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using MutexFn = int (*)(pthread_mutex_t*);
using RwlockFn = int (*)(pthread_rwlock_t*);

// Resolved before main: nothing takes a lock through these before then that
// would need them (the loader uses its own locks).
struct NextLocks {
    MutexFn mutex_lock = next_definition<MutexFn>("pthread_mutex_lock");
    MutexFn mutex_trylock = next_definition<MutexFn>("pthread_mutex_trylock");
    RwlockFn rdlock = next_definition<RwlockFn>("pthread_rwlock_rdlock");
    RwlockFn wrlock = next_definition<RwlockFn>("pthread_rwlock_wrlock");
    RwlockFn tryrdlock = next_definition<RwlockFn>("pthread_rwlock_tryrdlock");
};
// The function-local static builds the table on first use, even if another unit's initialiser
// takes a lock before resolved_early is set.
const NextLocks& next_locks() {
    static const NextLocks locks;
    return locks;
}
[[maybe_unused]] const NextLocks& resolved_early = next_locks();

}  // namespace

extern "C" {

void* malloc(size_t size) noexcept {
    count(allocations);
    return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) noexcept {
    count(allocations);
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) noexcept {
    count(allocations);
    return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size) noexcept {
    count(allocations);
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) noexcept {
    count(allocations);
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
    count(allocations);
    // Accepts powers of two that are multiples of the pointer size: with 8-byte pointers, 24
    // passes the first test, but 24 & 23 is 16, so it is rejected, while 64 & 63 is 0.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = __libc_memalign(alignment, size);
    // Failure is reported by the return value, and *out keeps its old value.
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void free(void* p) noexcept { __libc_free(p); }

int pthread_mutex_lock(pthread_mutex_t* m) noexcept {
    count(mutex_locks);
    return next_locks().mutex_lock(m);
}
int pthread_mutex_trylock(pthread_mutex_t* m) noexcept {
    // Counted before the attempt, so a trylock that finds the mutex busy counts as well.
    count(mutex_locks);
    return next_locks().mutex_trylock(m);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* l) noexcept {
    count(rwlock_locks);
    return next_locks().rdlock(l);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* l) noexcept {
    count(rwlock_locks);
    return next_locks().wrlock(l);
}
int pthread_rwlock_tryrdlock(pthread_rwlock_t* l) noexcept {
    count(rwlock_locks);
    return next_locks().tryrdlock(l);
}

}  // extern "C"

namespace vantor::bench {

CallCounts call_counts() {
    return {allocations.load(std::memory_order_relaxed), mutex_locks.load(std::memory_order_relaxed),
            rwlock_locks.load(std::memory_order_relaxed)};
}

bool call_counters_work() {
    // Calls that allocate, lock a mutex and take a shared lock inside the
    // runtime library: its calls must reach the replacements.
    const CallCounts before = call_counts();
    void* p = nullptr;
    tuvexMalloc(&p, 64);
    tuvexFree(p);
    tuvexctl_host_threads();
    tuvexctl_registration_count();
    const CallCounts after = call_counts();
    // All three counters must have risen. If only the rwlock count stayed level, the result is
    // still false, since a zero there would prove nothing.
    return after.allocations > before.allocations && after.mutex_locks > before.mutex_locks &&
           after.rwlock_locks > before.rwlock_locks;
}

}  // namespace vantor::bench
