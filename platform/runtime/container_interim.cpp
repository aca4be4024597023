// Temporary: the runtime's code-container lookup until container.cpp (the
// container reader) lands; the build takes container.cpp instead once it exists,
// and this file is then deleted. Every lookup fails, so no kernel runs.
#include "container.h"

namespace tuvex::rt {

bool find_kernel(const void* wrapper, const std::string& target, const std::string& device_name, KernelCode& out,
                 std::string& error) {
    error = "this runtime build has no code-container reader yet";
    return false;
}

}  // namespace tuvex::rt
