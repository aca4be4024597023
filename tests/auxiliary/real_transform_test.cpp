// Real transforms assembled from the complex Stockham passes and the real-data
// operations (each route of real_transforms.h) equal FFTW's long-double real
// transforms, forward real-to-complex and backward complex-to-real, in one, two
// and three dimensions. Lengths a narrowed build lacks are skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "real_data_support.h"
#include "real_transforms.h"
#include "reference.h"

namespace vantor::testing {
namespace {

using testhost::RealRoute;

constexpr size_t kBatch = 2;

// dims: the real array's dimensions, slowest first (the last is the real length).
struct RealCase {
    RealRoute route;
    std::vector<size_t> dims;
    bool dp;
};

std::string real_case_name(const RealCase& c) {
    std::string s = testhost::name_of(c.route);
    s += "_";
    for (size_t i = 0; i < c.dims.size(); ++i) s += (i ? "x" : "") + std::to_string(c.dims[i]);
    return s + (c.dp ? "_double" : "_single");
}
void PrintTo(const RealCase& c, std::ostream* os) { *os << real_case_name(c); }

class RealTransform : public ::testing::TestWithParam<RealCase> {
  protected:
    void check(bool forward) {
        const RealCase& c = GetParam();
        const testhost::RealComparison cmp =
            c.dp ? testhost::assembled_real_transform<double>(c.route, c.dims, kBatch, forward)
                 : testhost::assembled_real_transform<float>(c.route, c.dims, kBatch, forward);
        if (!cmp.built) GTEST_SKIP() << "a complex pass of this case is not built";
        ASSERT_EQ(cmp.actual.size(), cmp.expected.size());
        const long double err = testhost::relative_l2(cmp.actual, cmp.expected);
        RecordProperty("relative_l2", scientific(err));
        // The passes' own bound, with room for the real-data step.
        EXPECT_LE(err, error_bound(testhost::element_count(c.dims), c.dp, 3)) << "relative L2 error " << scientific(err);
    }
};

TEST_P(RealTransform, ForwardEqualsFftwsRealToComplex) { check(true); }
TEST_P(RealTransform, BackwardEqualsFftwsComplexToReal) { check(false); }

// Lengths of a narrowed build's Stockham passes: 1, 2, 7, 8, 64, 81, 1000, 1024, 2187, 4096.
std::vector<RealCase> real_cases() {
    const std::vector<std::pair<RealRoute, std::vector<size_t>>> shapes = {
        {RealRoute::even_1d, {2}},           {RealRoute::even_1d, {4}},         {RealRoute::even_1d, {14}},
        {RealRoute::even_1d, {128}},         {RealRoute::even_1d, {162}},       {RealRoute::even_1d, {2000}},
        {RealRoute::even_1d, {2048}},        {RealRoute::even_1d, {4374}},      {RealRoute::even_1d, {8192}},
        {RealRoute::transposed, {7, 16}},    {RealRoute::transposed, {81, 128}}, {RealRoute::transposed, {8, 162}},
        {RealRoute::transposed, {64, 14}},   {RealRoute::transposed, {2, 2000}}, {RealRoute::transposed, {2, 7, 16}},
        {RealRoute::transposed, {8, 8, 14}}, {RealRoute::transposed, {7, 2, 128}},
        {RealRoute::copies, {7}},            {RealRoute::copies, {8}},          {RealRoute::copies, {81}},
        {RealRoute::copies, {1000}},         {RealRoute::copies, {8, 7}},       {RealRoute::copies, {64, 81}},
        {RealRoute::copies, {2, 7, 8}},      {RealRoute::copies, {8, 2, 7}},
    };
    std::vector<RealCase> cases;
    for (const auto& [route, dims] : shapes)
        for (bool dp : {false, true}) cases.push_back({route, dims, dp});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Shapes, RealTransform, ::testing::ValuesIn(real_cases()),
                         [](const ::testing::TestParamInfo<RealCase>& info) { return real_case_name(info.param); });

}  // namespace
}  // namespace vantor::testing
