// The values every launch shape derives from the records: dimension count,
// stride class, callback presence, direction, placement and array-format classes.
#pragma once

#include "launch/enums.h"
#include "launch/records.h"

namespace vantor::launch {

enum class FormatClass { interleaved, planar, unsupported };

// 0 and 3 are interleaved, 1 and 4 planar; 2 and everything above 4 (negative
// values compare as large unsigned ones) name no layout.
constexpr FormatClass format_class(uint32_t array_type) {
    switch (array_type) {
        case ARRAY_COMPLEX_INTERLEAVED:
        case ARRAY_HERMITIAN_INTERLEAVED: return FormatClass::interleaved;
        case ARRAY_COMPLEX_PLANAR:
        case ARRAY_HERMITIAN_PLANAR: return FormatClass::planar;
        default: return FormatClass::unsupported;
    }
}

inline size_t dim_of(const PlanNode& node) { return node.length.size(); }

// `store_cb_fn` is looked at only when `load_cb_fn` is null.
inline bool has_callback(const LaunchRecord& rec) {
    return rec.load_cb_fn != nullptr || rec.store_cb_fn != nullptr;
}

inline bool is_forward(const PlanNode& node) { return node.direction == -1; }
inline bool is_in_place(const PlanNode& node) { return node.placement == 0; }

}  // namespace vantor::launch
