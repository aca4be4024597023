// Runs one transpose step through vantor_internal_transpose_var2 on
// sentinel-filled device buffers and compares what it wrote with naive loops
// over the step's own dimensions: every element where the transpose puts it,
// multiplied by its large-1D twiddle factor (the table's entries multiplied
// out in level order) where one applies, nothing written anywhere else, every
// callback call where one is due. Used by the transpose tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace vantor::testing {

enum class Side { interleaved, planar };

// One transpose step, described the way the host library's node describes it.
struct TransposeCase {
    std::string name;
    bool double_precision = false;
    int scheme = 0;  // 6: XY to Z, 7: Z to XY, anything else: 2D
    std::vector<size_t> lengths;
    std::vector<size_t> in_stride, out_stride;  // the node's vectors
    size_t in_dist = 0, out_dist = 0;
    size_t batch = 1;
    Side in = Side::interleaved, out = Side::interleaved;
    // The node's formats; by default 0 or 1 from the sides.
    int in_format = -1, out_format = -1;
    size_t large1D = 0;
    int direction = -1;
    std::string arch = "miluth:vorpel-";
    bool load_callback = false, store_callback = false;
    unsigned seed = 1;
};

void PrintTo(const TransposeCase& c, std::ostream* os);

// What the kernel variant chosen for a case is (read from its device name).
struct KernelChoice {
    bool scheme_kernel = false;  // transpose_kernel2_scheme rather than transpose_kernel2
    bool double_precision = false;
    bool in_planar = false, out_planar = false;
    unsigned dim_x = 0, dim_y = 0;
    int twl = 0, dir = 0;  // transpose_kernel2 only
    bool all = false, unit_stride = false, diagonal = false;
    int callback = 0;
    bool operator==(const KernelChoice& o) const;
};
std::ostream& operator<<(std::ostream& os, const KernelChoice& k);

// The template values of a transpose kernel, from its mangled device name.
KernelChoice parse_kernel_name(const char* device_name);

struct TransposeResult {
    bool bit_exact = false;            // every output element as the naive loops have it
    size_t mismatches = 0;
    size_t stray_writes = 0;           // positions written that hold no output element
    size_t bad_callback_calls = 0;     // wrong buffer, data, offset or shared memory
    size_t load_miscounts = 0, store_miscounts = 0;  // positions called other than once (or at all, where none is due)
    std::vector<unsigned char> output_bytes;
};

// Runs the case on the current executor and checks it.
TransposeResult run_transpose(const TransposeCase& c);

// Runs the case in record mode: the kernel the launch chooses, its grid and
// block; false when nothing was launched.
struct LaunchSeen {
    bool launched = false;
    size_t pushes = 0;
    KernelChoice kernel;
    uint32_t grid[3] = {}, block[3] = {};
    std::vector<unsigned char> args;  // the explicit argument segment
};
LaunchSeen record_transpose(const TransposeCase& c);

// Large-twiddle levels of a large-1D twiddle size, as the launch must derive
// them: 256 entries per level, at most four, 0 above 2^32.
int expected_twiddle_levels(size_t large1D);

}  // namespace vantor::testing
