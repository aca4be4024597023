// How the single library loads: it binds the launch functions of double and
// misc by symbol when it is loaded, without naming them as needed libraries,
// so it loads only into a process where both are loaded globally. Each case
// runs in a process of its own (loading is not undone by unloading).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <new>
#include <ostream>
#include <string>

#include "pool/function_pool.h"

namespace {

std::string lib_path(const char* name) { return std::string(VANTOR_LIB_DIR) + "/" + name; }

struct Refusal {
    const char* name;
    int single_flags;
    bool siblings_loaded_locally;  // double and misc loaded first, each with RTLD_LOCAL
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

const Refusal kRefusals[] = {
    {"alone_binding_now", RTLD_NOW, false},
    {"alone_binding_lazily", RTLD_LAZY, false},
    {"siblings_loaded_locally", RTLD_NOW, true},
};

class SingleLibraryRefuses : public ::testing::TestWithParam<Refusal> {};

// The pool's references to launch functions are bound at load even under lazy
// binding: the load fails on the first of them that nothing global defines.
TEST_P(SingleLibraryRefuses, ToLoadWithoutDoubleAndMiscLoadedGlobally) {
    const Refusal& r = GetParam();
    if (r.siblings_loaded_locally) {
        ASSERT_NE(dlopen(lib_path("libvantor-device-double.so.0").c_str(), RTLD_NOW | RTLD_LOCAL), nullptr)
            << dlerror();
        ASSERT_NE(dlopen(lib_path("libvantor-device-misc.so.0").c_str(), RTLD_NOW | RTLD_LOCAL), nullptr)
            << dlerror();
    }
    void* single = dlopen(lib_path("libvantor-device-single.so.0").c_str(), r.single_flags);
    ASSERT_EQ(single, nullptr) << "single loaded";
    const std::string error = dlerror();
    EXPECT_NE(error.find("undefined symbol: _Z"), std::string::npos) << error;
    EXPECT_NE(error.find("vantor_internal_dfn_"), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Cases, SingleLibraryRefuses, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// With double and misc loaded globally (after the host library, whose log
// stream misc calls), single loads, and its exported constructor fills a pool
// on storage the caller provides.
TEST(SingleLibrary, LoadsAfterDoubleAndMiscAndConstructsThePool) {
    for (const char* sibling : {"libvantor-device-double.so.0", "libvantor-device-misc.so.0"})
        ASSERT_NE(dlopen(lib_path(sibling).c_str(), RTLD_NOW | RTLD_GLOBAL), nullptr) << dlerror();
    void* single = dlopen(lib_path("libvantor-device-single.so.0").c_str(), RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(single, nullptr) << dlerror();

    using Constructor = void (*)(function_pool*);
    auto construct = reinterpret_cast<Constructor>(dlsym(single, "_ZN13function_poolC1Ev"));
    ASSERT_NE(construct, nullptr) << dlerror();
    alignas(function_pool) unsigned char storage[sizeof(function_pool)];
    auto* pool = reinterpret_cast<function_pool*>(storage);
    construct(pool);
    EXPECT_EQ(pool->kernel_map.size(), 624u);
    pool->~function_pool();
}

}  // namespace
