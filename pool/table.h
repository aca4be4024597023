// The pool's 624 entries as a constexpr table in insertion order, expanded from
// pool.def and checked at compile time against the rules of the table: its
// groups, keys, launch-function names and libraries, factors, counts and flags.
// The constructor inserts the same walk of pool.def; the family cross-checks
// and the tests read this table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "launch/enums.h"

namespace vantor::pool {

// The library that defines a launch function.
enum class Library { single, double_precision, misc };
inline constexpr Library library_single = Library::single;
inline constexpr Library library_double = Library::double_precision;
inline constexpr Library library_misc = Library::misc;

inline constexpr size_t kMaxFactors = 6;

struct Entry {
    std::array<size_t, 2> length;
    vantor_precision_e precision;
    ComputeScheme scheme;
    SBRC_TRANSPOSE_TYPE transpose;
    Library library;
    std::string_view name;            // the launch function
    size_t factors[kMaxFactors];      // the first factor_count are the factors
    size_t factor_count;
    uint32_t transforms_per_block;
    uint32_t workgroup_size;
    bool host_flag;
    std::string_view key_text;        // the message of a duplicate key

    constexpr size_t factor_product() const {
        size_t p = 1;
        for (size_t i = 0; i < factor_count; ++i) p *= factors[i];
        return p;
    }
};

constexpr Entry make_entry(std::string_view name, size_t l1, size_t l2, vantor_precision_e precision,
                           ComputeScheme scheme, SBRC_TRANSPOSE_TYPE transpose, Library library,
                           std::initializer_list<size_t> factors, uint32_t per_block, uint32_t workgroup,
                           bool host_flag, std::string_view key_text) {
    Entry e{{l1, l2}, precision, scheme, transpose, library, name, {}, 0, per_block, workgroup, host_flag, key_text};
    for (size_t f : factors) e.factors[e.factor_count++] = f;
    return e;
}

#define VANTOR_POOL_FACTORS(...) {__VA_ARGS__}
#define VANTOR_POOL_ENTRY(name, l1, l2, precision, scheme, transpose, library, factors, per_block, workgroup,     \
                          host_flag)                                                                             \
    make_entry(#name, l1, l2, precision, scheme, transpose, library_##library, VANTOR_POOL_FACTORS factors,       \
               per_block, workgroup, host_flag, VANTOR_POOL_KEY_TEXT(l1, l2, precision, scheme, transpose)),
inline constexpr Entry kEntries[] = {
#include "pool/insertion_order.def"
};
#undef VANTOR_POOL_ENTRY
#undef VANTOR_POOL_FACTORS

inline constexpr size_t kEntryCount = sizeof(kEntries) / sizeof(kEntries[0]);

// The groups of the insertion order: [begin, end) of kEntries.
struct Group {
    size_t begin;
    size_t end;
    constexpr size_t size() const { return end - begin; }
};
inline constexpr Group kStockhamDouble{0, 116};
inline constexpr Group kStockhamSingle{116, 232};
inline constexpr Group kBlockDouble{232, 273};
inline constexpr Group kBlockSingle{273, 314};
inline constexpr Group k2dDouble{314, 419};
inline constexpr Group k2dSingle{419, 532};
inline constexpr Group kStockham2{532, 624};  // each length double, then single

namespace detail {

// The launch-function family of a key's scheme and transpose type; empty for
// a combination no key has.
constexpr std::string_view family_of(ComputeScheme s, SBRC_TRANSPOSE_TYPE t) {
    const bool tile = t == TILE_ALIGNED, diagonal = t == DIAGONAL;
    switch (s) {
        case CS_KERNEL_STOCKHAM: return t == NONE ? "ci_ci_stoc" : "";
        case CS_KERNEL_2D_SINGLE: return t == NONE ? "ci_ci_2D" : "";
        case CS_KERNEL_STOCKHAM_BLOCK_CC: return t == NONE ? "ci_ci_sbcc" : "";
        case CS_KERNEL_STOCKHAM_BLOCK_RC: return t == NONE ? "op_ci_ci_sbrc" : "";
        case CS_KERNEL_STOCKHAM_TRANSPOSE_XY_Z:
            return tile ? "op_ci_ci_sbrc3d_fft_trans_xy_z_tile_aligned"
                        : diagonal ? "op_ci_ci_sbrc3d_fft_trans_xy_z_diagonal" : "";
        case CS_KERNEL_STOCKHAM_TRANSPOSE_Z_XY:
            return tile ? "op_ci_ci_sbrc3d_fft_trans_z_xy_tile_aligned"
                        : diagonal ? "op_ci_ci_sbrc3d_fft_trans_z_xy_diagonal" : "";
        case CS_KERNEL_STOCKHAM_R_TO_CMPLX_TRANSPOSE_Z_XY:
            return tile ? "op_ci_ci_sbrc3d_fft_erc_trans_z_xy_tile_aligned"
                        : diagonal ? "op_ci_ci_sbrc3d_fft_erc_trans_z_xy_diagonal" : "";
        default: return "";
    }
}

// Matches a text piece by piece from its start.
struct Reader {
    std::string_view rest;
    bool ok = true;

    constexpr Reader& text(std::string_view t) {
        ok = ok && rest.size() >= t.size();
        for (size_t i = 0; ok && i < t.size(); ++i) ok = rest[i] == t[i];
        if (ok) rest.remove_prefix(t.size());
        return *this;
    }
    constexpr Reader& decimal(size_t n) {
        char digits[20] = {};
        size_t at = sizeof(digits);
        do {
            digits[--at] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n != 0);
        return text(std::string_view(digits + at, sizeof(digits) - at));
    }
    constexpr bool done() const { return ok && rest.empty(); }
};

constexpr bool is_block(const Entry& e) { return e.scheme != CS_KERNEL_STOCKHAM && e.scheme != CS_KERNEL_2D_SINGLE; }
constexpr bool in(const Group& g, size_t i) { return g.begin <= i && i < g.end; }

// vantor_internal_dfn_<sp|dp>_<family>_<L1>[_<L2> for 2D].
constexpr bool name_follows_rule(const Entry& e) {
    const std::string_view family = family_of(e.scheme, e.transpose);
    if (family.empty()) return false;
    Reader r{e.name};
    r.text("vantor_internal_dfn_").text(e.precision == vantor_precision_single ? "sp" : "dp");
    r.text("_").text(family).text("_").decimal(e.length[0]);
    if (e.scheme == CS_KERNEL_2D_SINGLE) r.text("_").decimal(e.length[1]);
    return r.done();
}

// Second generation (misc): group 7 and the block-column rows other than 100.
// Every other launch function lives in the library of its precision.
constexpr Library library_rule(const Entry& e, size_t i) {
    if (in(kStockham2, i) || (e.scheme == CS_KERNEL_STOCKHAM_BLOCK_CC && e.length[0] != 100)) return Library::misc;
    return e.precision == vantor_precision_single ? Library::single : Library::double_precision;
}

// An entry lists factors exactly when it is second generation. The factors
// multiply to L1; B divides W, and W / B (threads per transform) is L1 over
// the last factor, except for 48, where it is L1 over the first.
constexpr bool values_consistent(const Entry& e) {
    if (e.library != Library::misc)
        return e.factor_count == 0 && e.transforms_per_block == 0 && e.workgroup_size == 0;
    if (e.factor_count == 0 || e.factor_product() != e.length[0]) return false;
    if (e.transforms_per_block == 0 || e.workgroup_size > 512 || e.workgroup_size % e.transforms_per_block != 0)
        return false;
    const size_t per_transform = e.workgroup_size / e.transforms_per_block;
    const size_t factor = e.length[0] == 48 ? e.factors[0] : e.factors[e.factor_count - 1];
    return per_transform == e.length[0] / factor;
}

constexpr bool same_length(const Entry& a, const Entry& b) {
    return a.length[0] == b.length[0] && a.length[1] == b.length[1];
}

constexpr bool same_key(const Entry& a, const Entry& b) {
    return same_length(a, b) && a.precision == b.precision && a.scheme == b.scheme && a.transpose == b.transpose;
}

constexpr bool same_values(const Entry& a, const Entry& b) {
    if (a.factor_count != b.factor_count || a.transforms_per_block != b.transforms_per_block ||
        a.workgroup_size != b.workgroup_size)
        return false;
    for (size_t i = 0; i < a.factor_count; ++i)
        if (a.factors[i] != b.factors[i]) return false;
    return true;
}

constexpr bool key_less(const Entry& a, const Entry& b) {
    if (a.length[0] != b.length[0]) return a.length[0] < b.length[0];
    if (a.length[1] != b.length[1]) return a.length[1] < b.length[1];
    if (a.precision != b.precision) return a.precision < b.precision;
    if (a.scheme != b.scheme) return a.scheme < b.scheme;
    return a.transpose < b.transpose;
}

// Sorts the entries' positions by key (a merge sort: comparing every pair,
// quadratic in the entries, would be slow to evaluate at compile time) and
// finds no two equal neighbours.
constexpr bool keys_distinct() {
    std::array<size_t, kEntryCount> order{}, merged{};
    for (size_t i = 0; i < kEntryCount; ++i) order[i] = i;
    for (size_t width = 1; width < kEntryCount; width *= 2) {
        for (size_t lo = 0; lo < kEntryCount; lo += 2 * width) {
            const size_t mid = lo + width < kEntryCount ? lo + width : kEntryCount;
            const size_t hi = lo + 2 * width < kEntryCount ? lo + 2 * width : kEntryCount;
            size_t a = lo, b = mid, out = lo;
            while (a < mid || b < hi)
                merged[out++] = b == hi || (a < mid && !key_less(kEntries[order[b]], kEntries[order[a]])) ? order[a++]
                                                                                                          : order[b++];
        }
        order = merged;
    }
    for (size_t i = 1; i < kEntryCount; ++i)
        if (same_key(kEntries[order[i - 1]], kEntries[order[i]])) return false;
    return true;
}

constexpr bool every_entry_follows_rules() {
    for (size_t i = 0; i < kEntryCount; ++i) {
        const Entry& e = kEntries[i];
        if (!name_follows_rule(e) || !values_consistent(e)) return false;
        if (e.library != library_rule(e, i)) return false;
        if (e.scheme != CS_KERNEL_2D_SINGLE && e.length[1] != 0) return false;
        if (e.host_flag && !is_block(e)) return false;
        // Block-row keys carry NONE; the diagonal variants exist only for 128 and 256.
        if (e.scheme == CS_KERNEL_STOCKHAM_BLOCK_RC && e.transpose != NONE) return false;
        if (e.transpose == DIAGONAL && e.length[0] != 128 && e.length[0] != 256) return false;
    }
    return true;
}

// Each group holds its kind of entry in its precision; single mirrors double
// row by row in the Stockham and block groups.
constexpr bool group_holds(const Group& g, vantor_precision_e p, bool block, bool twod) {
    for (size_t i = g.begin; i < g.end; ++i) {
        const Entry& e = kEntries[i];
        if (e.precision != p || is_block(e) != block || (e.scheme == CS_KERNEL_2D_SINGLE) != twod) return false;
    }
    return true;
}

constexpr bool groups_in_order() {
    if (!group_holds(kStockhamDouble, vantor_precision_double, false, false) ||
        !group_holds(kStockhamSingle, vantor_precision_single, false, false) ||
        !group_holds(kBlockDouble, vantor_precision_double, true, false) ||
        !group_holds(kBlockSingle, vantor_precision_single, true, false) ||
        !group_holds(k2dDouble, vantor_precision_double, false, true) ||
        !group_holds(k2dSingle, vantor_precision_single, false, true))
        return false;
    for (size_t i = 0; i < kStockhamDouble.size(); ++i) {
        const Entry &d = kEntries[kStockhamDouble.begin + i], &s = kEntries[kStockhamSingle.begin + i];
        if (!same_length(d, s) || (i > 0 && !(kEntries[i - 1].length[0] < d.length[0]))) return false;
    }
    for (size_t i = 0; i < kBlockDouble.size(); ++i) {
        const Entry &d = kEntries[kBlockDouble.begin + i], &s = kEntries[kBlockSingle.begin + i];
        if (!same_length(d, s) || d.scheme != s.scheme || d.transpose != s.transpose || !same_values(d, s))
            return false;
    }
    for (size_t i = kStockham2.begin; i < kStockham2.end; i += 2) {
        const Entry &d = kEntries[i], &s = kEntries[i + 1];
        if (d.precision != vantor_precision_double || s.precision != vantor_precision_single || is_block(d) ||
            d.scheme == CS_KERNEL_2D_SINGLE || !same_length(d, s) || !same_values(d, s))
            return false;
        // No second-generation length is also a first-generation one.
        for (size_t j = kStockhamDouble.begin; j < kStockhamDouble.end; ++j)
            if (same_length(kEntries[j], d)) return false;
    }
    return kStockhamDouble.end == kStockhamSingle.begin && kStockhamSingle.end == kBlockDouble.begin &&
           kBlockDouble.end == kBlockSingle.begin && kBlockSingle.end == k2dDouble.begin &&
           k2dDouble.end == k2dSingle.begin && k2dSingle.end == kStockham2.begin && kStockham2.end == kEntryCount;
}

// The block group of each precision: per length 50, 64, 81, 100, 128, 200, 256
// the block-column row, the block-row row and the three fused tile-aligned
// rows, and for 128 and 256 the three fused diagonal rows.
constexpr bool block_rows_in_order() {
    constexpr ComputeScheme fused[] = {CS_KERNEL_STOCKHAM_TRANSPOSE_XY_Z, CS_KERNEL_STOCKHAM_TRANSPOSE_Z_XY,
                                       CS_KERNEL_STOCKHAM_R_TO_CMPLX_TRANSPOSE_Z_XY};
    size_t i = kBlockDouble.begin;
    auto row = [&](size_t n, ComputeScheme s, SBRC_TRANSPOSE_TYPE t) {
        const Entry& e = kEntries[i++];
        return e.length[0] == n && e.scheme == s && e.transpose == t;
    };
    for (size_t n : {50, 64, 81, 100, 128, 200, 256}) {
        if (!row(n, CS_KERNEL_STOCKHAM_BLOCK_CC, NONE) || !row(n, CS_KERNEL_STOCKHAM_BLOCK_RC, NONE)) return false;
        for (ComputeScheme s : fused)
            if (!row(n, s, TILE_ALIGNED)) return false;
        if (n == 128 || n == 256)
            for (ComputeScheme s : fused)
                if (!row(n, s, DIAGONAL)) return false;
    }
    return i == kBlockDouble.end;
}

constexpr size_t prime_of(size_t n) {
    for (size_t p = 2; p <= n; ++p)
        if (n % p == 0) return p;
    return 0;
}

constexpr bool power_of_one_prime(size_t n) {
    const size_t p = prime_of(n);
    while (n % p == 0) n /= p;
    return n == 1;
}

// The run of a pair, by the primes of (L1, L2), in insertion order.
constexpr size_t run_of(size_t n1, size_t n2) {
    constexpr size_t runs[9][2] = {{2, 2}, {3, 3}, {5, 5}, {2, 3}, {3, 2}, {3, 5}, {5, 3}, {2, 5}, {5, 2}};
    for (size_t r = 0; r < 9; ++r)
        if (runs[r][0] == prime_of(n1) && runs[r][1] == prime_of(n2)) return r;
    return 9;
}

constexpr bool pair_precedes(const Entry& a, const Entry& b) {
    const size_t ra = run_of(a.length[0], a.length[1]), rb = run_of(b.length[0], b.length[1]);
    if (ra != rb) return ra < rb;
    if (a.length[0] != b.length[0]) return a.length[0] > b.length[0];
    return a.length[1] > b.length[1];
}

constexpr bool missing_in_double(size_t n1, size_t n2) {
    constexpr size_t missing[8][2] = {{128, 32}, {32, 128}, {125, 25}, {25, 125},
                                      {128, 25}, {32, 125}, {125, 32}, {25, 128}};
    for (const auto& m : missing)
        if (m[0] == n1 && m[1] == n2) return true;
    return false;
}

// Single precision has every pair, in run order; double precision the same
// pairs in the same order without exactly the eight listed.
constexpr bool pairs_in_order() {
    for (size_t i = k2dSingle.begin; i < k2dSingle.end; ++i) {
        const Entry& e = kEntries[i];
        if (!power_of_one_prime(e.length[0]) || !power_of_one_prime(e.length[1])) return false;
        if (run_of(e.length[0], e.length[1]) == 9) return false;
        if (i > k2dSingle.begin && !pair_precedes(kEntries[i - 1], e)) return false;
    }
    size_t d = k2dDouble.begin;
    for (size_t i = k2dSingle.begin; i < k2dSingle.end; ++i) {
        const Entry& s = kEntries[i];
        if (missing_in_double(s.length[0], s.length[1])) continue;
        if (d == k2dDouble.end || !same_length(kEntries[d], s)) return false;
        ++d;
    }
    return d == k2dDouble.end;
}

struct Counts {
    size_t by_scheme[7] = {};  // STOCKHAM, 2D, BLOCK_CC, BLOCK_RC, XY_Z, Z_XY, R_TO_CMPLX
    size_t by_transpose[3] = {};
    size_t by_library[3] = {};
    size_t single = 0, with_factors = 0, flagged_double = 0, flagged_single = 0;
};

constexpr size_t scheme_slot(ComputeScheme s) {
    switch (s) {
        case CS_KERNEL_STOCKHAM: return 0;
        case CS_KERNEL_2D_SINGLE: return 1;
        case CS_KERNEL_STOCKHAM_BLOCK_CC: return 2;
        case CS_KERNEL_STOCKHAM_BLOCK_RC: return 3;
        case CS_KERNEL_STOCKHAM_TRANSPOSE_XY_Z: return 4;
        case CS_KERNEL_STOCKHAM_TRANSPOSE_Z_XY: return 5;
        default: return 6;
    }
}

constexpr Counts count_entries() {
    Counts c;
    for (const Entry& e : kEntries) {
        ++c.by_scheme[scheme_slot(e.scheme)];
        ++c.by_transpose[e.transpose];
        ++c.by_library[static_cast<size_t>(e.library)];
        c.single += e.precision == vantor_precision_single ? 1 : 0;
        c.with_factors += e.factor_count > 0 ? 1 : 0;
        if (e.host_flag) ++(e.precision == vantor_precision_single ? c.flagged_single : c.flagged_double);
    }
    return c;
}

// host_flag: true in every block entry but sixteen: the double block-column
// entries of 64 and 128, the double entries of 81 other than its block-column
// entry, and every entry of 200.
constexpr bool host_flags_as_listed() {
    for (const Entry& e : kEntries) {
        if (!is_block(e)) continue;
        const size_t n = e.length[0];
        const bool dp = e.precision == vantor_precision_double, column = e.scheme == CS_KERNEL_STOCKHAM_BLOCK_CC;
        const bool off = n == 200 || (dp && column && (n == 64 || n == 128)) || (dp && !column && n == 81);
        if (e.host_flag == off) return false;
    }
    return true;
}

inline constexpr Counts kCounts = count_entries();

}  // namespace detail

static_assert(kEntryCount == 624, "the pool has 624 entries");
static_assert(detail::groups_in_order(), "the entries are not in the groups' order");
static_assert(detail::block_rows_in_order(), "the block rows are not in the block table's order");
static_assert(detail::pairs_in_order(), "the 2D pairs are not in their runs' order, or double misses other pairs");
static_assert(detail::every_entry_follows_rules(),
              "an entry's launch-function name, library, key or values break the table's rules");
static_assert(detail::keys_distinct(), "two entries share a key");
static_assert(detail::host_flags_as_listed(), "host_flag differs from the listed sixteen false block entries");
static_assert(detail::kCounts.flagged_double == 30 && detail::kCounts.flagged_single == 36,
              "66 entries carry host_flag: 30 double, 36 single");
static_assert(detail::kCounts.by_scheme[0] == 324 && detail::kCounts.by_scheme[1] == 218 &&
              detail::kCounts.by_scheme[2] == 14 && detail::kCounts.by_scheme[3] == 14 &&
              detail::kCounts.by_scheme[4] == 18 && detail::kCounts.by_scheme[5] == 18 &&
              detail::kCounts.by_scheme[6] == 18);
static_assert(detail::kCounts.by_transpose[NONE] == 570 && detail::kCounts.by_transpose[TILE_ALIGNED] == 42 &&
              detail::kCounts.by_transpose[DIAGONAL] == 12);
static_assert(detail::kCounts.by_library[0] == 264 && detail::kCounts.by_library[1] == 256 &&
                  detail::kCounts.by_library[2] == 104,
              "264 launch functions in single, 256 in double, 104 in misc");
static_assert(detail::kCounts.single == 316 && detail::kCounts.with_factors == 104);
static_assert(kEntries[0].name == "vantor_internal_dfn_dp_ci_ci_stoc_1" &&
              kEntries[kEntryCount - 1].name == "vantor_internal_dfn_sp_ci_ci_stoc_336");

}  // namespace vantor::pool
