// A code container the API tests build by hand: the runtime's kernel lookup,
// answered from a table instead of an offload bundle, so that the launch path
// can be tested apart from the container reader.
#pragma once

#include <string>
#include <vector>

#include "container.h"

namespace tuvex::test {

// Makes `wrapper` a container whose code objects exist for `targets` and hold
// `kernels` (found by their `name`). Replaces an earlier entry of `wrapper`.
void fake_container_add(const void* wrapper, std::vector<std::string> targets, std::vector<rt::KernelCode> kernels);

}  // namespace tuvex::test
