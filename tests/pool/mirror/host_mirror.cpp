// The host mirror library: plays the host library's part on a pool. It
// constructs the pool on its own storage through the device library's exported
// constructor, then looks entries up, walks and destroys the map with its own
// copy of the map code (its version script keeps that code to itself), as a
// host built against the layout contract does.
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "host_mirror.h"
#include "mirror_api.h"

namespace {

using Map = decltype(function_pool::kernel_map);

// The C interface passes the pool as an untyped pointer, so the cast is unchecked: it must point
// at a constructed function_pool.
const Map& map_of(const void* pool) { return static_cast<const function_pool*>(pool)->kernel_map; }

MirrorEntry entry_of(const KernelKey& key, const FFTKernel& value) {
    MirrorEntry e{};
    e.length[0] = std::get<0>(key)[0];
    e.length[1] = std::get<0>(key)[1];
    e.precision = std::get<1>(key);
    e.scheme = std::get<2>(key);
    e.transpose = std::get<3>(key);
    e.launch_function = reinterpret_cast<const void*>(value.launch_function);
    e.factor_count = value.factors.size();
    e.factor_capacity = value.factors.capacity();
    // At most eight factors are copied, while factor_count keeps the real size, so a longer list
    // shows up as a count above eight.
    for (size_t i = 0; i < e.factor_count && i < 8; ++i) e.factors[i] = value.factors[i];
    e.transforms_per_block = value.transforms_per_block;
    e.workgroup_size = value.workgroup_size;
    e.host_flag = value.host_flag;
    return e;
}

// A key whose four gap bytes (12 to 15) hold garbage: the map must neither
// compare nor hash them. Used in place, as a copy would not keep the gap.
class KeyWithGarbage {
public:
    KeyWithGarbage(size_t l1, size_t l2, int32_t precision, int32_t scheme, int32_t transpose) {
        std::memset(bytes_, 0xAB, sizeof(bytes_));
        key_ = new (bytes_) KernelKey{{l1, l2}, static_cast<vantor_precision_e>(precision),
                                      static_cast<ComputeScheme>(scheme), static_cast<SBRC_TRANSPOSE_TYPE>(transpose)};
        // Constructing the key may overwrite its padding, so the gap is filled again afterwards,
        // once the key's members are already in place.
        std::memset(bytes_ + 12, 0xAB, 4);
    }
    const KernelKey& key() const { return *key_; }

private:
    alignas(KernelKey) unsigned char bytes_[sizeof(KernelKey)];
    // Points into this object's own bytes_, so a copied object would still refer to the original's
    // key.
    KernelKey* key_;
};

// Copies the bytes out instead of casting the address, which avoids alignment and aliasing
// trouble. T must be trivially copyable.
template <typename T>
T read_at(const void* base, size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(base) + offset, sizeof(T));
    return value;
}

}  // namespace

extern "C" {

void* mirror_construct() {
    void* storage = ::operator new(sizeof(function_pool));
    try {
        // Placement new does not release the storage when the constructor throws, so the handler
        // has to.
        return new (storage) function_pool;
    } catch (const std::exception& e) {
        std::printf("the pool constructor threw: %s\n", e.what());
        ::operator delete(storage);
        return nullptr;
    }
}

size_t mirror_size(const void* pool) { return map_of(pool).size(); }

size_t mirror_entries(const void* pool, MirrorEntry* out, size_t capacity) {
    size_t n = 0;
    for (const auto& [key, value] : map_of(pool)) {
        // Counting goes on past capacity, so the result is the full entry count and a caller can
        // detect truncation. With capacity 0, out is never written.
        if (n < capacity) out[n] = entry_of(key, value);
        ++n;
    }
    return n;
}

bool mirror_find(const void* pool, size_t l1, size_t l2, int32_t precision, int32_t scheme, int32_t transpose,
                 MirrorEntry* out) {
    const Map& map = map_of(pool);
    const KeyWithGarbage key(l1, l2, precision, scheme, transpose);
    const auto it = map.find(key.key());
    // A miss leaves *out untouched.
    if (it == map.end()) return false;
    *out = entry_of(it->first, it->second);
    return true;
}

// Reads the map by fixed byte offsets instead of through its members, so the result shows the
// actual memory layout and can be checked against what the map code reports.
void mirror_raw(const void* pool, MirrorRaw* out) {
    *out = MirrorRaw{};
    out->bucket_count = read_at<size_t>(pool, 8);
    out->element_count = read_at<size_t>(pool, 24);
    out->max_load_factor = read_at<float>(pool, 32);
    // The map keeps one bucket inside itself at offset 48 and points at it until it needs a larger
    // array; a different pointer means a separate array is in use.
    out->single_bucket_unused =
        read_at<const void*>(pool, 0) != static_cast<const void*>(static_cast<const unsigned char*>(pool) + 48);
    // Offset 16 holds the head of the node list, which is null for an empty map; first_node then
    // keeps its initial values.
    const void* node = read_at<const void*>(pool, 16);
    if (node == nullptr) return;
    MirrorEntry& e = out->first_node;
    // The key starts at node offset 8, after the next pointer, and its tuple members lie in
    // reverse order: transpose first, lengths last. Key bytes 12 to 15, the gap, are node bytes 20
    // to 23, hence the jump from 16 to 24.
    e.transpose = read_at<int32_t>(node, 8);
    e.scheme = read_at<int32_t>(node, 12);
    e.precision = read_at<int32_t>(node, 16);
    e.length[0] = read_at<size_t>(node, 24);
    e.length[1] = read_at<size_t>(node, 32);
    e.launch_function = read_at<const void*>(node, 40);
    const auto* begin = read_at<const size_t*>(node, 48);
    const auto* end = read_at<const size_t*>(node, 56);
    const auto* end_of_storage = read_at<const size_t*>(node, 64);
    // Pointer subtraction counts elements, not bytes: with 8-byte size_t, pointers 24 bytes apart
    // give 3 factors.
    e.factor_count = static_cast<size_t>(end - begin);
    e.factor_capacity = static_cast<size_t>(end_of_storage - begin);
    for (size_t i = 0; i < e.factor_count && i < 8; ++i) e.factors[i] = begin[i];
    e.transforms_per_block = read_at<uint32_t>(node, 72);
    e.workgroup_size = read_at<uint32_t>(node, 76);
    e.host_flag = read_at<bool>(node, 80);
}

size_t mirror_fresh_bucket_count(const void* pool) {
    Map fresh;
    // Inserting one key at a time without reserving reproduces the standard growth; the mapped
    // values do not affect the bucket count.
    for (const auto& entry : map_of(pool)) fresh.emplace(entry.first, FFTKernel{});
    return fresh.bucket_count();
}

size_t mirror_hash(size_t l1, size_t l2, int32_t precision, int32_t scheme, int32_t transpose) {
    const KeyWithGarbage key(l1, l2, precision, scheme, transpose);
    // Hashes the key in place, so a hash that read the gap bytes would differ from that of a clean
    // key.
    return SimpleHash{}(key.key());
}

void mirror_destroy(void* pool) {
    // Undoes mirror_construct in reverse: the destructor frees the nodes and factor lists, then
    // the storage itself goes. The pool must be non-null and not used afterwards.
    static_cast<function_pool*>(pool)->~function_pool();
    ::operator delete(pool, sizeof(function_pool));
}

}  // extern "C"
