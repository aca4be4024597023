// The test's own account of the block kernels: the launch geometry the host
// library gives each length, where every type reads its rows and writes its
// outputs, and what each transform must produce (long-double references). Kept
// apart from the kernels' tables and code, so that a wrong row or a swapped
// stride cannot agree with itself.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "block_step.h"
#include "launch/enums.h"
#include "reference.h"

namespace vantor::testing {

// Launch geometry of a block-row length: rows per tile, workgroup size, tile
// bytes in single precision (double: twice), and the radix plan the twiddle
// table is built for.
struct RowLaunch {
    size_t n, rows, workgroup;
    std::vector<size_t> radices;
};

inline const RowLaunch& row_launch(size_t n) {
    static const RowLaunch kLaunches[] = {
        {50, 10, 50, {10, 5}},    {64, 16, 128, {4, 4, 4}},   {81, 9, 81, {3, 3, 3, 3}},     {100, 5, 50, {10, 10}},
        {128, 8, 128, {8, 4, 4}}, {200, 10, 100, {10, 10, 2}}, {256, 8, 256, {4, 4, 4, 4}},
    };
    for (const RowLaunch& l : kLaunches)
        if (l.n == n) return l;
    throw std::invalid_argument("not a block-row length: " + std::to_string(n));
}

inline const std::vector<size_t>& row_lengths() {
    static const std::vector<size_t> kLengths = {50, 64, 81, 100, 128, 200, 256};
    return kLengths;
}

inline bool is_real(SBRC_TYPE type) { return type == SBRC_R_TO_CMPLX_TRANSPOSE_Z_XY; }

inline const char* type_name(SBRC_TYPE type) {
    switch (type) {
        case SBRC_BLOCK_RC: return "rc";
        case SBRC_TRANSPOSE_XY_Z: return "xy_z";
        case SBRC_TRANSPOSE_Z_XY: return "z_xy";
        case SBRC_R_TO_CMPLX_TRANSPOSE_Z_XY: return "erc_z_xy";
    }
    return "?";
}

// The launch function of a member, spelled from the naming rule.
inline std::string row_launch_name(size_t n, SBRC_TYPE type, SBRC_TRANSPOSE_TYPE transpose, bool dp) {
    std::string name = std::string("vantor_internal_dfn_") + (dp ? "dp" : "sp") + "_op_ci_ci_sbrc";
    if (type != SBRC_BLOCK_RC) {
        name += "3d_fft_";
        name += type == SBRC_TRANSPOSE_XY_Z ? "trans_xy_z_" : type == SBRC_TRANSPOSE_Z_XY ? "trans_z_xy_" : "erc_trans_z_xy_";
        name += transpose == DIAGONAL ? "diagonal" : "tile_aligned";
    }
    return name + "_" + std::to_string(n);
}

// The array a block-row step works on: lengths[0] = N, and the two stride
// sections with the batch distance at element dim.
struct RowGeometry {
    std::vector<size_t> lengths;
    std::vector<size_t> si, so;
    size_t batch = 1;

    size_t n() const { return lengths.at(0); }
    size_t dim() const { return lengths.size(); }
};

// Calls f(in_base, out_base) for every index along dimensions 2 to dim - 1 and
// every batch member: sum i_d s[d] + b s[dim] on each side.
template <typename F>
void for_each_higher_index(const std::vector<size_t>& lengths, const std::vector<size_t>& si,
                           const std::vector<size_t>& so, size_t batch, F&& f) {
    const size_t dim = lengths.size();
    size_t higher = 1;
    for (size_t d = 2; d < dim; ++d) higher *= lengths[d];
    for (size_t b = 0; b < batch; ++b)
        for (size_t h = 0; h < higher; ++h) {
            size_t in_base = b * si[dim], out_base = b * so[dim], rest = h;
            for (size_t d = 2; d < dim; ++d) {
                in_base += rest % lengths[d] * si[d];
                out_base += rest % lengths[d] * so[d];
                rest /= lengths[d];
            }
            f(in_base, out_base);
        }
}

// The exact tile count of the grid: floor(L1 / R) x L2 x ... x batch (plain);
// L1 x ceil(L2 / R) x batch (XY to Z); floor(L1 L2 / R) x batch (Z to XY).
inline uint32_t row_grid(SBRC_TYPE type, const RowGeometry& g) {
    const size_t r = row_launch(g.n()).rows;
    size_t tiles = 0;
    if (type == SBRC_BLOCK_RC) {
        tiles = g.lengths[1] / r;
        for (size_t d = 2; d < g.dim(); ++d) tiles *= g.lengths[d];
    } else if (type == SBRC_TRANSPOSE_XY_Z) {
        tiles = g.lengths[1] * ((g.lengths[2] + r - 1) / r);
    } else {
        tiles = g.lengths[1] * g.lengths[2] / r;
    }
    return static_cast<uint32_t>(tiles * g.batch);
}

// Every row the type transforms, with its input and output positions:
//   plain: rows y < R floor(L1 / R) along dimension 1 of each higher index and
//     batch member; element e at y N + e + sum i_d si[d] + b si[dim] (rows back
//     to back), output k at k so[0] + y so[1] + sum i_d so[d] + b so[dim];
//   XY to Z: rows (y, z), element e at e si[0] + y si[1] + z si[2] + b si[3],
//     output k at z so[0] + k so[1] + y so[2] + b so[3];
//   Z to XY (and real to complex): rows m = y + L1 z < R floor(L1 L2 / R),
//     element e at m N + e + b si[3], output k at m so[0] + k so[2] + b so[3],
//     k up to N for the real-to-complex type.
inline std::vector<Transform> row_transforms(SBRC_TYPE type, const RowGeometry& g) {
    const size_t n = g.n(), r = row_launch(n).rows;
    const size_t outputs = is_real(type) ? n + 1 : n;
    std::vector<Transform> rows;
    auto add = [&](auto in_at, auto out_at) {
        Transform t;
        for (size_t e = 0; e < n; ++e) t.in.push_back(in_at(e));
        for (size_t k = 0; k < outputs; ++k) t.out.push_back(out_at(k));
        rows.push_back(std::move(t));
    };
    if (type == SBRC_BLOCK_RC) {
        for_each_higher_index(g.lengths, g.si, g.so, g.batch, [&](size_t in_base, size_t out_base) {
            for (size_t y = 0; y < g.lengths[1] / r * r; ++y)
                add([&](size_t e) { return in_base + y * n + e; },
                    [&](size_t k) { return out_base + k * g.so[0] + y * g.so[1]; });
        });
    } else if (type == SBRC_TRANSPOSE_XY_Z) {
        for (size_t b = 0; b < g.batch; ++b)
            for (size_t z = 0; z < g.lengths[2]; ++z)
                for (size_t y = 0; y < g.lengths[1]; ++y)
                    add([&](size_t e) { return e * g.si[0] + y * g.si[1] + z * g.si[2] + b * g.si[3]; },
                        [&](size_t k) { return z * g.so[0] + k * g.so[1] + y * g.so[2] + b * g.so[3]; });
    } else {
        if (g.si[1] != n) throw std::invalid_argument("the Z-to-XY input is packed: si[1] = N");
        const size_t plane = g.lengths[1] * g.lengths[2] / r * r;
        for (size_t b = 0; b < g.batch; ++b)
            for (size_t m = 0; m < plane; ++m)
                add([&](size_t e) { return m * n + e + b * g.si[3]; },
                    [&](size_t k) { return m * g.so[0] + k * g.so[2] + b * g.so[3]; });
    }
    return rows;
}

inline const long double kPi = 3.141592653589793238462643383279502884L;

// What a row of the type must hold: its DFT; for the real-to-complex type
// forward, bins 0 to N of the DFT of the real sequence x[2n] = Re z[n],
// x[2n + 1] = Im z[n] of length 2N; backward, the backward DFT Z followed by
// Y[k] = A - i w B, Y[N - k] = conj(A) - i conj(w B) with w = exp(-i pi k / N),
// Y0 and YN from Z0, Y[N/2] = conj(Z[N/2]), computed here in long double.
inline std::vector<CplxL> expected_row(SBRC_TYPE type, int direction, const std::vector<CplxL>& z) {
    const size_t n = z.size();
    if (!is_real(type)) return testhost::reference_dft(z, direction);
    if (direction < 0) {
        std::vector<CplxL> x(2 * n);
        for (size_t i = 0; i < n; ++i) x[2 * i] = z[i].real(), x[2 * i + 1] = z[i].imag();
        auto full = testhost::reference_dft(x, -1);
        full.resize(n + 1);
        return full;
    }
    const auto zz = testhost::reference_dft(z, direction);
    std::vector<CplxL> y(n + 1);
    y[0] = {zz[0].real() + zz[0].imag(), 0};
    y[n] = {zz[0].real() - zz[0].imag(), 0};
    for (size_t k = 1; k < n - k; ++k) {
        const CplxL a = (zz[k] + std::conj(zz[n - k])) / 2.0L, b = (zz[k] - std::conj(zz[n - k])) / 2.0L;
        const CplxL w = std::polar(1.0L, -kPi * k / n), i(0, 1);
        y[k] = a - i * w * b;
        y[n - k] = std::conj(a) - i * std::conj(w * b);
    }
    if (n % 2 == 0) y[n / 2] = std::conj(zz[n / 2]);
    return y;
}

// The array a block-column step works on: lengths[0] = N, and the stride
// sections (input, output) with the batch distance at element dim.
struct ColumnGeometry {
    std::vector<size_t> lengths;
    std::vector<size_t> si, so;
    size_t batch = 1;

    size_t dim() const { return lengths.size(); }
};

constexpr size_t kColumnsPerGroup = 5;

// floor(L1 / 5) x L2 x ... x batch workgroups of 50 threads.
inline uint32_t column_grid(const ColumnGeometry& g) {
    size_t groups = g.lengths[1] / kColumnsPerGroup * g.batch;
    for (size_t d = 2; d < g.dim(); ++d) groups *= g.lengths[d];
    return static_cast<uint32_t>(groups);
}

// Every column of the whole groups: element n of column c at c s[1] + n s[0] +
// sum i_d s[d] + b s[dim], on each side.
inline std::vector<Transform> column_transforms(const ColumnGeometry& g) {
    const size_t n = g.lengths[0];
    std::vector<Transform> columns;
    for_each_higher_index(g.lengths, g.si, g.so, g.batch, [&](size_t in_base, size_t out_base) {
        for (size_t c = 0; c < g.lengths[1] / kColumnsPerGroup * kColumnsPerGroup; ++c) {
            Transform t;
            t.column = c;
            for (size_t e = 0; e < n; ++e) {
                t.in.push_back(in_base + c * g.si[1] + e * g.si[0]);
                t.out.push_back(out_base + c * g.so[1] + e * g.so[0]);
            }
            columns.push_back(std::move(t));
        }
    });
    return columns;
}

// Output k of column c: its DFT times exp(-+2 pi i c k / size) (size 0: none).
inline std::vector<CplxL> expected_column(int direction, const std::vector<CplxL>& x, size_t c, size_t size) {
    auto y = testhost::reference_dft(x, direction);
    if (size != 0) {
        for (size_t k = 0; k < y.size(); ++k) {
            const long double a = 2 * kPi * static_cast<long double>(c * k % size) / size;
            y[k] *= std::polar(1.0L, direction < 0 ? -a : a);
        }
    }
    return y;
}

// Relative L2 error of a whole step against the expected outputs.
inline long double step_error(const BlockResult& r, const std::vector<std::vector<CplxL>>& expected) {
    std::vector<CplxL> actual, wanted;
    for (size_t t = 0; t < expected.size(); ++t) {
        actual.insert(actual.end(), r.output[t].begin(), r.output[t].end());
        wanted.insert(wanted.end(), expected[t].begin(), expected[t].end());
    }
    return testhost::relative_l2(actual, wanted);
}

}  // namespace vantor::testing
