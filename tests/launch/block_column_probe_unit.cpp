// A block-column member whose kernels do nothing, in both precisions, as the one
// kernel unit of a test library: the launch-shape tests watch which of its 160
// instantiations per precision the shape launches, apart from any family's
// kernels. Its launch functions are the shape, as every member's are.
#include "kernels/engine/stamp.h"

namespace {

// The kernels are only ever recorded, never run.
struct Idle {
    template <typename T, StrideBin SB, CallbackType CB, bool LT, size_t Base, bool Fwd, typename In, typename Out>
    static void run(In, Out, const size_t*, const size_t*, vantor::engine::Callbacks, const T*, const T*, size_t,
                    const size_t*, size_t) {}
};

}  // namespace

VANTOR_STAMP_MEMBER_KERNELS(probe_fwd_ip_sbcc, probe_back_ip_sbcc, probe_fwd_op_sbcc, probe_back_op_sbcc, Idle,
                            VANTOR_BLOCK_COLUMN_SHAPE)

namespace {
VANTOR_MEMBER(Probe, vantor::launch::BlockColumnKernelFn, probe_fwd_ip_sbcc, probe_back_ip_sbcc, probe_fwd_op_sbcc,
              probe_back_op_sbcc);
using Single = TUVEX_vector_type<float, 2u>;
using Double = TUVEX_vector_type<double, 2u>;
}  // namespace

TUVEX_KERNEL_TABLE = std::tuple_cat(vantor::engine::block_column_member_records<Single, Probe>(4000, 50),
                                    vantor::engine::block_column_member_records<Double, Probe>(8000, 50));

VANTOR_LAUNCH_EXPORT void vantor_test_block_column_probe_sp(const void* data, void*) {
    vantor::launch::block_column_launch<Single, Probe>(data);
}
VANTOR_LAUNCH_EXPORT void vantor_test_block_column_probe_dp(const void* data, void*) {
    vantor::launch::block_column_launch<Double, Probe>(data);
}

#include "kernels/engine/stamp_end.h"
