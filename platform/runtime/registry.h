// The registered code containers and kernels: module handles, the kernel
// registered under each stub address, the kernel code found for it (looked up
// once per target), and the log of registration calls.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "container.h"
#include "tuvex/control.h"

namespace tuvex::rt {

// The outcome of looking a kernel up in its container for the device's target.
struct ResolvedKernel {
    bool found = false;
    KernelCode code;
    std::string error;
};

// One registration of a kernel: a stub address and the device name it runs.
class KernelSlot {
  public:
    KernelSlot(const void* stub, uint64_t module, const void* wrapper, const char* device_name)
        : stub_(stub), module_(module), wrapper_(wrapper), device_name_(device_name) {}

    const void* stub() const { return stub_; }
    uint64_t module() const { return module_; }
    const char* device_name() const { return device_name_; }

    // The kernel's code for `target`, looked up in the container on first use
    // and kept until forget(). A lookup whose metadata places an argument outside
    // the argument segment counts as failed. Thread-safe.
    const ResolvedKernel& resolve(const char* target);
    // Drops the kept lookup (the target changed). No launch may be in flight.
    void forget();

  private:
    const void* stub_;
    uint64_t module_;
    const void* wrapper_;
    const char* device_name_;  // interned: valid for the process
    std::mutex mutex_;
    std::atomic<const ResolvedKernel*> resolved_{nullptr};
    std::unique_ptr<ResolvedKernel> owned_;
};

class Registry {
  public:
    static Registry& instance();

    // Returns the handle of a new module, or null (reported) for a null wrapper.
    void** register_module(const void* wrapper);
    // Registers `stub` as running `device_name` of `module`. A stub registered
    // again (the same kernel in two units) keeps its first registration until
    // that module is unregistered.
    void register_function(void** module, const void* stub, const char* device_name);
    // Releases the module and its kernels. The caller has waited for queued work:
    // a queued launch refers to the kernel code kept here.
    void unregister_module(void** module);

    // The kernel registered under `stub`, or null. The slot stays valid until its
    // module is unregistered. Answered from a per-thread cache while no module
    // has been unregistered since: the launch path takes no lock.
    KernelSlot* find(const void* stub);

    // Drops every kept lookup. No launch may be in flight.
    void forget_lookups();

    size_t event_count();
    bool event(size_t index, tuvexctlRegistrationEvent& out);
    void clear_events();

  private:
    struct Module {
        const void* wrapper;
        std::vector<const void*> stubs;
    };
    static uint64_t module_id(void** handle);
    KernelSlot* find_locked(const void* stub);

    std::shared_mutex mutex_;
    // Advanced by every unregistration: per-thread cache entries of an older
    // generation may name released slots.
    std::atomic<uint64_t> generation_{1};
    uint64_t next_module_ = 1;
    std::unordered_map<uint64_t, Module> modules_;
    // Per stub its registrations, the one in force first.
    std::unordered_map<const void*, std::vector<std::unique_ptr<KernelSlot>>> stubs_;
    std::vector<tuvexctlRegistrationEvent> events_;
};

// A copy of `name` that lives as long as the process; equal names share one copy.
const char* intern(const char* name);

}  // namespace tuvex::rt
