// The body of the first-generation block-column kernels: C neighbouring columns
// of length N per workgroup, loaded into workgroup memory, transformed with the
// Stockham passes, optionally multiplied by large-1D twiddles, stored back.
// Included by the block bodies units only, which compile it apart from the
// kernels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <tuple>
#include <type_traits>
#include <utility>

#include "kernels/block/block_column.h"
#include "kernels/block/table.h"
#include "kernels/engine/column_group.h"
#include "kernels/engine/element_access.h"
#include "launch/block_column_shape.h"
#include "launch/records.h"
#include "tuvex/phases.h"

namespace vantor::block {

using engine::Cplx;

// Workgroup g's group of C neighbouring columns (engine/column_group.h): whole
// groups only, floor(L1 / C) per row, the columns past them untouched; the
// grid bounds the workgroups (`batch` is not read).
template <size_t C>
inline engine::ColumnGroup locate_group(uint64_t g, size_t dim, const size_t* lengths, const size_t* is,
                                        const size_t* os) {
    return engine::locate_column_group<C, engine::GroupCount::whole, engine::GroupBound::grid>(g, dim, lengths, 0,
                                                                                               is, os);
}

// The passes of one direction and large-twiddle variant over the workgroup's
// column slots, and the large twiddles in the last pass, their exponents
// formed in 32 bits: out of line, shared by the layout, stride and callback
// variants.
template <size_t N, bool Fwd, bool LT, size_t Base, typename S>
void column_passes(tuvex::Group& g, Cplx<S>* slots, const Cplx<S>* twiddles, const Cplx<S>* large_table,
                   uint64_t first_column) {
    using Large = std::conditional_t<LT, engine::LargeTwiddles<Base, uint32_t>, engine::NoLargeTwiddles>;
    engine::column_passes<ColumnLength<N>::plan, Fwd, Large>(g, slots, twiddles, large_table, first_column,
                                                            ColumnLength<N>::columns);
}

// One block-column workgroup: the large-twiddle copy (`copy` entries, ahead of
// the column slots in workgroup memory) and the load in one phase, the passes,
// the store. The grid must hold exactly floor(L1 / C) x L2 x ... x batch
// workgroups: `batch` is not read, and the stride class changes nothing (both
// read stride[0]). Only whole groups of C columns are transformed; the columns
// past C x floor(L1 / C) keep their values. Out of line and shared by both
// directions and the five large-twiddle variants, which differ only in
// `passes` and `copy`.
template <typename T, size_t N, CallbackType CB, typename In, typename Out>
__attribute__((noinline)) void column_body(In in, Out out, const size_t* is, const size_t* os, engine::Callbacks cb,
                                           const T* twiddles, const T* large_twiddles, size_t dim,
                                           const size_t* lengths, size_t copy, ColumnPasses<T> passes) {
    constexpr size_t C = ColumnLength<N>::columns;
    tuvex::Group g = tuvex::this_group();
    const engine::ColumnGroup at = locate_group<C>(g.id(), dim, lengths, is, os);
    if (!at.live) return;

    T* lds = g.static_lds<T>();
    T* slots = lds + copy;
    g.each(copy, [&](uint64_t e) { lds[e] = large_twiddles[e]; });
    const uint64_t is0 = is[0], is1 = is[1];
    g.each(N, C, [&](uint64_t n, uint64_t s) {
        slots[s * N + n] = engine::load_element<T, CB>(in, at.in_at + s * is1 + n * is0, cb);
    });
    g.barrier();

    passes(g, slots, twiddles, copy > 0 ? lds : large_twiddles, at.first);

    const uint64_t os0 = os[0], os1 = os[1];
    g.each(N, C, [&](uint64_t n, uint64_t s) {
        engine::store_element<T, CB>(out, at.out_at + s * os1 + n * os0, slots[s * N + n], cb);
    });
}

template <typename T, size_t N, bool Fwd, size_t... V>
constexpr auto column_passes_of(std::index_sequence<V...>) {
    using launch::kLargeTwiddleVariants;
    return std::tuple{&column_passes<N, Fwd, kLargeTwiddleVariants[V].used, kLargeTwiddleVariants[V].base,
                                     real_type_t<T>>...};
}

// What a length's kernels call, instantiated by naming this for the length:
// the passes of both directions in every large-twiddle variant and the body of
// every layout and callback type.
template <typename T, size_t N>
const void* column_length_code() {
    using I = engine::Interleaved<T>;
    using P = engine::Planar<T>;
    constexpr auto kVariants = std::make_index_sequence<std::size(launch::kLargeTwiddleVariants)>{};
    static const auto code = std::tuple{column_passes_of<T, N, true>(kVariants),
                                        column_passes_of<T, N, false>(kVariants),
                                        &column_body<T, N, CALLBACK_NONE, I, I>,
                                        &column_body<T, N, CALLBACK_USER, I, I>,
                                        &column_body<T, N, CALLBACK_NONE, I, P>,
                                        &column_body<T, N, CALLBACK_NONE, P, I>,
                                        &column_body<T, N, CALLBACK_NONE, P, P>};
    return &code;
}

}  // namespace vantor::block
