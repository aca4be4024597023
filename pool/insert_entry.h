// One insertion of the pool constructor: builds the entry's value and emplaces
// it under its key. Used by function_pool.cpp for each entry, and by the tests
// that drive it into a repeated key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

#include "pool/function_pool.h"

namespace vantor::pool {

using KernelMap = decltype(function_pool::kernel_map);

// Inserts (key, value) into `map`: the value holds `launch_function`, a copy of
// `factors` exactly as long as the list (none when the list is empty), the two
// counts and the flag. The map allocates the node first; on an equal key it
// releases the node, keeps the entry already there, and this throws
// std::runtime_error(key_text) once the value's temporaries are gone. A failed
// allocation throws std::bad_alloc with nothing of this entry left behind.
// Not inlined: 624 expansions of the map's insertion in the constructor would
// multiply its code for no gain. Hidden: each binary uses its own copy.
[[gnu::noinline, gnu::visibility("hidden")]] inline void insert_entry(
    KernelMap& map, const KernelKey& key, LaunchFunction* launch_function, std::initializer_list<size_t> factors,
    uint32_t transforms_per_block, uint32_t workgroup_size, bool host_flag, const char* key_text) {
    bool inserted;
    {
        const std::vector<size_t> listed(factors);
        FFTKernel value{launch_function, listed, transforms_per_block, workgroup_size, host_flag};
        inserted = map.emplace(key, std::move(value)).second;
    }
    if (!inserted) throw std::runtime_error(key_text);
}

}  // namespace vantor::pool

