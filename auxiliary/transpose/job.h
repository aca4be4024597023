// What a transpose kernel hands the tile engine: the matrices' bounds and
// pitches, the twiddles, the tile order and the callbacks, and the engine's entry
// point for a layout. Used by the kernels (auxiliary/transpose/kernels.h); the
// engine itself is compiled apart (auxiliary/transpose/tile.cpp).
//
// Glossary: a matrix has m rows and n columns, column i (0 <= i < n) running
// along the input's fastest dimension, row j (0 <= j < m); z numbers the
// matrices. Input element (i, j) of matrix z becomes output element (j, i).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kernels/engine/io.h"
#include "launch/enums.h"

namespace vantor::transpose {

// Where the elements of a matrix lie on one side, in elements of the side's
// arrays: (i, j) of matrix z at i * col + j * row + z * mat on the input side,
// output (j, i) at j * col + i * row + z * mat.
struct Pitches {
    uint64_t col, row, mat;
};

// What a kernel variant hands the tile engine. `n`, `m` bound the tiles when not
// every tile is full; `twl` levels of the twiddle table apply (0: none).
template <typename T>
struct TileJob {
    uint64_t n, m;
    Pitches in, out;
    const T* twiddles;
    int twl;
    bool forward;
    bool diagonal;
    engine::Callbacks callbacks;
};

// A CALLBACK_USER kernel with planar data on both sides calls nothing: it runs
// its CALLBACK_NONE twin's code.
template <typename T, typename TA, typename TB>
inline constexpr bool kHasInterleavedSide = std::is_same_v<TA, T> || std::is_same_v<TB, T>;
template <typename T, typename TA, typename TB, CallbackType CB>
inline constexpr CallbackType kCallsBack = kHasInterleavedSide<T, TA, TB> ? CB : CALLBACK_NONE;

// Runs one workgroup of a transpose kernel of layout (T, TA, TB) with tile edge
// DX: the engine for the job's full-tile, unit-stride and callback choice.
// Defined for the eight layouts in auxiliary/transpose/tile.cpp.
template <typename T, typename TA, typename TB, size_t DX>
void run_tiles(const TA* input, TB* output, const TileJob<T>& job, bool all, bool unit, CallbackType cb);

}  // namespace vantor::transpose
