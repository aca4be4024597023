// The tiled transpose that every transpose kernel runs, in the phase form: one
// workgroup moves one DIM_X x DIM_X tile of one matrix through workgroup memory,
// optionally multiplying each element by its large-1D twiddle factor on the
// way. Included by auxiliary/transpose/tile.cpp only (glossary in
// auxiliary/transpose/job.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "auxiliary/common/planar.h"
#include "auxiliary/transpose/job.h"
#include "auxiliary/transpose/table.h"
#include "kernels/engine/complex.h"
#include "kernels/engine/io.h"
#include "launch/enums.h"
#include "launch/types.h"
#include "tuvex/phases.h"

namespace vantor::transpose {

// The two sides. An interleaved side goes through the user callback of its
// direction in a CALLBACK_USER kernel (engine::load_element, store_element); a planar
// side reads its pointer pair from device memory and never calls back.
template <typename T, CallbackType CB>
struct InterleavedIn {
    const T* data;
    void* fn;
    void* cb_data;
    T load(uint64_t k) const {
        return engine::load_element<T, CB>(engine::Interleaved<T>{const_cast<T*>(data)}, k, fn, cb_data);
    }
};

template <typename T, CallbackType CB>
struct InterleavedOut {
    T* data;
    void* fn;
    void* cb_data;
    void store(uint64_t k, T v) const { engine::store_element<T, CB>(engine::Interleaved<T>{data}, k, v, fn, cb_data); }
};

template <typename T>
struct PlanarIn {
    const real_type_t<T>* re;
    const real_type_t<T>* im;
    T load(uint64_t k) const { return {re[k], im[k]}; }
};

template <typename T>
struct PlanarOut {
    real_type_t<T>* re;
    real_type_t<T>* im;
    void store(uint64_t k, T v) const {
        re[k] = v.x;
        im[k] = v.y;
    }
};

template <typename T, CallbackType CB>
inline InterleavedIn<T, CB> input_side(const T* p, const TileJob<T>& job) {
    return {p, job.callbacks.load_fn, job.callbacks.load_data};
}
template <typename T, CallbackType CB>
inline PlanarIn<T> input_side(const planar<T>* pair, const TileJob<T>&) {
    const planar<T> p = *pair;
    return {p.re, p.im};
}
template <typename T, CallbackType CB>
inline InterleavedOut<T, CB> output_side(T* p, const TileJob<T>& job) {
    return {p, job.callbacks.store_fn, job.callbacks.store_data};
}
template <typename T, CallbackType CB>
inline PlanarOut<T> output_side(planar<T>* pair, const TileJob<T>&) {
    const planar<T> p = *pair;
    return {p.re, p.im};
}

// Multiplies the tile's elements by their large-1D twiddle factors: element
// (i, j) by the product, in level order, of entry 256 l + digit l of
// q = low32(i) x low32(j) mod 2^32 for levels l < TWL; conjugated backward.
// One loop of the phase that filled the tile, over the same index space, so
// each index multiplies the element it stored.
template <typename T, size_t DX, bool ALL, int TWL, bool Fwd>
void apply_large_twiddles(tuvex::Group& g, T* tile, uint64_t i0, uint64_t j0, uint64_t n, uint64_t m,
                          const T* table) {
    g.each(DX, DX, [&](uint64_t jj, uint64_t ii) {
        const uint64_t i = i0 + ii, j = j0 + jj;
        if (!ALL && (i >= n || j >= m)) return;
        const uint32_t q = static_cast<uint32_t>(i) * static_cast<uint32_t>(j);
        T t = table[q & 255u];
        for (int l = 1; l < TWL; ++l) t = engine::twiddle<true>(t, table[256 * l + ((q >> (8 * l)) & 255u)]);
        tile[ii * DX + jj] = engine::twiddle<Fwd>(tile[ii * DX + jj], t);
    });
}

template <typename T, size_t DX, bool ALL>
void apply_large_twiddles(tuvex::Group& g, T* tile, uint64_t i0, uint64_t j0, const TileJob<T>& job) {
    using Fn = void (*)(tuvex::Group&, T*, uint64_t, uint64_t, uint64_t, uint64_t, const T*);
    static constexpr Fn kLevels[2][kMaxTwiddleLevels] = {
        {&apply_large_twiddles<T, DX, ALL, 1, false>, &apply_large_twiddles<T, DX, ALL, 2, false>,
         &apply_large_twiddles<T, DX, ALL, 3, false>, &apply_large_twiddles<T, DX, ALL, 4, false>},
        {&apply_large_twiddles<T, DX, ALL, 1, true>, &apply_large_twiddles<T, DX, ALL, 2, true>,
         &apply_large_twiddles<T, DX, ALL, 3, true>, &apply_large_twiddles<T, DX, ALL, 4, true>}};
    kLevels[job.forward][job.twl - 1](g, tile, i0, j0, job.n, job.m, job.twiddles);
}

// The whole kernel body for one workgroup. TA, TB: T (interleaved) or planar<T>;
// DX: the tile edge; ALL: every tile full; UNIT: element stride 1 on both sides
// (the column pitches are not read); CB: CALLBACK_USER calls the callbacks of the
// interleaved sides. Instantiated once per such combination and shared by all
// twiddle levels, directions and tile orders, which are run-time values here.
template <typename T, typename TA, typename TB, size_t DX, bool ALL, bool UNIT, CallbackType CB>
__attribute__((noinline)) void transpose_tile(const TA* input, TB* output, const TileJob<T>& job) {
    tuvex::Group g = tuvex::this_group();
    T* tile = g.static_lds<T>();

    // Tile choice: the diagonal order remaps the workgroup's (x, y) one to one.
    const uint64_t gx = g.groups(0), gy = g.groups(1);
    uint64_t bx = g.id(0), by = g.id(1);
    if (job.diagonal) {
        const uint64_t b = bx + gx * by;
        by = b % gy;
        bx = (b / gy + by) % gx;
    }
    const uint64_t z = g.id(2);
    const uint64_t i0 = DX * bx, j0 = DX * by;

    const auto in = input_side<T, CB>(input, job);
    const auto out = output_side<T, CB>(output, job);
    const uint64_t in_col = UNIT ? 1 : job.in.col, out_col = UNIT ? 1 : job.out.col;
    const uint64_t in_base = z * job.in.mat, out_base = z * job.out.mat;
    const uint64_t n = job.n, m = job.m;

    // Input (i0 + ii, j0 + jj) enters the tile at [ii][jj].
    g.each(DX, DX, [&](uint64_t jj, uint64_t ii) {
        const uint64_t i = i0 + ii, j = j0 + jj;
        if (!ALL && (i >= n || j >= m)) return;
        tile[ii * DX + jj] = in.load(in_base + i * in_col + j * job.in.row);
    });
    if (job.twl > 0) apply_large_twiddles<T, DX, ALL>(g, tile, i0, j0, job);
    // Every element of the tile was stored by another work-item than the one
    // that writes it out.
    g.barrier();
    // Tile row a holds input column i0 + a: output row i0 + a, columns j0 + b.
    g.each(DX, DX, [&](uint64_t a, uint64_t b) {
        const uint64_t i = i0 + a, j = j0 + b;
        if (!ALL && (i >= n || j >= m)) return;
        out.store(out_base + j * out_col + i * job.out.row, tile[a * DX + b]);
    });
}

// The body every kernel of a layout runs, with its variant's values as
// arguments: the variants of a layout share this code and the tile engines it
// chooses from (one per full-tile, unit-stride and callback choice), so that
// each of the 1,408 kernels is a call.
template <typename T, typename TA, typename TB, size_t DX>
void run_tiles(const TA* input, TB* output, const TileJob<T>& job, bool all, bool unit,
                                         CallbackType cb) {
    constexpr CallbackType kUser = kCallsBack<T, TA, TB, CALLBACK_USER>;
    using Engine = void (*)(const TA*, TB*, const TileJob<T>&);
    static constexpr Engine kEngines[2][2][2] = {
        {{&transpose_tile<T, TA, TB, DX, false, false, CALLBACK_NONE>, &transpose_tile<T, TA, TB, DX, false, false, kUser>},
         {&transpose_tile<T, TA, TB, DX, false, true, CALLBACK_NONE>, &transpose_tile<T, TA, TB, DX, false, true, kUser>}},
        {{&transpose_tile<T, TA, TB, DX, true, false, CALLBACK_NONE>, &transpose_tile<T, TA, TB, DX, true, false, kUser>},
         {&transpose_tile<T, TA, TB, DX, true, true, CALLBACK_NONE>, &transpose_tile<T, TA, TB, DX, true, true, kUser>}}};
    kEngines[all][unit][cb == CALLBACK_USER](input, output, job);
}

}  // namespace vantor::transpose
