// Source unit realcomplex_even_transpose: the operations r2c_1d_post_transpose
// and transpose_c2r_1d_pre, their 12 kernel instantiations and the unit's
// kernel table. A planar side reaches its kernel as a per-call device copy of
// the pointer pair.
#include <cstddef>
#include <cstdint>
#include <tuple>

#include "auxiliary/common/device_buffers.h"
#include "auxiliary/common/launch_steps.h"
#include "auxiliary/real_even/real_even.h"
#include "auxiliary/real_even/transpose_kernels.h"

namespace vantor::real_even {
namespace {

using launch::LaunchRecord;
using launch::PlanNode;

// Workgroup shapes, the kernels' DIM_X x DIM_Y.
constexpr size_t kPostX = 16, kPostY = 16;
constexpr size_t kPreX = 32, kPreY = 16;

template <typename T, typename TA, typename TB, CallbackType CB>
constexpr auto post_record() {
    return aux::phase_record<&real_post_process_kernel_transpose<T, TA, TB, kPostX, kPostY, CB>,
                             &TUVEX_STUB_NAME(real_post_process_kernel_transpose)<T, TA, TB, kPostX, kPostY, CB>>(
        2 * kPostX * kPostY * sizeof(T), kPostX * kPostY, CB);
}

template <typename T, typename TA, typename TB, CallbackType CB>
constexpr auto pre_record() {
    return aux::phase_record<&transpose_real_pre_process_kernel<T, TA, TB, kPreX, kPreY, CB>,
                             &TUVEX_STUB_NAME(transpose_real_pre_process_kernel)<T, TA, TB, kPreX, kPreY, CB>>(
        2 * kPreX * kPreY * sizeof(T), kPreX * kPreY, CB);
}

// A planar side exists only without callbacks.
template <typename T>
constexpr auto records() {
    return std::tuple{post_record<T, T, planar<T>, CALLBACK_NONE>(), post_record<T, T, T, CALLBACK_USER>(),
                      post_record<T, T, T, CALLBACK_NONE>(),         pre_record<T, planar<T>, T, CALLBACK_NONE>(),
                      pre_record<T, T, T, CALLBACK_USER>(),          pre_record<T, T, T, CALLBACK_NONE>()};
}

bool is_planar_format(uint32_t format) { return format == ARRAY_COMPLEX_PLANAR || format == ARRAY_HERMITIAN_PLANAR; }

// Calls a stub with the 14 parameters every kernel of this unit takes; its
// input and output are given (a planar side by its device copy).
template <typename TA, typename TB>
void call_stub(void (*stub)(size_t, const TA*, size_t, TB*, size_t, const void*, const size_t*, const size_t*,
                            const size_t*, void*, void*, unsigned int, void*, void*),
               const LaunchRecord& rec, const void* input, void* output) {
    const PlanNode& node = *rec.node;
    const size_t* args = node.kernel_args;
    stub(node.length.size(), static_cast<const TA*>(input), node.in_dist, static_cast<TB*>(output), node.out_dist,
         node.twiddles, args + vantor::launch::kLengthsSection, args + vantor::launch::kInStrideSection,
         args + vantor::launch::kOutStrideSection, rec.load_cb_fn, rec.load_cb_data, rec.load_cb_lds_bytes,
         rec.store_cb_fn, rec.store_cb_data);
}

// The kernels address two and three dimensions only.
bool has_two_or_three_lengths(const PlanNode& node) { return node.length.size() == 2 || node.length.size() == 3; }

// The post-processing's planar side is its output, the pre-processing's its input.
struct PostKernels {
    // Grid (ceil(L0 / 32), ceil(L1 / 16) x L2, batch): a workgroup takes 16
    // pairs, that is 32 values, of 16 rows; the rows of L2 fold into the row tiles.
    static aux::Grid grid(const PlanNode& node) {
        const uint64_t planes = node.length.size() > 2 ? node.length[2] : 1;
        return {aux::ceil_div(node.length[0], 32),
                aux::saturating_mul(aux::ceil_div(node.length[1], 16), planes), node.batch};
    }
    static constexpr uint32_t kWidth = kPostX, kHeight = kPostY;
    static constexpr bool kPlanarOutput = true;
    static bool planar_side(const PlanNode& node) { return is_planar_format(node.out_array_type); }
    static void* const* planar_pair(const LaunchRecord& rec) { return rec.buf_out; }
    template <typename T>
    static constexpr auto planar =
        &TUVEX_STUB_NAME(real_post_process_kernel_transpose)<T, T, ::planar<T>, kPostX, kPostY, CALLBACK_NONE>;
    template <typename T, CallbackType CB>
    static constexpr auto interleaved = &TUVEX_STUB_NAME(real_post_process_kernel_transpose)<T, T, T, kPostX, kPostY, CB>;
};

struct PreKernels {
    // Grid (ceil(m / 32), ceil(n / 32), batch) over m columns of n = M + 1
    // values; none for M = n - 1 = 0, where a column has no output element for
    // Z[0] to go to.
    static aux::Grid grid(const PlanNode& node) {
        const bool three = node.length.size() == 3;
        const uint64_t m = three ? aux::saturating_mul(node.length[0], node.length[1]) : node.length[0];
        const uint64_t n = three ? node.length[2] : node.length[1];
        if (n < 2) return {};
        return {aux::ceil_div(m, 32), aux::ceil_div(n, 32), node.batch};
    }
    static constexpr uint32_t kWidth = kPreX, kHeight = kPreY;
    static constexpr bool kPlanarOutput = false;
    static bool planar_side(const PlanNode& node) { return is_planar_format(node.in_array_type); }
    static void* const* planar_pair(const LaunchRecord& rec) { return rec.buf_in; }
    template <typename T>
    static constexpr auto planar =
        &TUVEX_STUB_NAME(transpose_real_pre_process_kernel)<T, ::planar<T>, T, kPreX, kPreY, CALLBACK_NONE>;
    template <typename T, CallbackType CB>
    static constexpr auto interleaved = &TUVEX_STUB_NAME(transpose_real_pre_process_kernel)<T, T, T, kPreX, kPreY, CB>;
};

// The whole launch of one operation: a launchable grid, the element type by
// precision, and the planar side (if any) as a device copy made before the
// push and released when the call ends, after the kernel was queued (the
// runtime's release waits for it). No kernel runs without a complete copy.
template <typename Kernels>
void transposed_launch(const void* data) {
    const LaunchRecord& rec = launch::record_of(data);
    const PlanNode& node = *rec.node;
    if (!has_two_or_three_lengths(node)) return;
    const aux::Grid grid = Kernels::grid(node);
    if (!grid.launchable()) return;
    const tuvexDim3 block{Kernels::kWidth, Kernels::kHeight, 1};
    aux::with_precision(node.precision, [&](auto e) {
        using T = typename decltype(e)::T;
        using R = typename decltype(e)::R;
        if (Kernels::planar_side(node)) {
            void* const* pair = Kernels::planar_pair(rec);
            const cmplx_planar_device_buffer<T> copy(static_cast<R*>(pair[0]), static_cast<R*>(pair[1]));
            if (copy.data() == nullptr) return;
            if (!aux::push_configuration(grid, block, rec.stream)) return;
            if constexpr (Kernels::kPlanarOutput) call_stub(Kernels::template planar<T>, rec, rec.buf_in[0], copy.data());
            else call_stub(Kernels::template planar<T>, rec, copy.data(), rec.buf_out[0]);
            return;
        }
        if (!aux::push_configuration(grid, block, rec.stream)) return;
        aux::with_callback_type(rec, [&](auto cb) {
            call_stub(Kernels::template interleaved<T, decltype(cb)::value>, rec, rec.buf_in[0], rec.buf_out[0]);
        });
    });
}

}  // namespace
}  // namespace vantor::real_even

TUVEX_KERNEL_TABLE = std::tuple_cat(vantor::real_even::records<TUVEX_vector_type<float, 2u>>(),
                                    vantor::real_even::records<TUVEX_vector_type<double, 2u>>());

void r2c_1d_post_transpose(const void* data, void*) {
    vantor::real_even::transposed_launch<vantor::real_even::PostKernels>(data);
}

void transpose_c2r_1d_pre(const void* data, void*) {
    vantor::real_even::transposed_launch<vantor::real_even::PreKernels>(data);
}

#include "kernels/engine/stamp_end.h"
