// The second-generation lengths as test parameters, and their readable names.
// Used by the tests that run every length.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernels/stockham2/table.h"

namespace vantor::testing {

template <const auto& kTable>
std::vector<size_t> lengths_of() {
    std::vector<size_t> v;
    for (const auto& row : kTable) v.push_back(row.length());
    return v;
}
inline std::vector<size_t> sbrr_lengths() { return lengths_of<stockham2::kSbrr>(); }
inline std::vector<size_t> sbcc_lengths() { return lengths_of<stockham2::kSbcc>(); }

inline std::string length_name(const ::testing::TestParamInfo<size_t>& info) {
    return "len" + std::to_string(info.param);
}

}  // namespace vantor::testing
