// The body of the block-row kernels: a tile of R rows of length N per
// workgroup, loaded into dynamic workgroup memory, transformed row by row with
// the Stockham passes (the real-to-complex type then post-processes each row),
// and stored in the arrangement of the kernel's SBRC_TYPE. Included by the
// block bodies units only, which compile it apart from the kernels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>

#include "kernels/block/block_row.h"
#include "kernels/block/table.h"
#include "kernels/engine/element_access.h"
#include "kernels/engine/passes.h"
#include "launch/records.h"
#include "tuvex/phases.h"

namespace vantor::block {

using engine::Cplx;

// Glossary: N row length, R rows per tile, pitch the distance of tile rows in
// workgroup memory (N, or N + 1 for the real-to-complex type), L1 and L2 the
// lengths of dimensions 1 and 2, si and so the input and output stride
// sections, j (load) and c (store) a tile row, e an element of a row, k an output.

// Where one workgroup's tile comes from and goes to. Positions are 64-bit.
template <SBRC_TYPE Type>
struct Tile;

// The plain type: R consecutive rows along dimension 1, read as R x N
// consecutive elements from a base whose row pitch is L0; output k of row y at
// k so[0] + y so[1] + the higher dimensions' and the batch's terms.
template <>
struct Tile<SBRC_BLOCK_RC> {
    uint64_t in_base = 0, out_base = 0, first_row = 0;
    const size_t* so = nullptr;

    // The workgroup index as digits: tile index b1 (base floor(L1 / R)), the
    // indices along dimensions 2 to dim - 1, and the batch index (the rest).
    template <SBRC_TRANSPOSE_TYPE, size_t N, size_t R>
    bool locate(uint64_t g, size_t dim, const size_t* lengths, const size_t* si, const size_t* so_) {
        so = so_;
        const uint64_t tiles = lengths[1] / R;
        if (tiles == 0 || dim > launch::kMaxDim) return false;
        for (size_t d = 2; d < dim; ++d)
            if (lengths[d] == 0) return false;
        const uint64_t b1 = g % tiles;
        uint64_t rest = g / tiles;
        for (size_t d = 2; d < dim; ++d) {
            const uint64_t i = rest % lengths[d];
            rest /= lengths[d];
            in_base += i * si[d];
            out_base += i * so[d];
        }
        in_base += b1 * R * lengths[0] + rest * si[dim];
        out_base += rest * so[dim];
        first_row = b1 * R;
        return true;
    }
    bool has_row(uint64_t) const { return true; }
    uint64_t in(uint64_t j, uint64_t e, size_t n) const { return in_base + j * n + e; }
    uint64_t out(uint64_t c, uint64_t k) const { return out_base + (first_row + c) * so[1] + k * so[0]; }
};

// XY to Z: R consecutive rows along dimension 2 at one index y along dimension
// 1; element e of row z at e si[0] + y si[1] + z si[2] + batch si[3], output k
// at z so[0] + k so[1] + y so[2] + batch so[3]. Rows past L2 (the last tile of
// a length L2 that R does not divide) are neither read nor written.
template <>
struct Tile<SBRC_TRANSPOSE_XY_Z> {
    uint64_t y = 0, first_z = 0, batch = 0, l2 = 0;
    const size_t* si = nullptr;
    const size_t* so = nullptr;

    template <SBRC_TRANSPOSE_TYPE TT, size_t N, size_t R>
    bool locate(uint64_t g, size_t, const size_t* lengths, const size_t* si_, const size_t* so_) {
        si = si_;
        so = so_;
        const uint64_t l1 = lengths[1];
        l2 = lengths[2];
        if (l1 == 0 || l2 == 0) return false;
        const uint64_t tiles = (l2 - 1) / R + 1;
        y = g % l1;
        uint64_t b2 = g % (l1 * tiles) / l1;
        batch = g / (l1 * tiles);
        // The diagonal order visits the tiles of an N x N plane in another
        // order: the same result, other memory traffic between workgroups. It
        // is one-to-one only when L1 = L2 = N; otherwise the plain order holds.
        if constexpr (TT == DIAGONAL) {
            if (l1 == N && l2 == N) {
                constexpr uint64_t kTilesPerRow = N / R;
                const uint64_t u = b2 * N + y;
                b2 = u % kTilesPerRow;
                y = (u / kTilesPerRow + b2) % N;
            }
        }
        first_z = b2 * R;
        return true;
    }
    bool has_row(uint64_t j) const { return first_z + j < l2; }
    uint64_t in(uint64_t j, uint64_t e, size_t) const {
        return e * si[0] + y * si[1] + (first_z + j) * si[2] + batch * si[3];
    }
    uint64_t out(uint64_t c, uint64_t k) const { return (first_z + c) * so[0] + k * so[1] + y * so[2] + batch * so[3]; }
};

// Z to XY: R consecutive rows of the plane of dimensions 1 and 2 (row (y, z)
// has number y + L1 z), read as R x N consecutive elements; output k of row
// number m at m so[0] + k so[2] + batch so[3]. The diagonal order changes
// nothing here.
template <>
struct Tile<SBRC_TRANSPOSE_Z_XY> {
    uint64_t in_base = 0, first_row = 0, batch = 0;
    const size_t* so = nullptr;

    template <SBRC_TRANSPOSE_TYPE, size_t N, size_t R>
    bool locate(uint64_t g, size_t, const size_t* lengths, const size_t* si, const size_t* so_) {
        so = so_;
        const uint64_t tiles = lengths[1] * lengths[2] / R;
        if (tiles == 0) return false;
        const uint64_t b = g % tiles;
        batch = g / tiles;
        in_base = b * R * si[1] + batch * si[3];
        first_row = b * R;
        return true;
    }
    bool has_row(uint64_t) const { return true; }
    uint64_t in(uint64_t j, uint64_t e, size_t n) const { return in_base + j * n + e; }
    uint64_t out(uint64_t c, uint64_t k) const { return (first_row + c) * so[0] + k * so[2] + batch * so[3]; }
};

// Real to complex then Z to XY: placed as Z to XY.
template <>
struct Tile<SBRC_R_TO_CMPLX_TRANSPOSE_Z_XY> : Tile<SBRC_TRANSPOSE_Z_XY> {};

// The passes of a tile in the block rows' form: whole values in the tile's
// rows (row r at r pitch), which every pass reads and writes; the R rows in
// R / Q row groups of Q, each group running all its passes before the next;
// loops along each row's butterflies; twiddles staged once, in the phase of
// the first group's first reads, for every group.
template <size_t N>
struct TilePasses {
    template <typename S>
    [[gnu::always_inline]] static void run(tuvex::Group& g, const engine::PassStorage<S>& st, Cplx<S>* tile,
                                           uint64_t pitch, const Cplx<S>* twiddles, S sign) {
        using namespace engine;
        using Length = RowLength<N>;
        constexpr size_t Q = Length::plan.per_block;
        stage_twiddles<Length::plan>(g, st, twiddles);
        for (size_t group = 0; group < Length::row.row_groups(); ++group) {
            const SlotMemory<Order::by_butterfly, Length::plan, Cplx<S>> rows{tile + group * Q * pitch, pitch};
            run_passes<Length::plan, Between::lds, Order::by_butterfly, Staging::by_caller>(g, st, rows, twiddles,
                                                                                         Q, sign);
            write_outputs<Length::plan>(g, rows, st, Q);
        }
    }
};

// The passes of one length and direction over every row group of a tile: out
// of line, shared by every type, transpose, layout and callback variant.
template <size_t N, bool Fwd, typename S>
void row_passes(tuvex::Group& g, Cplx<S>* tile, uint64_t pitch, const Cplx<S>* twiddles) {
    const auto st = engine::PassStorage<S>::template make<engine::Between::lds, RowLength<N>::plan>(g);
    engine::run_vectorized<TilePasses<N>>(g, st, tile, pitch, twiddles, engine::direction_sign<S, Fwd>());
}

// Turns each row's N outputs Z into the N + 1 outputs Y of a real transform of
// length 2N, row by row, every row's reads before its writes:
//   Y0 = (Re Z0 + Im Z0, 0), YN = (Re Z0 - Im Z0, 0) in the row's extra slot N;
//   for 0 < k < N - k, with w = twiddles[N + k], A = (Z[k] + conj Z[N-k]) / 2 and
//   B = (Z[k] - conj Z[N-k]) / 2: Y[k] = A - i w B, Y[N-k] = conj(A) - i conj(w B);
//   N even: Y[N/2] = conj(Z[N/2]).
// The same in both directions. Index k of the loops handles Y[k] and Y[N-k].
template <size_t N, typename S>
__attribute__((noinline)) void real_post_process(tuvex::Group& g, Cplx<S>* tile, const Cplx<S>* twiddles) {
    constexpr size_t R = RowLength<N>::rows, pitch = N + 1, H = N / 2 + 1;
    Cplx<S>* low = g.storage<Cplx<S>>(H);
    Cplx<S>* high = g.storage<Cplx<S>>(H);
    for (size_t row = 0; row < R; ++row) {
        Cplx<S>* z = tile + row * pitch;
        g.each(H, [&](uint64_t k) {
            const Cplx<S> zk = z[k];
            if (k == 0) {
                low[k] = {zk.x + zk.y, S(0)};
                high[k] = {zk.x - zk.y, S(0)};
            } else if (k == N - k) {
                low[k] = {zk.x, -zk.y};
            } else {
                const Cplx<S> zn = z[N - k];
                const Cplx<S> w = twiddles[N + k];
                const Cplx<S> a = {(zk.x + zn.x) * S(0.5), (zk.y - zn.y) * S(0.5)};
                const Cplx<S> b = {(zk.x - zn.x) * S(0.5), (zk.y + zn.y) * S(0.5)};
                low[k] = {a.x + w.y * b.x + w.x * b.y, a.y + w.y * b.y - w.x * b.x};
                high[k] = {a.x - w.y * b.x - w.x * b.y, w.y * b.y - a.y - w.x * b.x};
            }
        });
        g.barrier();
        g.each(H, [&](uint64_t k) {
            if (k == N - k) {
                z[k] = low[k];
            } else {
                z[k] = low[k];
                z[N - k] = high[k];
            }
        });
        g.barrier();
    }
}

// One block-row workgroup: tile coordinates, the load, the passes, the real
// post-processing (its type only), the store. The grid must hold exactly the
// tiles of all batch members (`batch` is not read). A workgroup returns before
// touching memory when its workgroup memory cannot hold the tile or its tile
// count is 0. Out of line and shared by both directions, which differ only in
// `passes`.
template <typename T, size_t N, SBRC_TYPE Type, SBRC_TRANSPOSE_TYPE TT, CallbackType CB, typename In, typename Out>
__attribute__((noinline)) void block_row_body(In in, Out out, const size_t* si, const size_t* so,
                                              engine::Callbacks cb, const T* twiddles, size_t dim,
                                              const size_t* lengths, RowPasses<T> passes) {
    constexpr size_t R = RowLength<N>::rows;
    constexpr bool kReal = is_real_type(Type);
    constexpr size_t pitch = kReal ? N + 1 : N;
    tuvex::Group g = tuvex::this_group();
    if (g.dynamic_lds_bytes() < R * pitch * sizeof(T)) return;
    Tile<Type> tile;
    if (!tile.template locate<TT, N, R>(g.id(), dim, lengths, si, so)) return;

    T* rows = g.dynamic_lds<T>();
    g.each(R, N, [&](uint64_t j, uint64_t e) {
        if (tile.has_row(j)) rows[j * pitch + e] = engine::load_element<T, CB>(in, tile.in(j, e, N), cb);
    });
    g.barrier();
    passes(g, rows, pitch, twiddles);
    if constexpr (kReal) real_post_process<N>(g, rows, twiddles);
    // Consecutive indices take consecutive rows at one output: R of them write
    // R consecutive elements when the tile row's output stride is 1.
    g.each(kReal ? N + 1 : N, R, [&](uint64_t k, uint64_t c) {
        if (tile.has_row(c)) engine::store_element<T, CB>(out, tile.out(c, k), rows[c * pitch + k], cb);
    });
}

// What a member's kernels call, instantiated by naming this for the member:
// both directions' passes and the body of every layout and callback type.
template <typename T, size_t N, SBRC_TYPE Type, SBRC_TRANSPOSE_TYPE TT>
const void* row_member_code() {
    using I = engine::Interleaved<T>;
    using P = engine::Planar<T>;
    constexpr SBRC_TRANSPOSE_TYPE kOrder = row_order(Type, TT);
    static const auto code = std::tuple{&row_passes<N, true, real_type_t<T>>,
                                        &row_passes<N, false, real_type_t<T>>,
                                        &block_row_body<T, N, Type, kOrder, CALLBACK_NONE, I, I>,
                                        &block_row_body<T, N, Type, kOrder, CALLBACK_USER, I, I>,
                                        &block_row_body<T, N, Type, kOrder, CALLBACK_NONE, I, P>,
                                        &block_row_body<T, N, Type, kOrder, CALLBACK_NONE, P, I>,
                                        &block_row_body<T, N, Type, kOrder, CALLBACK_NONE, P, P>};
    return &code;
}

}  // namespace vantor::block
