// The test-facing control API (tuvexctl_*): thin calls into the device, the
// registry, the record log and the fault counters.
#include "tuvex/control.h"

#include "device.h"
#include "faults.h"
#include "launch_configuration.h"
#include "memory_log.h"
#include "record_log.h"
#include "registry.h"

using namespace tuvex::rt;

extern "C" {

// Translates C arguments into the runtime's own types and forwards them to state that holds for
// the whole process. Indexed readers copy one entry into the caller's struct and return 0 when
// that struct is null. Changing the target, executor, work order, checking or thread count first
// drains the streams inside Device, while the synchronous switch takes effect without that wait.
uint64_t tuvexctl_fault_count(tuvexctlFault fault) {
    // The runtime's fault_count indexes its array unchecked, so the range is tested here;
    // tuvexctlFaultCount itself, one past the last counter, gives 0.
    return fault >= 0 && fault < tuvexctlFaultCount ? fault_count(static_cast<Fault>(fault)) : 0;
}

void tuvexctl_reset_faults(void) { reset_faults(); }

void tuvexctl_set_record(size_t capacity) {
    // Queued work runs to its end before the log is swapped, so it does not straddle two logs. A
    // capacity of 0 turns record mode off.
    Device::instance().synchronize();
    set_recording(capacity);
}

size_t tuvexctl_record_count(void) {
    RecordLog* log = recording();
    return log ? log->count() : 0;
}

int tuvexctl_record_get(size_t index, tuvexctlRecord* out) {
    RecordLog* log = recording();
    return log && out && log->get(index, *out);
}

void tuvexctl_fail_pushes(uint32_t count, uint32_t status) { inject_push_failures(count, status); }

void tuvexctl_set_memory_log(size_t capacity) { set_memory_log(capacity); }

size_t tuvexctl_memory_log_count(void) { return memory_log_count(); }

int tuvexctl_memory_log_get(size_t index, tuvexctlMemoryEvent* out) { return out && memory_log_get(index, *out); }

void tuvexctl_fail_memory(tuvexctlMemoryCall call, uint32_t count, uint32_t status) {
    inject_memory_failures(call, count, status);
}

size_t tuvexctl_live_allocations(void) { return live_allocations(); }

int tuvexctl_set_target(const char* target) {
    Device& device = Device::instance();
    if (!device.set_target(target)) return 0;
    // Lookups belong to the target they were made for, so they are forgotten once the device has
    // taken the new one; a rejected name leaves them alone.
    Registry::instance().forget_lookups();
    return 1;
}

const char* tuvexctl_target(void) { return Device::instance().target(); }

void tuvexctl_set_synchronous(int on) { Device::instance().set_synchronous(on != 0); }

void tuvexctl_set_executor(tuvexctlExecutor executor) {
    Device::instance().set_executor(executor == tuvexctlExecutorInOrder ? ExecutorKind::in_order
                                                                         : ExecutorKind::threaded);
}

void tuvexctl_set_order(tuvexctlOrder order, uint64_t seed) {
    // Any value other than reversed or random falls back to in_order.
    WorkOrder o = order == tuvexctlOrderReversed ? WorkOrder::reversed
                  : order == tuvexctlOrderRandom ? WorkOrder::random
                                                 : WorkOrder::in_order;
    Device::instance().set_order(o, seed);
}

void tuvexctl_set_checking(int on) { Device::instance().set_checking(on != 0); }

int tuvexctl_checking(void) { return Device::instance().checking() ? 1 : 0; }

void tuvexctl_set_host_threads(unsigned int threads) { Device::instance().set_host_threads(threads); }

unsigned int tuvexctl_host_threads(void) { return Device::instance().host_threads(); }

size_t tuvexctl_registration_count(void) { return Registry::instance().event_count(); }

int tuvexctl_registration_get(size_t index, tuvexctlRegistrationEvent* out) {
    return out && Registry::instance().event(index, *out);
}

void tuvexctl_registration_clear(void) { Registry::instance().clear_events(); }

}  // extern "C"
