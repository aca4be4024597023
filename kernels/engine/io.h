// How a kernel built on the pass engine finds, reads and writes its transforms in
// global memory: transform count and placement from the device argument array,
// the six buffer layouts, the stride classes and the user callbacks. Cheap,
// inlined policies: the layout, stride and callback variants of a kernel differ
// only here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/engine/element_access.h"
#include "launch/enums.h"
#include "launch/types.h"

namespace vantor::engine {

// batch x lengths[1] x ... x lengths[dim - 1], in 64 bits.
inline uint64_t transform_count(size_t dim, const size_t* lengths, size_t batch) {
    uint64_t count = batch;
    for (size_t d = 1; d < dim; ++d) count *= lengths[d];
    return count;
}

// Element offset at which transform g starts: g split into digits over the
// higher dimensions (innermost first) and the batch index, each times its
// stride; s[dim] is the batch distance.
inline uint64_t transform_offset(uint64_t g, size_t dim, const size_t* lengths, const size_t* s) {
    uint64_t offset = 0;
    for (size_t d = 1; d < dim; ++d) {
        offset += g % lengths[d] * s[d];
        g /= lengths[d];
    }
    return offset + g * s[dim];
}

// Input side `In` read with the stride section `is`, output side `Out` written
// with `os` (the same section in place). A transform's elements are addressed
// from its base offsets, in_base(g) and out_base(g).
template <typename T, typename In, typename Out, StrideBin SB, CallbackType CB>
class Io {
    static_assert(CB == CALLBACK_NONE || (kInterleaved<In> && kInterleaved<Out>),
                  "callbacks exist for interleaved layouts only");

  public:
    Io(In in, Out out, const size_t* is, const size_t* os, Callbacks cb)
        : in_(in), out_(out), is_(is), os_(os), cb_(cb) {}

    uint64_t in_base(uint64_t g, size_t dim, const size_t* lengths) const {
        return transform_offset(g, dim, lengths, is_);
    }
    uint64_t out_base(uint64_t g, size_t dim, const size_t* lengths) const {
        return transform_offset(g, dim, lengths, os_);
    }

    // Whether this unit-stride kernel was launched, as its launch promises, with
    // element stride 1 on the input (output) side and without callbacks: then
    // load<true> (store<..., true>) skip the multiplication by a stride of 1.
    bool contiguous_input() const { return SB == STRIDE_UNIT && CB == CALLBACK_NONE && is_[0] == 1; }
    bool contiguous_output() const { return SB == STRIDE_UNIT && CB == CALLBACK_NONE && os_[0] == 1; }

    // Element n of the transform at `base`; reads apply the element stride (or
    // know it is 1).
    template <bool Contiguous = false>
    T load(uint64_t base, uint64_t n) const {
        const uint64_t at = Contiguous ? base + n : base + n * is_[0];
        return load_element<T, CB>(in_, at, cb_);
    }

    // Output element k of the transform at `base`. `Paired`: the last pass gives
    // each thread pairs of adjacent outputs; a unit-stride kernel then stores
    // them at base + k, which it may since its launch guarantees element stride 1.
    template <bool Paired, bool Contiguous = false>
    void store(uint64_t base, uint64_t k, T v) const {
        // A user store callback takes one element at a time at its full
        // position; without one a CALLBACK_USER kernel stores (the default
        // store) as the others do, paired ones too.
        if constexpr (CB == CALLBACK_USER) {
            if (cb_.store_fn != nullptr) {
                store_through_callback<T>(out_.data, base + k * os_[0], v, cb_.store_fn, cb_.store_data);
                return;
            }
        }
        if constexpr (Contiguous || (Paired && SB == STRIDE_UNIT && kInterleaved<Out>)) out_.put(base + k, v);
        else out_.put(base + k * os_[0], v);
    }

  private:
    In in_;
    Out out_;
    const size_t* is_;
    const size_t* os_;
    Callbacks cb_;
};

}  // namespace vantor::engine
