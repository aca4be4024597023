// Loading the three libraries as the host library does (double and misc first,
// then single), and misc's log stream writing through the host library.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <set>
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

// misc registers the container and the kernels of each of its kernel units
// when loaded (bluestein: 12 kernels, apply_callback: 2), unregisters each
// container when unloaded, and its units without kernels (log stream, device
// buffers) make no call at all.
TEST(LoadOrder, MiscRegistersOnlyItsKernelUnits) {
    const std::string path = lib_path("libvantor-device-misc.so.0");
    if (void* loaded = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
        dlclose(loaded);
        GTEST_SKIP() << "misc is already loaded in this process";
    }
    tuvexctl_registration_clear();
    void* misc = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(misc, nullptr) << dlerror();
    dlclose(misc);
    size_t containers = 0, kernels = 0, unregistered = 0;
    std::set<void**> modules;
    for (size_t i = 0; i < tuvexctl_registration_count(); ++i) {
        tuvexctlRegistrationEvent e;
        ASSERT_TRUE(tuvexctl_registration_get(i, &e));
        if (e.kind == tuvexctlRegisterFatBinary) {
            ++containers;
            modules.insert(e.module);
        } else if (e.kind == tuvexctlRegisterFunction) {
            ++kernels;
        } else if (e.kind == tuvexctlUnregisterFatBinary) {
            ++unregistered;
            EXPECT_EQ(modules.erase(e.module), 1u) << "a container registered once is unregistered once";
        }
    }
    EXPECT_EQ(containers, 2u);
    EXPECT_EQ(kernels, 14u);
    EXPECT_EQ(unregistered, 2u);
}

}  // namespace
