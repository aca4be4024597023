// How every kernel and auxiliary operation reads and writes one element of a
// buffer side, directly or through the user callbacks: the sides (an
// interleaved array, or a planar pair), the five callback values, and the one
// callback rule. The operations differ only in what they pass: the element type
// the callback sees (complex, or real for the real-data operations), whether the
// instantiation has callbacks (CallbackType), and the position, which each
// computes its own way. Used by the engine's I/O policy, the second-generation,
// block and 2D families and the auxiliary operations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launch/enums.h"
#include "launch/types.h"

namespace vantor::engine {

// The five callback values every kernel receives (load_cb_lds_bytes aside,
// which no kernel reads); only CALLBACK_USER instantiations call.
struct Callbacks {
    void* load_fn;
    void* load_data;
    void* store_fn;
    void* store_data;
};

// One side of a transform: an interleaved array of T, or a planar pair (the same
// index in both arrays).
template <typename T>
struct Interleaved {
    T* data;
    T get(uint64_t i) const { return data[i]; }
    void put(uint64_t i, T v) const { data[i] = v; }
};

template <typename T>
struct Planar {
    real_type_t<T>* re;
    real_type_t<T>* im;
    T get(uint64_t i) const { return {re[i], im[i]}; }
    void put(uint64_t i, T v) const {
        re[i] = v.x;
        im[i] = v.y;
    }
};

template <typename Side>
inline constexpr bool kInterleaved = false;
template <typename T>
inline constexpr bool kInterleaved<Interleaved<T>> = true;

// The callback rule: the user function when its pointer is non-null, else the
// code object's own default, each called with the buffer's base pointer, the
// element's full index from it, the callback data and a null shared_mem. E is
// the element type the callback sees.
template <typename E>
inline E load_through_callback(E* buffer, uint64_t at, void* fn, void* data) {
    if (fn != nullptr) return reinterpret_cast<load_cb_t<E>>(fn)(buffer, at, data, nullptr);
    return load_cb_default<E>(buffer, at, data, nullptr);
}

template <typename E>
inline void store_through_callback(E* buffer, uint64_t at, E v, void* fn, void* data) {
    if (fn != nullptr) reinterpret_cast<store_cb_t<E>>(fn)(buffer, at, v, data, nullptr);
    else store_cb_default<E>(buffer, at, v, data, nullptr);
}

// Element `at` of the input side of a kernel of callback type CB: through the
// callback rule with the load callback (`fn`, `data`) for CALLBACK_USER, a plain
// read otherwise. Only interleaved sides have callbacks.
template <typename T, CallbackType CB, typename In>
inline T load_element(const In& in, uint64_t at, void* fn, void* data) {
    if constexpr (CB == CALLBACK_USER) {
        static_assert(kInterleaved<In>, "callbacks exist for interleaved layouts only");
        return load_through_callback<T>(in.data, at, fn, data);
    } else {
        return in.get(at);
    }
}

// Element `at` of the output side, the same way with the store callback.
template <typename T, CallbackType CB, typename Out>
inline void store_element(const Out& out, uint64_t at, T v, void* fn, void* data) {
    if constexpr (CB == CALLBACK_USER) {
        static_assert(kInterleaved<Out>, "callbacks exist for interleaved layouts only");
        store_through_callback<T>(out.data, at, v, fn, data);
    } else {
        out.put(at, v);
    }
}

// The same with the kernel's callback values.
template <typename T, CallbackType CB, typename In>
inline T load_element(const In& in, uint64_t at, const Callbacks& cb) {
    return load_element<T, CB>(in, at, cb.load_fn, cb.load_data);
}

template <typename T, CallbackType CB, typename Out>
inline void store_element(const Out& out, uint64_t at, T v, const Callbacks& cb) {
    store_element<T, CB>(out, at, v, cb.store_fn, cb.store_data);
}

}  // namespace vantor::engine
