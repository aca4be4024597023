// The launch steps the real-data auxiliary operations share: element types by
// precision, the callback class, grid extents checked before a push, and the
// configuration push itself. Used by the units of the real-data operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "launch/derived.h"
#include "launch/enums.h"
#include "launch/records.h"
#include "launch/types.h"
#include "tuvex/runtime.h"

namespace vantor::aux {

// The element types of one precision: T complex, R its scalar (planar and real arrays).
template <typename S>
struct Elements {
    using T = TUVEX_vector_type<S, 2u>;
    using R = S;
};

// Runs f(Elements<float>{}) for precision 0 and f(Elements<double>{}) for every
// other value.
template <typename F>
void with_precision(int32_t precision, F&& f) {
    if (precision == 0) f(Elements<float>{});
    else f(Elements<double>{});
}

inline CallbackType callback_type_of(const launch::LaunchRecord& rec) {
    return launch::has_callback(rec) ? CALLBACK_USER : CALLBACK_NONE;
}

// Runs f(std::integral_constant<CallbackType, CB>{}) with CALLBACK_USER when the
// record holds a load or a store callback, CALLBACK_NONE otherwise.
template <typename F>
void with_callback_type(const launch::LaunchRecord& rec, F&& f) {
    if (launch::has_callback(rec)) f(std::integral_constant<CallbackType, CALLBACK_USER>{});
    else f(std::integral_constant<CallbackType, CALLBACK_NONE>{});
}

// ceil(a / b), without the wrap of (a + b - 1) / b.
constexpr uint64_t ceil_div(uint64_t a, uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

// a x b, saturated at 2^64 - 1 (far beyond any extent a launch takes).
constexpr uint64_t saturating_mul(uint64_t a, uint64_t b) {
    uint64_t p = 0;
    return __builtin_mul_overflow(a, b, &p) ? UINT64_MAX : p;
}

// Product of lengths[first] to lengths[dim - 1]; 1 when the range is empty.
inline uint64_t product_of_lengths(const launch::SizeVector& length, size_t first) {
    uint64_t p = 1;
    for (size_t d = first; d < length.size(); ++d) p = saturating_mul(p, length[d]);
    return p;
}

// Workgroup counts computed exactly in 64 bits. A grid is launched only when
// every extent lies in 1 to 2^32 - 1: a zero extent has no work to do (and the
// runtime would refuse the launch), a larger one would drop the workgroups
// beyond the 32-bit count.
struct Grid {
    uint64_t x = 0;
    uint64_t y = 0;
    uint64_t z = 0;

    static constexpr bool fits(uint64_t e) { return e != 0 && e <= UINT32_MAX; }
    constexpr bool launchable() const { return fits(x) && fits(y) && fits(z); }
    constexpr tuvexDim3 dim() const {
        return {static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(z)};
    }
};

// Pushes the configuration (no dynamic workgroup memory); true when it is held
// for the next stub call on this thread, which must then follow.
inline bool push_configuration(const Grid& grid, tuvexDim3 block, ituvexStream_t stream) {
    return __tuvexPushCallConfiguration(grid.dim(), block, 0, stream) == 0;
}

// Takes back a held configuration no stub will consume, so that every
// successful push is still followed by exactly one pop.
inline void discard_configuration() {
    tuvexDim3 grid;
    tuvexDim3 block;
    size_t shared_mem;
    ituvexStream_t stream;
    __tuvexPopCallConfiguration(&grid, &block, &shared_mem, &stream);
}

}  // namespace vantor::aux
