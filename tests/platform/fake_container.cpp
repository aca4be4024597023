// The hand-built container behind find_kernel in the API tests.
#include "fake_container.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace tuvex::test {
namespace {

// Keeps one table for the whole process, from a wrapper's address to the targets and kernels
// registered for it, and answers the runtime's find_kernel from it. A test registers with
// fake_container_add before the lookup; both functions take the same mutex, so they may run on
// different threads.
struct Entry {
    std::vector<std::string> targets;
    std::vector<rt::KernelCode> kernels;
};
std::mutex mutex;
// The local static is built on first use, so a registration from another file's static initialiser
// still finds a constructed map.
std::map<const void*, Entry>& containers() {
    static std::map<const void*, Entry> c;
    return c;
}

}  // namespace

void fake_container_add(const void* wrapper, std::vector<std::string> targets, std::vector<rt::KernelCode> kernels) {
    std::lock_guard<std::mutex> lock(mutex);
    containers()[wrapper] = {std::move(targets), std::move(kernels)};
}

}  // namespace tuvex::test

namespace tuvex::rt {

bool find_kernel(const void* wrapper, const std::string& target, const std::string& device_name, KernelCode& out,
                 std::string& error) {
    std::lock_guard<std::mutex> lock(test::mutex);
    auto c = test::containers().find(wrapper);
    if (c == test::containers().end()) {
        error = "malformed wrapper";
        return false;
    }
    const auto& targets = c->second.targets;
    if (std::find(targets.begin(), targets.end(), target) == targets.end()) {
        error = "no code object for the target";
        return false;
    }
    // A linear search: of two kernels with one name the first wins.
    for (const KernelCode& k : c->second.kernels) {
        if (k.name == device_name) {
            out = k;
            return true;
        }
    }
    error = "the code object lacks the kernel";
    return false;
}

}  // namespace tuvex::rt
