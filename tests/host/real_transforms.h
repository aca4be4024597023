// Real transforms assembled as the host library assembles them, from the
// first-generation complex Stockham passes and the real-data operations, beside
// FFTW's long-double real transforms of the same data (unnormalised):
//   even_1d:    half-length complex pass + r2c_1d_post; c2r_1d_pre + pass
//   transposed: half-length row passes + r2c_1d_post_transpose + passes over
//               the other dimensions; and back with transpose_c2r_1d_pre
//   copies:     real2complex + full complex passes + complex2hermitian; and
//               back with hermitian2complex + passes + complex2real
// Used by the real-transform tests and the sample host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "auxiliary/real_complex/real_complex.h"
#include "auxiliary/real_even/real_even.h"
#include "complex_passes.h"
#include "device_buffer.h"
#include "record_builder.h"
#include "reference.h"
#include "twiddles.h"

namespace vantor::testhost {

// Runs real-to-complex or complex-to-real transforms on the device by three routes and returns
// each result beside a reference result computed from the same input. assembled_real_transform
// picks the route; the route function builds seeded random input, gathers the reference values,
// uploads, runs its steps in order and downloads. Forward routes put the complex passes ahead of
// the operation that forms the half spectrum, and backward routes mirror that order. The passes
// work in place, so a buffer's contents change meaning between steps. A length without a launch
// function ends the route early with `built` false.
enum class RealRoute { even_1d, transposed, copies };

inline const char* name_of(RealRoute r) {
    switch (r) {
        case RealRoute::even_1d: return "even_1d";
        case RealRoute::transposed: return "transposed";
        case RealRoute::copies: return "copies";
    }
    // Reached only when `r` holds a value outside the three enumerators.
    return "?";
}

// What an assembled transform gives, beside FFTW's; `built` is false when a
// complex pass it needs is not in this build.
struct RealComparison {
    bool built = true;
    // Both vectors use the layout of the route that filled them. A backward even_1d or transposed
    // result holds two neighbouring reals in each complex element, while backward copies holds one
    // real with a zero imaginary part.
    std::vector<CplxL> actual, expected;

    // Starts from a fresh object, so `actual` and `expected` are empty and reference values
    // gathered before the failing pass are dropped. Check `built` before comparing, because two
    // empty vectors would compare equal.
    static RealComparison not_built() {
        RealComparison c;
        c.built = false;
        return c;
    }
};

namespace detail {

// Multiplies the entries in [first, last), with `last` clipped to the size; an empty range gives
// 1. For {3, 4, 10} and last = 2 the result is 12, the number of rows in front of the last
// dimension.
inline size_t product(const std::vector<size_t>& v, size_t first = 0, size_t last = SIZE_MAX) {
    size_t p = 1;
    for (size_t i = first; i < v.size() && i < last; ++i) p *= v[i];
    return p;
}

template <typename S>
using Cplx = TUVEX_vector_type<S, 2u>;

template <typename S>
std::vector<Cplx<S>> to_device_values(const std::vector<CplxL>& v) {
    std::vector<Cplx<S>> out;
    for (const CplxL& c : v) out.push_back({static_cast<S>(c.real()), static_cast<S>(c.imag())});
    return out;
}

template <typename S>
std::vector<CplxL> from_device_values(const std::vector<Cplx<S>>& v) {
    std::vector<CplxL> out;
    for (const auto& c : v) out.emplace_back(c.x, c.y);
    return out;
}

// Random real arrays in the working precision, one per transform.
template <typename S>
std::vector<std::vector<long double>> real_inputs(const std::vector<size_t>& dims, size_t batch) {
    // The seed depends only on the batch index, so the transforms of a batch have seeds 41, 42 and
    // so on, and a repeated call draws from the same seeds. Values are rounded to S before they
    // are stored as long double, so the reference starts from exactly the numbers the device gets.
    std::vector<std::vector<long double>> x(batch);
    for (size_t b = 0; b < batch; ++b)
        for (const CplxL& v : random_signal(product(dims), 41 + static_cast<unsigned>(b)))
            x[b].push_back(static_cast<S>(v.real()));
    return x;
}

// Half spectra of real arrays, rounded to the working precision (the input of
// a complex-to-real transform).
template <typename S>
std::vector<std::vector<CplxL>> spectra(const std::vector<size_t>& dims, size_t batch) {
    // Rounding comes after the reference transform, so a caller can hand the same values to both
    // reference_c2r and the device without a further rounding difference between them.
    std::vector<std::vector<CplxL>> out;
    for (const auto& x : real_inputs<S>(dims, batch)) {
        std::vector<CplxL> s = reference_r2c(dims, x);
        for (CplxL& v : s) v = {static_cast<S>(v.real()), static_cast<S>(v.imag())};
        out.push_back(s);
    }
    return out;
}

inline NodeFields node_of(const std::vector<size_t>& lengths, size_t batch, size_t in_dist, size_t out_dist, bool dp,
                          const void* twiddles = nullptr, const size_t* args = nullptr) {
    // Strides are set to 1 in each dimension as a starting value. The copies route overwrites them
    // in the node, while the transposed route leaves them and gives its layout through KernelArgs.
    NodeFields node;
    node.batch = batch;
    node.length = lengths;
    node.in_stride = std::vector<size_t>(lengths.size(), 1);
    node.out_stride = std::vector<size_t>(lengths.size(), 1);
    node.in_dist = in_dist;
    node.out_dist = out_dist;
    node.precision = dp ? 1 : 0;
    node.in_array_type = node.out_array_type = 3;
    node.twiddles = twiddles;
    node.kernel_args = args;
    return node;
}

inline void run_operation(LaunchFunction* op, const NodeFields& node, const RecordFields& rec) {
    LaunchRecordImage image(node, rec);
    op(image.data(), nullptr);
    // Waits while `image` is still alive, and so that the next step starts on finished data.
    tuvexDeviceSynchronize();
}

inline RecordFields record_of(void* in, void* out) {
    // Fills slot 0 only: these routes hold complex data interleaved in one array, so there is no
    // second pointer for imaginary parts.
    RecordFields rec;
    rec.buf_in[0] = in;
    rec.buf_out[0] = out;
    return rec;
}

// ---- even_1d: real length 2M ----
template <typename S>
RealComparison even_1d(const std::vector<size_t>& dims, size_t batch, bool forward) {
    const bool dp = sizeof(S) == 8;
    // M comes from dims[0] alone while the inputs and references cover the whole of `dims`, so
    // `dims` must have exactly one entry. For a real length of 16, M is 8: 8 complex pairs on one
    // side and 9 spectrum bins on the other.
    const size_t m = dims[0] / 2;
    DeviceBuffer<Cplx<S>> twiddles(m + 2);
    twiddles.upload(even_twiddles<S>(m));
    DeviceBuffer<Cplx<S>> half(batch * m), full(batch * (m + 1));
    RealComparison cmp;
    if (forward) {
        std::vector<CplxL> pairs;
        for (const auto& x : real_inputs<S>(dims, batch)) {
            // Packs even-indexed reals as real parts and odd-indexed ones as imaginary parts, so a
            // complex pass of length M covers all 2M reals.
            for (size_t t = 0; t < m; ++t) pairs.emplace_back(x[2 * t], x[2 * t + 1]);
            const auto ref = reference_r2c(dims, x);
            cmp.expected.insert(cmp.expected.end(), ref.begin(), ref.end());
        }
        half.upload(to_device_values<S>(pairs));
        if (!run_pass(half.get(), Pass{m, 1, {}, {}, batch, m, -1})) return RealComparison::not_built();
        // Input sequences lie m apart and output sequences m + 1, since the post step adds the bin
        // at index m.
        run_operation(&::r2c_1d_post, node_of({m}, batch, m, m + 1, dp, twiddles.get()), record_of(half.get(), full.get()));
        cmp.actual = from_device_values<S>(full.download());
    } else {
        std::vector<CplxL> in;
        // `s` is a copy because its end bins are edited. The edit must precede both the insert and
        // reference_c2r, or device and reference would start from different spectra.
        for (auto s : spectra<S>(dims, batch)) {
            s.front().imag(0), s.back().imag(0);  // exactly real ends, as a real signal's
            in.insert(in.end(), s.begin(), s.end());
            const auto ref = reference_c2r(dims, s);
            for (size_t t = 0; t < m; ++t) cmp.expected.emplace_back(ref[2 * t], ref[2 * t + 1]);
        }
        full.upload(to_device_values<S>(in));
        run_operation(&::c2r_1d_pre, node_of({m}, batch, m + 1, m, dp, twiddles.get()), record_of(full.get(), half.get()));
        if (!run_pass(half.get(), Pass{m, 1, {}, {}, batch, m, +1})) return RealComparison::not_built();
        cmp.actual = from_device_values<S>(half.download());
    }
    return cmp;
}

// ---- transposed: rows of real length 2M, R = L1 (x L2) of them ----
// The passes over the other dimensions, on the transposed planes of R values.
template <typename S>
bool other_dimensions(Cplx<S>* data, const std::vector<size_t>& dims, size_t planes, int direction) {
    // For dims {3, 4, 10}, l1 is 4 and r is 12. Each plane then gets 3 transforms over 4 adjacent
    // values, followed by 4 transforms over 3 values that lie 4 apart.
    const size_t l1 = dims[dims.size() - 2], r = product(dims, 0, dims.size() - 1);
    if (dims.size() == 2) return run_pass(data, Pass{l1, 1, {}, {}, planes, r, direction});
    const size_t l2 = dims[0];
    // If the first pass is unavailable the second does not run. If only the second is, the data
    // stays half transformed, so callers must discard it on false.
    return run_pass(data, Pass{l1, 1, {l2}, {l1}, planes, r, direction}) &&
           run_pass(data, Pass{l2, l1, {l1}, {1}, planes, r, direction});
}

template <typename S>
RealComparison transposed(const std::vector<size_t>& dims, size_t batch, bool forward) {
    const bool dp = sizeof(S) == 8;
    const bool three = dims.size() == 3;
    const size_t m = dims.back() / 2, r = product(dims, 0, dims.size() - 1), l1 = dims[dims.size() - 2];
    DeviceBuffer<Cplx<S>> twiddles(m + 2);
    twiddles.upload(even_twiddles<S>(m));
    DeviceBuffer<Cplx<S>> rows(batch * r * m), planes(batch * (m + 1) * r);
    RealComparison cmp;
    if (forward) {
        std::vector<CplxL> pairs;
        for (const auto& x : real_inputs<S>(dims, batch)) {
            for (size_t t = 0; t < r * m; ++t) pairs.emplace_back(x[2 * t], x[2 * t + 1]);
            // The reference stores m + 1 bins per row with the bin index fastest. With m = 5 and r
            // = 12, bin 2 of row 3 is ref[20] and goes to place 2 * 12 + 3 = 27 of its transform.
            const auto ref = reference_r2c(dims, x);
            // Ours comes transposed: spectrum index k, then the rows.
            for (size_t k = 0; k <= m; ++k)
                for (size_t row = 0; row < r; ++row) cmp.expected.push_back(ref[row * (m + 1) + k]);
        }
        rows.upload(to_device_values<S>(pairs));
        if (!run_pass(rows.get(), Pass{m, 1, {}, {}, batch * r, m, -1})) return RealComparison::not_built();
        const std::vector<size_t> lengths = three ? std::vector<size_t>{m, l1, dims[0]} : std::vector<size_t>{m, l1};
        // Rows are packed without gaps: with m = 5 and l1 = 4 the strides are 1, 5 and 20, and the
        // next transform of the batch starts r * m = 60 elements on.
        const std::vector<size_t> in_strides = three ? std::vector<size_t>{1, m, m * l1} : std::vector<size_t>{1, m};
        const std::vector<size_t> out_strides = three ? std::vector<size_t>{1, 1, r} : std::vector<size_t>{1, r};
        KernelArgs args(lengths, in_strides, r * m, out_strides, (m + 1) * r);
        run_operation(&::r2c_1d_post_transpose, node_of(lengths, batch, r * m, (m + 1) * r, dp, twiddles.get(), args.device()),
                       record_of(rows.get(), planes.get()));
        // Transforms lie (m + 1) * r apart and planes r apart, so the planes of the whole batch
        // are evenly spaced and one call can take them all as batch * (m + 1) groups.
        if (!other_dimensions<S>(planes.get(), dims, batch * (m + 1), -1)) return RealComparison::not_built();
        cmp.actual = from_device_values<S>(planes.download());
    } else {
        std::vector<CplxL> in;
        for (const auto& s : spectra<S>(dims, batch)) {
            for (size_t k = 0; k <= m; ++k)
                for (size_t row = 0; row < r; ++row) in.push_back(s[row * (m + 1) + k]);
            // The reference takes the spectrum in its own row order; only the device input is
            // transposed.
            const auto ref = reference_c2r(dims, s);
            for (size_t t = 0; t < r * m; ++t) cmp.expected.emplace_back(ref[2 * t], ref[2 * t + 1]);
        }
        planes.upload(to_device_values<S>(in));
        // Must run before the transposing step, while the values of one spectrum index still lie
        // together in a plane of r.
        if (!other_dimensions<S>(planes.get(), dims, batch * (m + 1), +1)) return RealComparison::not_built();
        // Lengths follow the order of the input planes, so the spectrum index comes last and
        // counts m + 1 bins, although the rows written hold only m elements.
        const std::vector<size_t> lengths =
            three ? std::vector<size_t>{l1, dims[0], m + 1} : std::vector<size_t>{l1, m + 1};
        const std::vector<size_t> in_strides = three ? std::vector<size_t>{1, l1, r} : std::vector<size_t>{1, r};
        const std::vector<size_t> out_strides = three ? std::vector<size_t>{1, m, m * l1} : std::vector<size_t>{1, m};
        KernelArgs args(lengths, in_strides, (m + 1) * r, out_strides, r * m);
        run_operation(&::transpose_c2r_1d_pre, node_of(lengths, batch, (m + 1) * r, r * m, dp, twiddles.get(), args.device()),
                       record_of(planes.get(), rows.get()));
        if (!run_pass(rows.get(), Pass{m, 1, {}, {}, batch * r, m, +1})) return RealComparison::not_built();
        cmp.actual = from_device_values<S>(rows.download());
    }
    return cmp;
}

// ---- copies: any lengths ----
// The full complex transform, dimension by dimension (lengths fastest first).
template <typename S>
bool all_dimensions(Cplx<S>* data, const std::vector<size_t>& lengths, size_t batch, int direction) {
    const size_t total = product(lengths);
    for (size_t d = 0; d < lengths.size(); ++d) {
        // `below` is the distance between neighbours along dimension d, and also the number of
        // interleaved transforms in a group. With lengths {8, 4, 3} and batch 2, d = 1 gives below
        // = 8 and 192 / 32 = 6 groups, each with 8 transforms of length 4 and starting 32 elements
        // apart.
        const size_t below = product(lengths, 0, d);
        const size_t groups = batch * total / (below * lengths[d]);
        const bool ok = d == 0 ? run_pass(data, Pass{lengths[0], 1, {}, {}, groups, lengths[0], direction})
                               : run_pass(data, Pass{lengths[d], below, {below}, {1}, groups, below * lengths[d], direction});
        if (!ok) return false;
    }
    return true;
}

template <typename S>
RealComparison copies(const std::vector<size_t>& dims, size_t batch, bool forward) {
    const bool dp = sizeof(S) == 8;
    // Reversed because `dims` is slowest first while node lengths and strides are fastest first.
    const std::vector<size_t> lengths(dims.rbegin(), dims.rend());
    // Integer division makes `h` right for odd lengths too: n = 8 and n = 9 both keep 5 bins.
    const size_t n = lengths[0], h = n / 2 + 1, total = product(lengths), rows = total / n;
    std::vector<size_t> strides{1}, herm_strides{1};
    for (size_t d = 1; d < lengths.size(); ++d) {
        // Only the fastest dimension shrinks in the half spectrum. Lengths {8, 4, 3} give full
        // strides 1, 8, 32 and Hermitian strides 1, 5, 20.
        strides.push_back(strides.back() * (d == 1 ? n : lengths[d - 1]));
        herm_strides.push_back(herm_strides.back() * (d == 1 ? h : lengths[d - 1]));
    }
    DeviceBuffer<S> real(batch * total);
    DeviceBuffer<Cplx<S>> full(batch * total), half(batch * rows * h);
    NodeFields node = node_of(lengths, batch, total, rows * h, dp);
    RealComparison cmp;
    if (forward) {
        std::vector<S> in;
        for (const auto& x : real_inputs<S>(dims, batch)) {
            for (long double v : x) in.push_back(static_cast<S>(v));
            const auto ref = reference_r2c(dims, x);
            cmp.expected.insert(cmp.expected.end(), ref.begin(), ref.end());
        }
        real.upload(in);
        node.in_stride = strides, node.out_stride = strides, node.in_dist = node.out_dist = total;
        run_operation(&::real2complex, node, record_of(real.get(), full.get()));
        if (!all_dimensions<S>(full.get(), lengths, batch, -1)) return RealComparison::not_built();
        // Only the output side changes: the input is still the full complex array, and node.length
        // keeps the full n although h bins per row are written.
        node.out_stride = herm_strides, node.out_dist = rows * h;
        run_operation(&::complex2hermitian, node, record_of(full.get(), half.get()));
        cmp.actual = from_device_values<S>(half.download());
    } else {
        std::vector<CplxL> in;
        for (const auto& s : spectra<S>(dims, batch)) {
            in.insert(in.end(), s.begin(), s.end());
            for (long double v : reference_c2r(dims, s)) cmp.expected.emplace_back(v, 0);
        }
        half.upload(to_device_values<S>(in));
        node.in_stride = herm_strides, node.out_stride = strides, node.in_dist = rows * h, node.out_dist = total;
        run_operation(&::hermitian2complex, node, record_of(half.get(), full.get()));
        if (!all_dimensions<S>(full.get(), lengths, batch, +1)) return RealComparison::not_built();
        // The output strides and distance already describe the full layout, which the real array
        // shares when counted in elements, so just the input side moves off the half spectrum.
        node.in_stride = strides, node.in_dist = total;
        run_operation(&::complex2real, node, record_of(full.get(), real.get()));
        for (S v : real.download()) cmp.actual.emplace_back(v, 0);
    }
    return cmp;
}

}  // namespace detail

// Elements of an array of these dimensions.
inline size_t element_count(const std::vector<size_t>& dims) { return detail::product(dims); }

// A real transform of the real array `dims` (slowest first; even_1d and
// transposed need an even last dimension, transposed two or three dimensions),
// `batch` of them: forward real-to-complex, or backward complex-to-real from
// half spectra of random real arrays. Runs on the device; waits for it.
template <typename S>
RealComparison assembled_real_transform(RealRoute route, const std::vector<size_t>& dims, size_t batch,
                                        bool forward) {
    switch (route) {
        case RealRoute::even_1d: return detail::even_1d<S>(dims, batch, forward);
        case RealRoute::transposed: return detail::transposed<S>(dims, batch, forward);
        case RealRoute::copies: return detail::copies<S>(dims, batch, forward);
    }
    // Reached only for a route value outside the enumerators, which is reported like a missing
    // pass.
    return RealComparison::not_built();
}


}  // namespace vantor::testhost
