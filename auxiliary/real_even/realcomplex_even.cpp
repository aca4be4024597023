// Source unit realcomplex_even: the operations r2c_1d_post and c2r_1d_pre,
// their 24 kernel instantiations and the unit's kernel table. Both operations
// find their kernel in two small tables built on every call from
// realcomplex_even.def, keyed by the node's precision as it stands.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <iterator>
#include <map>
#include <ostream>
#include <tuple>
#include <type_traits>
#include <utility>

#include "auxiliary/common/launch_steps.h"
#include "auxiliary/real_even/kernels.h"
#include "auxiliary/real_even/real_even.h"
#include "vantor/log_stream.h"

namespace vantor::real_even {
namespace {

using namespace aux;
using vantor::launch::LaunchRecord;
using vantor::launch::PlanNode;
using vantor::launch::record_of;

enum class EvenTable { interleaved, planar };

struct EvenRow {
    int order;
    EvenTable table;
    int precision;
    bool even;
    CallbackType callback;
};

constexpr EvenRow kEvenRows[] = {
#define VANTOR_REAL_EVEN(order, table, precision, even, callback) \
    EvenRow{order, EvenTable::table, precision, even, callback},
#include "auxiliary/real_even/realcomplex_even.def"
#undef VANTOR_REAL_EVEN
};
constexpr size_t kEvenRowCount = std::size(kEvenRows);

// Rows in insertion order, the interleaved table first; each interleaved key
// (precision 0 or 1, even, callback type) and each planar key (precision,
// even) exactly once, so only another precision misses.
constexpr bool even_rows_consistent() {
    int interleaved = 0, planar = 0;
    for (size_t i = 0; i < kEvenRowCount; ++i) {
        const EvenRow& r = kEvenRows[i];
        if (r.order != static_cast<int>(i) + 1) return false;
        if (r.precision != 0 && r.precision != 1) return false;
        const int bit = 1 << (r.precision * 4 + (r.even ? 2 : 0) + (r.callback == CALLBACK_USER ? 1 : 0));
        if (r.table == EvenTable::interleaved) {
            if (planar != 0 || (interleaved & bit) != 0) return false;
            interleaved |= bit;
        } else {
            if (r.callback != CALLBACK_NONE || (planar & bit) != 0) return false;
            planar |= bit;
        }
    }
    return interleaved == 0xFF && planar == 0x55;
}
static_assert(kEvenRowCount == 12, "8 interleaved and 4 planar entries");
static_assert(even_rows_consistent(), "a row of realcomplex_even.def breaks the tables' invariants");

template <int Precision>
using ElementOf = TUVEX_vector_type<std::conditional_t<Precision == 0, float, double>, 2u>;

// The tables of one operation; the stubs' parameters are untyped, so one stub
// type serves both precisions.
template <typename Op>
struct KernelTables {
    std::map<std::tuple<vantor_precision_e, bool, CallbackType>, typename Op::InterleavedStub> interleaved;
    std::map<std::tuple<vantor_precision_e, bool>, typename Op::PlanarStub> planar;
};

// An operation's kernels (interleaved with a callback type, planar without)
// and their launch stubs, for the kernel table and the lookup tables.
#define VANTOR_EVEN_KERNELS(interleaved_name, planar_name)                                             \
    template <typename T, bool Even, CallbackType CB>                                                  \
    static constexpr InterleavedStub interleaved_kernel = &interleaved_name<T, Even, CB>;              \
    template <typename T, bool Even, CallbackType CB>                                                  \
    static constexpr InterleavedStub interleaved_stub = &TUVEX_STUB_NAME(interleaved_name)<T, Even, CB>; \
    template <typename T, bool Even>                                                                   \
    static constexpr PlanarStub planar_kernel = &planar_name<T, Even>;                                 \
    template <typename T, bool Even>                                                                   \
    static constexpr PlanarStub planar_stub = &TUVEX_STUB_NAME(planar_name)<T, Even>;

struct PostOp {
    using InterleavedStub = void (*)(size_t, const void*, size_t, void*, size_t, const void*, void*, void*,
                                     unsigned int, void*, void*);
    using PlanarStub = void (*)(size_t, const void*, size_t, void*, void*, size_t, const void*);
    VANTOR_EVEN_KERNELS(real_post_process_kernel_interleaved_1D, real_post_process_kernel_planar_1D)

    static uint32_t format(const PlanNode& node) { return node.out_array_type; }
    static vantor_ostream& log() { return vantor_ostream::cerr(); }
    static void launch(InterleavedStub stub, const LaunchRecord& rec, uint64_t n) {
        stub(n, rec.buf_in[0], rec.node->in_dist, rec.buf_out[0], rec.node->out_dist, rec.node->twiddles,
             rec.load_cb_fn, rec.load_cb_data, rec.load_cb_lds_bytes, rec.store_cb_fn, rec.store_cb_data);
    }
    static void launch(PlanarStub stub, const LaunchRecord& rec, uint64_t n) {
        stub(n, rec.buf_in[0], rec.node->in_dist, rec.buf_out[0], rec.buf_out[1], rec.node->out_dist,
             rec.node->twiddles);
    }
};

// The row strides passed are 0: the launch has one row.
struct PreOp {
    using InterleavedStub = void (*)(size_t, size_t, size_t, const void*, size_t, void*, size_t, const void*, void*,
                                     void*, unsigned int, void*, void*);
    using PlanarStub = void (*)(size_t, size_t, size_t, const void*, const void*, size_t, void*, size_t,
                                const void*);
    VANTOR_EVEN_KERNELS(real_pre_process_kernel, real_pre_process_kernel_planar)

    static uint32_t format(const PlanNode& node) { return node.in_array_type; }
    static vantor_ostream& log() { return vantor_ostream::cout(); }
    static void launch(InterleavedStub stub, const LaunchRecord& rec, uint64_t n) {
        stub(n, 0, 0, rec.buf_in[0], rec.node->in_dist, rec.buf_out[0], rec.node->out_dist, rec.node->twiddles,
             rec.load_cb_fn, rec.load_cb_data, rec.load_cb_lds_bytes, rec.store_cb_fn, rec.store_cb_data);
    }
    static void launch(PlanarStub stub, const LaunchRecord& rec, uint64_t n) {
        stub(n, 0, 0, rec.buf_in[0], rec.buf_in[1], rec.node->in_dist, rec.buf_out[0], rec.node->out_dist,
             rec.node->twiddles);
    }
};

#undef VANTOR_EVEN_KERNELS

template <typename Op, size_t I>
void insert_row(KernelTables<Op>& tables) {
    constexpr EvenRow r = kEvenRows[I];
    using T = ElementOf<r.precision>;
    const auto precision = static_cast<vantor_precision_e>(r.precision);
    if constexpr (r.table == EvenTable::interleaved)
        tables.interleaved.emplace(std::make_tuple(precision, r.even, r.callback),
                                   Op::template interleaved_stub<T, r.even, r.callback>);
    else
        tables.planar.emplace(std::make_tuple(precision, r.even), Op::template planar_stub<T, r.even>);
}

template <typename Op, size_t... I>
void build_tables(KernelTables<Op>& tables, std::index_sequence<I...>) {
    (insert_row<Op, I>(tables), ...);
}

// The whole launch of one operation. A lookup miss (a precision other than 0
// and 1) writes the exception's text to the operation's log stream.
template <typename Op>
void even_launch(const void* data) {
    KernelTables<Op> tables;
    build_tables(tables, std::make_index_sequence<kEvenRowCount>{});

    const LaunchRecord& rec = record_of(data);
    const PlanNode& node = *rec.node;
    if (node.length.empty()) return;
    const uint64_t n = node.length[0];
    // The kernels have no rows of their own (further lengths would make every
    // grid line redo row 0, in place over data already written): one row, or
    // none for a node without rows.
    if (product_of_lengths(node.length, 1) == 0) return;
    const bool even = n % 2 == 0;
    const CallbackType callback = callback_type_of(rec);
    const Grid grid{ceil_div(ceil_div(n, 2), 256), 1, node.batch};
    if (!grid.launchable()) return;
    const bool interleaved = Op::format(node) == ARRAY_HERMITIAN_INTERLEAVED;

    if (!push_configuration(grid, {256, 1, 1}, rec.stream)) return;
    const auto precision = static_cast<vantor_precision_e>(node.precision);
    try {
        if (interleaved) Op::launch(tables.interleaved.at(std::make_tuple(precision, even, callback)), rec, n);
        else Op::launch(tables.planar.at(std::make_tuple(precision, even)), rec, n);
    } catch (const std::exception& e) {
        // Only the lookup throws, before any stub ran: the configuration is
        // still held and no launch will take it.
        discard_configuration();
        Op::log() << e.what() << std::endl;
    }
}

template <typename Op, size_t I>
constexpr auto row_records() {
    constexpr EvenRow r = kEvenRows[I];
    using T = ElementOf<r.precision>;
    if constexpr (r.table == EvenTable::interleaved)
        return std::tuple{phase_record<Op::template interleaved_kernel<T, r.even, r.callback>,
                                       Op::template interleaved_stub<T, r.even, r.callback>>(0, 256, r.callback)};
    else
        return std::tuple{phase_record<Op::template planar_kernel<T, r.even>, Op::template planar_stub<T, r.even>>(
            0, 256, CALLBACK_NONE)};
}

template <size_t... I>
constexpr auto all_records(std::index_sequence<I...>) {
    return std::tuple_cat(row_records<PostOp, I>()..., row_records<PreOp, I>()...);
}

}  // namespace
}  // namespace vantor::real_even

TUVEX_KERNEL_TABLE = vantor::real_even::all_records(std::make_index_sequence<vantor::real_even::kEvenRowCount>{});

void r2c_1d_post(const void* data, void*) { vantor::real_even::even_launch<vantor::real_even::PostOp>(data); }

void c2r_1d_pre(const void* data, void*) { vantor::real_even::even_launch<vantor::real_even::PreOp>(data); }

#include "kernels/engine/stamp_end.h"
