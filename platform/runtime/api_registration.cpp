// Public entry points: registration of code containers and kernels, called by
// the module constructors and destructors of kernel libraries.
#include "device.h"
#include "registry.h"
#include "tuvex/runtime.h"

using tuvex::rt::Device;
using tuvex::rt::Registry;

extern "C" {

void** __tuvexRegisterFatBinary(const void* wrapper) { return Registry::instance().register_module(wrapper); }

void __tuvexRegisterFunction(void** module, const void* host_function, char* device_function,
                             const char* device_name, unsigned int thread_limit, void* tid, void* bid,
                             tuvexDim3* block_dim, tuvexDim3* grid_dim, int* wave_size) {
    Registry::instance().register_function(module, host_function, device_name ? device_name : device_function);
}

void __tuvexUnregisterFatBinary(void** module) {
    // The module's code leaves with its library right after: nothing queued may
    // still run it.
    Device::instance().synchronize();
    Registry::instance().unregister_module(module);
}

}  // extern "C"
