// The sample host program: plays the host library's part for a few transforms
// of every family, runs them on the CPU device through the launch functions it
// finds, by key, in a kernel function pool it constructs (and the auxiliary
// operations it calls by name), and prints their error against FFTW in the
// same precision and against a long-double reference. Exits non-zero when a
// transform is off.
#include <cstdio>

#include "pooled.h"
#include "samples.h"

int main() {
    vantor::sample::find_passes_through_the_pool();
    bool ok = true;
    std::printf("1D Stockham transforms (first generation), forward, in place\n");
    ok = vantor::sample::run_stockham() && ok;
    std::printf("\nLarge and 3D transforms through the block kernels (first generation), forward\n");
    ok = vantor::sample::run_block() && ok;
    std::printf("\nSecond-generation transforms: 1D (stoc) and the columns of a 2D array (sbcc), forward, in place\n");
    ok = vantor::sample::run_stockham2() && ok;
    std::printf("\nBluestein transforms of prime lengths, forward, out of place\n");
    ok = vantor::sample::run_bluestein() && ok;
    std::printf("\nReal transforms from Stockham passes and the real pre- and post-processing, against FFTW in long double\n");
    ok = vantor::sample::run_real() && ok;
    std::printf("\nTransforms built from 1D launches and transposes, forward, out of place\n");
    ok = vantor::sample::run_transpose() && ok;
    std::printf("\n2D transforms (single kernel), forward, in place\n");
    ok = vantor::sample::run_twod() && ok;
    std::printf(ok ? "all transforms within their error bounds\n" : "some transforms are off\n");
    return ok ? 0 : 1;
}
