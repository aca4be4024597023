// Registration bookkeeping: modules, stub-to-kernel map, lookups, registration log.
#include "registry.h"

#include <algorithm>
#include <unordered_set>

#include "faults.h"

namespace tuvex::rt {

namespace {
// Handles are ids, never addresses: a handle used after its unregistration (or
// never issued) is recognised instead of pointing at reused memory.
constexpr uintptr_t kHandleTag = 0x7;
// The tag keeps a handle from being null and lets module_id recognise the pattern: id 1 becomes
// 0x17, id 2 becomes 0x27.
void** handle_of(uint64_t id) { return reinterpret_cast<void**>(static_cast<uintptr_t>(id << 4) | kHandleTag); }
}  // namespace

const char* intern(const char* name) {
    static std::mutex mutex;
    static auto* names = new std::unordered_set<std::string>;  // never destroyed: names outlive exit
    std::lock_guard<std::mutex> lock(mutex);
    // A null name is stored as the empty string. The set keeps each string in its own node, so the
    // returned pointer holds when later names make the table grow.
    return names->emplace(name ? name : "").first->c_str();
}

const ResolvedKernel& KernelSlot::resolve(const char* target) {
    // The acquire pairs with the release store below: whoever sees the pointer sees a complete
    // result. Only the first call's target counts; later calls get the kept result, even a failed
    // one, until forget().
    if (const ResolvedKernel* r = resolved_.load(std::memory_order_acquire)) return *r;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!owned_) {
        auto r = std::make_unique<ResolvedKernel>();
        r->found = find_kernel(wrapper_, target, device_name_, r->code, r->error);
        if (r->found && !r->code.entry) {
            r->found = false;
            r->error = "the kernel has no entry";
        }
        for (const KernelArgSlot& a : r->code.args) {
            // An argument may end exactly at the segment's end: in 64 bytes, offset 56 with size 8
            // passes and offset 60 with size 8 fails. The first misfit clears found, so later ones
            // leave its error alone.
            if (r->found && uint64_t{a.offset} + a.size > r->code.kernarg_segment_size) {
                r->found = false;
                r->error = "an argument lies outside the argument segment";
            }
        }
        owned_ = std::move(r);
        resolved_.store(owned_.get(), std::memory_order_release);
    }
    return *owned_;
}

void KernelSlot::forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    resolved_.store(nullptr, std::memory_order_release);
    owned_.reset();
}

Registry& Registry::instance() {
    // Never destroyed: module destructors of other libraries call in during exit.
    static auto* registry = new Registry;
    return *registry;
}

// Undoes handle_of: 0x17 gives 1. Null, or a pointer with other low bits, gives 0, which is never
// issued because ids start at 1, so the callers' search finds no module.
uint64_t Registry::module_id(void** handle) {
    auto bits = reinterpret_cast<uintptr_t>(handle);
    return (bits & 0xf) == kHandleTag ? bits >> 4 : 0;
}

void** Registry::register_module(const void* wrapper) {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    void** handle = nullptr;
    if (wrapper) {
        uint64_t id = next_module_++;
        modules_.emplace(id, Module{wrapper, {}});
        handle = handle_of(id);
    }
    events_.push_back({tuvexctlRegisterFatBinary, wrapper, handle, nullptr, nullptr});
    lock.unlock();
    if (!wrapper) report(Fault::bad_module, "__tuvexRegisterFatBinary: null wrapper");
    return handle;
}

void Registry::register_function(void** handle, const void* stub, const char* device_name) {
    const char* name = intern(device_name);
    std::unique_lock<std::shared_mutex> lock(mutex_);
    // Logged before the checks, so rejected calls appear in the log too.
    events_.push_back({tuvexctlRegisterFunction, nullptr, handle, stub, name});
    auto m = modules_.find(module_id(handle));
    if (m == modules_.end() || !stub) {
        lock.unlock();
        report(Fault::bad_module, "__tuvexRegisterFunction: %s for kernel %s (stub %p)",
               m == modules_.end() ? "unknown module handle" : "null stub", name, stub);
        return;
    }
    // The module's list tells unregister_module which stubs to visit. The new slot goes behind
    // older ones, so cached pointers to the front slot stay right and the generation need not
    // advance.
    m->second.stubs.push_back(stub);
    stubs_[stub].push_back(std::make_unique<KernelSlot>(stub, m->first, m->second.wrapper, name));
}

void Registry::unregister_module(void** handle) {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    events_.push_back({tuvexctlUnregisterFatBinary, nullptr, handle, nullptr, nullptr});
    uint64_t id = module_id(handle);
    auto m = modules_.find(id);
    if (m == modules_.end()) {
        lock.unlock();
        report(Fault::bad_module, "__tuvexUnregisterFatBinary: unknown module handle %p", static_cast<void*>(handle));
        return;
    }
    generation_.fetch_add(1, std::memory_order_acq_rel);
    for (const void* stub : m->second.stubs) {
        auto s = stubs_.find(stub);
        // A stub registered twice by one module is listed twice; the first visit removes both
        // slots, and the second may find the entry gone.
        if (s == stubs_.end()) continue;
        auto& slots = s->second;
        slots.erase(std::remove_if(slots.begin(), slots.end(), [&](const auto& k) { return k->module() == id; }),
                    slots.end());
        if (slots.empty()) stubs_.erase(s);
    }
    modules_.erase(m);
}

KernelSlot* Registry::find_locked(const void* stub) {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    auto s = stubs_.find(stub);
    return s == stubs_.end() ? nullptr : s->second.front().get();
}

KernelSlot* Registry::find(const void* stub) {
    struct Entry {
        const void* stub;
        KernelSlot* slot;
        uint64_t generation;
    };
    // Direct-mapped: a launch function's few stubs rarely collide.
    thread_local Entry cache[64] = {};
    // Stubs 0x400 bytes apart share an entry: 0x1230 and 0x1630 both map to 35. A collision only
    // costs a locked lookup.
    Entry& e = cache[(reinterpret_cast<uintptr_t>(stub) >> 4) % 64];
    // Read before the lookup: if a module is unregistered in between, the entry is stored under
    // the old generation and misses next time. Read afterwards, it could mark a released slot as
    // current.
    const uint64_t now = generation_.load(std::memory_order_acquire);
    if (e.stub == stub && e.generation == now && stub) return e.slot;
    KernelSlot* slot = find_locked(stub);
    // Unknown stubs are not cached: a registration may come later.
    if (slot) e = {stub, slot, now};
    return slot;
}

void Registry::forget_lookups() {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    // The slots themselves stay, so cached pointers to them remain valid and the generation is
    // left as it is.
    for (auto& [stub, slots] : stubs_)
        for (auto& slot : slots) slot->forget();
}

size_t Registry::event_count() {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    return events_.size();
}

bool Registry::event(size_t index, tuvexctlRegistrationEvent& out) {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    if (index >= events_.size()) return false;
    out = events_[index];
    return true;
}

void Registry::clear_events() {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    events_.clear();
}

}  // namespace tuvex::rt
