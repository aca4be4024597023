// The transpose kernels' variants, transcribed once: the tile of each
// precision and the values of every run-time choice a kernel is instantiated
// for, numbered so that the kernel table, the launch's stub tables and the
// tests enumerate them alike. Used by the transpose unit and its tests.
#pragma once

#include <cstddef>

#include "launch/enums.h"

namespace vantor::transpose {

// Tile edge (DIM_X, also the workgroup's x extent) and workgroup rows (DIM_Y)
// of a precision: DIM_X x DIM_Y = 1024 work-items, each moving DIM_X / DIM_Y
// elements of the DIM_X x DIM_X tile.
template <typename S>
struct Tile;
template <>
struct Tile<float> {
    static constexpr size_t dim_x = 64, dim_y = 16;
};
template <>
struct Tile<double> {
    static constexpr size_t dim_x = 32, dim_y = 32;
};

// One instantiation of transpose_kernel2 within a layout (T, TA, TB).
struct Kernel2Variant {
    int twl;           // large-twiddle levels applied, 0 to 4
    int dir;           // -1 forward, +1 backward (the twiddles are conjugated)
    bool all;          // every tile full: no bounds tests
    bool unit_stride;  // element stride 1 on both sides
    bool diagonal;     // diagonal tile order
    CallbackType cb;
};

// One instantiation of transpose_kernel2_scheme within a layout.
struct SchemeVariant {
    bool all;
    bool unit_stride;
    bool diagonal;
    CallbackType cb;
};

inline constexpr int kMaxTwiddleLevels = 4;
inline constexpr size_t kSchemeVariants = 2 * 2 * 2 * 2;
inline constexpr size_t kKernel2Variants = (kMaxTwiddleLevels + 1) * 2 * kSchemeVariants;
inline constexpr size_t kLayouts = 4;  // (T, T), (T, planar), (planar, T), (planar, planar)
inline constexpr size_t kPrecisions = 2;

// Numbering: the callback variant varies fastest, then the diagonal order, unit
// stride, full tiles, direction, and the twiddle levels slowest.
constexpr size_t scheme_index(bool all, bool unit_stride, bool diagonal, CallbackType cb) {
    return ((size_t{all} * 2 + size_t{unit_stride}) * 2 + size_t{diagonal}) * 2 + (cb == CALLBACK_USER ? 1 : 0);
}
constexpr size_t kernel2_index(int twl, int dir, bool all, bool unit_stride, bool diagonal, CallbackType cb) {
    return (static_cast<size_t>(twl) * 2 + (dir > 0 ? 1 : 0)) * kSchemeVariants +
           scheme_index(all, unit_stride, diagonal, cb);
}

constexpr SchemeVariant scheme_variant(size_t index) {
    return {((index >> 3) & 1) != 0, ((index >> 2) & 1) != 0, ((index >> 1) & 1) != 0,
            (index & 1) != 0 ? CALLBACK_USER : CALLBACK_NONE};
}
constexpr Kernel2Variant kernel2_variant(size_t index) {
    const SchemeVariant s = scheme_variant(index % kSchemeVariants);
    const size_t rest = index / kSchemeVariants;
    return {static_cast<int>(rest / 2), rest % 2 != 0 ? 1 : -1, s.all, s.unit_stride, s.diagonal, s.cb};
}

namespace detail {
constexpr bool numbering_round_trips() {
    for (size_t i = 0; i < kKernel2Variants; ++i) {
        const Kernel2Variant v = kernel2_variant(i);
        if (kernel2_index(v.twl, v.dir, v.all, v.unit_stride, v.diagonal, v.cb) != i) return false;
        if (v.twl < 0 || v.twl > kMaxTwiddleLevels || (v.dir != -1 && v.dir != 1)) return false;
    }
    for (size_t i = 0; i < kSchemeVariants; ++i) {
        const SchemeVariant v = scheme_variant(i);
        if (scheme_index(v.all, v.unit_stride, v.diagonal, v.cb) != i) return false;
    }
    return true;
}
}  // namespace detail
static_assert(detail::numbering_round_trips());
static_assert(kPrecisions * kLayouts * kKernel2Variants == 1280, "transpose_kernel2 instantiations");
static_assert(kPrecisions * kLayouts * kSchemeVariants == 128, "transpose_kernel2_scheme instantiations");
static_assert(Tile<float>::dim_x * Tile<float>::dim_y == 1024 && Tile<double>::dim_x * Tile<double>::dim_y == 1024);

}  // namespace vantor::transpose
