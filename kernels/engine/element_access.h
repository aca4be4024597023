// Reads and writes of single elements of a buffer side (interleaved or planar)
// at a position the kernel computed itself, through the user callbacks in the
// CALLBACK_USER instantiations. Used by the kernel families that place their
// elements their own way (block rows and columns).
#pragma once

#include <cstdint>

#include "kernels/engine/io.h"

namespace vantor::engine {

// Element `at` of the input side: load_cb_fn(in, at, load_cb_data, null) when a
// CALLBACK_USER kernel has one, else a plain read (what load_cb_default does).
template <typename T, CallbackType CB, typename In>
inline T load_element(const In& in, uint64_t at, const Callbacks& cb) {
    if constexpr (CB == CALLBACK_USER) {
        if (cb.load_fn != nullptr) return reinterpret_cast<load_cb_t<T>>(cb.load_fn)(in.data, at, cb.load_data, nullptr);
    }
    return in.get(at);
}

// Element `at` of the output side, the same way with store_cb_fn.
template <typename T, CallbackType CB, typename Out>
inline void store_element(const Out& out, uint64_t at, T v, const Callbacks& cb) {
    if constexpr (CB == CALLBACK_USER) {
        if (cb.store_fn != nullptr) {
            reinterpret_cast<store_cb_t<T>>(cb.store_fn)(out.data, at, v, cb.store_data, nullptr);
            return;
        }
    }
    out.put(at, v);
}

}  // namespace vantor::engine
