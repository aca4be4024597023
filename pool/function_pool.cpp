// Unit function_pool: the pool constructor, one insertion per entry of
// pool.def in insertion order, and the launch functions it refers to. Those of
// the double and misc libraries stay undefined here; the dynamic linker binds
// every one of them when this library is loaded.
#include "pool/function_pool.h"

#include "pool/insert_entry.h"

// The launch functions, with C++ linkage and the parameter types (const void*,
// void*): their mangled names are the interface between the libraries.
#pragma GCC visibility push(default)

// Launch functions that a build narrowed to a few members leaves out are weak
// references, null in the pool, so that the libraries still load; in a full
// build this list is empty and every reference must be bound.
#define VANTOR_POOL_ABSENT(name) [[gnu::weak]] LaunchFunction name;
#include "absent_launch_functions.inc"
#undef VANTOR_POOL_ABSENT

#define VANTOR_POOL_ENTRY(name, ...) LaunchFunction name;
#include "pool/insertion_order.def"
#undef VANTOR_POOL_ENTRY

#pragma GCC visibility pop

function_pool::function_pool() {
#define VANTOR_POOL_FACTORS(...) {__VA_ARGS__}
#define VANTOR_POOL_ENTRY(name, l1, l2, precision, scheme, transpose, library, factors, per_block, workgroup,        \
                          host_flag)                                                                                \
    vantor::pool::insert_entry(kernel_map, KernelKey{{l1, l2}, precision, scheme, transpose}, &name,                  \
                               VANTOR_POOL_FACTORS factors, per_block, workgroup, host_flag,                          \
                               VANTOR_POOL_KEY_TEXT(l1, l2, precision, scheme, transpose));
#include "pool/insertion_order.def"
#undef VANTOR_POOL_ENTRY
#undef VANTOR_POOL_FACTORS
}
