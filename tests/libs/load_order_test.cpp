// Loading the three libraries as the host library does (double and misc first,
// then single), and misc's log stream writing through the host library.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tuvex/control.h"
#include "vantor/log_stream.h"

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

// misc holds units with kernels and units without (the log stream's): each
// container it registers at load carries kernels, and unloading unregisters
// exactly those containers. A unit without kernels makes no call at all.
TEST(LoadOrder, UnitsWithoutKernelsMakeNoRuntimeCall) {
    tuvexctl_registration_clear();
    void* misc = dlopen(lib_path("libvantor-device-misc.so.0").c_str(), RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(misc, nullptr) << dlerror();
    size_t containers = 0, kernels_of_last = 1;
    for (size_t i = 0; i < tuvexctl_registration_count(); ++i) {
        tuvexctlRegistrationEvent e;
        ASSERT_TRUE(tuvexctl_registration_get(i, &e));
        if (e.kind == tuvexctlRegisterFatBinary) {
            EXPECT_GT(kernels_of_last, 0u) << "a container without kernels, before event " << i;
            ++containers;
            kernels_of_last = 0;
        } else {
            ASSERT_EQ(e.kind, tuvexctlRegisterFunction) << "an unregistration during load";
            ++kernels_of_last;
        }
    }
    EXPECT_GT(kernels_of_last, 0u) << "the last container holds no kernels";

    tuvexctl_registration_clear();
    dlclose(misc);
    EXPECT_EQ(tuvexctl_registration_count(), containers);
    for (size_t i = 0; i < tuvexctl_registration_count(); ++i) {
        tuvexctlRegistrationEvent e;
        ASSERT_TRUE(tuvexctl_registration_get(i, &e));
        EXPECT_EQ(e.kind, tuvexctlUnregisterFatBinary);
    }
}

}  // namespace
