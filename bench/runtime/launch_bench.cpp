// The launch path through the shared runtime, recorded instead of run: push,
// the stub of a kernel in a packed library (pop, argument pointers), launch.
#include <benchmark/benchmark.h>

#include "test_kernels.h"
#include "tuvex/control.h"
#include "tuvex/runtime.h"

namespace {

void launch_path_recorded_shared(benchmark::State& state) {
    // A ring that stays in cache: the launch path is measured, not the memory
    // bandwidth of a long log.
    tuvexctl_set_record(1024);
    uint64_t value = 0;
    for (auto _ : state) {
        if (__tuvexPushCallConfiguration({4, 1, 1}, {64, 1, 1}, 0, nullptr) == 0)
            tuvex::test::TUVEX_STUB_NAME(mixed_args)(&value, 1, 2, &value);
    }
    tuvexctlRecord r;
    if (!tuvexctl_record_get(tuvexctl_record_count() - 1, &r) || r.status != tuvexSuccess || r.arg_bytes != 32)
        state.SkipWithError("the kernel was not found in its container");
    tuvexctl_set_record(0);
}
BENCHMARK(launch_path_recorded_shared);

}  // namespace
