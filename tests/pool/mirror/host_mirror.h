// The pool's types as a host library built against them declares them, written
// from the layout contract alone (it includes nothing of this project): the
// host's enumerations, key, value, hash and map type. Only the host mirror
// library includes it, which runs its own copy of the map code on the pool the
// device library constructs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <unordered_map>
#include <vector>

enum vantor_precision_e { vantor_precision_single = 0, vantor_precision_double = 1 };

enum ComputeScheme {
    CS_KERNEL_STOCKHAM = 1,
    CS_KERNEL_STOCKHAM_BLOCK_CC = 2,
    CS_KERNEL_STOCKHAM_BLOCK_RC = 3,
    CS_KERNEL_STOCKHAM_TRANSPOSE_XY_Z = 8,
    CS_KERNEL_STOCKHAM_TRANSPOSE_Z_XY = 9,
    CS_KERNEL_STOCKHAM_R_TO_CMPLX_TRANSPOSE_Z_XY = 10,
    CS_KERNEL_2D_SINGLE = 36,
};

enum SBRC_TRANSPOSE_TYPE { NONE = 0, DIAGONAL = 1, TILE_ALIGNED = 2 };

using KernelKey = std::tuple<std::array<size_t, 2>, vantor_precision_e, ComputeScheme, SBRC_TRANSPOSE_TYPE>;

struct FFTKernel {
    void (*launch_function)(const void*, void*) = nullptr;
    std::vector<size_t> factors;
    uint32_t transforms_per_block = 0;
    uint32_t workgroup_size = 0;
    bool host_flag = false;
};

// T ^ S ^ P ^ X: the enumerations zero-extended, X the low 32 bits of the two
// lengths exclusive-ored, as a signed 32-bit value widened to 64 bits.
struct SimpleHash {
    size_t operator()(const KernelKey& k) const noexcept {
        const auto& length = std::get<0>(k);
        const int32_t x = static_cast<int32_t>(static_cast<uint32_t>(length[0] ^ length[1]));
        return static_cast<size_t>(static_cast<uint32_t>(std::get<3>(k))) ^
               static_cast<size_t>(static_cast<uint32_t>(std::get<2>(k))) ^
               static_cast<size_t>(static_cast<uint32_t>(std::get<1>(k))) ^
               static_cast<size_t>(static_cast<int64_t>(x));
    }
};

struct function_pool {
    std::unordered_map<KernelKey, FFTKernel, SimpleHash> kernel_map;
    function_pool();  // defined by the device library
};
