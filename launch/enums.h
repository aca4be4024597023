// The host library's enumerations that select kernels and key the pool; defined
// once for all three libraries. Unscoped and global: kernel template arguments
// and the pool's error text spell the bare enumerators.
#pragma once

// Default visibility in every unit: kernel stubs instantiated with these
// enumerators are exported, and a hidden enumeration would hide them.
#pragma GCC visibility push(default)

enum ArrayType : int {
    ARRAY_COMPLEX_INTERLEAVED = 0,
    ARRAY_COMPLEX_PLANAR = 1,
    ARRAY_REAL = 2,
    ARRAY_HERMITIAN_INTERLEAVED = 3,
    ARRAY_HERMITIAN_PLANAR = 4,
};

enum StrideBin : int {
    STRIDE_UNIT = 0,
    STRIDE_NONUNIT = 1,
};

enum CallbackType : int {
    CALLBACK_NONE = 0,
    CALLBACK_USER = 1,
};

enum vantor_precision_e : int {
    vantor_precision_single = 0,
    vantor_precision_double = 1,
};

enum vantor_status_e : int {
    vantor_status_success = 0,
};

// Only the values some kernel step, node reader or pool key uses are named.
enum ComputeScheme : int {
    CS_KERNEL_STOCKHAM = 1,
    CS_KERNEL_STOCKHAM_BLOCK_CC = 2,
    CS_KERNEL_STOCKHAM_BLOCK_RC = 3,
    CS_KERNEL_TRANSPOSE_XY_Z = 6,
    CS_KERNEL_TRANSPOSE_Z_XY = 7,
    CS_KERNEL_STOCKHAM_TRANSPOSE_XY_Z = 8,
    CS_KERNEL_STOCKHAM_TRANSPOSE_Z_XY = 9,
    CS_KERNEL_STOCKHAM_R_TO_CMPLX_TRANSPOSE_Z_XY = 10,
    CS_KERNEL_BLUESTEIN_MUL_INPUT = 26,
    CS_KERNEL_BLUESTEIN_MUL_OUTPUT = 28,
    CS_KERNEL_2D_SINGLE = 36,
};

// Tile and output arrangement of the block-row kernels, and the transpose of
// their tile (launch/block_arguments.def lists both, for CMake too).
enum SBRC_TYPE : int {
#define VANTOR_SBRC_TYPE(enumerator, value) enumerator = value,
#include "launch/block_arguments.def"
};

enum SBRC_TRANSPOSE_TYPE : int {
#define VANTOR_SBRC_TRANSPOSE_TYPE(enumerator, value) enumerator = value,
#include "launch/block_arguments.def"
};

#pragma GCC visibility pop
