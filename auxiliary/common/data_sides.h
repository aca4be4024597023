// How the real-data kernels read or write one side of their data: one array of
// elements (complex or real) accessed directly, the same through a user
// callback, or a planar pair. Cheap policies with get(i) / put(i, v), inlined
// into the kernels; indices count elements from the array's start.
#pragma once

#include <cstdint>
#include <type_traits>

#include "auxiliary/common/planar.h"
#include "kernels/engine/element_access.h"
#include "launch/enums.h"
#include "launch/types.h"

namespace vantor::aux {

// One array of E read directly: engine::Interleaved<E>. A planar pair:
// engine::Planar<T>.
using engine::Interleaved;
using engine::Planar;

// An array of E read through the user load callback by the callback rule
// (engine::load_through_callback). The buffer passed is the array's start.
template <typename E>
struct LoadedThroughCallback {
    E* data;
    void* fn;
    void* cb_data;
    E get(uint64_t i) const { return engine::load_through_callback<E>(data, i, fn, cb_data); }
};

// An array of E written through the user store callback, by the same rule.
template <typename E>
struct StoredThroughCallback {
    E* data;
    void* fn;
    void* cb_data;
    void put(uint64_t i, E v) const { engine::store_through_callback<E>(data, i, v, fn, cb_data); }
};

// The side a kernel of callback type CB reads from: through the load callback
// for CALLBACK_USER, directly otherwise. The callback receives a non-const
// buffer pointer, as its signature has it; nothing is written through it here.
template <typename E, CallbackType CB>
auto load_side(const E* data, void* fn, void* cb_data) {
    if constexpr (CB == CALLBACK_USER) return LoadedThroughCallback<E>{const_cast<E*>(data), fn, cb_data};
    else return Interleaved<E>{const_cast<E*>(data)};
}

// The side a kernel of callback type CB writes to.
template <typename E, CallbackType CB>
auto store_side(E* data, void* fn, void* cb_data) {
    if constexpr (CB == CALLBACK_USER) return StoredThroughCallback<E>{data, fn, cb_data};
    else return Interleaved<E>{data};
}

// A side given as an array of E: either interleaved complex data (E = T),
// accessed as above, or the device address of a planar pair (E = planar<T>),
// which is read once, before the data. A planar side has no callbacks.
template <typename T>
Planar<T> planar_side(const planar<T>* pair_address) {
    const planar<T> pair = *pair_address;
    return Planar<T>{pair.re, pair.im};
}

template <typename T, CallbackType CB, typename E>
auto load_side_of(const E* data, void* fn, void* cb_data) {
    static_assert(CB == CALLBACK_NONE || !std::is_same_v<E, planar<T>>, "planar data never pass through callbacks");
    if constexpr (std::is_same_v<E, planar<T>>) return planar_side(data);
    else return load_side<T, CB>(data, fn, cb_data);
}

template <typename T, CallbackType CB, typename E>
auto store_side_of(E* data, void* fn, void* cb_data) {
    static_assert(CB == CALLBACK_NONE || !std::is_same_v<E, planar<T>>, "planar data never pass through callbacks");
    if constexpr (std::is_same_v<E, planar<T>>) return planar_side(data);
    else return store_side<T, CB>(data, fn, cb_data);
}

}  // namespace vantor::aux
