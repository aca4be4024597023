// The one way every kernel family stamps its kernels: the stamping macros
// (stamp_macros.h: a kernel template with its launch stub, one overload per
// buffer layout, the member type) and the registration records of a member's
// instantiations, read from a constexpr table of them. Used by the units of the
// Stockham, second-generation, block and 2D families; a unit includes
// stamp_end.h after its last stamp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>

#include "kernels/engine/io.h"
#include "launch/block_column_shape.h"
#include "launch/kernel_selection.h"
#include "launch/stockham_shape.h"
#include "tuvex/kernel.h"
#include "tuvex/kernel_descriptor.h"
#include "tuvex/launch_stub.h"

#include "kernels/engine/stamp_macros.h"

namespace vantor::engine {

// One instantiation of a member's kernels, apart from the family's own
// template arguments (block-column large-twiddle variant, block-row tile type).
struct Instance {
    bool forward;
    launch::Layout layout;
    StrideBin stride;
    CallbackType callback;
};

// The instantiations of one direction, in the order of the records: every
// layout (the out-of-place ones only, for a family without in-place kernels) in
// each stride class (unit stride only, for a family launched with unit stride
// alone), with callbacks only where the layout has no planar side. With a null
// `table`, only counts them.
constexpr size_t list_instances(Instance* table, bool fwd, bool in_place, bool non_unit) {
    size_t n = 0;
    for (int l = 0; l <= static_cast<int>(launch::Layout::planar_to_planar); ++l) {
        const auto layout = static_cast<launch::Layout>(l);
        if (!in_place && launch::is_in_place(layout)) continue;
        for (StrideBin sb : {STRIDE_UNIT, STRIDE_NONUNIT}) {
            if (!non_unit && sb == STRIDE_NONUNIT) continue;
            for (CallbackType cb : {CALLBACK_NONE, CALLBACK_USER}) {
                if (cb == CALLBACK_USER && launch::has_planar_side(layout)) continue;
                if (table != nullptr) table[n] = Instance{fwd, layout, sb, cb};
                ++n;
            }
        }
    }
    return n;
}

// A direction's instantiations as a constant table (a plain array: the
// standard containers' headers would cost every unit more than the table).
template <size_t N>
struct Instances {
    Instance v[N];
    static constexpr size_t size() { return N; }
    constexpr const Instance& operator[](size_t i) const { return v[i]; }
};

template <bool Fwd, bool InPlace, bool NonUnit>
inline constexpr auto kInstances = [] {
    Instances<list_instances(nullptr, Fwd, InPlace, NonUnit)> table{};
    list_instances(table.v, Fwd, InPlace, NonUnit);
    return table;
}();

// The records of the instantiations in `Set` for element type T: Member's
// kernel and stub instantiated <T, stride class, callback type, Extra...>, all
// in phase form with `lds` bytes of static workgroup memory and largest
// workgroup `workgroup`; the callback kernels reserve the callee's private
// memory.
template <typename T, typename Member, const auto& Set, auto... Extra, size_t... I>
constexpr auto instance_records(uint32_t lds, uint32_t workgroup, std::index_sequence<I...>) {
    return std::tuple{
        tuvex::KernelRecord<Member::template kernel<Set[I].forward, Set[I].layout, T, Set[I].stride, Set[I].callback,
                                                    Extra...>(),
                            Member::template stub<Set[I].forward, Set[I].layout, T, Set[I].stride, Set[I].callback,
                                                  Extra...>(),
                            tuvex::Form::phases>(lds, workgroup, Set[I].callback == CALLBACK_USER)...};
}

// One direction's records of a member of the Stockham or block-column shape
// (16: every layout, both stride classes).
template <typename T, typename Member, bool Fwd, auto... Extra>
constexpr auto direction_records(uint32_t lds, uint32_t workgroup) {
    return instance_records<T, Member, kInstances<Fwd, true, true>, Extra...>(
        lds, workgroup, std::make_index_sequence<kInstances<Fwd, true, true>.size()>{});
}

// All 32 instantiations of a member of the Stockham shape for one element type,
// forward first: the member's part of its unit's kernel table.
template <typename T, typename Member>
constexpr auto member_records(uint32_t lds, uint32_t workgroup) {
    return std::tuple{direction_records<T, Member, true>(lds, workgroup),
                      direction_records<T, Member, false>(lds, workgroup)};
}

// The records of one large-twiddle variant of a block-column member, both
// directions: the staged variants add their copy of the large-twiddle table to
// the column slots' `slot_bytes`.
template <typename T, typename Member, size_t V>
constexpr auto block_column_variant_records(uint32_t slot_bytes, uint32_t workgroup) {
    constexpr launch::LargeTwiddleVariant lt = launch::kLargeTwiddleVariants[V];
    const uint32_t lds =
        slot_bytes + static_cast<uint32_t>(launch::large_twiddle_copy_entries(lt.used, lt.base) * sizeof(T));
    return std::tuple{direction_records<T, Member, true, lt.used, lt.base>(lds, workgroup),
                      direction_records<T, Member, false, lt.used, lt.base>(lds, workgroup)};
}

template <typename T, typename Member, size_t... V>
constexpr auto block_column_records(uint32_t slot_bytes, uint32_t workgroup, std::index_sequence<V...>) {
    return std::tuple{block_column_variant_records<T, Member, V>(slot_bytes, workgroup)...};
}

// All 160 instantiations of a block-column member for one element type, per
// large-twiddle variant, as nested tuples (the table is read as a run of
// records; a flat tuple of hundreds of records is far slower to compile).
// `slot_bytes`: the static workgroup memory of the column slots; `workgroup`:
// the kernels' largest workgroup.
template <typename T, typename Member>
constexpr auto block_column_member_records(uint32_t slot_bytes, uint32_t workgroup) {
    return block_column_records<T, Member>(slot_bytes, workgroup,
                                           std::make_index_sequence<launch::kLargeTwiddleVariantCount>{});
}

// The ten instantiations of a block-row member for one element type: per
// direction the out-of-place layouts in unit stride (the shape launches no
// other). No static workgroup memory: the tile lives in the launch's dynamic
// part.
template <typename T, typename Member, uint32_t Workgroup>
constexpr auto block_row_member_records() {
    using Out = std::make_index_sequence<kInstances<true, false, false>.size()>;
    return std::tuple{instance_records<T, Member, kInstances<true, false, false>>(0, Workgroup, Out{}),
                      instance_records<T, Member, kInstances<false, false, false>>(0, Workgroup, Out{})};
}

}  // namespace vantor::engine
