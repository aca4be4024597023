// Where the planes of a 2D kernel lie and how one plane's elements are read and
// written: the plane count and offsets from the device argument array, element
// positions, the user callbacks. Cheap policies, inlined into each variant.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/engine/io.h"
#include "launch/enums.h"
#include "launch/types.h"

namespace vantor::twod {

// The planes are the transforms of the dimensions above the second: batch x
// lengths[2] x ... x lengths[dim - 1]. A node of fewer than two dimensions has
// none, and neither has one with a zero among them.
inline uint64_t plane_count(size_t dim, const size_t* lengths, size_t batch) {
    return dim < 2 ? 0 : engine::transform_count(dim - 1, lengths + 1, batch);
}

// Element offset of plane g (below plane_count) on a side with strides s: g's
// digits over lengths[2..dim-1], innermost first, times s[2..dim-1], and the
// batch index times s[dim]. For two dimensions g s[2]; for three
// (g mod lengths[2]) s[2] + (g div lengths[2]) s[3].
inline uint64_t plane_offset(uint64_t g, size_t dim, const size_t* lengths, const size_t* s) {
    return engine::transform_offset(g, dim - 1, lengths + 1, s + 1);
}

// One plane's input side `In` and output side `Out` (engine::Interleaved or
// engine::Planar): element (a, b) at offset + a s[0] + b s[1] of its side, every
// position in 64 bits. The stride class never changes a position. CALLBACK_USER
// reads and writes through the user callbacks (a null one is the plain access),
// with positions counted from the buffer's base.
template <typename T, typename In, typename Out, CallbackType CB>
class PlaneIo {
    static_assert(CB == CALLBACK_NONE || (engine::kInterleaved<In> && engine::kInterleaved<Out>),
                  "callbacks exist for interleaved layouts only");

  public:
    PlaneIo(In in, Out out, const size_t* is, const size_t* os, engine::Callbacks cb, uint64_t plane, size_t dim,
            const size_t* lengths)
        : in_(in), out_(out), cb_(cb),
          in_at_(plane_offset(plane, dim, lengths, is)), in_s0_(is[0]), in_s1_(is[1]),
          out_at_(plane_offset(plane, dim, lengths, os)), out_s0_(os[0]), out_s1_(os[1]) {}

    T load(uint64_t a, uint64_t b) const {
        const uint64_t at = in_at_ + a * in_s0_ + b * in_s1_;
        if constexpr (CB == CALLBACK_USER) {
            if (cb_.load_fn != nullptr)
                return reinterpret_cast<load_cb_t<T>>(cb_.load_fn)(in_.data, at, cb_.load_data, nullptr);
        }
        return in_.get(at);
    }

    void store(uint64_t a, uint64_t b, T v) const {
        const uint64_t at = out_at_ + a * out_s0_ + b * out_s1_;
        if constexpr (CB == CALLBACK_USER) {
            if (cb_.store_fn != nullptr) {
                reinterpret_cast<store_cb_t<T>>(cb_.store_fn)(out_.data, at, v, cb_.store_data, nullptr);
                return;
            }
        }
        out_.put(at, v);
    }

  private:
    In in_;
    Out out_;
    engine::Callbacks cb_;
    uint64_t in_at_, in_s0_, in_s1_;
    uint64_t out_at_, out_s0_, out_s1_;
};

}  // namespace vantor::twod
