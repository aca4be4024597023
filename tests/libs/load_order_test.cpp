// Loading the three libraries as the host library does (double and misc first,
// then single), and misc's log stream writing through the host library.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "auxiliary/log_stream.h"
#include "tuvex/control.h"

namespace {

std::string lib_path(const char* name) { return std::string(VANTOR_LIB_DIR) + "/" + name; }

TEST(LoadOrder, DoubleAndMiscThenSingle) {
    void* dbl = dlopen(lib_path("libvantor-device-double.so.0").c_str(), RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(dbl, nullptr) << dlerror();
    void* misc = dlopen(lib_path("libvantor-device-misc.so.0").c_str(), RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(misc, nullptr) << dlerror();
    void* single = dlopen(lib_path("libvantor-device-single.so.0").c_str(), RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(single, nullptr) << dlerror();
    dlclose(single);
    dlclose(misc);
    dlclose(dbl);
}

// The per-thread accessors of misc, reached by symbol, write through the host
// library's constructor, operators and flush.
TEST(LoadOrder, MiscLogStreamWritesThroughTheHostLibrary) {
    void* misc = dlopen(lib_path("libvantor-device-misc.so.0").c_str(), RTLD_LAZY | RTLD_GLOBAL);
    ASSERT_NE(misc, nullptr) << dlerror();
    using Accessor = vantor_ostream& (*)();
    auto cout = reinterpret_cast<Accessor>(dlsym(misc, "_ZN14vantor_ostream4coutEv"));
    auto cerr = reinterpret_cast<Accessor>(dlsym(misc, "_ZN14vantor_ostream4cerrEv"));
    ASSERT_NE(cout, nullptr);
    ASSERT_NE(cerr, nullptr);
    EXPECT_EQ(&cout(), &cout()) << "one stream per thread";
    EXPECT_NE(&cout(), &cerr());

    fflush(stdout);
    testing::internal::CaptureStdout();
    cout() << "label " << 42 << std::endl;
    const std::string written = testing::internal::GetCapturedStdout();
    EXPECT_EQ(written, "label 42\n");
}

}  // namespace

namespace {

// Loading misc registers the container of each of its kernel units, then that
// unit's kernels under it; its units without kernels (device buffers, log
// stream) register nothing, so no container goes without kernels. Unloading
// unregisters each container once. Checked in a fresh process: an earlier test
// that wrote to misc's log stream keeps it loaded until this one ends.
std::string misc_registrations() {
    tuvexctl_registration_clear();
    void* misc = dlopen(lib_path("libvantor-device-misc.so.0").c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (misc == nullptr) return dlerror();
    dlclose(misc);
    std::map<void**, int> kernels, unregistered;
    void** current = nullptr;
    for (size_t i = 0; i < tuvexctl_registration_count(); ++i) {
        tuvexctlRegistrationEvent e;
        if (!tuvexctl_registration_get(i, &e)) return "event missing";
        if (e.kind == tuvexctlRegisterFatBinary) {
            kernels[current = e.module] = 0;
        } else if (e.kind == tuvexctlRegisterFunction) {
            if (e.module != current) return "a kernel registered under another container";
            ++kernels[e.module];
        } else {
            ++unregistered[e.module];
        }
    }
    if (kernels.empty()) return "no container registered";
    for (const auto& [module, count] : kernels) {
        if (count == 0) return "a container without kernels";
        if (unregistered[module] != 1) return "a container not unregistered exactly once";
    }
    if (unregistered.size() != kernels.size()) return "an unknown container unregistered";
    return "ok";
}

TEST(LoadOrder, MiscRegistersOnlyKernelUnitsAndUnregistersEachOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::fprintf(stderr, "registrations: %s\n", misc_registrations().c_str());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "registrations: ok\n");
}

}  // namespace
