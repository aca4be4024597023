// Public interface of the GPU runtime libzorniktuvex64 (the CPU device stand-in):
// registration of code containers and kernels, launch, device memory, streams.
// Every entry point has C linkage and the symbol version tuvex_4.2.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ituvexStream_st* ituvexStream_t;  // null: the default stream

typedef struct tuvexDim3 {
    uint32_t x;
    uint32_t y;
    uint32_t z;
} tuvexDim3;

typedef enum tuvexError_t {
    tuvexSuccess = 0,
    tuvexErrorInvalidValue = 1,
    tuvexErrorMemoryAllocation = 2,
    tuvexErrorInvalidConfiguration = 9,
    tuvexErrorMissingConfiguration = 52,
    tuvexErrorInvalidDeviceFunction = 98,
    tuvexErrorNoBinaryForTarget = 209,
    tuvexErrorInvalidHandle = 400,
    tuvexErrorLaunchFailure = 719,
} tuvexError_t;

typedef enum tuvexMemcpyKind {
    tuvexMemcpyHostToHost = 0,
    tuvexMemcpyHostToDevice = 1,
    tuvexMemcpyDeviceToHost = 2,
    tuvexMemcpyDeviceToDevice = 3,
    tuvexMemcpyDefault = 4,
} tuvexMemcpyKind;

enum { tuvexMemAttachGlobal = 1 };

// --- Registration (module constructors and destructors) ---
// Returns an opaque handle (null for a null wrapper). A stub registered by two
// modules runs the first one's kernel until that module is unregistered.
void** __tuvexRegisterFatBinary(const void* wrapper);
void __tuvexRegisterFunction(void** module, const void* host_function, char* device_function,
                             const char* device_name, unsigned int thread_limit, void* tid, void* bid,
                             tuvexDim3* block_dim, tuvexDim3* grid_dim, int* wave_size);
// Waits for all queued work first: the module's code may leave with its library.
void __tuvexUnregisterFatBinary(void** module);

// --- Launch ---
// 0: held for the next launch stub called on this host thread (a thread holds up
// to 8 at once; a stub pops the latest). Otherwise nothing is held.
unsigned int __tuvexPushCallConfiguration(tuvexDim3 grid, tuvexDim3 block, size_t shared_mem,
                                          ituvexStream_t stream);
tuvexError_t __tuvexPopCallConfiguration(tuvexDim3* grid, tuvexDim3* block, size_t* shared_mem,
                                         ituvexStream_t* stream);
// Queues the kernel registered under `host_function` and returns without waiting;
// the argument values are copied before it returns. The kernel's code is looked
// up in its container on the first launch. Refused, with a report on stderr and
// nothing queued: an unknown address (tuvexErrorInvalidDeviceFunction), a failed
// lookup (tuvexErrorNoBinaryForTarget), an empty grid or block, a block above the
// kernel's largest workgroup, more than 64 KiB of static plus dynamic workgroup
// memory (tuvexErrorInvalidConfiguration), an unknown or destroyed stream
// (tuvexErrorInvalidHandle), a launch right after a pop that found nothing
// (tuvexErrorMissingConfiguration).
tuvexError_t tuvexLaunchKernel(const void* host_function, tuvexDim3 grid, tuvexDim3 block, void** args,
                               size_t shared_mem, ituvexStream_t stream);

// --- Device memory ---
tuvexError_t tuvexMalloc(void** ptr, size_t size);
tuvexError_t tuvexMallocManaged(void** ptr, size_t size, unsigned int flags);
// Host to device copies are complete when the call returns; a copy waits for the
// work queued before it (all streams), so the host sees finished results.
tuvexError_t tuvexMemcpy(void* dst, const void* src, size_t size, tuvexMemcpyKind kind);
// Waits for all queued work before releasing: queued kernels never read freed memory.
tuvexError_t tuvexFree(void* ptr);

// --- Streams ---
// Each stream, the default one included, runs its launches in order; different
// streams run independently of each other.
tuvexError_t tuvexStreamCreate(ituvexStream_t* stream);
// Finishes the stream's queued work; afterwards the handle is refused everywhere.
tuvexError_t tuvexStreamDestroy(ituvexStream_t stream);
tuvexError_t tuvexStreamSynchronize(ituvexStream_t stream);
tuvexError_t tuvexDeviceSynchronize(void);

#ifdef __cplusplus
}
#endif
