// Compiles the compile-time checks of the pool's table (table.h) and its
// cross-checks against the kernel families' tables (family_checks.h). Built
// before the single library, which it gates, and linked into nothing: the
// constructor's own unit stays free of the checks' compile time.
#include "pool/family_checks.h"
#include "pool/table.h"
