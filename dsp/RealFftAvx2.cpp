// RealFft's kernels for AVX2. This file alone is compiled with -mavx2, -mno-fma and
// -ffp-contract=off (top CMakeLists.txt): eight entries at a time, the same roundings as the
// portable build. Nothing here runs unless the processor has AVX2.
#if defined(__AVX2__)

#if defined(__FMA__)
#error "the transform must not be built with fused multiply-add"
#endif

#include "dsp/RealFftBody.h"

void realFftForwardAvx2(const RealFftPlan& plan, float* f, const float* lowerHalf,
                        const float* upperHalf, int first, int last)
{
    forwardPieces<Oct>(plan, f, lowerHalf, upperHalf, first, last);
}

void realFftInverseAvx2(const RealFftPlan& plan, const float* f, float* x, int first, int last)
{
    inversePieces<Oct>(plan, f, x, first, last);
}

#endif
