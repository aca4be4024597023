// Finds the exported Stockham and block-column launch functions of the loaded
// device libraries by their symbol, as a host library would. Used by the kernel
// and launch tests.
#pragma once

#include <dlfcn.h>

#include <cstddef>
#include <string>

#include "launch/types.h"

namespace vantor::testing {

// The launch function's name, e.g. vantor_internal_dfn_sp_ci_ci_stoc_81.
inline std::string stockham_launch_name(size_t length, bool double_precision) {
    return std::string("vantor_internal_dfn_") + (double_precision ? "dp" : "sp") + "_ci_ci_stoc_" +
           std::to_string(length);
}

// The block-column launch function's name, e.g. vantor_internal_dfn_dp_ci_ci_sbcc_64.
inline std::string block_column_launch_name(size_t length, bool double_precision) {
    return std::string("vantor_internal_dfn_") + (double_precision ? "dp" : "sp") + "_ci_ci_sbcc_" +
           std::to_string(length);
}

// The C++ symbol of a LaunchFunction `name(const void*, void*)`; null when the
// libraries do not export it (a build narrowed to fewer lengths).
inline LaunchFunction* find_launch_function(const std::string& name) {
    const std::string symbol = "_Z" + std::to_string(name.size()) + name + "PKvPv";
    return reinterpret_cast<LaunchFunction*>(dlsym(RTLD_DEFAULT, symbol.c_str()));
}

}  // namespace vantor::testing
