// What the launch-shape tests share: calling a launch function in the runtime's
// record mode and collecting its pushes and launches, reading a recorded
// argument segment, spelling a kernel's demangled device name from the
// parameter lists the shapes give, and pointers that are fake or fault.
#pragma once

#include <cxxabi.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launch/types.h"
#include "record_builder.h"
#include "tuvex/control.h"

namespace vantor::testing {

// The six buffer layouts, as the tests name them.
enum class Lay { ip_i, ip_p, op_ii, op_ip, op_pi, op_pp };

inline bool in_place(Lay l) { return l == Lay::ip_i || l == Lay::ip_p; }

inline std::string demangle(const char* name) {
    if (name == nullptr) return "(unknown stub)";
    int status = 0;
    char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string s = status == 0 ? text : name;
    std::free(text);
    return s;
}

inline std::string element_type(bool dp) {
    return dp ? "TUVEX_vector_type<double, 2u>" : "TUVEX_vector_type<float, 2u>";
}

// The parameter list of a layout's kernels as the demangler spells it:
// twiddles, `lead` (block column: the large-twiddle table), dim, lengths, the
// stride sections, batch, the five callback values and the buffers (planar
// buffers are declared through real_type).
inline std::string parameter_list(bool dp, Lay layout, const std::string& lead = "") {
    const std::string t = element_type(dp);
    const std::string r = "real_type<" + t + " >::type*";
    std::string params = t + " const*, " + lead + "unsigned long, unsigned long const*, unsigned long const*, ";
    if (!in_place(layout)) params += "unsigned long const*, ";
    params += "unsigned long, void*, void*, unsigned int, void*, void*, ";
    switch (layout) {
        case Lay::ip_i: params += t + "*"; break;
        case Lay::ip_p: params += r + ", " + r; break;
        case Lay::op_ii: params += t + "*, " + t + "*"; break;
        case Lay::op_ip: params += t + "*, " + r + ", " + r; break;
        case Lay::op_pi: params += r + ", " + r + ", " + t + "*"; break;
        case Lay::op_pp: params += r + ", " + r + ", " + r + ", " + r; break;
    }
    return params;
}

// The buffer pointers a layout passes, from record fields holding buf_in[0] =
// 0x1100, buf_in[1] = 0x1200, buf_out[0] = 0x2100, buf_out[1] = 0x2200.
inline std::vector<uintptr_t> expected_buffers(Lay layout) {
    switch (layout) {
        case Lay::ip_i: return {0x1100};
        case Lay::ip_p: return {0x1100, 0x1200};
        case Lay::op_ii: return {0x1100, 0x2100};
        case Lay::op_ip: return {0x1100, 0x2100, 0x2200};
        case Lay::op_pi: return {0x1100, 0x1200, 0x2100};
        case Lay::op_pp: return {0x1100, 0x1200, 0x2100, 0x2200};
    }
    return {};
}

template <typename V>
V arg_at(const tuvexctlRecord& rec, size_t offset) {
    V v{};
    std::memcpy(&v, rec.args + offset, sizeof(V));
    return v;
}

// A page that faults on any access: fields pointing here must never be followed.
inline void* guard_page() {
    static void* page = mmap(nullptr, static_cast<size_t>(sysconf(_SC_PAGESIZE)), PROT_NONE,
                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return page;
}

// Distinct, recognisable pointer values: record mode runs nothing, so nothing
// behind them is touched.
inline void* fake(uintptr_t v) { return reinterpret_cast<void*>(v); }

struct Recording {
    std::vector<tuvexctlRecord> pushes, launches;
};

// Calls the launch function on the record and returns what the runtime saw; the
// LaunchResult argument is the guard page, so touching it faults.
inline Recording record_calls(LaunchFunction* fn, const void* record) {
    const size_t before = tuvexctl_record_count();
    fn(record, guard_page());
    Recording out;
    for (size_t i = before; i < tuvexctl_record_count(); ++i) {
        tuvexctlRecord r;
        if (!tuvexctl_record_get(i, &r)) continue;
        (r.kind == tuvexctlRecordPush ? out.pushes : out.launches).push_back(r);
    }
    return out;
}

// Byte offsets of the node's vectors.
inline constexpr size_t kLengthAt = 16, kInStrideAt = 40, kOutStrideAt = 64;

// Points a vector of the node image at the guard page: one element that faults
// when read, so a shape that reads it crashes the test.
inline void poison_vector(testhost::LaunchRecordImage& image, size_t offset) {
    const size_t* first = static_cast<const size_t*>(guard_page());
    const size_t* last = first + 1;
    std::memcpy(image.node_bytes() + offset, &first, 8);
    std::memcpy(image.node_bytes() + offset + 8, &last, 8);
}

}  // namespace vantor::testing
