// What this build leaves out of the pool: the launch functions a build
// narrowed to a few members does not define, which the pool holds as null.
// Used by the pool tests, which expect every other entry bound.
#pragma once

#include <algorithm>
#include <iterator>
#include <string>

namespace vantor::pool::testing {

#define VANTOR_POOL_ABSENT(name) #name,
inline const char* const kAbsent[] = {
#include "absent_launch_functions.inc"
    nullptr};
#undef VANTOR_POOL_ABSENT

// True when the build is narrowed (VANTOR_POOL_NARROWED is set by CMake).
inline constexpr bool kNarrowed = VANTOR_POOL_NARROWED != 0;

inline bool left_out(const std::string& launch_function) {
    return std::any_of(std::begin(kAbsent), std::end(kAbsent) - 1,
                       [&](const char* name) { return launch_function == name; });
}

}  // namespace vantor::pool::testing
