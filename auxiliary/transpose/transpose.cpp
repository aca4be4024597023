// Source unit transpose: the transpose kernels (transpose_kernel2, 1,280
// instantiations; transpose_kernel2_scheme, 128), their launch stubs and kernel
// table, the eight instantiations of the transpose template, and the transpose
// launch vantor_internal_transpose_var2.
#include <cstdio>
#include <cstring>

#include "auxiliary/common/planar.h"
#include "auxiliary/transpose/kernels.h"
#include "auxiliary/transpose/template.h"
#include "auxiliary/transpose/transpose.h"
#include "launch/derived.h"
#include "launch/records.h"

using Float2 = TUVEX_vector_type<float, 2u>;
using Double2 = TUVEX_vector_type<double, 2u>;

TUVEX_KERNEL_TABLE = vantor::transpose::record_row(
    vantor::transpose::Layout<Float2, Float2, Float2>::records(),
    vantor::transpose::Layout<Float2, Float2, planar<Float2>>::records(),
    vantor::transpose::Layout<Float2, planar<Float2>, Float2>::records(),
    vantor::transpose::Layout<Float2, planar<Float2>, planar<Float2>>::records(),
    vantor::transpose::Layout<Double2, Double2, Double2>::records(),
    vantor::transpose::Layout<Double2, Double2, planar<Double2>>::records(),
    vantor::transpose::Layout<Double2, planar<Double2>, Double2>::records(),
    vantor::transpose::Layout<Double2, planar<Double2>, planar<Double2>>::records());
static_assert(sizeof tuvex_kernel_table == 1408 * tuvex::kKernelRecordBytes, "1,280 + 128 records, no gaps");

// The template's instantiations, exported as weak definitions.
#define VANTOR_TRANSPOSE_TEMPLATE(T, TA, TB, DX, DY)                                                              \
    template vantor_status_e vantor_transpose_outofplace_template<T, TA, TB, DX, DY>(                            \
        size_t, size_t, const TA*, TB*, void*, size_t, size_t*, size_t*, size_t*, int, int, int, bool, bool, size_t, \
        size_t, ituvexStream_t, CallbackType, void*, void*, unsigned int, void*, void*);
VANTOR_TRANSPOSE_TEMPLATE(Float2, Float2, Float2, 64, 16)
VANTOR_TRANSPOSE_TEMPLATE(Float2, Float2, planar<Float2>, 64, 16)
VANTOR_TRANSPOSE_TEMPLATE(Float2, planar<Float2>, Float2, 64, 16)
VANTOR_TRANSPOSE_TEMPLATE(Float2, planar<Float2>, planar<Float2>, 64, 16)
VANTOR_TRANSPOSE_TEMPLATE(Double2, Double2, Double2, 32, 32)
VANTOR_TRANSPOSE_TEMPLATE(Double2, Double2, planar<Double2>, 32, 32)
VANTOR_TRANSPOSE_TEMPLATE(Double2, planar<Double2>, Double2, 32, 32)
VANTOR_TRANSPOSE_TEMPLATE(Double2, planar<Double2>, planar<Double2>, 32, 32)
#undef VANTOR_TRANSPOSE_TEMPLATE

namespace vantor::transpose {
namespace {

using launch::LaunchRecord;
using launch::PlanNode;

// The node's scheme: the 2D transpose of the two fastest dimensions, or one of
// the 3-D transposes; k is the index of the first length that counts matrices.
struct Shape {
    int transpose_scheme;
    size_t m, n;
    size_t k;
    size_t ld_in, ld_out;  // 3-D transposes only
};

// False for a node with fewer lengths or stride elements than its scheme reads.
bool node_is_complete(const PlanNode& node) {
    const size_t dim = node.length.size(), in = node.in_stride.size(), out = node.out_stride.size();
    switch (node.scheme) {
        case CS_KERNEL_TRANSPOSE_XY_Z: return dim >= 3 && in >= 3 && out >= 2;
        case CS_KERNEL_TRANSPOSE_Z_XY: return dim >= 3 && in >= 2 && out >= 3;
        default: return dim >= 2 && in >= 1 && out >= 2;
    }
}

Shape shape_of(const PlanNode& node) {
    const auto& L = node.length;
    switch (node.scheme) {
        case CS_KERNEL_TRANSPOSE_XY_Z: return {1, L[2], L[0] * L[1], 3, node.in_stride[2], node.out_stride[1]};
        case CS_KERNEL_TRANSPOSE_Z_XY: return {2, L[1] * L[2], L[0], 3, node.in_stride[1], node.out_stride[2]};
        default: return {0, L[1], L[0], 2, 0, 0};
    }
}

// The first six characters of the architecture name, read no further than the
// record's field and the name's end, are "sorvik" or "pexant".
bool is_sorvik_or_pexant(const char (&arch_name)[396]) {
    if (strnlen(arch_name, sizeof arch_name) < 6) return false;
    return std::memcmp(arch_name, "sorvik", 6) == 0 || std::memcmp(arch_name, "pexant", 6) == 0;
}

// Levels of 256 table entries the large-1D twiddle size needs; 0 for no
// twiddles. A size beyond four levels is reported and then treated as none.
int large_twiddle_levels(size_t large1D) {
    if (large1D == 0) return 0;
    if (large1D <= (size_t{1} << 8)) return 1;
    if (large1D <= (size_t{1} << 16)) return 2;
    if (large1D <= (size_t{1} << 24)) return 3;
    if (large1D <= (size_t{1} << 32)) return 4;
    std::printf("large1D twiddle size too large error");
    return 0;
}

// A 16-byte device copy of a planar pair, in plain device memory, released by
// release() or at the latest when the holder ends. A queued kernel may still
// read it then: the runtime's free waits for the work queued before it.
template <typename T>
class PairCopy {
  public:
    PairCopy() = default;
    PairCopy(const PairCopy&) = delete;
    PairCopy& operator=(const PairCopy&) = delete;
    ~PairCopy() { release(); }

    // False, holding nothing, when the memory cannot be allocated or filled.
    bool make(void* re, void* im) {
        const planar<T> host{static_cast<real_type_t<T>*>(re), static_cast<real_type_t<T>*>(im)};
        void* p = nullptr;
        if (tuvexMalloc(&p, sizeof host) != tuvexSuccess || p == nullptr) return false;
        pair_ = static_cast<planar<T>*>(p);
        if (tuvexMemcpy(pair_, &host, sizeof host, tuvexMemcpyHostToDevice) == tuvexSuccess) return true;
        release();
        return false;
    }
    void release() {
        if (pair_ != nullptr) tuvexFree(pair_);
        pair_ = nullptr;
    }
    planar<T>* get() const { return pair_; }

  private:
    planar<T>* pair_ = nullptr;
};

// What the launch passes to the template besides the two sides.
struct Arguments {
    Shape shape;
    size_t count;
    int twl;
    bool unit_stride0;
    bool diagonal;
};

// Calls the template instantiation of the layout (TA, TB) with its sides.
template <typename T, typename TA, typename TB>
void call_template(const LaunchRecord& rec, const PlanNode& node, const Arguments& a, const TA* input, TB* output) {
    constexpr int dim_x = static_cast<int>(Tile<real_type_t<T>>::dim_x);
    constexpr int dim_y = static_cast<int>(Tile<real_type_t<T>>::dim_y);
    size_t* args = const_cast<size_t*>(node.kernel_args);
    vantor_transpose_outofplace_template<T, TA, TB, dim_x, dim_y>(
        a.shape.m, a.shape.n, input, output, const_cast<void*>(node.large_twiddles), a.count,
        args + launch::kLengthsSection, args + launch::kInStrideSection, args + launch::kOutStrideSection, a.twl,
        node.direction, a.shape.transpose_scheme, a.unit_stride0, a.diagonal, a.shape.ld_in, a.shape.ld_out,
        rec.stream, launch::has_callback(rec) ? CALLBACK_USER : CALLBACK_NONE, rec.load_cb_fn, rec.load_cb_data,
        rec.load_cb_lds_bytes, rec.store_cb_fn, rec.store_cb_data);
}

// Chooses the layout of each side and makes the device copies of the planar
// pairs: the input's first, then the output's; released in the same order after
// the template returns. A copy that cannot be made launches nothing.
template <typename T>
void dispatch(const LaunchRecord& rec, const PlanNode& node, const Arguments& a) {
    using launch::FormatClass;
    const FormatClass in = launch::format_class(node.in_array_type);
    const FormatClass out = launch::format_class(node.out_array_type);
    // A format without a layout of its own on either side: both interleaved.
    const bool known = in != FormatClass::unsupported && out != FormatClass::unsupported;
    const bool in_planar = known && in == FormatClass::planar;
    const bool out_planar = known && out == FormatClass::planar;

    auto* in_data = static_cast<const T*>(rec.buf_in[0]);
    auto* out_data = static_cast<T*>(rec.buf_out[0]);
    PairCopy<T> in_pair, out_pair;
    if (in_planar && !in_pair.make(rec.buf_in[0], rec.buf_in[1])) return;
    if (out_planar && !out_pair.make(rec.buf_out[0], rec.buf_out[1])) return;

    if (!in_planar && !out_planar) call_template<T>(rec, node, a, in_data, out_data);
    else if (!in_planar) call_template<T>(rec, node, a, in_data, out_pair.get());
    else if (!out_planar) call_template<T>(rec, node, a, static_cast<const planar<T>*>(in_pair.get()), out_data);
    else call_template<T>(rec, node, a, static_cast<const planar<T>*>(in_pair.get()), out_pair.get());
    in_pair.release();
    out_pair.release();
}

}  // namespace
}  // namespace vantor::transpose

void vantor_internal_transpose_var2(const void* data, void*) {
    using namespace vantor::transpose;
    const LaunchRecord& rec = vantor::launch::record_of(data);
    const PlanNode& node = *rec.node;
    if (!node_is_complete(node)) return;

    Arguments a;
    a.shape = shape_of(node);
    a.diagonal = a.shape.m % 256 == 0 && node.out_stride[1] % 256 == 0 &&
                 !(node.scheme == CS_KERNEL_TRANSPOSE_XY_Z && is_sorvik_or_pexant(rec.arch_name));
    a.twl = large_twiddle_levels(node.large1D);
    a.unit_stride0 = node.in_stride[0] == 1 && node.out_stride[0] == 1;
    a.count = node.batch;
    for (size_t d = a.shape.k; d < node.length.size(); ++d) a.count *= node.length[d];

    if (node.precision == vantor_precision_single) dispatch<Float2>(rec, node, a);
    else dispatch<Double2>(rec, node, a);
}
