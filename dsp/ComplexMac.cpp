/*
 * Multiplies and accumulates packed complex spectra on the portable path and chooses, once per
 * process, between these kernels and the AVX2 ones. Each portable entry point runs macEight over
 * the bins eight at a time, one row after another in row order. Rows clears the accumulator first
 * and drops DC and Nyquist at the end, Add keeps both, and Range limits the work to a slice of
 * bins. Each getter makes its choice on its first call and returns that same pointer afterwards.
 */
#include "dsp/ComplexMac.h"

#include "dsp/CpuFeatures.h"

#include <cstring>

namespace {

// Eight bins; the fixed trip count and the restrict-qualified parameters let the compiler
// turn this into whole vectors even under -O2's cheap vectoriser (no epilogue, no alias check).
inline void macEight(float* __restrict accRe, float* __restrict accIm,
                     const float* __restrict xRe, const float* __restrict xIm,
                     const float* __restrict hRe, const float* __restrict hIm)
{
    // Complex product (xr + i xi)(hr + i hi), added into acc; each product is rounded before the
    // add, with no fused operation.
    for (int k = 0; k < 8; ++k) {
        accRe[k] += xRe[k] * hRe[k] - xIm[k] * hIm[k];
        accIm[k] += xIm[k] * hRe[k] + xRe[k] * hIm[k];
    }
}

} // namespace

void spectrumMultiplyAccumulate(float* acc, const float* x, const float* h, int half)
{
    // There is no tail loop, so half must be a multiple of 8; with half = 12, the pass at k = 8
    // would also write entries 12..15, which belong to the imaginary half.
    for (int k = 0; k < half; k += 8)
        macEight(acc + k, acc + half + k, x + k, x + half + k, h + k, h + half + k);
}

void spectrumMacRowsPortable(float* acc, const float* const* x, const float* const* h, int rows,
                             int half)
{
    // Both the real and the imaginary halves start at zero, because the rows are only ever added
    // in.
    std::memset(acc, 0, sizeof(float) * 2 * half);
    for (int r = 0; r < rows; ++r)
        spectrumMultiplyAccumulate(acc, x[r], h[r], half);
    // These are cleared after the sum, so the DC and Nyquist terms are dropped however many rows
    // there are; with rows = 0 the whole accumulator stays zero.
    acc[0] = 0.0f;
    acc[half] = 0.0f;
}

void spectrumMacAddPortable(float* acc, const float* const* x, const float* const* h, int rows,
                            int half)
{
    for (int r = 0; r < rows; ++r)
        spectrumMultiplyAccumulate(acc, x[r], h[r], half);
}

void spectrumMacRangePortable(float* acc, const float* const* x, const float* const* h, int rows,
                              int half, int begin, int end)
{
    // Rows form the outer loop, so each bin is summed in row order and gives the same bits as the
    // Add kernel.
    for (int r = 0; r < rows; ++r)
        for (int k = begin; k < end; k += 8)
            macEight(acc + k, acc + half + k, x[r] + k, x[r] + half + k, h[r] + k, h[r] + half + k);
}

bool spectrumMacHasAvx2()
{
    // Both features are needed, because the AVX2 kernel uses fused multiply-add instructions.
    return cpuHasAvx2() && cpuHasFma();
}

// Off x86 the AVX2 names stand for the portable kernel.
#if !(defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)))

void spectrumMacRowsAvx2(float* acc, const float* const* x, const float* const* h, int rows,
                         int half)
{
    spectrumMacRowsPortable(acc, x, h, rows, half);
}
void spectrumMacAddAvx2(float* acc, const float* const* x, const float* const* h, int rows,
                        int half)
{
    spectrumMacAddPortable(acc, x, h, rows, half);
}
void spectrumMacRangeAvx2(float* acc, const float* const* x, const float* const* h, int rows,
                          int half, int begin, int end)
{
    spectrumMacRangePortable(acc, x, h, rows, half, begin, end);
}

#endif

SpectrumMacRows spectrumMacRows()
{
    // A function-local static is initialised only once, and safely across threads, so the
    // processor query runs on the first call alone.
    static const SpectrumMacRows chosen =
        spectrumMacHasAvx2() ? spectrumMacRowsAvx2 : spectrumMacRowsPortable;
    return chosen;
}

SpectrumMacAdd spectrumMacAdd()
{
    static const SpectrumMacAdd chosen =
        spectrumMacHasAvx2() ? spectrumMacAddAvx2 : spectrumMacAddPortable;
    return chosen;
}

SpectrumMacRange spectrumMacRange()
{
    static const SpectrumMacRange chosen =
        spectrumMacHasAvx2() ? spectrumMacRangeAvx2 : spectrumMacRangePortable;
    return chosen;
}
