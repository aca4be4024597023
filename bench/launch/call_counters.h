// Process-wide counts of heap allocations and lock acquisitions, taken by
// replacing malloc and friends and the pthread lock functions in the benchmark
// binary (every library in the process binds to these). Used by the launch-path
// benchmark to show what a launch allocates and locks.
#pragma once

#include <cstdint>

namespace vantor::bench {

struct CallCounts {
    uint64_t allocations;  // malloc, calloc, realloc, aligned allocations (operator new goes through malloc)
    uint64_t mutex_locks;  // pthread_mutex_lock and _trylock (std::mutex)
    uint64_t rwlock_locks; // pthread_rwlock_rdlock, _wrlock and _tryrdlock (std::shared_mutex)
};

CallCounts call_counts();

// False when the runtime library's calls do not reach the replacements (checked
// before a count of zero is trusted).
bool call_counters_work();

}  // namespace vantor::bench
