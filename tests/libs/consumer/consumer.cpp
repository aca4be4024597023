// A host program built against the installed device libraries: the libraries
// loaded in their order, a pool constructed on the program's storage from the
// installed header and searched with the program's own copy of the map code,
// its entries bound to the launch functions of all three libraries, and misc's
// log stream built by the host library. Prints what fails; exits non-zero then.
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/stream_events.h"
#include "pool/function_pool.h"

namespace {

int failures = 0;

void expect(bool ok, const std::string& what) {
    if (!ok) {
        std::printf("FAILED: %s\n", what.c_str());
        ++failures;
    }
}

// The device libraries in the order the loader took them.
std::vector<std::string> loaded_device_libraries() {
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            const char* base = std::strrchr(info->dlpi_name, '/');
            const std::string name = base != nullptr ? base + 1 : info->dlpi_name;
            if (name.rfind("libvantor-device-", 0) == 0) static_cast<std::vector<std::string>*>(out)->push_back(name);
            return 0;
        },
        &names);
    return names;
}

// The address a launch function has in the loaded libraries (null where the
// build left it out).
LaunchFunction* exported(const std::string& name) {
    const std::string symbol = "_Z" + std::to_string(name.size()) + name + "PKvPv";
    return reinterpret_cast<LaunchFunction*>(dlsym(RTLD_DEFAULT, symbol.c_str()));
}

}  // namespace

int main() {
    const std::vector<std::string> order = loaded_device_libraries();
    const std::vector<std::string> wanted = {"libvantor-device-double.so.0", "libvantor-device-misc.so.0",
                                             "libvantor-device-single.so.0"};
    expect(order == wanted, "the device libraries load as double, misc, single");

    function_pool pool;
    expect(pool.kernel_map.size() == 624, "the pool holds 624 entries, not " + std::to_string(pool.kernel_map.size()));

    // One entry of each library: single's own Stockham length, a double-precision
    // one of double, a second-generation block column of misc.
    struct Entry {
        KernelKey key;
        const char* launch_function;
        size_t factors;
    };
    const Entry entries[] = {
        {{{81, 0}, vantor_precision_single, CS_KERNEL_STOCKHAM, NONE}, "vantor_internal_dfn_sp_ci_ci_stoc_81", 0},
        {{{81, 0}, vantor_precision_double, CS_KERNEL_STOCKHAM, NONE}, "vantor_internal_dfn_dp_ci_ci_stoc_81", 0},
        {{{64, 0}, vantor_precision_double, CS_KERNEL_STOCKHAM_BLOCK_CC, NONE}, "vantor_internal_dfn_dp_ci_ci_sbcc_64",
         2},
    };
    for (const Entry& e : entries) {
        const auto found = pool.kernel_map.find(e.key);
        expect(found != pool.kernel_map.end(), std::string("the pool has the entry of ") + e.launch_function);
        if (found == pool.kernel_map.end()) continue;
        expect(found->second.launch_function == exported(e.launch_function),
               std::string("the entry's launch function is ") + e.launch_function);
        expect(found->second.factors.size() == e.factors, std::string("the factors of ") + e.launch_function);
    }

    // misc's per-thread stream, built on first use through the host library.
    vantor::host_standin::take_stream_events();
    using Accessor = void* (*)();
    auto cout = reinterpret_cast<Accessor>(dlsym(RTLD_DEFAULT, "_ZN14vantor_ostream4coutEv"));
    expect(cout != nullptr, "misc exports the log stream's accessor");
    if (cout != nullptr) {
        void* stream = cout();
        const auto events = vantor::host_standin::take_stream_events();
        expect(events.size() == 1 && events[0].kind == vantor::host_standin::StreamEvent::Kind::construct &&
                   events[0].fd == 1 && events[0].stream == stream,
               "misc's stream is constructed by the host library, on standard output");
    }

    std::printf("%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
