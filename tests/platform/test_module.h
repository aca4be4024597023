// The test kernels' module: registered before main, as a kernel library's
// module constructor would, in a hand-built container that has code objects
// for every target but "runoka". Used by the runtime tests and benchmarks.
#pragma once

namespace tuvex::test {

void** test_module();
const void* test_module_wrapper();

}  // namespace tuvex::test
