// Read-only views of the host library's LaunchRecord and PlanNode, at the byte
// offsets the host library lays them out with. Used by every launch function
// and auxiliary operation; nothing here is ever written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tuvex/runtime.h"

namespace vantor::launch {

// The host library's growable array of size_t. Only the first two pointers are
// read; the third (end of storage) belongs to the host library and is never touched.
struct SizeVector {
    const size_t* first;
    const size_t* last;
    const size_t* storage_end_unread;

    size_t size() const { return static_cast<size_t>(last - first); }
    bool empty() const { return first == last; }
    size_t operator[](size_t i) const { return first[i]; }
};
static_assert(sizeof(SizeVector) == 24);

struct PlanNode {
    size_t batch;                       // 0
    std::byte unread_8[8];
    SizeVector length;                  // 16
    SizeVector in_stride;               // 40
    SizeVector out_stride;              // 64
    size_t in_dist;                     // 88
    size_t out_dist;                    // 96
    std::byte unread_104[16];
    int32_t direction;                  // 120
    int32_t placement;                  // 124
    int32_t precision;                  // 128
    uint32_t in_array_type;             // 132
    uint32_t out_array_type;            // 136
    std::byte unread_140[4];
    size_t large1D;                     // 144
    size_t large_twiddle_base;          // 152
    std::byte unread_160[40];
    int32_t scheme;                     // 200
    std::byte unread_204[12];
    size_t bluestein_length;            // 216
    const void* twiddles;               // 224
    const void* large_twiddles;         // 232
    const size_t* kernel_args;          // 240
};

struct LaunchRecord {
    const PlanNode* node;               // 0
    void* buf_in[2];                    // 8
    void* buf_out[2];                   // 24
    ituvexStream_t stream;              // 40
    uint32_t grid[3];                   // 48
    uint32_t block[3];                  // 60
    uint32_t lds_bytes;                 // 72
    std::byte unread_76[400];
    char arch_name[396];                // 476
    void* load_cb_fn;                   // 872
    void* load_cb_data;                 // 880
    uint32_t load_cb_lds_bytes;         // 888
    std::byte unread_892[4];
    void* store_cb_fn;                  // 896
    void* store_cb_data;                // 904
};

#define VANTOR_AT(type, field, offset) static_assert(offsetof(type, field) == (offset), #type "::" #field)
VANTOR_AT(PlanNode, batch, 0);
VANTOR_AT(PlanNode, length, 16);
VANTOR_AT(PlanNode, in_stride, 40);
VANTOR_AT(PlanNode, out_stride, 64);
VANTOR_AT(PlanNode, in_dist, 88);
VANTOR_AT(PlanNode, out_dist, 96);
VANTOR_AT(PlanNode, direction, 120);
VANTOR_AT(PlanNode, placement, 124);
VANTOR_AT(PlanNode, precision, 128);
VANTOR_AT(PlanNode, in_array_type, 132);
VANTOR_AT(PlanNode, out_array_type, 136);
VANTOR_AT(PlanNode, large1D, 144);
VANTOR_AT(PlanNode, large_twiddle_base, 152);
VANTOR_AT(PlanNode, scheme, 200);
VANTOR_AT(PlanNode, bluestein_length, 216);
VANTOR_AT(PlanNode, twiddles, 224);
VANTOR_AT(PlanNode, large_twiddles, 232);
VANTOR_AT(PlanNode, kernel_args, 240);
static_assert(sizeof(PlanNode) == 248);

VANTOR_AT(LaunchRecord, node, 0);
VANTOR_AT(LaunchRecord, buf_in, 8);
VANTOR_AT(LaunchRecord, buf_out, 24);
VANTOR_AT(LaunchRecord, stream, 40);
VANTOR_AT(LaunchRecord, grid, 48);
VANTOR_AT(LaunchRecord, block, 60);
VANTOR_AT(LaunchRecord, lds_bytes, 72);
VANTOR_AT(LaunchRecord, arch_name, 476);
VANTOR_AT(LaunchRecord, load_cb_fn, 872);
VANTOR_AT(LaunchRecord, load_cb_data, 880);
VANTOR_AT(LaunchRecord, load_cb_lds_bytes, 888);
VANTOR_AT(LaunchRecord, store_cb_fn, 896);
VANTOR_AT(LaunchRecord, store_cb_data, 904);
static_assert(sizeof(LaunchRecord) == 912);
#undef VANTOR_AT

// Sections of the device argument array (elements of size_t).
inline constexpr size_t kLengthsSection = 0;
inline constexpr size_t kInStrideSection = 16;
inline constexpr size_t kOutStrideSection = 32;
inline constexpr size_t kMaxDim = 15;  // the distance follows the last stride within 16

inline const LaunchRecord& record_of(const void* data) { return *static_cast<const LaunchRecord*>(data); }

}  // namespace vantor::launch
