// Runs transpose cases against naive loops over their own dimensions.
#include "transpose_case.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>

#include "auxiliary/transpose/transpose.h"
#include "device_buffer.h"
#include "launch/types.h"
#include "operation_harness.h"
#include "record_builder.h"
#include "tuvex/control.h"

namespace vantor::testing {

void PrintTo(const TransposeCase& c, std::ostream* os) { *os << c.name; }

// Two choices are equal when every field of the struct agrees, so a field added to KernelChoice
// must be added here too, or variants that differ only in it would pass as the same. twl and dir
// stay 0 for scheme kernels and cannot make two of those differ.
bool KernelChoice::operator==(const KernelChoice& o) const {
    return scheme_kernel == o.scheme_kernel && double_precision == o.double_precision && in_planar == o.in_planar &&
           out_planar == o.out_planar && dim_x == o.dim_x && dim_y == o.dim_y && twl == o.twl && dir == o.dir &&
           all == o.all && unit_stride == o.unit_stride && diagonal == o.diagonal && callback == o.callback;
}

std::ostream& operator<<(std::ostream& os, const KernelChoice& k) {
    os << (k.scheme_kernel ? "transpose_kernel2_scheme" : "transpose_kernel2") << '<'
       << (k.double_precision ? "double" : "single") << ", " << (k.in_planar ? "planar" : "interleaved") << " to "
       << (k.out_planar ? "planar" : "interleaved") << ", " << k.dim_x << 'x' << k.dim_y;
    if (!k.scheme_kernel) os << ", twl " << k.twl << ", dir " << k.dir;
    return os << (k.all ? ", all" : "") << (k.unit_stride ? ", unit stride" : "") << (k.diagonal ? ", diagonal" : "")
              << ", callback " << k.callback << '>';
}

// Zero has no levels; other sizes get the smallest count whose reach, 256 to that power, covers
// them. 256 gives 1, 257 gives 2 because 256 is too short and 65536 is enough.
int expected_twiddle_levels(size_t large1D) {
    if (large1D == 0) return 0;
    int levels = 1;
    // The last reach tried is 2^32 at level 4. The product after it, 2^40, still fits the 64-bit
    // type, so the loop ends by its count and not by wrapping.
    for (unsigned long long reach = 256; levels <= 4; ++levels, reach *= 256)
        if (large1D <= reach) return levels;
    return 0;
}

namespace {

// The template arguments of a demangled kernel name, split at top-level commas.
std::vector<std::string> template_arguments(const std::string& name) {
    // Nested brackets raise the depth, so a type such as planar<vec<float, 2u> > stays one
    // argument although it holds a comma. A name without '<' gives an empty list, which the caller
    // rejects by its size.
    std::vector<std::string> args;
    const size_t open = name.find('<');
    if (open == std::string::npos) return args;
    int depth = 0;
    std::string arg;
    for (size_t i = open + 1; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '<' || c == '(') ++depth;
        if (c == '>' || c == ')') {
            // A closing bracket at depth 0 ends the template list. Stopping here keeps the
            // function's own parameter list, which follows in the demangled name, out of the
            // result.
            if (depth == 0) {
                args.push_back(arg);
                break;
            }
            --depth;
        }
        if (c == ',' && depth == 0) {
            args.push_back(arg);
            arg.clear();
            continue;
        }
        // Spaces are dropped only before an argument's first character, so the prefix tests in
        // parse_kernel_name can look at position 0 while spaces inside a type survive.
        if (!(c == ' ' && arg.empty())) arg += c;
    }
    return args;
}

bool flag(const std::string& s) {
    if (s == "true") return true;
    if (s == "false") return false;
    throw std::invalid_argument("not a boolean template argument: " + s);
}

}  // namespace

KernelChoice parse_kernel_name(const char* device_name) {
    int status = 0;
    // The demangler returns a buffer from malloc, hence std::free as the deleter. On failure the
    // buffer is null, so the status has to be checked before a string is built from it.
    std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(device_name, nullptr, nullptr, &status),
                                                 std::free);
    if (status != 0) throw std::invalid_argument(std::string("cannot demangle ") + device_name);
    const std::string name = plain.get();
    KernelChoice k;
    // The '<' in each prefix is needed: without it, "transpose_kernel2" would also match the
    // scheme kernel's name.
    k.scheme_kernel = name.rfind("void transpose_kernel2_scheme<", 0) == 0;
    if (!k.scheme_kernel && name.rfind("void transpose_kernel2<", 0) != 0)
        throw std::invalid_argument("not a transpose kernel: " + name);
    const auto a = template_arguments(name);
    // Both kernels share five leading and four trailing arguments. transpose_kernel2 has three
    // more between them, so its trailing four start at index 8 instead of 5; a changed template
    // list is caught here before any index is used.
    if (a.size() != (k.scheme_kernel ? 9u : 12u)) throw std::invalid_argument("unexpected arguments: " + name);
    k.double_precision = a[0].find("double") != std::string::npos;
    k.in_planar = a[1].rfind("planar<", 0) == 0;
    k.out_planar = a[2].rfind("planar<", 0) == 0;
    // The number conversion stops at the first character that is no digit, so a demangled "64u"
    // reads as 64.
    k.dim_x = static_cast<unsigned>(std::stoul(a[3]));
    k.dim_y = static_cast<unsigned>(std::stoul(a[4]));
    size_t at = 5;
    if (!k.scheme_kernel) {
        if (!flag(a[5])) throw std::invalid_argument("sixth value not true: " + name);
        k.twl = std::stoi(a[6]);
        k.dir = std::stoi(a[7]);
        at = 8;
    }
    k.all = flag(a[at]);
    k.unit_stride = flag(a[at + 1]);
    k.diagonal = flag(a[at + 2]);
    const std::string& cb = a[at + 3];
    // Takes the last character as the enumerator's value, so a cast form such as "(CallbackType)1"
    // gives 1. This holds for single-digit values.
    k.callback = cb.back() - '0';
    return k;
}

namespace {

// One element's way: where it is read, where it is written, and its twiddle
// coordinates (column, row) where one applies.
struct Move {
    size_t from, to;
    uint64_t i, j;
};

// The naive loops: each scheme's element mapping over the node's own
// dimensions, batch outermost.
std::vector<Move> moves_of(const TransposeCase& c) {
    std::vector<Move> moves;
    const auto& L = c.lengths;
    const auto& is = c.in_stride;
    const auto& os = c.out_stride;
    // Later checks walk this list instead of repeating the mapping: it gives the buffer spans, the
    // input positions to fill, the expected values and the positions that may be written.
    if (c.scheme == 6 || c.scheme == 7) {
        // XY to Z: (x, y, z) to (z, x, y), the third dimension becomes the
        // fastest. Z to XY: (x, y, z) to (y, z, x), the fastest the slowest.
        for (size_t b = 0; b < c.batch; ++b)
            for (size_t z = 0; z < L[2]; ++z)
                for (size_t y = 0; y < L[1]; ++y)
                    for (size_t x = 0; x < L[0]; ++x) {
                        // With lengths 5, 6, 7 and output strides 1, 7, 35, scheme 6 sends (1, 2,
                        // 3) to 3 + 7 + 70 = 80. With output strides 1, 6, 42, scheme 7 sends it
                        // to 2 + 18 + 42 = 62.
                        const size_t to = c.scheme == 6 ? z * os[0] + x * os[1] + y * os[2]
                                                        : y * os[0] + z * os[1] + x * os[2];
                        moves.push_back({b * c.in_dist + x * is[0] + y * is[1] + z * is[2], b * c.out_dist + to, 0, 0});
                    }
    } else {
        // (i, j) to (j, i) in every plane; a third dimension counts planes.
        const size_t planes = L.size() > 2 ? L[2] : 1;
        for (size_t b = 0; b < c.batch; ++b)
            for (size_t p = 0; p < planes; ++p)
                for (size_t j = 0; j < L[1]; ++j)
                    for (size_t i = 0; i < L[0]; ++i) {
                        // The third stride is read only when there is a third length, because a
                        // two-dimensional case may carry just two strides.
                        const size_t in_plane = b * c.in_dist + (L.size() > 2 ? p * is[2] : 0);
                        const size_t out_plane = b * c.out_dist + (L.size() > 2 ? p * os[2] : 0);
                        // The twiddle coordinates restart at (0, 0) in each plane and batch; the
                        // plane number does not enter the factor.
                        moves.push_back({in_plane + i * is[0] + j * is[1], out_plane + j * os[0] + i * os[1], i, j});
                    }
    }
    return moves;
}

template <typename S>
using Cplx = TUVEX_vector_type<S, 2u>;

// Results are compared bit for bit, so the order of the operations here matters, not just the
// mathematical value.
template <typename S>
Cplx<S> multiply(Cplx<S> a, Cplx<S> b) {
    return {a.x * b.x - a.y * b.y, a.x * b.y + a.y * b.x};
}

// Random entries of modulus near 1, never exactly 1: each level's factor shows.
template <typename S>
std::vector<Cplx<S>> twiddle_table(unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> angle(0.1, 6.1), modulus(0.9, 1.1);
    // Level l owns the 256 entries starting at 256 * l, four levels in all.
    std::vector<Cplx<S>> t(4 * 256);
    for (auto& e : t) {
        const double a = angle(gen), r = modulus(gen);
        e = {static_cast<S>(r * std::cos(a)), static_cast<S>(r * std::sin(a))};
    }
    return t;
}

// One side's device arrays: one of T, or two of S.
template <typename S>
struct SideArrays {
    Side side;
    size_t span;
    std::unique_ptr<testhost::DeviceBuffer<Cplx<S>>> interleaved;
    std::unique_ptr<testhost::DeviceBuffer<S>> re, im;

    SideArrays(Side s, size_t n) : side(s), span(n) {
        if (side == Side::interleaved) interleaved = std::make_unique<testhost::DeviceBuffer<Cplx<S>>>(n);
        else re = std::make_unique<testhost::DeviceBuffer<S>>(n), im = std::make_unique<testhost::DeviceBuffer<S>>(n);
    }
    // Mirrors the record's two pointer slots: an interleaved side fills slot 0 and leaves slot 1
    // null, a planar side gives real parts in 0 and imaginary parts in 1.
    void* ptr(int k) const {
        if (side == Side::interleaved) return k == 0 ? static_cast<void*>(interleaved->get()) : nullptr;
        return k == 0 ? static_cast<void*>(re->get()) : static_cast<void*>(im->get());
    }
    // The contents as complex values (sentinel bytes where nothing was written).
    std::vector<Cplx<S>> download() const {
        if (side == Side::interleaved) return interleaved->download();
        auto r = re->download(), i = im->download();
        std::vector<Cplx<S>> v(span);
        for (size_t k = 0; k < span; ++k) v[k] = {r[k], i[k]};
        return v;
    }
    // For a planar side the vector must hold at least span elements, since the split loop reads
    // that many.
    void upload(const std::vector<Cplx<S>>& v) {
        if (side == Side::interleaved) return interleaved->upload(v);
        std::vector<S> r(span), i(span);
        for (size_t k = 0; k < span; ++k) r[k] = v[k].x, i[k] = v[k].y;
        re->upload(r);
        im->upload(i);
    }
};

// Everything a run needs, built from the case; the record is valid while this lives.
template <typename S>
struct Setup {
    using T = Cplx<S>;
    // Declaration order is initialisation order: the spans come from the moves, the arrays from
    // the spans, and the log from the arrays' pointers. Moving a member above one it depends on
    // would read it before it exists.
    std::vector<Move> moves;
    size_t in_span = 0, out_span = 0;
    SideArrays<S> in, out;
    std::vector<T> input;
    std::vector<T> table;
    std::unique_ptr<testhost::DeviceBuffer<T>> device_table;
    std::unique_ptr<testhost::KernelArgs> args;
    CallbackLog log;  // the test callbacks: a load doubles, a store negates
    std::unique_ptr<testhost::LaunchRecordImage> image;

    // One past the highest index used, plus eight spare elements. These stay sentinel, so a write
    // just past the last element is counted as stray instead of leaving the buffer.
    static size_t span_of(const std::vector<Move>& m, bool to) {
        size_t s = 0;
        for (const Move& e : m) s = std::max(s, (to ? e.to : e.from) + 1);
        return s + 8;
    }

    explicit Setup(const TransposeCase& c)
        : moves(moves_of(c)),
          in_span(span_of(moves, false)),
          out_span(span_of(moves, true)),
          in(c.in, in_span),
          out(c.out, out_span),
          log(in.ptr(0), in_span, out.ptr(0), out_span) {
        // Starting from the sentinel contents keeps the gaps between strided elements marked. A
        // kernel that reads a gap then carries sentinel data into its output and shows up as a
        // mismatch.
        input = in.download();  // sentinel
        std::mt19937 gen(c.seed);
        std::uniform_real_distribution<double> value(-1, 1);
        for (const Move& e : moves) input[e.from] = {static_cast<S>(value(gen)), static_cast<S>(value(gen))};
        in.upload(input);

        table = twiddle_table<S>(c.seed + 1000);
        if (c.large1D != 0) {
            device_table = std::make_unique<testhost::DeviceBuffer<T>>(table.size());
            device_table->upload(table);
        }

        // The device argument array holds the distance at index dim of each
        // stride section; strides the node leaves out get a value no kernel
        // may use.
        auto device_strides = [&](std::vector<size_t> s) {
            s.resize(c.lengths.size(), size_t{1} << 40);
            return s;
        };
        args = std::make_unique<testhost::KernelArgs>(c.lengths, device_strides(c.in_stride), c.in_dist,
                                                      device_strides(c.out_stride), c.out_dist);

        testhost::NodeFields node;
        node.batch = c.batch;
        node.length = c.lengths;
        node.in_stride = c.in_stride;
        node.out_stride = c.out_stride;
        node.in_dist = c.in_dist;
        node.out_dist = c.out_dist;
        node.direction = c.direction;
        node.placement = 1;
        node.precision = c.double_precision ? 1 : 0;
        // A negative format means it follows from the side, 1 for planar and 0 for interleaved; a
        // case sets its own value to try another format number with the same buffers.
        node.in_array_type = static_cast<uint32_t>(c.in_format >= 0 ? c.in_format : c.in == Side::planar ? 1 : 0);
        node.out_array_type =
            static_cast<uint32_t>(c.out_format >= 0 ? c.out_format : c.out == Side::planar ? 1 : 0);
        node.large1D = c.large1D;
        node.scheme = c.scheme;
        node.large_twiddles = device_table ? device_table->get() : nullptr;
        node.kernel_args = args->device();

        testhost::RecordFields rec;
        rec.buf_in[0] = in.ptr(0);
        rec.buf_in[1] = in.ptr(1);
        rec.buf_out[0] = out.ptr(0);
        rec.buf_out[1] = out.ptr(1);
        rec.arch_name = c.arch;
        if (c.load_callback) rec.load_cb_fn = reinterpret_cast<void*>(&doubling_load<T>);
        if (c.store_callback) rec.store_cb_fn = reinterpret_cast<void*>(&negating_store<T>);
        // Both callbacks share one log, and the record keeps its address, so this object must stay
        // where it was built until the launch is done.
        rec.load_cb_data = rec.store_cb_data = &log;
        rec.load_cb_lds_bytes = 1024;  // travels, never used
        image = std::make_unique<testhost::LaunchRecordImage>(node, rec);
    }
};

template <typename S>
TransposeResult run_as(const TransposeCase& c) {
    using T = Cplx<S>;
    Setup<S> s(c);
    vantor_internal_transpose_var2(s.image->data(), nullptr);
    const std::vector<T> got = s.out.download();

    // The expected output, from the stored input.
    const bool callbacks = c.load_callback || c.store_callback;
    // A callback is due only on an interleaved side. With a planar input, a load callback in the
    // record must change no value and be called for no position.
    const bool loads_back = callbacks && c.load_callback && c.in == Side::interleaved;
    const bool stores_back = callbacks && c.store_callback && c.out == Side::interleaved;
    const int twl = c.scheme == 6 || c.scheme == 7 ? 0 : expected_twiddle_levels(c.large1D);
    TransposeResult r;
    std::vector<bool> written(s.out_span, false);
    for (const Move& e : s.moves) {
        T v = s.input[e.from];
        if (loads_back) v = {v.x * 2, v.y * 2};
        if (twl > 0) {
            // Each level takes one base-256 digit of the product. For i = 300, j = 5 and two
            // levels, q is 1500: digit 220 picks entry 220, and digit 5 picks entry 256 + 5 = 261.
            const uint32_t q = static_cast<uint32_t>(e.i) * static_cast<uint32_t>(e.j);
            T t = s.table[q % 256];
            for (int l = 1; l < twl; ++l) t = multiply(t, s.table[256 * l + (q >> (8 * l)) % 256]);
            // Direction -1 uses the table's factor as it is; any other direction uses its
            // conjugate.
            v = multiply(v, c.direction == -1 ? t : T{t.x, -t.y});
        }
        if (stores_back) v = {-v.x, -v.y};
        written[e.to] = true;
        // Comparing bytes is stricter than comparing values: a zero of the wrong sign counts as a
        // mismatch.
        if (std::memcmp(&got[e.to], &v, sizeof v) != 0) ++r.mismatches;
    }
    // Covers strided gaps and the spare tail: whatever no move targets must still hold the
    // sentinel.
    for (size_t k = 0; k < s.out_span; ++k)
        if (!written[k] && !testhost::is_sentinel(got[k])) ++r.stray_writes;
    for (size_t k = 0; k < s.in_span; ++k) r.load_miscounts += s.log.loads[k] != 0 && !loads_back;
    // The boolean becomes 1 or 0, so a target needs exactly one store call when stores are due,
    // and every other position needs none.
    for (size_t k = 0; k < s.out_span; ++k) r.store_miscounts += s.log.stores[k] != (stores_back && written[k]);
    if (loads_back) {
        // Counting the moves per source gives 0 for gaps, so a load call on a gap is a miscount
        // just like a skipped or repeated one.
        std::vector<uint32_t> due(s.in_span, 0);
        for (const Move& e : s.moves) ++due[e.from];
        for (size_t k = 0; k < s.in_span; ++k) r.load_miscounts += s.log.loads[k] != due[k];
    }
    r.bad_callback_calls = s.log.bad_calls;
    r.bit_exact = r.mismatches == 0;
    r.output_bytes.resize(got.size() * sizeof(T));
    std::memcpy(r.output_bytes.data(), got.data(), r.output_bytes.size());
    return r;
}

template <typename S>
LaunchSeen record_as(const TransposeCase& c) {
    Setup<S> s(c);
    tuvexctl_set_record(16);
    vantor_internal_transpose_var2(s.image->data(), nullptr);
    LaunchSeen seen;
    const size_t n = tuvexctl_record_count();
    for (size_t i = 0; i < n; ++i) {
        tuvexctlRecord r;
        if (!tuvexctl_record_get(i, &r)) continue;
        // Whatever is not a push is taken as a launch. If there were several launches, the fields
        // would describe the last one.
        if (r.kind == tuvexctlRecordPush) {
            ++seen.pushes;
            continue;
        }
        seen.launched = true;
        seen.kernel = parse_kernel_name(r.device_name);
        seen.grid[0] = r.grid.x, seen.grid[1] = r.grid.y, seen.grid[2] = r.grid.z;
        seen.block[0] = r.block.x, seen.block[1] = r.block.y, seen.block[2] = r.block.z;
        seen.args.assign(r.args, r.args + r.arg_bytes);
    }
    tuvexctl_set_record(0);
    return seen;
}

}  // namespace

TransposeResult run_transpose(const TransposeCase& c) {
    return c.double_precision ? run_as<double>(c) : run_as<float>(c);
}

LaunchSeen record_transpose(const TransposeCase& c) {
    return c.double_precision ? record_as<double>(c) : record_as<float>(c);
}

}  // namespace vantor::testing
