// What the host mirror library offers its test: a pool constructed by the
// device library and read with the mirror's own map code, in plain values.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma GCC visibility push(default)
extern "C" {

struct MirrorEntry {
    size_t length[2];
    int32_t precision;
    int32_t scheme;
    int32_t transpose;
    const void* launch_function;
    size_t factor_count;
    size_t factor_capacity;
    size_t factors[8];  // the first min(factor_count, 8)
    uint32_t transforms_per_block;
    uint32_t workgroup_size;
    bool host_flag;
};

// The map object's and the first node's bytes, read at the offsets of the
// standard library's layout rather than through the map's members.
struct MirrorRaw {
    size_t bucket_count;        // map + 8
    size_t element_count;       // map + 24
    float max_load_factor;      // map + 32
    bool single_bucket_unused;  // map + 0 does not point at the built-in bucket (map + 48)
    MirrorEntry first_node;     // the node at map + 16: key at node + 8, value at node + 40
};

// Constructs a pool on storage of its own with the device library's
// constructor; null when it threw (the message is printed).
void* mirror_construct();
size_t mirror_size(const void* pool);
// Every entry, in the map's iteration order; returns how many there are.
size_t mirror_entries(const void* pool, MirrorEntry* out, size_t capacity);
// The mirror's own lookup of a key whose gap bytes are garbage.
bool mirror_find(const void* pool, size_t l1, size_t l2, int32_t precision, int32_t scheme, int32_t transpose,
                 MirrorEntry* out);
void mirror_raw(const void* pool, MirrorRaw* out);
// The bucket count of a fresh map of the same type holding the pool's keys.
size_t mirror_fresh_bucket_count(const void* pool);
size_t mirror_hash(size_t l1, size_t l2, int32_t precision, int32_t scheme, int32_t transpose);
// Destroys the pool with the mirror's own map code and frees its storage.
void mirror_destroy(void* pool);

}
#pragma GCC visibility pop
