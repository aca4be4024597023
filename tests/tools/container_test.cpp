// Kernels run through their code containers: the same kernel on each of the
// seven targets, the argument segments and limits the runtime reads from the
// metadata, and lookups that must be reported instead of run.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "container.h"
#include "container_kernels.h"
#include "tuvex/control.h"
#include "tuvex/runtime.h"

namespace containertest {
namespace {

const char* const kTargets[] = {"runoka",         "qarnel",         "tevosh:vorpel-", "miluth:vorpel-",
                                "sorvik:vorpel-", "pexant:vorpel+", "pexant:vorpel-"};
const char kDefaultTarget[] = "pexant:vorpel-";

// Device memory holding `n` values of T, copied back on request.
template <typename T>
class DeviceArray {
  public:
    explicit DeviceArray(const std::vector<T>& host) : size_(host.size()) {
        EXPECT_EQ(tuvexMalloc(reinterpret_cast<void**>(&data_), bytes()), tuvexSuccess);
        EXPECT_EQ(tuvexMemcpy(data_, host.data(), bytes(), tuvexMemcpyHostToDevice), tuvexSuccess);
    }
    ~DeviceArray() { tuvexFree(data_); }
    DeviceArray(const DeviceArray&) = delete;
    DeviceArray& operator=(const DeviceArray&) = delete;

    T* get() { return data_; }
    std::vector<T> read() const {
        std::vector<T> host(size_);
        EXPECT_EQ(tuvexMemcpy(host.data(), data_, bytes(), tuvexMemcpyDeviceToHost), tuvexSuccess);
        return host;
    }

  private:
    size_t bytes() const { return size_ * sizeof(T); }
    T* data_ = nullptr;
    size_t size_;
};

// Pushes a 1D configuration and calls the stub, as a launch function does.
template <typename... P, typename... A>
void launch(void (*stub)(P...), uint32_t groups, uint32_t block, A... args) {
    ASSERT_EQ(__tuvexPushCallConfiguration({groups, 1, 1}, {block, 1, 1}, 0, nullptr), 0u);
    stub(args...);
    ASSERT_EQ(tuvexDeviceSynchronize(), tuvexSuccess);
}

// The wrapper the library registered for the unit that holds `stub`'s kernel,
// and that kernel's device name, from the runtime's registration log.
struct Registered {
    const void* wrapper = nullptr;
    std::string device_name;
};
Registered registered(const void* stub) {
    Registered out;
    std::vector<tuvexctlRegistrationEvent> events(tuvexctl_registration_count());
    for (size_t i = 0; i < events.size(); ++i) tuvexctl_registration_get(i, &events[i]);
    for (const auto& e : events) {
        if (e.kind != tuvexctlRegisterFunction || e.stub != stub) continue;
        out.device_name = e.device_name;
        for (const auto& f : events)
            if (f.kind == tuvexctlRegisterFatBinary && f.module == e.module) out.wrapper = f.wrapper;
    }
    return out;
}

class TargetFixture : public ::testing::Test {
  protected:
    void TearDown() override { ASSERT_TRUE(tuvexctl_set_target(kDefaultTarget)); }
};

// --- The same kernels on every target ---

class EveryTarget : public TargetFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(EveryTarget, RunsTheUnitsKernels) {
    ASSERT_TRUE(tuvexctl_set_target(GetParam()));
    ASSERT_STREQ(tuvexctl_target(), GetParam());
    const uint64_t lookups_failed = tuvexctl_fault_count(tuvexctlFaultLookupFailed);

    const size_t n = 1000;
    std::vector<float> in(n);
    for (size_t i = 0; i < n; ++i) in[i] = 0.5f * static_cast<float>(i);
    DeviceArray<float> d_in(in), d_out(std::vector<float>(n, -1.0f));
    launch(&TUVEX_STUB_NAME(add_one)<float>, (n + kAddOneBlock - 1) / kAddOneBlock, kAddOneBlock,
           static_cast<const float*>(d_in.get()), n, d_out.get());
    const std::vector<float> added = d_out.read();
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(added[i], in[i] + 1.0f) << "element " << i;

    // The explicit arguments end at byte 12: the value must not be read from the hidden part.
    DeviceArray<uint32_t> d_u(std::vector<uint32_t>(2 * kStoreBlock, 0));
    launch(&TUVEX_STUB_NAME(store_u32), 2, kStoreBlock, d_u.get(), 7u);
    const std::vector<uint32_t> stored = d_u.read();
    for (uint32_t i = 0; i < 2 * kStoreBlock; ++i) ASSERT_EQ(stored[i], 7u + i) << "element " << i;

    // Static workgroup memory sized by the metadata.
    std::vector<float> block(3 * kReverseBlock);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<float>(i);
    DeviceArray<float> d_block(block), d_reversed(std::vector<float>(block.size(), 0.0f));
    launch(&TUVEX_STUB_NAME(reverse_block), 3, kReverseBlock, static_cast<const float*>(d_block.get()),
           d_reversed.get());
    const std::vector<float> reversed = d_reversed.read();
    for (size_t g = 0; g < 3; ++g)
        for (size_t i = 0; i < kReverseBlock; ++i)
            ASSERT_EQ(reversed[g * kReverseBlock + i], block[g * kReverseBlock + kReverseBlock - 1 - i]);

    // The other two units: a bundle after a small one, and outlined registration.
    DeviceArray<uint64_t> d_index(std::vector<uint64_t>(64, 0));
    launch(&TUVEX_STUB_NAME(fill_index), 1, 64, d_index.get(), size_t{1000});
    EXPECT_EQ(d_index.read()[63], 1063u);
    DeviceArray<uint32_t> d_tags(std::vector<uint32_t>(kTagKernels, 0));
    launch(&TUVEX_STUB_NAME(tag)<0>, 1, 1, d_tags.get());
    launch(&TUVEX_STUB_NAME(tag)<kTagKernels - 1>, 1, 1, d_tags.get());
    const std::vector<uint32_t> tags = d_tags.read();
    EXPECT_EQ(tags[0], 1u);
    EXPECT_EQ(tags[kTagKernels - 1], kTagKernels);

    EXPECT_EQ(tuvexctl_fault_count(tuvexctlFaultLookupFailed), lookups_failed);
}

INSTANTIATE_TEST_SUITE_P(SevenTargets, EveryTarget, ::testing::ValuesIn(kTargets),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name) c = c == ':' ? '_' : c == '+' ? 'P' : c == '-' ? 'M' : c;
                             return name;
                         });

// --- What the runtime reads from the metadata, on every target ---

struct SegmentCase {
    const char* name;
    const void* stub;
    std::vector<tuvex::rt::KernelArgSlot> args;  // explicit arguments: natural alignment
    uint32_t segment;                            // explicit part raised to 8, plus 56 hidden bytes
    uint32_t lds;
    uint32_t private_bytes;
    uint32_t max_workgroup;
};

const SegmentCase kSegmentCases[] = {
    {"three_8_byte", reinterpret_cast<const void*>(&TUVEX_STUB_NAME(add_one)<float>), {{0, 8}, {8, 8}, {16, 8}},
     24 + 56, 0, 0, kAddOneBlock},
    {"ends_on_4_byte_boundary", reinterpret_cast<const void*>(&TUVEX_STUB_NAME(store_u32)), {{0, 8}, {8, 4}},
     16 + 56, 0, 0, kStoreBlock},
    {"static_lds", reinterpret_cast<const void*>(&TUVEX_STUB_NAME(reverse_block)), {{0, 8}, {8, 8}}, 16 + 56,
     kReverseLdsBytes, 0, kReverseBlock},
    {"calls_callbacks", reinterpret_cast<const void*>(&TUVEX_STUB_NAME(double_with_callbacks)), {{0, 8}, {8, 8}},
     16 + 56, 0, 16384, kAddOneBlock},
};

class Metadata : public ::testing::TestWithParam<SegmentCase> {};

void PrintTo(const SegmentCase& c, std::ostream* os) { *os << c.name; }

TEST_P(Metadata, IsTheSameOnEveryTargetButTheWavefront) {
    const SegmentCase& c = GetParam();
    const Registered r = registered(c.stub);
    ASSERT_NE(r.wrapper, nullptr) << "the library did not register this kernel";
    for (const char* target : kTargets) {
        SCOPED_TRACE(target);
        tuvex::rt::KernelCode code;
        std::string error;
        ASSERT_TRUE(tuvex::rt::find_kernel(r.wrapper, target, r.device_name, code, error)) << error;
        EXPECT_EQ(code.name, r.device_name);
        ASSERT_EQ(code.args.size(), c.args.size());
        for (size_t i = 0; i < c.args.size(); ++i) {
            EXPECT_EQ(code.args[i].offset, c.args[i].offset) << "argument " << i;
            EXPECT_EQ(code.args[i].size, c.args[i].size) << "argument " << i;
        }
        EXPECT_EQ(code.kernarg_segment_size, c.segment);
        EXPECT_EQ(code.group_segment_fixed_size, c.lds);
        EXPECT_EQ(code.private_segment_fixed_size, c.private_bytes);
        EXPECT_EQ(code.max_flat_workgroup_size, c.max_workgroup);
        EXPECT_EQ(code.wavefront_size, std::string(target) == "runoka" ? 32u : 64u);
        EXPECT_NE(code.entry, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, Metadata, ::testing::ValuesIn(kSegmentCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Lookups that fail are reported and run nothing ---

// A stand-in stub with store_u32's parameters, registered under a module of the
// test's own making; it launches by its own address like every stub.
void probe_stub(uint32_t* out, unsigned int value) {
    tuvex::launch_from_stub(reinterpret_cast<const void*>(&probe_stub), out, value);
}

struct Bundle {
    std::vector<unsigned char> bytes;

    // A copy of the bundle the wrapper points to (header and all code objects).
    static Bundle copy_of(const void* wrapper) {
        const unsigned char* bundle = nullptr;
        std::memcpy(&bundle, static_cast<const unsigned char*>(wrapper) + 8, sizeof(bundle));
        uint64_t count = 0;
        std::memcpy(&count, bundle + 24, 8);
        size_t at = 32;
        uint64_t end = 0;
        for (uint64_t i = 0; i < count; ++i) {
            uint64_t entry[3];
            std::memcpy(entry, bundle + at, sizeof(entry));
            end = std::max(end, entry[0] + entry[1]);
            at += 24 + entry[2];
        }
        return Bundle{std::vector<unsigned char>(bundle, bundle + end)};
    }
    // Alters the last character of the entry id that ends with `target`.
    bool rename_entry(const std::string& target) {
        const std::string id = "--" + target;
        for (size_t at = 0; at + id.size() <= 4096; ++at) {
            if (std::memcmp(bytes.data() + at, id.data(), id.size()) == 0) {
                bytes[at + id.size() - 1] = '_';
                return true;
            }
        }
        return false;
    }
};

struct Wrapper {
    uint32_t magic;
    uint32_t version;
    const void* bundle;
    uint64_t reserved;
};

enum class Broken { target_entry, kernel_name, wrapper_magic };

struct LookupCase {
    const char* name;
    Broken broken;
};

class FailedLookup : public TargetFixture, public ::testing::WithParamInterface<LookupCase> {};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

TEST_P(FailedLookup, IsReportedAndNotRun) {
    const Registered real = registered(reinterpret_cast<const void*>(&TUVEX_STUB_NAME(store_u32)));
    ASSERT_NE(real.wrapper, nullptr);
    Wrapper wrapper;
    std::memcpy(&wrapper, real.wrapper, sizeof(wrapper));
    std::string name = real.device_name;
    Bundle bundle = Bundle::copy_of(real.wrapper);
    switch (GetParam().broken) {
        case Broken::target_entry:  // every entry but the device's target's
            ASSERT_TRUE(tuvexctl_set_target("sorvik:vorpel-"));
            ASSERT_TRUE(bundle.rename_entry("sorvik:vorpel-"));
            wrapper.bundle = bundle.bytes.data();
            break;
        case Broken::kernel_name:  // the container lacks the registered kernel
            name = "_ZN13containertest9store_u64EPjj";
            break;
        case Broken::wrapper_magic:
            wrapper.magic ^= 1;
            break;
    }
    void** module = __tuvexRegisterFatBinary(&wrapper);
    ASSERT_NE(module, nullptr);
    __tuvexRegisterFunction(module, reinterpret_cast<const void*>(&probe_stub), name.data(), name.c_str(),
                            0xFFFFFFFFu, nullptr, nullptr, nullptr, nullptr, nullptr);

    const uint64_t lookups_failed = tuvexctl_fault_count(tuvexctlFaultLookupFailed);
    DeviceArray<uint32_t> d_out(std::vector<uint32_t>(kStoreBlock, 0));
    launch(&probe_stub, 1, kStoreBlock, d_out.get(), 5u);
    EXPECT_EQ(tuvexctl_fault_count(tuvexctlFaultLookupFailed), lookups_failed + 1);
    for (uint32_t v : d_out.read()) ASSERT_EQ(v, 0u) << "the kernel ran";

    // The reader's report names the target it found no code object for.
    if (GetParam().broken == Broken::target_entry) {
        tuvex::rt::KernelCode code;
        std::string error;
        EXPECT_FALSE(tuvex::rt::find_kernel(&wrapper, "sorvik:vorpel-", name, code, error));
        EXPECT_NE(error.find("sorvik:vorpel-"), std::string::npos) << error;
    }
    __tuvexUnregisterFatBinary(module);
}

INSTANTIATE_TEST_SUITE_P(Containers, FailedLookup,
                         ::testing::Values(LookupCase{"no_entry_for_the_target", Broken::target_entry},
                                           LookupCase{"kernel_not_in_the_code_object", Broken::kernel_name},
                                           LookupCase{"malformed_wrapper", Broken::wrapper_magic}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace containertest
