// Loading and unloading each library with kernel units in a fresh process:
// every unit registers its container once, in link order, with kernels that
// its container holds, and unregisters it once at unload, in reverse order.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "container.h"
#include "tuvex/control.h"

namespace {

// One library to load; units is the number of containers it must register.
struct LoadCase {
    const char* name;
    const char* path;
    size_t units;
    std::vector<const char*> preload;  // libraries whose symbols this one binds at load
};

#include "load_cases.h"

// Copies the runtime's log, oldest event first, so that later clearing does not affect the checks.
std::vector<tuvexctlRegistrationEvent> registration_log() {
    std::vector<tuvexctlRegistrationEvent> events(tuvexctl_registration_count());
    for (size_t i = 0; i < events.size(); ++i) EXPECT_TRUE(tuvexctl_registration_get(i, &events[i]));
    return events;
}

struct UnitRegistration {
    const void* wrapper;
    void** module;
    std::vector<std::string> kernels;
};

class LoadUnload : public ::testing::TestWithParam<LoadCase> {};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

TEST_P(LoadUnload, RegistersEachUnitOnceAndUnregistersItOnce) {
    const LoadCase& c = GetParam();
    // Loaded globally so that the library under test can bind to their symbols, and before the log
    // is cleared so that their own registrations are not counted.
    for (const char* p : c.preload) ASSERT_NE(dlopen(p, RTLD_LAZY | RTLD_GLOBAL), nullptr) << dlerror();
    tuvexctl_registration_clear();
    // The units register from load-time initialization, so the log is complete once dlopen
    // returns.
    void* library = dlopen(c.path, RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();

    std::vector<UnitRegistration> units;
    // Groups the flat log by unit: a container event opens a new unit, and each kernel event after
    // it must carry that unit's handle.
    for (const auto& e : registration_log()) {
        if (e.kind == tuvexctlRegisterFatBinary) {
            units.push_back({e.wrapper, e.module, {}});
        } else {
            ASSERT_EQ(e.kind, tuvexctlRegisterFunction) << "an unregistration during load";
            ASSERT_FALSE(units.empty()) << "a kernel registered before any container";
            EXPECT_EQ(e.module, units.back().module) << e.device_name << " registered under another unit's handle";
            units.back().kernels.push_back(e.device_name);
        }
    }
    ASSERT_EQ(units.size(), c.units);
    std::set<void**> modules;
    for (size_t u = 0; u < units.size(); ++u) {
        SCOPED_TRACE("unit " + std::to_string(u));
        EXPECT_NE(units[u].module, nullptr);
        EXPECT_TRUE(modules.insert(units[u].module).second) << "a handle issued twice";
        if (u > 0) {
            // Link order is judged by address: the wrappers of a later unit must lie higher in
            // memory.
            EXPECT_LT(units[u - 1].wrapper, units[u].wrapper) << "wrappers out of link order";
        }
        EXPECT_FALSE(units[u].kernels.empty());
        // A set drops duplicates, so a smaller size means a repeated name.
        EXPECT_EQ(std::set<std::string>(units[u].kernels.begin(), units[u].kernels.end()).size(),
                  units[u].kernels.size())
            << "a kernel registered twice";
        for (const std::string& name : units[u].kernels) {
            tuvex::rt::KernelCode code;
            std::string error;
            // Registration alone does not prove the kernel exists, so each name is also looked up
            // in its container for the current target.
            EXPECT_TRUE(tuvex::rt::find_kernel(units[u].wrapper, tuvexctl_target(), name, code, error))
                << name << ": " << error;
        }
    }

    // From here the log holds only what the unload adds.
    tuvexctl_registration_clear();
    ASSERT_EQ(dlclose(library), 0) << dlerror();
    const auto unload = registration_log();
    // One event per unit also shows that dlclose really unloaded the library.
    ASSERT_EQ(unload.size(), units.size());
    for (size_t i = 0; i < unload.size(); ++i) {
        EXPECT_EQ(unload[i].kind, tuvexctlUnregisterFatBinary);
        // With three units, unregistration 0 must carry the handle of unit 2, and unregistration 2
        // that of unit 0.
        EXPECT_EQ(unload[i].module, units[units.size() - 1 - i].module) << "unregistration " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Libraries, LoadUnload, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
