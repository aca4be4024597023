// Stamps the second-generation single-kernel (SBRR) kernels with the Stockham
// stamp: the launch shape's parameter lists, overloads and launch stubs, with
// bodies that run the second-generation engine. Used by the generated units of
// this family, which end with kernels/stockham/kernel_unstamp.h.
#pragma once

#include "kernels/stockham/kernel_stamp.h"
#include "kernels/stockham2/element_io.h"
#include "kernels/stockham2/sbrr.h"
#include "kernels/stockham2/table.h"

// `row` is the length's Sbrr<K>.
#undef VANTOR_STOCKHAM_RUN
#define VANTOR_STOCKHAM_RUN(row, fwd, in, out, is, os)                                                        \
    ::vantor::stockham2::sbrr<row, fwd>(                                                                    \
        ::vantor::stockham2::make_element_io<T, SB, CB>(in, out, is, os, VANTOR_STOCKHAM_CALLBACKS), twiddles, \
        dim, lengths, batch)
