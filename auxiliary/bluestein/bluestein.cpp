// Source unit bluestein: the chirp and multiply kernels in both precisions, their
// kernel table, and the two launch functions that choose and launch them.
#include "auxiliary/bluestein/bluestein.h"

#include <cstdint>
#include <cstdio>
#include <tuple>

#include "auxiliary/bluestein/kernels.h"
#include "auxiliary/common/planar.h"
#include "launch/derived.h"
#include "launch/records.h"
#include "tuvex/kernel_descriptor.h"
#include "vantor/log_stream.h"

namespace vantor::bluestein {
namespace {

using launch::FormatClass;
using launch::LaunchRecord;
using launch::PlanNode;

using Single = TUVEX_vector_type<float, 2u>;
using Double = TUVEX_vector_type<double, 2u>;

// Large-twiddle levels that cover a large-1D twiddle size: 8 bits per level,
// at least one (also for 0); 0 above 2^32, which the table cannot cover.
constexpr int chirp_levels(uint64_t large1D) {
    if (large1D <= (uint64_t{1} << 8)) return 1;
    if (large1D <= (uint64_t{1} << 16)) return 2;
    if (large1D <= (uint64_t{1} << 24)) return 3;
    if (large1D <= (uint64_t{1} << 32)) return 4;
    return 0;
}
static_assert(chirp_levels(0) == 1 && chirp_levels(256) == 1 && chirp_levels(257) == 2);
static_assert(chirp_levels(65536) == 2 && chirp_levels(65537) == 3 && chirp_levels(1ull << 24) == 3);
static_assert(chirp_levels((1ull << 24) + 1) == 4 && chirp_levels(1ull << 32) == 4);
static_assert(chirp_levels((1ull << 32) + 1) == 0);

constexpr MulKind mul_kind_of(int32_t scheme) {
    switch (scheme) {
        case CS_KERNEL_BLUESTEIN_MUL_INPUT: return kInputStep;
        case CS_KERNEL_BLUESTEIN_MUL_OUTPUT: return kOutputStep;
        default: return kSpectrumProduct;
    }
}

// Workgroups of 64 threads for `threads` threads, counted in 64 bits and
// truncated to the 32 bits of a grid count (0 threads wrap to a count of 0).
constexpr uint32_t groups_for(uint64_t threads) { return static_cast<uint32_t>(((threads - 1) >> 6) + 1); }
static_assert(groups_for(64) == 1 && groups_for(65) == 2 && groups_for(0) == 0);

bool push(uint32_t groups, ituvexStream_t stream) {
    return __tuvexPushCallConfiguration(tuvexDim3{groups, 1, 1}, tuvexDim3{kBlock, 1, 1}, 0, stream) == 0;
}

template <typename T>
void launch_chirp(const LaunchRecord& rec, const PlanNode& node, int twl) {
    const uint64_t n = node.length[0], m = node.bluestein_length;
    // One thread for each of the positions 0 to M - N.
    if (!push(static_cast<uint32_t>(((m - n) >> 6) + 1), rec.stream)) return;
    TUVEX_STUB_NAME(chirp_device)<T>(n, m, static_cast<T*>(rec.buf_out[0]),
                                     static_cast<T*>(const_cast<void*>(node.large_twiddles)), twl, node.direction);
}

// The kernel arguments of one side of a multiply, advanced by `offset`
// elements: an array of T, or the record's planar pair with both of its arrays
// advanced by `offset` scalars, so that the planar kernels see the positions
// the interleaved one sees.
template <typename T, bool Planar>
auto side(void* const* buf, uint64_t offset) {
    using R = real_type_t<T>;
    if constexpr (Planar) {
        const planar<T> pair{static_cast<R*>(buf[0]) + offset, static_cast<R*>(buf[1]) + offset};
        return std::tuple{pair.re, pair.im};
    } else {
        return std::tuple{static_cast<T*>(buf[0]) + offset};
    }
}

template <typename T, bool InPlanar, bool OutPlanar>
void launch_mul(const LaunchRecord& rec, const PlanNode& node, MulKind kind) {
    const size_t dim = launch::dim_of(node);
    const uint64_t n = node.length[0], m = node.bluestein_length;
    uint64_t count = node.batch;
    for (size_t d = 1; d < dim; ++d) count *= node.length[d];
    const uint64_t numof = kind == kOutputStep ? n : m;
    const uint64_t total = count * numof;
    const uint64_t in_offset = kind == kSpectrumProduct ? m : 0;
    const uint64_t out_offset = kind == kSpectrumProduct ? 2 * m : kind == kInputStep ? m : 0;

    const auto head = std::tuple{numof, total, n, m};
    const auto in = side<T, InPlanar>(rec.buf_in, in_offset);
    const auto out = side<T, OutPlanar>(rec.buf_out, out_offset);
    const size_t* args = node.kernel_args;
    const auto tail = std::tuple{dim, args + launch::kLengthsSection, args + launch::kInStrideSection,
                                 args + launch::kOutStrideSection, node.direction, static_cast<int>(kind)};
    auto call = [&](auto stub, auto... callbacks) {
        if (!push(groups_for(total), rec.stream)) return;
        std::apply(stub, std::tuple_cat(head, in, out, tail, std::tuple{callbacks...}));
    };
    if constexpr (!InPlanar && !OutPlanar) {
        if (launch::has_callback(rec))
            call(&TUVEX_STUB_NAME(mul_device_I_I)<T, CALLBACK_USER>, rec.load_cb_fn, rec.load_cb_data,
                 rec.load_cb_lds_bytes, rec.store_cb_fn, rec.store_cb_data);
        else
            call(&TUVEX_STUB_NAME(mul_device_I_I)<T, CALLBACK_NONE>, rec.load_cb_fn, rec.load_cb_data,
                 rec.load_cb_lds_bytes, rec.store_cb_fn, rec.store_cb_data);
    } else if constexpr (!InPlanar) {
        call(&TUVEX_STUB_NAME(mul_device_I_P)<T>);
    } else if constexpr (!OutPlanar) {
        call(&TUVEX_STUB_NAME(mul_device_P_I)<T>);
    } else {
        call(&TUVEX_STUB_NAME(mul_device_P_P)<T>);
    }
}

template <typename T>
void launch_mul(const LaunchRecord& rec, const PlanNode& node, MulKind kind, bool in_planar, bool out_planar) {
    if (in_planar) {
        if (out_planar) launch_mul<T, true, true>(rec, node, kind);
        else launch_mul<T, true, false>(rec, node, kind);
    } else {
        if (out_planar) launch_mul<T, false, true>(rec, node, kind);
        else launch_mul<T, false, false>(rec, node, kind);
    }
}

// The six instantiations of one precision, registered as phase kernels with a
// largest workgroup of 64 threads and no workgroup memory.
template <typename T>
constexpr auto precision_records() {
    constexpr tuvex::Form kPhases = tuvex::Form::phases;
    return std::tuple{
        tuvex::KernelRecord<&chirp_device<T>, &TUVEX_STUB_NAME(chirp_device)<T>, kPhases>(0, kBlock, false),
        tuvex::KernelRecord<&mul_device_I_I<T, CALLBACK_NONE>, &TUVEX_STUB_NAME(mul_device_I_I)<T, CALLBACK_NONE>,
                            kPhases>(0, kBlock, false),
        tuvex::KernelRecord<&mul_device_I_I<T, CALLBACK_USER>, &TUVEX_STUB_NAME(mul_device_I_I)<T, CALLBACK_USER>,
                            kPhases>(0, kBlock, true),
        tuvex::KernelRecord<&mul_device_I_P<T>, &TUVEX_STUB_NAME(mul_device_I_P)<T>, kPhases>(0, kBlock, false),
        tuvex::KernelRecord<&mul_device_P_I<T>, &TUVEX_STUB_NAME(mul_device_P_I)<T>, kPhases>(0, kBlock, false),
        tuvex::KernelRecord<&mul_device_P_P<T>, &TUVEX_STUB_NAME(mul_device_P_P)<T>, kPhases>(0, kBlock, false),
    };
}

}  // namespace
}  // namespace vantor::bluestein

TUVEX_KERNEL_TABLE = std::tuple_cat(vantor::bluestein::precision_records<vantor::bluestein::Single>(),
                                    vantor::bluestein::precision_records<vantor::bluestein::Double>());

void vantor_internal_chirp(const void* data, void*) {
    using namespace vantor::bluestein;
    const LaunchRecord& rec = vantor::launch::record_of(data);
    const PlanNode& node = *rec.node;
    if (node.length.empty()) return;  // no N to read
    const int twl = chirp_levels(node.large1D);
    if (twl == 0) std::printf("large1D twiddle size too large error");
    // N = 0 would divide by zero in the kernel, and below N the difference M - N
    // wraps and the mirrored stores land outside the buffer.
    const uint64_t n = node.length[0];
    if (n == 0 || node.bluestein_length < n) return;
    if (node.precision == vantor_precision_single) launch_chirp<Single>(rec, node, twl);
    else launch_chirp<Double>(rec, node, twl);
}

void vantor_internal_mul(const void* data, void*) {
    using namespace vantor::bluestein;
    const LaunchRecord& rec = vantor::launch::record_of(data);
    const PlanNode& node = *rec.node;
    const MulKind kind = mul_kind_of(node.scheme);
    const FormatClass in = vantor::launch::format_class(node.in_array_type);
    const FormatClass out = in == FormatClass::unsupported ? in : vantor::launch::format_class(node.out_array_type);
    if (out == FormatClass::unsupported) {
        // The log's own text, spelling included: one write that carries its line
        // end, so the line waits in the stream until it is next flushed.
        vantor_ostream::cout() << "Unsported array type in bluestein kernel launch!\n";
        return;
    }
    // The kernels read the distance between transforms at element dim of each
    // stride section, which holds at most 15 dimensions.
    const size_t dim = vantor::launch::dim_of(node);
    if (dim == 0 || dim > vantor::launch::kMaxDim) return;
    const bool in_planar = in == FormatClass::planar, out_planar = out == FormatClass::planar;
    if (node.precision == vantor_precision_single) launch_mul<Single>(rec, node, kind, in_planar, out_planar);
    else launch_mul<Double>(rec, node, kind, in_planar, out_planar);
}
