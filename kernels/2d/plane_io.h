// Where the planes of a 2D kernel lie and how one plane's elements are read and
// written: the plane count and offsets from the device argument array, element
// positions, the user callbacks. Cheap policies, inlined into the loops that
// read and write a plane.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/engine/element_access.h"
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

// One side of one plane: `Side` (engine::Interleaved or engine::Planar) with
// element (a, b) at offset + a s[0] + b s[1], every position in 64 bits. The
// stride class never changes a position. CALLBACK_USER reads (load) or writes
// (store) through the side's user callback (a null one is the plain access),
// with positions counted from the buffer's base.
template <typename T, typename Side, CallbackType CB>
class PlaneSide {
    static_assert(CB == CALLBACK_NONE || engine::kInterleaved<Side>, "callbacks exist for interleaved layouts only");

  public:
    // `fn`, `data`: the side's callback and its data (load on the input side,
    // store on the output side).
    PlaneSide(Side side, const size_t* s, uint64_t plane, size_t dim, const size_t* lengths, void* fn, void* data)
        : side_(side), at_(plane_offset(plane, dim, lengths, s)), s0_(s[0]), s1_(s[1]), fn_(fn), data_(data) {}

    T load(uint64_t a, uint64_t b) const { return engine::load_element<T, CB>(side_, position(a, b), fn_, data_); }

    void store(uint64_t a, uint64_t b, T v) const { engine::store_element<T, CB>(side_, position(a, b), v, fn_, data_); }

  private:
    uint64_t position(uint64_t a, uint64_t b) const { return at_ + a * s0_ + b * s1_; }

    Side side_;
    uint64_t at_, s0_, s1_;
    void* fn_;
    void* data_;
};

}  // namespace vantor::twod
