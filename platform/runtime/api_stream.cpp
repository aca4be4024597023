// Public entry points of streams and device-wide synchronisation.
#include "device.h"
#include "faults.h"
#include "tuvex/runtime.h"

using namespace tuvex::rt;

extern "C" {

// The null check comes first so that no stream is created without a place to return its handle.
tuvexError_t tuvexStreamCreate(ituvexStream_t* stream) {
    if (!stream) {
        report(Fault::bad_argument, "tuvexStreamCreate: null result pointer");
        return tuvexErrorInvalidValue;
    }
    *stream = Device::instance().create_stream();
    return tuvexSuccess;
}

tuvexError_t tuvexStreamDestroy(ituvexStream_t stream) {
    // A false result covers two cases, told apart for the message by the handle alone: null stands
    // for the default stream, and any other value is one the device does not know.
    if (!Device::instance().destroy_stream(stream)) {
        report(Fault::bad_stream, "tuvexStreamDestroy: %p is %s", static_cast<void*>(stream),
               stream ? "unknown or destroyed already" : "the default stream, which cannot be destroyed");
        return tuvexErrorInvalidHandle;
    }
    return tuvexSuccess;
}

tuvexError_t tuvexStreamSynchronize(ituvexStream_t stream) {
    // The shared pointer keeps the Stream object alive through the wait, even if another thread
    // destroys the handle meanwhile.
    std::shared_ptr<Stream> s = Device::instance().stream(stream);
    if (!s) {
        report(Fault::bad_stream, "tuvexStreamSynchronize: unknown or destroyed stream %p", static_cast<void*>(stream));
        return tuvexErrorInvalidHandle;
    }
    s->synchronize();
    return tuvexSuccess;
}

tuvexError_t tuvexDeviceSynchronize(void) {
    Device::instance().synchronize();
    return tuvexSuccess;
}

}  // extern "C"
