// Public entry points of the launch path: configuration push and pop, and the
// launch by stub address (queued, or recorded in record mode).
#include <algorithm>
#include <cstring>

#include "device.h"
#include "faults.h"
#include "launch_configuration.h"
#include "record_log.h"
#include "registry.h"
#include "tuvex/runtime.h"

namespace tuvex::rt {
namespace {

// Set by a pop that found nothing: the stub's launch that follows is refused
// without a second report. The next push starts afresh.
thread_local bool pop_failed = false;

// Multiplies the three extents in 64 bits. False for a zero extent or a product that does not fit,
// and then `out` must not be used. Two 32-bit extents fit in `xy`, so only the step with z can
// overflow: (4294967295, 4294967295, 2) is refused.
bool volume_of(tuvexDim3 d, uint64_t& out) {
    uint64_t xy;
    return d.x && d.y && d.z && !__builtin_mul_overflow(uint64_t{d.x}, uint64_t{d.y}, &xy) &&
           !__builtin_mul_overflow(xy, uint64_t{d.z}, &out);
}

// Copies the argument values into the record at the offsets they have in the argument segment.
// Slots of 8 bytes at 0 and 4 bytes at 8 give `end` = 12. The zero fill gives padding between
// slots a defined value.
void record_arguments(const KernelCode& code, void** args, tuvexctlRecord& r) {
    uint32_t end = 0;
    for (const KernelArgSlot& a : code.args) end = std::max(end, a.offset + a.size);
    r.arg_bytes = std::min<uint32_t>(end, TUVEXCTL_MAX_ARG_BYTES);
    std::memset(r.args, 0, r.arg_bytes);
    for (size_t i = 0; i < code.args.size(); ++i) {
        const KernelArgSlot& a = code.args[i];
        // An argument that would cross the record's size cap is left out whole, so its bytes stay
        // zero rather than holding part of a value.
        if (a.offset + a.size <= r.arg_bytes) std::memcpy(r.args + a.offset, args[i], a.size);
    }
}

// Checks a launch and then queues it. With a non-null `record` it makes the same checks and fills
// in the name and arguments, but stops before building a command, so nothing runs.
tuvexError_t launch(const void* stub, tuvexDim3 grid, tuvexDim3 block, void** args, size_t shared_mem,
                    ituvexStream_t stream, tuvexctlRecord* record) {
    // launch_from_stub ignores the result of its pop and launches regardless, so the refusal has
    // to happen here, before grid and block are looked at. Clearing the flag limits it to one
    // launch.
    if (pop_failed) {
        pop_failed = false;
        return tuvexErrorMissingConfiguration;
    }
    KernelSlot* slot = Registry::instance().find(stub);
    if (!slot) {
        report(Fault::unknown_stub, "tuvexLaunchKernel: no kernel is registered under %p; not launched", stub);
        return tuvexErrorInvalidDeviceFunction;
    }
    const char* name = slot->device_name();
    // Set before the kernel is resolved, so that the record of a failed lookup still names its
    // kernel.
    if (record) record->device_name = name;
    Device& device = Device::instance();
    const ResolvedKernel& kernel = slot->resolve(device.target());
    if (!kernel.found) {
        report(Fault::lookup_failed, "kernel %s: %s (target %s); not launched", name, kernel.error.c_str(),
               device.target());
        return tuvexErrorNoBinaryForTarget;
    }
    const KernelCode& code = kernel.code;
    if (!code.args.empty() && !args) {
        report(Fault::bad_argument, "kernel %s: launched without its argument array; not launched", name);
        return tuvexErrorInvalidValue;
    }
    // Done ahead of the grid, block, memory and stream checks: a launch they refuse still has its
    // arguments on record.
    if (record) record_arguments(code, args, *record);

    uint64_t groups, items;
    if (!volume_of(grid, groups) || !volume_of(block, items)) {
        report(Fault::bad_configuration, "kernel %s: grid (%u, %u, %u) or block (%u, %u, %u) is empty; not launched",
               name, grid.x, grid.y, grid.z, block.x, block.y, block.z);
        return tuvexErrorInvalidConfiguration;
    }
    // The kernel's own maximum can only lower the runtime's limit; zero means that the kernel
    // states none.
    uint64_t limit = kMaxWorkgroupSize;
    if (code.max_flat_workgroup_size) limit = std::min<uint64_t>(limit, code.max_flat_workgroup_size);
    if (items > limit) {
        report(Fault::block_too_large, "kernel %s: block of %llu work-items exceeds its largest workgroup %llu; "
               "not launched", name, static_cast<unsigned long long>(items), static_cast<unsigned long long>(limit));
        return tuvexErrorInvalidConfiguration;
    }
    // Subtracting after the first test cannot wrap, whereas adding a huge `shared_mem` to the
    // static size could. With 60000 static bytes, at most 5536 of the 65536 remain for the launch.
    // Passing this check also makes the later narrowing of `shared_mem` to 32 bits lossless.
    if (code.group_segment_fixed_size > kMaxLdsBytes || shared_mem > kMaxLdsBytes - code.group_segment_fixed_size) {
        report(Fault::lds_too_large, "kernel %s: %u static and %zu dynamic bytes of workgroup memory exceed %u; "
               "not launched", name, code.group_segment_fixed_size, shared_mem, kMaxLdsBytes);
        return tuvexErrorInvalidConfiguration;
    }
    // Record mode needs only to know the stream, not to hold it.
    std::shared_ptr<Stream> queue;
    // The assignment runs only when not recording. The shared pointer then keeps the stream object
    // alive until this launch has been queued.
    if (record ? !device.stream_exists(stream) : !(queue = device.stream(stream))) {
        report(Fault::bad_stream, "kernel %s: launched on unknown or destroyed stream %p; not launched", name,
               static_cast<void*>(stream));
        return tuvexErrorInvalidHandle;
    }
    if (record) return tuvexSuccess;

    LaunchCommand command;
    // The argument values live in the caller's frame: copy them now. The hidden
    // arguments (global offsets, reserved words) are zero.
    command.kernarg.reset(new std::byte[code.kernarg_segment_size]());
    for (size_t i = 0; i < code.args.size(); ++i)
        std::memcpy(command.kernarg.get() + code.args[i].offset, args[i], code.args[i].size);
    KernelLaunch& l = command.launch;
    l.entry = code.entry;
    l.grid = {grid.x, grid.y, grid.z};
    l.block = {block.x, block.y, block.z};
    l.static_lds_bytes = code.group_segment_fixed_size;
    l.dynamic_lds_bytes = static_cast<uint32_t>(shared_mem);
    l.private_bytes = code.private_segment_fixed_size;
    l.order = device.order();
    l.seed = device.seed();
    l.checking = device.checking();
    l.name = name;
    queue->enqueue(std::move(command));
    // The result is success either way: it tells that the launch was queued, not how the kernel
    // ended.
    if (device.synchronous()) queue->synchronize();
    return tuvexSuccess;
}

}  // namespace
}  // namespace tuvex::rt

using namespace tuvex::rt;

namespace {
// The next record of the log, filled with what every push and launch records.
tuvexctlRecord& start_record(RecordLog& log, tuvexctlRecordKind kind, const void* stub, tuvexDim3 grid,
                             tuvexDim3 block, size_t shared_mem, ituvexStream_t stream) {
    // Status, name and argument size get neutral values here because a launch can be refused
    // before they are known.
    tuvexctlRecord& r = log.next();
    r.kind = kind;
    r.status = 0;
    r.stub = stub;
    r.device_name = nullptr;
    r.grid = grid;
    r.block = block;
    r.shared_mem = shared_mem;
    r.stream = stream;
    r.arg_bytes = 0;
    return r;
}
}  // namespace

extern "C" {

unsigned int __tuvexPushCallConfiguration(tuvexDim3 grid, tuvexDim3 block, size_t shared_mem,
                                          ituvexStream_t stream) {
    pop_failed = false;
    // The push takes place in record mode too, since the stub's pop still needs a configuration to
    // find.
    uint32_t status = push_configuration({grid, block, shared_mem, stream});
    if (RecordLog* log = recording())
        start_record(*log, tuvexctlRecordPush, nullptr, grid, block, shared_mem, stream).status = status;
    return status;
}

tuvexError_t __tuvexPopCallConfiguration(tuvexDim3* grid, tuvexDim3* block, size_t* shared_mem,
                                         ituvexStream_t* stream) {
    LaunchConfiguration c{};
    bool held = pop_configuration(c);
    if (!held) {
        pop_failed = true;
        report(Fault::pop_without_push, "__tuvexPopCallConfiguration: no configuration was pushed on this thread; "
               "the launch that follows is refused");
    }
    // Written even when nothing was held, because the stub passes its otherwise uninitialized
    // locals on to the launch. A null pointer skips that output.
    if (grid) *grid = c.grid;
    if (block) *block = c.block;
    if (shared_mem) *shared_mem = c.shared_mem;
    if (stream) *stream = c.stream;
    return held ? tuvexSuccess : tuvexErrorMissingConfiguration;
}

tuvexError_t tuvexLaunchKernel(const void* host_function, tuvexDim3 grid, tuvexDim3 block, void** args,
                               size_t shared_mem, ituvexStream_t stream) {
    RecordLog* log = recording();
    if (!log) return launch(host_function, grid, block, args, shared_mem, stream, nullptr);
    // The record is started before the launch is checked, so refused launches are logged as well,
    // with the same status the caller gets.
    tuvexctlRecord& r = start_record(*log, tuvexctlRecordLaunch, host_function, grid, block, shared_mem, stream);
    r.status = launch(host_function, grid, block, args, shared_mem, stream, &r);
    return static_cast<tuvexError_t>(r.status);
}

}  // extern "C"
