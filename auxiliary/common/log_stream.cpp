// Emits the log stream's inline parts (destructors, virtual table, accessors and
// their per-thread objects) as weak definitions of this library, whether or not
// an operation of this unit uses them yet.
#include "vantor/log_stream.h"

namespace {
[[gnu::used]] vantor_ostream& (*const kAccessors[])() = {&vantor_ostream::cout, &vantor_ostream::cerr};
}
