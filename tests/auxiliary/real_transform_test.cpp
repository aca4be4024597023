// Real transforms assembled as the host library assembles them, from the
// first-generation complex Stockham passes and the real-data operations, equal
// FFTW's long-double real transforms (forward real-to-complex, backward
// complex-to-real, unnormalised) in one, two and three dimensions:
//   even_1d:    half-length complex pass + r2c_1d_post; c2r_1d_pre + pass
//   transposed: half-length row passes + r2c_1d_post_transpose + passes over
//               the other dimensions; and back with transpose_c2r_1d_pre
//   copies:     real2complex + full complex passes + complex2hermitian; and
//               back with hermitian2complex + passes + complex2real
// Lengths a narrowed build lacks are skipped.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "auxiliary/real_operations.h"
#include "complex_passes.h"
#include "reference.h"
#include "real_data_support.h"

namespace vantor::testing {
namespace {

using testhost::CplxL;
using testhost::DeviceBuffer;
using testhost::Pass;
using testhost::run_pass;

enum class Route { even_1d, transposed, copies };

const char* name_of(Route r) {
    switch (r) {
        case Route::even_1d: return "even_1d";
        case Route::transposed: return "transposed";
        case Route::copies: return "copies";
    }
    return "?";
}

// dims: the real array's dimensions, slowest first (the last is the real length).
struct RealCase {
    Route route;
    std::vector<size_t> dims;
    bool dp;
};

std::string real_case_name(const RealCase& c) {
    std::string s = name_of(c.route);
    s += "_";
    for (size_t i = 0; i < c.dims.size(); ++i) s += (i ? "x" : "") + std::to_string(c.dims[i]);
    return s + (c.dp ? "_double" : "_single");
}
void PrintTo(const RealCase& c, std::ostream* os) { *os << real_case_name(c); }

constexpr size_t kBatch = 2;

size_t product(const std::vector<size_t>& v, size_t first = 0, size_t last = SIZE_MAX) {
    size_t p = 1;
    for (size_t i = first; i < v.size() && i < last; ++i) p *= v[i];
    return p;
}

// What a case compares: our values and the reference, and whether every pass
// this build needs exists.
struct Comparison {
    bool built = true;
    std::vector<CplxL> actual, expected;
};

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
std::vector<std::vector<long double>> real_inputs(const RealCase& c) {
    std::vector<std::vector<long double>> x(kBatch);
    for (size_t b = 0; b < kBatch; ++b)
        for (const CplxL& v : testhost::random_signal(product(c.dims), 41 + static_cast<unsigned>(b)))
            x[b].push_back(static_cast<S>(v.real()));
    return x;
}

// Half spectra of real arrays, rounded to the working precision (the input of
// a complex-to-real transform).
template <typename S>
std::vector<std::vector<CplxL>> spectra(const RealCase& c) {
    std::vector<std::vector<CplxL>> out;
    for (const auto& x : real_inputs<S>(c)) {
        std::vector<CplxL> s = testhost::reference_r2c(c.dims, x);
        for (CplxL& v : s) v = {static_cast<S>(v.real()), static_cast<S>(v.imag())};
        out.push_back(s);
    }
    return out;
}

testhost::NodeFields node_of(const std::vector<size_t>& lengths, size_t in_dist, size_t out_dist, bool dp,
                             const void* twiddles = nullptr, const size_t* args = nullptr) {
    testhost::NodeFields node;
    node.batch = kBatch;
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

testhost::RecordFields record_of(void* in, void* out) {
    testhost::RecordFields rec;
    rec.buf_in[0] = in;
    rec.buf_out[0] = out;
    return rec;
}

// ---- even_1d: real length 2M ----
template <typename S>
Comparison even_1d(const RealCase& c, bool forward) {
    const size_t m = c.dims[0] / 2;
    DeviceBuffer<Cplx<S>> twiddles(m + 2);
    twiddles.upload(even_twiddles<S>(m));
    DeviceBuffer<Cplx<S>> half(kBatch * m), full(kBatch * (m + 1));
    Comparison cmp;
    if (forward) {
        std::vector<CplxL> pairs;
        for (const auto& x : real_inputs<S>(c)) {
            for (size_t t = 0; t < m; ++t) pairs.emplace_back(x[2 * t], x[2 * t + 1]);
            const auto ref = testhost::reference_r2c(c.dims, x);
            cmp.expected.insert(cmp.expected.end(), ref.begin(), ref.end());
        }
        half.upload(to_device_values<S>(pairs));
        if (!run_pass(half.get(), Pass{m, 1, {}, {}, kBatch, m, -1})) return {false};
        call_operation(&::r2c_1d_post, node_of({m}, m, m + 1, c.dp, twiddles.get()), record_of(half.get(), full.get()));
        cmp.actual = from_device_values<S>(full.download());
    } else {
        std::vector<CplxL> in;
        for (auto s : spectra<S>(c)) {
            s.front().imag(0), s.back().imag(0);  // exactly real ends, as a real signal's
            in.insert(in.end(), s.begin(), s.end());
            const auto ref = testhost::reference_c2r(c.dims, s);
            for (size_t t = 0; t < m; ++t) cmp.expected.emplace_back(ref[2 * t], ref[2 * t + 1]);
        }
        full.upload(to_device_values<S>(in));
        call_operation(&::c2r_1d_pre, node_of({m}, m + 1, m, c.dp, twiddles.get()), record_of(full.get(), half.get()));
        if (!run_pass(half.get(), Pass{m, 1, {}, {}, kBatch, m, +1})) return {false};
        cmp.actual = from_device_values<S>(half.download());
    }
    return cmp;
}

// ---- transposed: rows of real length 2M, R = L1 (x L2) of them ----
// The passes over the other dimensions, on the transposed planes of R values.
template <typename S>
bool other_dimensions(Cplx<S>* data, const RealCase& c, size_t planes, int direction) {
    const size_t l1 = c.dims[c.dims.size() - 2], r = product(c.dims, 0, c.dims.size() - 1);
    if (c.dims.size() == 2) return run_pass(data, Pass{l1, 1, {}, {}, planes, r, direction});
    const size_t l2 = c.dims[0];
    return run_pass(data, Pass{l1, 1, {l2}, {l1}, planes, r, direction}) &&
           run_pass(data, Pass{l2, l1, {l1}, {1}, planes, r, direction});
}

template <typename S>
Comparison transposed(const RealCase& c, bool forward) {
    const bool three = c.dims.size() == 3;
    const size_t m = c.dims.back() / 2, r = product(c.dims, 0, c.dims.size() - 1), l1 = c.dims[c.dims.size() - 2];
    DeviceBuffer<Cplx<S>> twiddles(m + 2);
    twiddles.upload(even_twiddles<S>(m));
    DeviceBuffer<Cplx<S>> rows(kBatch * r * m), planes(kBatch * (m + 1) * r);
    Comparison cmp;
    if (forward) {
        std::vector<CplxL> pairs;
        for (const auto& x : real_inputs<S>(c)) {
            for (size_t t = 0; t < r * m; ++t) pairs.emplace_back(x[2 * t], x[2 * t + 1]);
            const auto ref = testhost::reference_r2c(c.dims, x);
            // Ours comes transposed: spectrum index k, then the rows.
            for (size_t k = 0; k <= m; ++k)
                for (size_t row = 0; row < r; ++row) cmp.expected.push_back(ref[row * (m + 1) + k]);
        }
        rows.upload(to_device_values<S>(pairs));
        if (!run_pass(rows.get(), Pass{m, 1, {}, {}, kBatch * r, m, -1})) return {false};
        const std::vector<size_t> lengths = three ? std::vector<size_t>{m, l1, c.dims[0]} : std::vector<size_t>{m, l1};
        const std::vector<size_t> in_strides = three ? std::vector<size_t>{1, m, m * l1} : std::vector<size_t>{1, m};
        const std::vector<size_t> out_strides = three ? std::vector<size_t>{1, 1, r} : std::vector<size_t>{1, r};
        testhost::KernelArgs args(lengths, in_strides, r * m, out_strides, (m + 1) * r);
        call_operation(&::r2c_1d_post_transpose, node_of(lengths, r * m, (m + 1) * r, c.dp, twiddles.get(), args.device()),
                       record_of(rows.get(), planes.get()));
        if (!other_dimensions<S>(planes.get(), c, kBatch * (m + 1), -1)) return {false};
        cmp.actual = from_device_values<S>(planes.download());
    } else {
        std::vector<CplxL> in;
        for (const auto& s : spectra<S>(c)) {
            for (size_t k = 0; k <= m; ++k)
                for (size_t row = 0; row < r; ++row) in.push_back(s[row * (m + 1) + k]);
            const auto ref = testhost::reference_c2r(c.dims, s);
            for (size_t t = 0; t < r * m; ++t) cmp.expected.emplace_back(ref[2 * t], ref[2 * t + 1]);
        }
        planes.upload(to_device_values<S>(in));
        if (!other_dimensions<S>(planes.get(), c, kBatch * (m + 1), +1)) return {false};
        const std::vector<size_t> lengths =
            three ? std::vector<size_t>{l1, c.dims[0], m + 1} : std::vector<size_t>{l1, m + 1};
        const std::vector<size_t> in_strides = three ? std::vector<size_t>{1, l1, r} : std::vector<size_t>{1, r};
        const std::vector<size_t> out_strides = three ? std::vector<size_t>{1, m, m * l1} : std::vector<size_t>{1, m};
        testhost::KernelArgs args(lengths, in_strides, (m + 1) * r, out_strides, r * m);
        call_operation(&::transpose_c2r_1d_pre, node_of(lengths, (m + 1) * r, r * m, c.dp, twiddles.get(), args.device()),
                       record_of(planes.get(), rows.get()));
        if (!run_pass(rows.get(), Pass{m, 1, {}, {}, kBatch * r, m, +1})) return {false};
        cmp.actual = from_device_values<S>(rows.download());
    }
    return cmp;
}

// ---- copies: any lengths ----
// The full complex transform, dimension by dimension (lengths fastest first).
template <typename S>
bool all_dimensions(Cplx<S>* data, const std::vector<size_t>& lengths, int direction) {
    const size_t total = product(lengths);
    for (size_t d = 0; d < lengths.size(); ++d) {
        const size_t below = product(lengths, 0, d);
        const size_t groups = kBatch * total / (below * lengths[d]);
        const bool ok = d == 0 ? run_pass(data, Pass{lengths[0], 1, {}, {}, groups, lengths[0], direction})
                               : run_pass(data, Pass{lengths[d], below, {below}, {1}, groups, below * lengths[d], direction});
        if (!ok) return false;
    }
    return true;
}

template <typename S>
Comparison copies(const RealCase& c, bool forward) {
    const std::vector<size_t> lengths(c.dims.rbegin(), c.dims.rend());
    const size_t n = lengths[0], h = n / 2 + 1, total = product(lengths), rows = total / n;
    std::vector<size_t> strides{1}, herm_strides{1};
    for (size_t d = 1; d < lengths.size(); ++d) {
        strides.push_back(strides.back() * (d == 1 ? n : lengths[d - 1]));
        herm_strides.push_back(herm_strides.back() * (d == 1 ? h : lengths[d - 1]));
    }
    DeviceBuffer<S> real(kBatch * total);
    DeviceBuffer<Cplx<S>> full(kBatch * total), half(kBatch * rows * h);
    testhost::NodeFields node = node_of(lengths, total, rows * h, c.dp);
    Comparison cmp;
    if (forward) {
        std::vector<S> in;
        for (const auto& x : real_inputs<S>(c)) {
            for (long double v : x) in.push_back(static_cast<S>(v));
            const auto ref = testhost::reference_r2c(c.dims, x);
            cmp.expected.insert(cmp.expected.end(), ref.begin(), ref.end());
        }
        real.upload(in);
        node.in_stride = strides, node.out_stride = strides, node.in_dist = node.out_dist = total;
        call_operation(&::real2complex, node, record_of(real.get(), full.get()));
        if (!all_dimensions<S>(full.get(), lengths, -1)) return {false};
        node.out_stride = herm_strides, node.out_dist = rows * h;
        call_operation(&::complex2hermitian, node, record_of(full.get(), half.get()));
        cmp.actual = from_device_values<S>(half.download());
    } else {
        std::vector<CplxL> in;
        for (const auto& s : spectra<S>(c)) {
            in.insert(in.end(), s.begin(), s.end());
            for (long double v : testhost::reference_c2r(c.dims, s)) cmp.expected.emplace_back(v, 0);
        }
        half.upload(to_device_values<S>(in));
        node.in_stride = herm_strides, node.out_stride = strides, node.in_dist = rows * h, node.out_dist = total;
        call_operation(&::hermitian2complex, node, record_of(half.get(), full.get()));
        if (!all_dimensions<S>(full.get(), lengths, +1)) return {false};
        node.in_stride = strides, node.in_dist = total;
        call_operation(&::complex2real, node, record_of(full.get(), real.get()));
        for (S v : real.download()) cmp.actual.emplace_back(v, 0);
    }
    return cmp;
}

template <typename S>
Comparison compare(const RealCase& c, bool forward) {
    switch (c.route) {
        case Route::even_1d: return even_1d<S>(c, forward);
        case Route::transposed: return transposed<S>(c, forward);
        case Route::copies: return copies<S>(c, forward);
    }
    return {false};
}

class RealTransform : public ::testing::TestWithParam<RealCase> {
  protected:
    void check(bool forward) {
        const RealCase& c = GetParam();
        const Comparison cmp = c.dp ? compare<double>(c, forward) : compare<float>(c, forward);
        if (!cmp.built) GTEST_SKIP() << "a complex pass of this case is not built";
        ASSERT_EQ(cmp.actual.size(), cmp.expected.size());
        const long double err = testhost::relative_l2(cmp.actual, cmp.expected);
        RecordProperty("relative_l2", scientific(err));
        // The passes' own bound, with room for the real-data step.
        EXPECT_LE(err, error_bound(product(c.dims), c.dp, 3)) << "relative L2 error " << scientific(err);
    }
};

TEST_P(RealTransform, ForwardEqualsFftwsRealToComplex) { check(true); }
TEST_P(RealTransform, BackwardEqualsFftwsComplexToReal) { check(false); }

// Lengths of a narrowed build's Stockham passes: 1, 2, 7, 8, 64, 81, 1000, 1024, 2187, 4096.
std::vector<RealCase> real_cases() {
    const std::vector<std::pair<Route, std::vector<size_t>>> shapes = {
        {Route::even_1d, {2}},           {Route::even_1d, {4}},         {Route::even_1d, {14}},
        {Route::even_1d, {128}},         {Route::even_1d, {162}},       {Route::even_1d, {2000}},
        {Route::even_1d, {2048}},        {Route::even_1d, {4374}},      {Route::even_1d, {8192}},
        {Route::transposed, {7, 16}},    {Route::transposed, {81, 128}}, {Route::transposed, {8, 162}},
        {Route::transposed, {64, 14}},   {Route::transposed, {2, 2000}}, {Route::transposed, {2, 7, 16}},
        {Route::transposed, {8, 8, 14}}, {Route::transposed, {7, 2, 128}},
        {Route::copies, {7}},            {Route::copies, {8}},          {Route::copies, {81}},
        {Route::copies, {1000}},         {Route::copies, {8, 7}},       {Route::copies, {64, 81}},
        {Route::copies, {2, 7, 8}},      {Route::copies, {8, 2, 7}},
    };
    std::vector<RealCase> cases;
    for (const auto& [route, dims] : shapes)
        for (bool dp : {false, true}) cases.push_back({route, dims, dp});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Shapes, RealTransform, ::testing::ValuesIn(real_cases()),
                         [](const ::testing::TestParamInfo<RealCase>& info) { return real_case_name(info.param); });

}  // namespace
}  // namespace vantor::testing
