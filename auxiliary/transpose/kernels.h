// The transpose kernel families, their launch stubs and kernel records:
// transpose_kernel2 (the 2D transpose of a node's two fastest dimensions, with
// optional large-1D twiddles) and transpose_kernel2_scheme (the two 3-D
// transposes, whose row pitches arrive as leading dimensions). Both forward to
// the tile engine. Used by the transpose unit only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "auxiliary/common/planar.h"
#include "auxiliary/transpose/job.h"
#include "auxiliary/transpose/table.h"
#include "launch/enums.h"
#include "launch/types.h"
#include "tuvex/kernel.h"
#include "tuvex/kernel_descriptor.h"
#include "tuvex/launch_stub.h"

namespace vantor::transpose {

// One side's pitches: the element stride (1, unread, in a unit-stride kernel),
// the row pitch and the matrix distance.
inline Pitches pitches(bool unit_stride, const size_t* stride, size_t row, size_t mat) {
    return {unit_stride ? 1 : stride[0], row, mat};
}

// transpose_kernel2: bounds from lengths[0] (n) and lengths[1] (m), read only
// when a tile may be partial; row pitches stride[1], matrix distances stride[2].
template <typename T, typename TA, typename TB, size_t DX>
__attribute__((noinline)) void run_kernel2(const TA* input, TB* output, const T* large_twiddles,
                                           const size_t* lengths, const size_t* stride_in, const size_t* stride_out,
                                           engine::Callbacks cb, Kernel2Variant v) {
    const TileJob<T> job{v.all ? 0 : lengths[0], v.all ? 0 : lengths[1],
                         pitches(v.unit_stride, stride_in, stride_in[1], stride_in[2]),
                         pitches(v.unit_stride, stride_out, stride_out[1], stride_out[2]),
                         large_twiddles, v.twl, v.dir == -1, v.diagonal, cb};
    run_tiles<T, TA, TB, DX>(input, output, job, v.all, v.unit_stride, v.cb);
}

// transpose_kernel2_scheme: bounds n and m, row pitches ld_in and ld_out, matrix
// distances stride[3]; no twiddles.
template <typename T, typename TA, typename TB, size_t DX>
__attribute__((noinline)) void run_scheme(const TA* input, TB* output, const size_t* stride_in,
                                          const size_t* stride_out, size_t ld_in, size_t ld_out, size_t m, size_t n,
                                          engine::Callbacks cb, SchemeVariant v) {
    const TileJob<T> job{n, m, pitches(v.unit_stride, stride_in, ld_in, stride_in[3]),
                         pitches(v.unit_stride, stride_out, ld_out, stride_out[3]), nullptr, 0, true, v.diagonal, cb};
    run_tiles<T, TA, TB, DX>(input, output, job, v.all, v.unit_stride, v.cb);
}

}  // namespace vantor::transpose

// T: TUVEX_vector_type<float|double, 2u>; TA, TB: T or planar<T> (input, output);
// DIM_X, DIM_Y: the precision's tile (table.h); the sixth value is
// always true (the kernel takes the large-twiddle table); TWL: twiddle levels
// 0 to 4; DIR: -1 or +1; ALL: m and n multiples of DIM_X; UNIT_STRIDE_0:
// element stride 1 on both sides; DIAG: diagonal tile order.
template <typename T, typename TA, typename TB, size_t DIM_X, size_t DIM_Y, bool, int TWL, int DIR, bool ALL,
          bool UNIT_STRIDE_0, bool DIAG, CallbackType CB>
TUVEX_KERNEL void transpose_kernel2(const TA* input, TB* output, T* large_twiddles, size_t* lengths,
                                    size_t* stride_in, size_t* stride_out, void* load_cb_fn, void* load_cb_data,
                                    unsigned int load_cb_lds_bytes, void* store_cb_fn, void* store_cb_data) {
    vantor::transpose::run_kernel2<T, TA, TB, DIM_X>(input, output, large_twiddles, lengths, stride_in, stride_out,
                                                    {load_cb_fn, load_cb_data, store_cb_fn, store_cb_data},
                                                    {TWL, DIR, ALL, UNIT_STRIDE_0, DIAG, CB});
}

// The 3-D transposes; `large_twiddles` and `lengths` are received and not read.
template <typename T, typename TA, typename TB, size_t DIM_X, size_t DIM_Y, bool ALL, bool UNIT_STRIDE_0, bool DIAG,
          CallbackType CB>
TUVEX_KERNEL void transpose_kernel2_scheme(const TA* input, TB* output, T* large_twiddles, size_t* lengths,
                                           size_t* stride_in, size_t* stride_out, size_t ld_in, size_t ld_out,
                                           size_t m, size_t n, void* load_cb_fn, void* load_cb_data,
                                           unsigned int load_cb_lds_bytes, void* store_cb_fn, void* store_cb_data) {
    vantor::transpose::run_scheme<T, TA, TB, DIM_X>(input, output, stride_in, stride_out, ld_in, ld_out, m, n,
                                                   {load_cb_fn, load_cb_data, store_cb_fn, store_cb_data},
                                                   {ALL, UNIT_STRIDE_0, DIAG, CB});
}

namespace vantor::transpose {

// The launch sequence of every stub with one parameter list (a family and a
// layout): kept out of line, so that each of the 1,408 stubs is a jump to it.
template <typename... A>
__attribute__((noinline)) void launch_kernel(const void* stub, A... a) {
    ::tuvex::launch_from_stub(stub, a...);
}

}  // namespace vantor::transpose

// The launch stubs: functions of their own, one per instantiation, whose
// addresses name the kernels.
#define VANTOR_TRANSPOSE_STUB_LINKAGE TUVEX_STUB __attribute__((noinline))

template <typename T, typename TA, typename TB, size_t DIM_X, size_t DIM_Y, bool TABLE, int TWL, int DIR, bool ALL,
          bool UNIT_STRIDE_0, bool DIAG, CallbackType CB>
VANTOR_TRANSPOSE_STUB_LINKAGE void TUVEX_STUB_NAME(transpose_kernel2)(
    const TA* input, TB* output, T* large_twiddles, size_t* lengths, size_t* stride_in, size_t* stride_out,
    void* load_cb_fn, void* load_cb_data, unsigned int load_cb_lds_bytes, void* store_cb_fn, void* store_cb_data) {
    vantor::transpose::launch_kernel(
        reinterpret_cast<const void*>(
            &TUVEX_STUB_NAME(transpose_kernel2)<T, TA, TB, DIM_X, DIM_Y, TABLE, TWL, DIR, ALL, UNIT_STRIDE_0, DIAG, CB>),
        input, output, large_twiddles, lengths, stride_in, stride_out, load_cb_fn, load_cb_data, load_cb_lds_bytes,
        store_cb_fn, store_cb_data);
}

template <typename T, typename TA, typename TB, size_t DIM_X, size_t DIM_Y, bool ALL, bool UNIT_STRIDE_0, bool DIAG,
          CallbackType CB>
VANTOR_TRANSPOSE_STUB_LINKAGE void TUVEX_STUB_NAME(transpose_kernel2_scheme)(
    const TA* input, TB* output, T* large_twiddles, size_t* lengths, size_t* stride_in, size_t* stride_out,
    size_t ld_in, size_t ld_out, size_t m, size_t n, void* load_cb_fn, void* load_cb_data,
    unsigned int load_cb_lds_bytes, void* store_cb_fn, void* store_cb_data) {
    vantor::transpose::launch_kernel(
        reinterpret_cast<const void*>(
            &TUVEX_STUB_NAME(transpose_kernel2_scheme)<T, TA, TB, DIM_X, DIM_Y, ALL, UNIT_STRIDE_0, DIAG, CB>),
        input, output, large_twiddles, lengths, stride_in, stride_out, ld_in, ld_out, m, n, load_cb_fn,
        load_cb_data, load_cb_lds_bytes, store_cb_fn, store_cb_data);
}

#undef VANTOR_TRANSPOSE_STUB_LINKAGE

namespace vantor::transpose {

// Kernel records of different types laid out one after the other, with no gap
// (each is a multiple of 8 bytes), as bases of one aggregate: flat, where a
// std::tuple of this many types nests and costs the compiler far more.
template <size_t I, typename R>
struct RecordSlot {
    R record;
};
template <typename Indices, typename... R>
struct RecordRow;
template <size_t... I, typename... R>
struct RecordRow<std::index_sequence<I...>, R...> : RecordSlot<I, R>... {};
template <typename... R>
constexpr RecordRow<std::index_sequence_for<R...>, R...> record_row(R... r) {
    return {{r}...};
}

// The kernels of one layout (T, TA, TB), numbered as in table.h: their
// launch stubs for the launch, their records for the unit's kernel table.
template <typename T, typename TA, typename TB>
struct Layout {
    using S = real_type_t<T>;
    static constexpr size_t dim_x = Tile<S>::dim_x, dim_y = Tile<S>::dim_y;
    // The tile: DIM_X x DIM_X elements, rows not widened.
    static constexpr uint32_t lds_bytes = static_cast<uint32_t>(dim_x * dim_x * sizeof(T));
    static constexpr uint32_t max_workgroup = 1024;

    template <size_t I>
    static constexpr auto kernel2 =
        &transpose_kernel2<T, TA, TB, dim_x, dim_y, true, kernel2_variant(I).twl, kernel2_variant(I).dir,
                           kernel2_variant(I).all, kernel2_variant(I).unit_stride, kernel2_variant(I).diagonal,
                           kernel2_variant(I).cb>;
    template <size_t I>
    static constexpr auto kernel2_stub =
        &TUVEX_STUB_NAME(transpose_kernel2)<T, TA, TB, dim_x, dim_y, true, kernel2_variant(I).twl,
                                            kernel2_variant(I).dir, kernel2_variant(I).all,
                                            kernel2_variant(I).unit_stride, kernel2_variant(I).diagonal,
                                            kernel2_variant(I).cb>;
    template <size_t I>
    static constexpr auto scheme =
        &transpose_kernel2_scheme<T, TA, TB, dim_x, dim_y, scheme_variant(I).all, scheme_variant(I).unit_stride,
                                  scheme_variant(I).diagonal, scheme_variant(I).cb>;
    template <size_t I>
    static constexpr auto scheme_stub =
        &TUVEX_STUB_NAME(transpose_kernel2_scheme)<T, TA, TB, dim_x, dim_y, scheme_variant(I).all,
                                                   scheme_variant(I).unit_stride, scheme_variant(I).diagonal,
                                                   scheme_variant(I).cb>;

    using Kernel2Stub = decltype(kernel2_stub<0>);
    using SchemeStub = decltype(scheme_stub<0>);

    template <size_t... I>
    static constexpr std::array<Kernel2Stub, sizeof...(I)> kernel2_stubs(std::index_sequence<I...>) {
        return {kernel2_stub<I>...};
    }
    template <size_t... I>
    static constexpr std::array<SchemeStub, sizeof...(I)> scheme_stubs(std::index_sequence<I...>) {
        return {scheme_stub<I>...};
    }
    // A kernel with an interleaved side that may call back reserves the callee's
    // private memory.
    static constexpr bool calls_back(CallbackType cb) { return cb == CALLBACK_USER && kHasInterleavedSide<T, TA, TB>; }

    template <size_t... I, size_t... J>
    static constexpr auto records(std::index_sequence<I...>, std::index_sequence<J...>) {
        return record_row(tuvex::KernelRecord<kernel2<I>, kernel2_stub<I>, tuvex::Form::phases>(
                              lds_bytes, max_workgroup, calls_back(kernel2_variant(I).cb))...,
                          tuvex::KernelRecord<scheme<J>, scheme_stub<J>, tuvex::Form::phases>(
                              lds_bytes, max_workgroup, calls_back(scheme_variant(J).cb))...);
    }
    static constexpr auto records() {
        return records(std::make_index_sequence<kKernel2Variants>{}, std::make_index_sequence<kSchemeVariants>{});
    }
};

// The launch's stub tables of a layout, in the numbering of table.h.
template <typename T, typename TA, typename TB>
inline constexpr auto kKernel2Stubs = Layout<T, TA, TB>::kernel2_stubs(std::make_index_sequence<kKernel2Variants>{});
template <typename T, typename TA, typename TB>
inline constexpr auto kSchemeStubs = Layout<T, TA, TB>::scheme_stubs(std::make_index_sequence<kSchemeVariants>{});

}  // namespace vantor::transpose
