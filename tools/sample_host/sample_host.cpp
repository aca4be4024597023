// The sample host program: plays the host library's part for a few transforms
// of every family, runs them through the exported launch functions on the CPU
// device and prints their error against FFTW in the same precision and against
// a long-double reference. Exits non-zero when a transform is off.
#include <cstdio>

#include "samples.h"

int main() {
    bool ok = true;
    std::printf("1D Stockham transforms (first generation), forward, in place\n");
    ok = vantor::sample::run_stockham() && ok;
    std::printf("\nBluestein transforms of prime lengths, forward, out of place\n");
    ok = vantor::sample::run_bluestein() && ok;
    std::printf("\nReal transforms from Stockham passes and the real pre- and post-processing, against FFTW in long double\n");
    ok = vantor::sample::run_real() && ok;
    std::printf("\n2D transforms (single kernel), forward, in place\n");
    ok = vantor::sample::run_twod() && ok;
    std::printf(ok ? "all transforms within their error bounds\n" : "some transforms are off\n");
    return ok ? 0 : 1;
}
