// Ends a unit's stamps: undefines the macros of stamp_macros.h, so that nothing
// the stamps needed leaks past the unit's kernels. Included last by every unit
// that stamps.
#define VANTOR_STAMP_END
#include "kernels/engine/stamp_macros.h"
