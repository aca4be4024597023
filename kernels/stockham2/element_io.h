// How a second-generation kernel reads its input and writes its output in global
// memory: the element stride of each side (1 in a unit-stride kernel, which
// never reads element 0 of a stride section), and direct access or the user
// callbacks. Cheap, inlined policies, one per side, so that the load phase is
// shared by the kernels with the same input side and the store phase by those
// with the same output side. Used by the single-kernel and block-column kernels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/engine/element_access.h"
#include "launch/enums.h"
#include "launch/types.h"

namespace vantor::stockham2 {

// One side of a kernel: `Side` (engine::Interleaved or engine::Planar) with its
// stride section `s`, and the callback of a CALLBACK_USER kernel for that side
// (null: the default access). Positions are full element indices from the
// buffer pointer, the same index a callback receives as its offset.
template <typename Side, StrideBin SB, CallbackType CB>
struct SideIo {
    static_assert(CB == CALLBACK_NONE || engine::kInterleaved<Side>, "callbacks exist for interleaved layouts only");

    Side side;
    const size_t* s;
    void* fn;
    void* data;

    // Distance between consecutive elements of a transform.
    uint64_t step() const {
        if constexpr (SB == STRIDE_UNIT) return 1;
        else return s[0];
    }
};

// The input side: read(at) is the element at position `at`.
template <typename T, typename Side, StrideBin SB, CallbackType CB>
struct Source : SideIo<Side, SB, CB> {
    T operator()(uint64_t at) const { return engine::load_element<T, CB>(this->side, at, this->fn, this->data); }
};

// The output side (in place, the input's section and buffer): write(at, v).
template <typename T, typename Side, StrideBin SB, CallbackType CB>
struct Sink : SideIo<Side, SB, CB> {
    void operator()(uint64_t at, T v) const { engine::store_element<T, CB>(this->side, at, v, this->fn, this->data); }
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
    return {{{in, is, cb.load_fn, cb.load_data}}, {{out, os, cb.store_fn, cb.store_data}}};
}

}  // namespace vantor::stockham2
