/*
 * Builds the radix-two transform's tables and chooses its pass functions once, at construction.
 * The portable four-wide passes are the default; the AVX2 ones are used when the processor reports
 * AVX2. On targets other than GCC-style x86, the AVX2 names are defined here as four-wide passes,
 * so the assignment still links.
 */
#include "bench/common/RadixTwoFftBody.h"

#include "dsp/CpuFeatures.h"

#include <cmath>
#include <stdexcept>

void radixTwoForwardPortable(const RadixTwoTables& t, float* f, const float* x) { forwardPasses<Quad>(t, f, x); }
void radixTwoInversePortable(const RadixTwoTables& t, const float* f, float* x) { inversePasses<Quad>(t, f, x); }

#if !(defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)))
void radixTwoForwardAvx2(const RadixTwoTables& t, float* f, const float* x) { forwardPasses<Quad>(t, f, x); }
void radixTwoInverseAvx2(const RadixTwoTables& t, const float* f, float* x) { inversePasses<Quad>(t, f, x); }
#endif

RadixTwoFft::RadixTwoFft(int n)
    : tables{}, forwardPasses(radixTwoForwardPortable), inversePasses(radixTwoInversePortable)
{
    // n & (n-1) is zero only for powers of two.
    if (n < 8 || (n & (n - 1)) != 0)
        throw std::invalid_argument("RadixTwoFft length");
    int bits = 0;
    while ((1 << bits) < n)
        ++bits;
    int* reversal = new int[n];
    // For example, n = 8 (bits = 3) maps c = 1 (001) to 4 (100).
    for (int c = 0; c < n; ++c) {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((c >> b) & 1) << (bits - 1 - b);
        reversal[c] = r;
    }
    float* cosines = nullptr;
    if (bits > 3) {
        // Level l holds 2^(l-1) cosines at offset 2^(l-1) - 4, so levels 3…bits-1 total 2^(bits-1)
        // - 4. For example, bits = 4 gives 4 entries. At bits = 3 there are no table passes and no
        // table.
        cosines = new float[(1 << (bits - 1)) - 4];
        const double pi = 4.0 * static_cast<double>(atanf(1.0f));
        for (int level = 3; level < bits; ++level)
            for (int i = 0; i < (1 << (level - 1)); ++i)
                cosines[(1 << (level - 1)) - 4 + i] = static_cast<float>(std::cos(i * pi / (1 << level)));
    }
    // The scratch row is zero-filled. The destructor frees all three arrays.
    tables = RadixTwoTables{n, bits, sqrtf(2.0f) * 0.5f, reversal, cosines, new float[n]()};
    if (cpuHasAvx2()) {
        forwardPasses = radixTwoForwardAvx2;
        inversePasses = radixTwoInverseAvx2;
    }
}

RadixTwoFft::~RadixTwoFft()
{
    delete[] tables.reversal;
    delete[] tables.cosines;
    delete[] tables.scratch;
}
