// The demangled device names of the kernels of a member of the Stockham launch
// shape, spelled from the parameter lists the shape gives (planar buffers are
// declared through real_type), and the demangling of what the runtime recorded.
// Used by the launch-shape tests of every family on that shape.
#pragma once

#include <cxxabi.h>

#include <cstdlib>
#include <string>

namespace vantor::testing {

// The six buffer layouts: in place interleaved or planar, out of place
// interleaved or planar on each side.
enum class Lay { ip_i, ip_p, op_ii, op_ip, op_pi, op_pp };

inline bool is_in_place(Lay l) { return l == Lay::ip_i || l == Lay::ip_p; }

// `kernel`: the template's name with direction and placement, e.g. "fft_fwd_ip_len81".
inline std::string shape_kernel_name(const std::string& kernel, bool dp, Lay layout, int stride_bin, int callback) {
    const std::string t = dp ? "TUVEX_vector_type<double, 2u>" : "TUVEX_vector_type<float, 2u>";
    const std::string r = "real_type<" + t + " >::type*";
    std::string params = t + " const*, unsigned long, unsigned long const*, unsigned long const*, ";
    if (!is_in_place(layout)) params += "unsigned long const*, ";
    params += "unsigned long, void*, void*, unsigned int, void*, void*, ";
    switch (layout) {
        case Lay::ip_i: params += t + "*"; break;
        case Lay::ip_p: params += r + ", " + r; break;
        case Lay::op_ii: params += t + "*, " + t + "*"; break;
        case Lay::op_ip: params += t + "*, " + r + ", " + r; break;
        case Lay::op_pi: params += r + ", " + r + ", " + t + "*"; break;
        case Lay::op_pp: params += r + ", " + r + ", " + r + ", " + r; break;
    }
    return "void " + kernel + "<" + t + ", (StrideBin)" + std::to_string(stride_bin) + ", (CallbackType)" +
           std::to_string(callback) + ">(" + params + ")";
}

inline std::string demangle(const char* name) {
    if (name == nullptr) return "(unknown stub)";
    int status = 0;
    char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string s = status == 0 ? text : name;
    std::free(text);
    return s;
}

}  // namespace vantor::testing
