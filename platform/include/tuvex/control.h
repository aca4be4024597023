// Test-facing control of the CPU device runtime: record mode, injected push
// failures, the memory-call log and injected memory failures, the device's target, execution modes, fault counters and the
// registration log. Used by tests and benchmarks only, never by the deliverables.
// Every entry point has C linkage and the symbol version tuvexctl_1. The setters
// of record mode, target, executor, order and host threads wait for queued work
// first, so they never change what a queued launch sees; call them while no
// other thread launches.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tuvex/runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

// --- Faults the runtime detects: reported to stderr and counted here ---
typedef enum tuvexctlFault {
    tuvexctlFaultBarrierDivergence = 0,  // work-items returned while others waited at a barrier
    tuvexctlFaultBlockTooLarge = 1,      // block above the kernel's largest workgroup (refused)
    tuvexctlFaultLdsTooLarge = 2,        // static + dynamic workgroup memory above 64 KiB (refused)
    tuvexctlFaultBadConfiguration = 3,   // an empty grid or block, or pushes nested too deep
    tuvexctlFaultUnknownStub = 4,        // launch by an address no kernel is registered under
    tuvexctlFaultBadModule = 5,          // null or unknown module handle, null wrapper
    tuvexctlFaultPopWithoutPush = 6,
    tuvexctlFaultBadStream = 7,          // unknown or destroyed stream
    tuvexctlFaultLookupFailed = 8,       // no code object for the target, or kernel missing in it
    tuvexctlFaultBadArgument = 9,        // null argument array, unknown pointer to free, bad copy kind
    tuvexctlFaultCount = 10
} tuvexctlFault;

uint64_t tuvexctl_fault_count(tuvexctlFault fault);
void tuvexctl_reset_faults(void);

// --- Record mode: every push and launch is logged and nothing is executed ---
typedef enum tuvexctlRecordKind { tuvexctlRecordPush = 0, tuvexctlRecordLaunch = 1 } tuvexctlRecordKind;

enum { TUVEXCTL_MAX_ARG_BYTES = 256 };

typedef struct tuvexctlRecord {
    tuvexctlRecordKind kind;
    uint32_t status;          // what the push or launch returned
    const void* stub;         // launch: the address the launch named
    const char* device_name;  // launch: the kernel's device name; null when the stub is unknown
    tuvexDim3 grid;
    tuvexDim3 block;
    size_t shared_mem;        // dynamic workgroup memory bytes
    ituvexStream_t stream;
    // launch: the explicit arguments as the kernel's argument segment holds them
    // (each value at its offset, padding zero); 0 bytes when the kernel was not found
    uint32_t arg_bytes;
    unsigned char args[TUVEXCTL_MAX_ARG_BYTES];
} tuvexctlRecord;

// Starts recording into a ring of `capacity` records (0 stops recording). The
// ring is allocated here, so that recording allocates nothing per record; when
// it is full, the oldest records are overwritten.
void tuvexctl_set_record(size_t capacity);
// Records written since recording started (may exceed the capacity).
size_t tuvexctl_record_count(void);
// Copies record `index` (counted from the start of recording) into `out`; 0 when
// it has been overwritten or does not exist yet. Read while no push or launch runs.
int tuvexctl_record_get(size_t index, tuvexctlRecord* out);

// --- Injected push failures ---
// The next `count` pushes (on any thread) return `status` (non-zero) and hold nothing.
void tuvexctl_fail_pushes(uint32_t count, uint32_t status);

// --- Device memory calls: a log of every allocation, copy and release, and injected failures ---
typedef enum tuvexctlMemoryCall {
    tuvexctlMemoryMalloc = 0,
    tuvexctlMemoryMallocManaged = 1,
    tuvexctlMemoryCopy = 2,
    tuvexctlMemoryFree = 3,
    tuvexctlMemoryCallCount = 4
} tuvexctlMemoryCall;

typedef struct tuvexctlMemoryEvent {
    tuvexctlMemoryCall call;
    uint32_t status;   // what the call returned
    void* ptr;         // allocation: the pointer returned; copy: the destination; free: the pointer passed
    const void* src;   // copy: the source
    size_t size;       // allocation, copy: bytes asked for
    uint32_t flags;    // managed allocation: its flags; copy: the copy kind
} tuvexctlMemoryEvent;

// Starts logging memory calls (from any thread) into a ring of `capacity`
// events (0 stops). A free is logged once the memory is released, that is after
// the queued work it waited for has run.
void tuvexctl_set_memory_log(size_t capacity);
size_t tuvexctl_memory_log_count(void);
// Copies event `index` (counted from the start of logging) into `out`; 0 when it
// has been overwritten or does not exist yet.
int tuvexctl_memory_log_get(size_t index, tuvexctlMemoryEvent* out);
// The next `count` calls of `call` (on any thread) return `status` (non-zero)
// and do nothing else: a failed allocation leaves the result pointer null, a
// failed free keeps the memory. Count 0 ends the injection.
void tuvexctl_fail_memory(tuvexctlMemoryCall call, uint32_t count, uint32_t status);
// Device allocations made and not yet released, plain and managed.
size_t tuvexctl_live_allocations(void);

// --- The device ---
// One of "runoka", "qarnel", "tevosh:vorpel-", "miluth:vorpel-", "sorvik:vorpel-",
// "pexant:vorpel+", "pexant:vorpel-" (the default). Returns 0, and leaves the
// target unchanged, for any other name. Kernels are looked up again afterwards.
int tuvexctl_set_target(const char* target);
const char* tuvexctl_target(void);

// --- Execution ---
// Synchronous: a launch returns only after it (and what its stream held before it) has run.
void tuvexctl_set_synchronous(int on);

typedef enum tuvexctlExecutor {
    tuvexctlExecutorThreaded = 0,  // workgroups in parallel on the host thread pool (default)
    tuvexctlExecutorInOrder = 1,   // workgroups one after another on the stream's own thread
} tuvexctlExecutor;
void tuvexctl_set_executor(tuvexctlExecutor executor);

typedef enum tuvexctlOrder {
    tuvexctlOrderInOrder = 0,  // work-items by ascending local id (default)
    tuvexctlOrderReversed = 1,
    tuvexctlOrderRandom = 2,   // a seeded permutation, drawn anew for every workgroup and barrier phase
} tuvexctlOrder;
// The order in which the work-items of a workgroup run between two barriers.
void tuvexctl_set_order(tuvexctlOrder order, uint64_t seed);

// Phase kernels (written as phases between barriers) run as loops over their
// work-items by default: the fast executor. Checking (non-zero) runs them as
// one fiber per work-item instead, each waiting at every phase boundary, in the
// order above, with workgroup memory and per-work-item storage filled with
// garbage: a phase that reads what another work-item writes in the same phase
// then gives a different result. Fiber kernels always run as fibers.
void tuvexctl_set_checking(int on);
int tuvexctl_checking(void);

// Host threads of the threaded executor; 0 means one per core (the default).
void tuvexctl_set_host_threads(unsigned int threads);
unsigned int tuvexctl_host_threads(void);

// --- Registration log: every registration call, in call order ---
typedef enum tuvexctlRegistrationKind {
    tuvexctlRegisterFatBinary = 0,
    tuvexctlRegisterFunction = 1,
    tuvexctlUnregisterFatBinary = 2,
} tuvexctlRegistrationKind;

typedef struct tuvexctlRegistrationEvent {
    tuvexctlRegistrationKind kind;
    const void* wrapper;      // register fat binary: the wrapper passed
    void** module;            // the handle returned (register fat binary) or passed
    const void* stub;         // register function
    const char* device_name;  // register function; stays valid for the process
} tuvexctlRegistrationEvent;

size_t tuvexctl_registration_count(void);
int tuvexctl_registration_get(size_t index, tuvexctlRegistrationEvent* out);
void tuvexctl_registration_clear(void);

#ifdef __cplusplus
}
#endif
