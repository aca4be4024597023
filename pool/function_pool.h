// The kernel function pool: the key, the value, the hash and the map through
// which the host library finds every pooled launch function. The host library
// constructs a function_pool on its own storage and reads kernel_map with its
// own copy of the map code, so every type here is a binary contract: layouts,
// the hash, the exact map type and the global names (they reach the mangled
// names of the map code both sides share) must not change.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "launch/enums.h"
#include "launch/types.h"

// Default visibility whatever the unit's default: the map code instantiated on
// these types is exported as weak definitions, one copy for the host library
// and this library alike.
#pragma GCC visibility push(default)

// (length, precision, scheme, transpose_type); `length` is {first length,
// second length or 0}. The tuple stores its elements last first:
// transpose_type at byte 0, scheme at 4, precision at 8, a gap at 12 that is
// never compared, length at 16.
using KernelKey = std::tuple<std::array<size_t, 2>, vantor_precision_e, ComputeScheme, SBRC_TRANSPOSE_TYPE>;

// The pool's value. An aggregate: no constructor of its own, so it moves
// member by member (a moved-from value has empty factors) and adds no symbol
// that could meet a host-side one of the same name.
struct FFTKernel {
    LaunchFunction* launch_function = nullptr;  // set in every entry
    std::vector<size_t> factors;                // radices in pass order, exactly sized; empty unless listed
    uint32_t transforms_per_block = 0;          // 0 unless listed
    uint32_t workgroup_size = 0;                // 0 unless listed
    bool host_flag = false;                     // read only by the host library
};

// h = T ^ S ^ P ^ X, where T, S and P are the transpose type, scheme and
// precision zero-extended to 64 bits, and X is the exclusive-or of the low 32
// bits of both lengths taken as a signed 32-bit value and sign-extended. Only
// the low 32 bits of a length enter; equality still compares all 64.
// noexcept is part of the layout: a hash that may throw makes the map cache
// the hash code in every node, and the node outgrows the host library's.
struct SimpleHash {
    size_t operator()(const KernelKey& key) const noexcept {
        const std::array<size_t, 2>& length = std::get<0>(key);
        const uint32_t x = static_cast<uint32_t>(length[0]) ^ static_cast<uint32_t>(length[1]);
        const uint64_t sign = (x & 0x80000000u) != 0 ? 0xFFFFFFFF00000000u : 0;
        const uint64_t lengths = sign | x;
        return static_cast<uint64_t>(static_cast<uint32_t>(std::get<3>(key))) ^
               static_cast<uint64_t>(static_cast<uint32_t>(std::get<2>(key))) ^
               static_cast<uint64_t>(static_cast<uint32_t>(std::get<1>(key))) ^ lengths;
    }
};

// The pool. Its only member is the map; no base class, no virtual function, no
// destructor of its own: a pool is laid out exactly as the map.
struct function_pool {
    // Default equality and allocator. Never reserved or rehashed by hand: the
    // host library's lookups rely on the standard growth from one bucket.
    std::unordered_map<KernelKey, FFTKernel, SimpleHash> kernel_map;

    // Inserts every entry of the pool in its fixed order. Throws
    // std::runtime_error whose message is the key's text when a key is already
    // present, and lets std::bad_alloc through; either way everything inserted
    // so far is released and no pool comes into being. Runs on the caller's
    // thread; the map is never written again afterwards.
    function_pool();
};

#pragma GCC visibility pop

static_assert(sizeof(vantor_precision_e) == 4 && sizeof(ComputeScheme) == 4 && sizeof(SBRC_TRANSPOSE_TYPE) == 4,
              "the key's enumerations are 32-bit");
static_assert(sizeof(KernelKey) == 32 && alignof(KernelKey) == 8, "KernelKey is 32 bytes, 8-aligned");
static_assert(std::is_standard_layout_v<FFTKernel> && std::is_aggregate_v<FFTKernel>);
static_assert(sizeof(FFTKernel) == 48 && alignof(FFTKernel) == 8, "FFTKernel is 48 bytes, 8-aligned");
static_assert(offsetof(FFTKernel, launch_function) == 0 && offsetof(FFTKernel, factors) == 8 &&
                  offsetof(FFTKernel, transforms_per_block) == 32 && offsetof(FFTKernel, workgroup_size) == 36 &&
                  offsetof(FFTKernel, host_flag) == 40,
              "FFTKernel's fields sit at bytes 0, 8, 32, 36 and 40");
static_assert(sizeof(std::vector<size_t>) == 24 && sizeof(bool) == 1);
static_assert(std::is_nothrow_move_constructible_v<FFTKernel>);
static_assert(std::is_empty_v<SimpleHash>, "a stateful hash would grow the map object");
static_assert(std::is_nothrow_invocable_r_v<size_t, const SimpleHash&, const KernelKey&>,
              "the hash must be const and noexcept");
static_assert(std::is_same_v<decltype(function_pool::kernel_map),
                             std::unordered_map<KernelKey, FFTKernel, SimpleHash, std::equal_to<KernelKey>,
                                                std::allocator<std::pair<const KernelKey, FFTKernel>>>>);
static_assert(sizeof(function_pool) == sizeof(function_pool::kernel_map) && !std::is_polymorphic_v<function_pool>);

#ifdef __GLIBCXX__
// The standard library's own layout of this map: a 56-byte map object and
// 88-byte nodes of (next, key, value) without a cached hash code.
static_assert(!std::__cache_default<KernelKey, SimpleHash>::value, "nodes must not cache the hash code");
static_assert(sizeof(std::__detail::_Hash_node<std::pair<const KernelKey, FFTKernel>, false>) == 88);
static_assert(sizeof(function_pool) == 56);
#endif
