// How a second-generation kernel reads its input and writes its output in global
// memory: the element stride of each side (1 in a unit-stride kernel, which
// never reads element 0 of a stride section), and direct access or the user
// callbacks. Cheap, inlined policies, one per side, so that the load phase is
// shared by the kernels with the same input side and the store phase by those
// with the same output side. Used by the single-kernel and block-column kernels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/engine/io.h"
#include "launch/enums.h"
#include "launch/types.h"

namespace vantor::stockham2 {

// The input side: `Side` (engine::Interleaved or engine::Planar) read with the
// stride section `s`. Positions are full element indices from the buffer
// pointer, the same index a load callback receives as its offset.
template <typename T, typename Side, StrideBin SB, CallbackType CB>
struct Source {
    static_assert(CB == CALLBACK_NONE || engine::kInterleaved<Side>, "callbacks exist for interleaved layouts only");

    Side side;
    const size_t* s;
    void* fn;    // load callback of a CALLBACK_USER kernel; null means the default
    void* data;

    // Distance between consecutive elements of a transform.
    uint64_t step() const {
        if constexpr (SB == STRIDE_UNIT) return 1;
        else return s[0];
    }
    T operator()(uint64_t at) const {
        if constexpr (CB == CALLBACK_USER) {
            if (fn != nullptr) return reinterpret_cast<load_cb_t<T>>(fn)(side.data, at, data, nullptr);
            return load_cb_default<T>(side.data, at, data, nullptr);
        } else {
            return side.get(at);
        }
    }
};

// The output side, written with the stride section `s` (in place the input's).
template <typename T, typename Side, StrideBin SB, CallbackType CB>
struct Sink {
    static_assert(CB == CALLBACK_NONE || engine::kInterleaved<Side>, "callbacks exist for interleaved layouts only");

    Side side;
    const size_t* s;
    void* fn;    // store callback of a CALLBACK_USER kernel; null means the default
    void* data;

    uint64_t step() const {
        if constexpr (SB == STRIDE_UNIT) return 1;
        else return s[0];
    }
    void operator()(uint64_t at, T v) const {
        if constexpr (CB == CALLBACK_USER) {
            if (fn != nullptr) reinterpret_cast<store_cb_t<T>>(fn)(side.data, at, v, data, nullptr);
            else store_cb_default<T>(side.data, at, v, data, nullptr);
        } else {
            side.put(at, v);
        }
    }
};

// Both sides of a kernel, as its stamp gives them.
template <typename T, typename In, typename Out, StrideBin SB, CallbackType CB>
struct ElementIo {
    Source<T, In, SB, CB> source;
    Sink<T, Out, SB, CB> sink;
};

template <typename T, StrideBin SB, CallbackType CB, typename In, typename Out>
inline ElementIo<T, In, Out, SB, CB> make_element_io(In in, Out out, const size_t* is, const size_t* os,
                                                     engine::Callbacks cb) {
    return {{in, is, cb.load_fn, cb.load_data}, {out, os, cb.store_fn, cb.store_data}};
}

}  // namespace vantor::stockham2
