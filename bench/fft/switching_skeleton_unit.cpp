// The switching skeletons of the benchmarked lengths in both precisions, as one
// kernel unit of the benchmark kernel library, and their launcher.
#include <tuple>

#include "bench/fft/switching_skeleton.h"
#include "tuvex/kernel_descriptor.h"

namespace {

using vantor::bench::unit_of;
using vantor::bench::switching_skeleton;
using vantor::bench::TUVEX_STUB_NAME(switching_skeleton);

template <size_t N, typename S>
constexpr auto skeleton_record() {
    using Row = vantor::stockham::Row<unit_of(N)>;
    // Ties the kernel to the address of its stub, the same address the stub passes to
    // launch_from_stub, and takes memory size and workgroup size from the length's own table row.
    return tuvex::KernelRecord<&switching_skeleton<N, S>, &TUVEX_STUB_NAME(switching_skeleton)<N, S>>(
        Row::template lds_bytes<S>(), Row::workgroup, false);
}

template <size_t N, typename S>
bool launch_if(size_t length, size_t scalar_bytes, uint32_t grid, size_t batch) {
    if (length != N || scalar_bytes != sizeof(S)) return false;
    const uint32_t block = vantor::stockham::Row<unit_of(N)>::workgroup;
    // The pushed configuration carries the grid and workgroup size, which the stub's signature has
    // no room for, so the push must come directly before the stub call.
    if (__tuvexPushCallConfiguration({grid, 1, 1}, {block, 1, 1}, 0, nullptr) == 0)
        TUVEX_STUB_NAME(switching_skeleton)<N, S>(batch);
    return true;
}

}  // namespace

#define VANTOR_SKELETON_RECORDS(n) skeleton_record<n, float>(), skeleton_record<n, double>(),
TUVEX_KERNEL_TABLE = std::tuple{VANTOR_BENCH_LENGTHS(VANTOR_SKELETON_RECORDS)};
#undef VANTOR_SKELETON_RECORDS

int vantor_bench_switching_skeleton(size_t length, size_t scalar_bytes, uint32_t grid, size_t batch) {
#define VANTOR_SKELETON_LAUNCH(n) \
    launch_if<n, float>(length, scalar_bytes, grid, batch) || launch_if<n, double>(length, scalar_bytes, grid, batch) ||
    // Each expansion ends in ||, which the final false closes. Evaluation stops at the first
    // match, so at most one skeleton is launched: scalar_bytes 8 skips the float variant and tries
    // the double one.
    return VANTOR_BENCH_LENGTHS(VANTOR_SKELETON_LAUNCH) false;
#undef VANTOR_SKELETON_LAUNCH
}
