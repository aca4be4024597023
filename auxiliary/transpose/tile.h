// The tiled transpose that every transpose kernel runs, in the phase form: one
// workgroup moves one DIM_X x DIM_X tile of one matrix through workgroup memory,
// optionally multiplying each element by its large-1D twiddle factor on the
// way. Included by auxiliary/transpose/tile.cpp only (glossary in
// auxiliary/transpose/job.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "auxiliary/common/planar.h"
#include "auxiliary/transpose/job.h"
#include "auxiliary/transpose/stream.h"
#include "auxiliary/transpose/table.h"
#include "auxiliary/transpose/twiddle_pairs.h"
#include "kernels/engine/complex.h"
#include "kernels/engine/io.h"
#include "launch/enums.h"
#include "launch/types.h"
#include "tuvex/phases.h"

namespace vantor::transpose {

// Asking the caches ahead. A tile's rows lie far apart in memory, each only a
// few cache lines long, too many at once for the CPU's own stream detection:
// left to itself the CPU waits for memory at nearly every row. The loops below
// ask for the lines of rows they move later (a hint only: it reads and writes
// nothing and cannot fault), so that many rows' lines are in flight while one
// row is moved.
//
// The lines of `count` consecutive elements from p, for reading or for writing.
// Always inlined, as is every function on the way to it: a function that only
// asks writes nothing, and the compiler drops a call to it as a call without
// effect.
template <bool Write, typename E>
[[gnu::always_inline]] inline void ask_for(const E* p, uint64_t count) {
    constexpr uint64_t kPerLine = 64 / sizeof(E);
    for (uint64_t e = 0; e < count; e += kPerLine) __builtin_prefetch(p + e, Write ? 1 : 0, 3);
    // A row that does not start on a line boundary ends in one more line.
    if (count > 0) __builtin_prefetch(p + count - 1, Write ? 1 : 0, 3);
}

// The two sides. An interleaved side goes through the user callback of its
// direction in a CALLBACK_USER kernel (engine::load_element, store_element); a planar
// side reads its pointer pair from device memory and never calls back. Each
// side asks for `count` consecutive elements from k ahead of their use.
template <typename T, CallbackType CB>
struct InterleavedIn {
    const T* data;
    void* fn;
    void* cb_data;
    T load(uint64_t k) const {
        return engine::load_element<T, CB>(engine::Interleaved<T>{const_cast<T*>(data)}, k, fn, cb_data);
    }
    [[gnu::always_inline]] void ask(uint64_t k, uint64_t count) const { ask_for<false>(data + k, count); }
};

template <typename T, CallbackType CB>
struct InterleavedOut {
    T* data;
    void* fn;
    void* cb_data;
    void store(uint64_t k, T v) const { engine::store_element<T, CB>(engine::Interleaved<T>{data}, k, v, fn, cb_data); }
    [[gnu::always_inline]] void ask(uint64_t k, uint64_t count) const { ask_for<true>(data + k, count); }
    // Streaming (stream.h; CALLBACK_NONE only): kPerLine consecutive elements
    // from k fill whole lines of every array of the side.
    static constexpr uint64_t kPerLine = kLineBytes / sizeof(T);
    static constexpr uint64_t kElementBytes = sizeof(T);
    static constexpr uint64_t kArrays = 1;
    bool aligned(uint64_t k) const { return line_aligned(data + k); }
    void stream(uint64_t, uint64_t k, const T* from) const { stream_line(data + k, from); }
};

template <typename T>
struct PlanarIn {
    const real_type_t<T>* re;
    const real_type_t<T>* im;
    T load(uint64_t k) const { return {re[k], im[k]}; }
    [[gnu::always_inline]] void ask(uint64_t k, uint64_t count) const {
        ask_for<false>(re + k, count);
        ask_for<false>(im + k, count);
    }
};

template <typename T>
struct PlanarOut {
    real_type_t<T>* re;
    real_type_t<T>* im;
    void store(uint64_t k, T v) const {
        re[k] = v.x;
        im[k] = v.y;
    }
    [[gnu::always_inline]] void ask(uint64_t k, uint64_t count) const {
        ask_for<true>(re + k, count);
        ask_for<true>(im + k, count);
    }
    static constexpr uint64_t kPerLine = kLineBytes / sizeof(real_type_t<T>);
    static constexpr uint64_t kElementBytes = sizeof(real_type_t<T>);
    static constexpr uint64_t kArrays = 2;
    bool aligned(uint64_t k) const { return line_aligned(re + k) && line_aligned(im + k); }
    // Array 0 (re) or 1 (im).
    void stream(uint64_t array, uint64_t k, const T* from) const {
        const auto* pairs = reinterpret_cast<const real_type_t<T>*>(from);
        if (array == 0) stream_parts_line<0>(re + k, pairs);
        else stream_parts_line<1>(im + k, pairs);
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

// Multiplies the tile's elements by their large-1D twiddle factors: tile row a
// (input column i = i0 + a), element b (input row j = j0 + b) by the product,
// in level order, of entry 256 l + digit l of q = low32(i) x low32(j) mod 2^32
// for levels l < TWL; conjugated backward. A loop of the phase that writes the
// tile out, over the same index space, so each index multiplies the element it
// writes, along the tile's rows: the elements lie consecutively in the tile and
// q grows by i from one to the next (the compiler keeps q as such a running sum).
template <typename T, size_t DX, bool ALL, int TWL, bool Fwd>
void apply_large_twiddles(tuvex::Group& g, T* tile, uint64_t i0, uint64_t j0, uint64_t n, uint64_t m,
                          const T* table) {
    g.each(DX, DX, [&](uint64_t a, uint64_t b) {
        const uint64_t i = i0 + a, j = j0 + b;
        if (!ALL && (i >= n || j >= m)) return;
        const uint32_t q = static_cast<uint32_t>(i) * static_cast<uint32_t>(j);
        T t = table[q & 255u];
        for (int l = 1; l < TWL; ++l) t = engine::twiddle<true>(t, table[256 * l + ((q >> (8 * l)) & 255u)]);
        tile[a * DX + b] = engine::twiddle<Fwd>(tile[a * DX + b], t);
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

// A full single-precision tile multiplied two elements at a time
// (twiddle_pairs.h), over pairs along the tile's rows.
template <size_t DX, int TWL, bool Fwd>
void apply_large_twiddles_in_pairs(tuvex::Group& g, Float2* tile, uint64_t i0, uint64_t j0, const Float2* table) {
    g.each_row(DX, DX / 2, [&](uint64_t a) {
        const uint32_t i = static_cast<uint32_t>(i0 + a);
        const uint32_t q_row = i * static_cast<uint32_t>(j0);
        return [&, a, i, q_row](uint64_t p) {
            twiddle_two<TWL, Fwd>(tile + a * DX + 2 * p, q_row + i * static_cast<uint32_t>(2 * p), i, table);
        };
    });
}

// Multiplies the tile by its twiddles before it leaves. A full tile ends with
// a barrier: its multiplication (in pairs) and its writing out (in lines) may
// take other index spaces, in which other work-items own an element.
template <typename T, size_t DX, bool ALL>
void twiddle_tile(tuvex::Group& g, T* tile, uint64_t i0, uint64_t j0, const TileJob<T>& job, bool full) {
    if (!full) return apply_large_twiddles<T, DX, ALL>(g, tile, i0, j0, job);
    if constexpr (std::is_same_v<T, Float2>) {
        using Fn = void (*)(tuvex::Group&, Float2*, uint64_t, uint64_t, const Float2*);
        static constexpr Fn kLevels[2][kMaxTwiddleLevels] = {
            {&apply_large_twiddles_in_pairs<DX, 1, false>, &apply_large_twiddles_in_pairs<DX, 2, false>,
             &apply_large_twiddles_in_pairs<DX, 3, false>, &apply_large_twiddles_in_pairs<DX, 4, false>},
            {&apply_large_twiddles_in_pairs<DX, 1, true>, &apply_large_twiddles_in_pairs<DX, 2, true>,
             &apply_large_twiddles_in_pairs<DX, 3, true>, &apply_large_twiddles_in_pairs<DX, 4, true>}};
        kLevels[job.forward][job.twl - 1](g, tile, i0, j0, job.twiddles);
    } else {
        apply_large_twiddles<T, DX, true>(g, tile, i0, j0, job);
    }
    g.barrier();
}

// The second phase of a streaming tile (see transpose_tile): tile row a, output
// row i0 + a, leaves as DX / kPerLine whole lines of each array of the side,
// the whole row of one array before the next, each index of the loop one
// line, after the twiddles.
template <typename T, size_t DX, typename Out, typename AskNext>
[[gnu::always_inline]] inline void stream_tile(tuvex::Group& g, T* tile, const Out& out, uint64_t i0, uint64_t j0,
                                               uint64_t out_base, const TileJob<T>& job,
                                               const AskNext& ask_next_input_row) {
    constexpr uint64_t E = Out::kPerLine;
    static_assert(DX % E == 0, "a tile row is whole lines");
    if (job.twl > 0) twiddle_tile<T, DX, true>(g, tile, i0, j0, job, true);
    g.each_row(DX, Out::kArrays * (DX / E), [&](uint64_t a) {
        ask_next_input_row(a);
        const uint64_t row = out_base + (i0 + a) * job.out.row + j0;
        return [&, a, row](uint64_t c) {
            const uint64_t array = c / (DX / E), at = c % (DX / E) * E;
            out.stream(array, row + at, tile + a * DX + at);
        };
    });
    stream_fence();
}

// How many rows ahead of the one it moves a loop asks for: enough lines in
// flight to cover the memory's latency, few enough to stay in the first-level
// cache until they are used.
inline constexpr uint64_t kRowsAhead = 8;

// A tile's origin (column i0 = DX bx, row j0 = DX by) and matrix z, from its
// workgroup's index: the diagonal order remaps (x, y) one to one.
struct TileAt {
    uint64_t bx, by, z;
};
inline TileAt tile_at(uint64_t x, uint64_t y, uint64_t z, uint64_t gx, uint64_t gy, bool diagonal) {
    if (diagonal) {
        const uint64_t b = x + gx * y;
        y = b % gy;
        x = (b / gy + y) % gx;
    }
    return {x, y, z};
}

// The part of a tile's edge from `origin` that lies in a matrix of `extent`.
template <size_t DX, bool ALL>
inline uint64_t in_matrix(uint64_t origin, uint64_t extent) {
    if (ALL) return DX;
    return origin >= extent ? 0 : extent - origin < DX ? extent - origin : DX;
}

// The whole kernel body for one workgroup. TA, TB: T (interleaved) or planar<T>;
// DX: the tile edge; ALL: every tile full; UNIT: element stride 1 on both sides
// (the column pitches are not read); CB: CALLBACK_USER calls the callbacks of the
// interleaved sides. Instantiated once per such combination and shared by all
// twiddle levels, directions and tile orders, which are run-time values here.
//
// Both phases run along rows: the inner loop reads an input row and writes an
// output row, consecutive elements with a unit element stride. With a unit
// element stride the phases also ask for the rows they move kRowsAhead rows
// later, the last rows of the first phase for the first output rows, and the
// second phase for the input rows of the workgroup after this one, which the
// CPU device mostly runs next on the same thread (it runs a launch's
// workgroups in order of their linear index, in chunks).
//
// Full tiles with a unit element stride move whole vectors (stream.h): planar
// input joined into pairs a vector at a time, and, in a launch that writes
// more than the caches keep and without callbacks, output rows that start on
// a line boundary written as whole lines that bypass the caches, so that
// those lines are not first read into the cache. The twiddles of a full
// single-precision tile go two elements at a time (twiddle_pairs.h). Every
// way gives the same bits.
template <typename T, typename TA, typename TB, size_t DX, bool ALL, bool UNIT, CallbackType CB>
__attribute__((noinline)) void transpose_tile(const TA* input, TB* output, const TileJob<T>& job) {
    tuvex::Group g = tuvex::this_group();
    T* tile = g.static_lds<T>();

    const uint64_t gx = g.groups(0), gy = g.groups(1), gz = g.groups(2);
    const TileAt at = tile_at(g.id(0), g.id(1), g.id(2), gx, gy, job.diagonal);
    const uint64_t i0 = DX * at.bx, j0 = DX * at.by;

    const auto in = input_side<T, CB>(input, job);
    const auto out = output_side<T, CB>(output, job);
    const uint64_t in_col = UNIT ? 1 : job.in.col, out_col = UNIT ? 1 : job.out.col;
    const uint64_t in_base = at.z * job.in.mat, out_base = at.z * job.out.mat;
    const uint64_t n = job.n, m = job.m;

    // The tile's columns (input columns, output rows) and rows in the matrix.
    const uint64_t cols = in_matrix<DX, ALL>(i0, n), rows = in_matrix<DX, ALL>(j0, m);
    const auto ask_input_row = [&](uint64_t jj) __attribute__((always_inline)) {
        if (UNIT && jj < rows) in.ask(in_base + i0 + (j0 + jj) * job.in.row, cols);
    };
    // Whether this tile's output goes out as whole lines past the caches: in a
    // launch that writes more than the caches keep, a full tile whose output rows
    // start on line boundaries, with nothing to call back.
    bool streams = false;
    if constexpr (UNIT && CB == CALLBACK_NONE) {
        using Out = decltype(out);
        const uint64_t launch_bytes = gx * gy * gz * DX * DX * sizeof(T);
        streams = launch_bytes >= kStreamFrom && cols == DX && rows == DX &&
                  out.aligned(out_base + j0 + i0 * job.out.row) && job.out.row * Out::kElementBytes % kLineBytes == 0;
    }
    // A streamed line is written without being read: asking for it would only
    // bring in what the streaming store then has to evict.
    const auto ask_output_row = [&](uint64_t a) __attribute__((always_inline)) {
        if (UNIT && !streams && a < cols) out.ask(out_base + j0 + (i0 + a) * job.out.row, rows);
    };
    // The next workgroup's tile (none after the launch's last one).
    uint64_t nx = g.id(0) + 1, ny = g.id(1), nz = g.id(2);
    if (nx == gx) nx = 0, ++ny;
    if (ny == gy) ny = 0, ++nz;
    const TileAt next = tile_at(nx, ny, nz, gx, gy, job.diagonal);
    const uint64_t next_i0 = DX * next.bx, next_j0 = DX * next.by;
    const uint64_t next_cols = nz < gz ? in_matrix<DX, ALL>(next_i0, n) : 0;
    const uint64_t next_rows = nz < gz ? in_matrix<DX, ALL>(next_j0, m) : 0;
    const auto ask_next_input_row = [&](uint64_t jj) __attribute__((always_inline)) {
        if (UNIT && jj < next_rows) in.ask(next.z * job.in.mat + next_i0 + (next_j0 + jj) * job.in.row, next_cols);
    };

    // Input row j0 + jj enters tile column jj: input (i0 + ii, j0 + jj) at [ii][jj].
    const auto ask_ahead = [&](uint64_t jj) __attribute__((always_inline)) {
        if (jj + kRowsAhead < DX) ask_input_row(jj + kRowsAhead);
        else ask_output_row(jj + kRowsAhead - DX);
    };
    // A full tile of planar input joins its rows' real and imaginary parts
    // kJoin elements at a time (stream.h): element by element, the joining
    // costs as much as the memory.
    bool joined = false;
    if constexpr (UNIT && std::is_same_v<TA, planar<T>>) {
        if (cols == DX && rows == DX) {
            using S = real_type_t<T>;
            constexpr uint64_t J = kJoin<S>;
            joined = true;
            g.each_row(DX, DX / J, [&](uint64_t jj) {
                ask_ahead(jj);
                const uint64_t row = in_base + (j0 + jj) * job.in.row + i0;
                return [&, jj, row](uint64_t q) {
                    join_pairs(reinterpret_cast<S*>(tile + q * J * DX + jj), DX, in.re + row + q * J,
                               in.im + row + q * J);
                };
            });
        }
    }
    if (!joined) {
        g.each_row(DX, DX, [&](uint64_t jj) {
            ask_ahead(jj);
            const uint64_t j = j0 + jj;
            const uint64_t row = in_base + j * job.in.row;
            return [&, jj, j, row](uint64_t ii) {
                const uint64_t i = i0 + ii;
                if (!ALL && (i >= n || j >= m)) return;
                tile[ii * DX + jj] = in.load(row + i * in_col);
            };
        });
    }
    // Every element of the tile was stored by another work-item than the one
    // that writes it out.
    g.barrier();
    if constexpr (UNIT && CB == CALLBACK_NONE) {
        if (streams) {
            stream_tile<T, DX>(g, tile, out, i0, j0, out_base, job, ask_next_input_row);
            return;
        }
    }
    if (job.twl > 0) twiddle_tile<T, DX, ALL>(g, tile, i0, j0, job, cols == DX && rows == DX);
    // Tile row a holds input column i0 + a: output row i0 + a, columns j0 + b.
    g.each_row(DX, DX, [&](uint64_t a) {
        if (a + kRowsAhead < DX) ask_output_row(a + kRowsAhead);
        ask_next_input_row(a);
        const uint64_t i = i0 + a;
        const uint64_t row = out_base + i * job.out.row;
        return [&, a, i, row](uint64_t b) {
            const uint64_t j = j0 + b;
            if (!ALL && (i >= n || j >= m)) return;
            out.store(row + j * out_col, tile[a * DX + b]);
        };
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
