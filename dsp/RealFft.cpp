/*
 * Builds a plan for a power-of-two real transform and dispatches to its kernels. The constructor
 * sizes the column passes, computes every twiddle table in double precision into one owned block,
 * and picks the portable or AVX2 kernels once. Lengths under 32 instead get a cosine and sine
 * table and direct O(N²) sums. forward and inverse run all pieces() pieces through forwardPieces
 * and inversePieces, which route either to the direct sums or to the chosen kernel.
 */
#include "dsp/RealFftBody.h"

#include "dsp/CpuFeatures.h"

#include <cmath>
#include <stdexcept>

void realFftForwardPortable(const RealFftPlan& plan, float* f, const float* lowerHalf,
                            const float* upperHalf, int first, int last)
{
    forwardPieces<Quad>(plan, f, lowerHalf, upperHalf, first, last);
}

void realFftInversePortable(const RealFftPlan& plan, const float* f, float* x, int first, int last)
{
    inversePieces<Quad>(plan, f, x, first, last);
}

#if !(defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)))
// Off x86, or without a GNU-style compiler, these names still get definitions built on the
// portable 4-wide vectors, so the kernel pointers always link.
void realFftForwardAvx2(const RealFftPlan& plan, float* f, const float* lowerHalf,
                        const float* upperHalf, int first, int last)
{
    forwardPieces<Quad>(plan, f, lowerHalf, upperHalf, first, last);
}
void realFftInverseAvx2(const RealFftPlan& plan, const float* f, float* x, int first, int last)
{
    inversePieces<Quad>(plan, f, x, first, last);
}
#endif

namespace {

constexpr int kSmall = 32;   // below this length: direct sums

// e^(-2 pi i turn / period) in double, rounded to single precision; the turn reduced first
// so that the angle stays exact for large products.
void twiddle(long turn, long period, float& re, float& im)
{
    // Reducing turn modulo period first keeps the angle in [0, 2π); for example turn 36 with
    // period 32 becomes 4, an angle of π/4.
    const double angle = 2.0 * M_PI * static_cast<double>(turn % period) / static_cast<double>(period);
    re = static_cast<float>(std::cos(angle));
    im = static_cast<float>(-std::sin(angle));
}

} // namespace

RealFft::RealFft(int length)
    : plan{}, stages(1), tables(nullptr), smallCos(nullptr), forwardKernel(realFftForwardPortable),
      inverseKernel(realFftInversePortable)
{
    // Only powers of two are transformable.
    if (length < 1 || (length & (length - 1)) != 0)
        throw std::invalid_argument("RealFft length must be a power of two");
    plan.n = length;
    plan.m = length / 2;

    if (length < kSmall) {
        // Entry j holds cos(2πj/N) and entry N + j holds sin(2πj/N), since im is −sin; N = 8 takes
        // 16 floats.
        smallCos = new float[2 * length];
        for (int j = 0; j < length; ++j) {
            float re, im;
            twiddle(j, length, re, im);
            smallCos[j] = re;
            smallCos[length + j] = -im;
        }
        return;
    }

    const int m = plan.m;
    // N/16 rows of 8 columns hold all N/2 complex points. For N = 2048, rows = 128 and log2Rows =
    // 7 is odd, giving one radix-2 pass and three radix-4 passes: passes = 4 and stages = 6 (the
    // column passes, the row transforms and the separation).
    const int rows = length / 16;
    int log2Rows = 0;
    while ((1 << log2Rows) < rows)
        ++log2Rows;
    plan.rows = rows;
    plan.firstRadix2 = (log2Rows & 1) != 0;
    plan.passes = (log2Rows + 1) / 2;
    stages = plan.passes + 2;

    // the working rows' layout: real parts, then imaginary parts a little more than half a
    // padded row on, so that neither meets the other in the same cache sets
    plan.imOffset = padded(m) + 32;
    const size_t row = static_cast<size_t>(plan.imOffset) + padded(m);
    // twiddles of every pass but the last, the entry twiddles (laid out as a working row),
    // the separation's turn, the two working rows
    size_t size = row + 2 * (static_cast<size_t>(m) / 2 + 1) + 2 * row;
    // Each non-final pass is given 6·rows floats, at least the 6·(span/4) or rows floats it fills.
    for (int pass = 0; pass + 1 < plan.passes; ++pass)
        size += 6 * static_cast<size_t>(rows);
    tables = new float[size];
    float* next = tables;
    for (int pass = 0; pass + 1 < plan.passes; ++pass) {
        float* tw = next;
        plan.passTwiddles[pass] = tw;
        if (pass == 0 && plan.firstRadix2) {
            // The radix-2 pass needs one twiddle e^(-2πip/rows) per pair p < rows/2, which is rows
            // floats in all.
            for (int p = 0; p < rows / 2; ++p)
                twiddle(p, rows, tw[2 * p], tw[2 * p + 1]);
            next += rows;
            continue;
        }
        // span is the transform length this pass splits: with rows = 128 and a radix-2 first pass,
        // pass 1 splits 64-row transforms.
        const int span = rows >> (2 * pass - (plan.firstRadix2 ? 1 : 0));
        for (int p = 0; p < span / 4; ++p)
            for (int t = 1; t <= 3; ++t)
                twiddle(static_cast<long>(t) * p, span, tw[6 * p + 2 * (t - 1)], tw[6 * p + 2 * (t - 1) + 1]);
        next += 6 * (span / 4);
    }
    float* const rowTw = next;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 8; ++c)
            twiddle(static_cast<long>(r) * c, m, rowTw[padded(8 * r + c)], rowTw[plan.imOffset + padded(8 * r + c)]);
    next += row;
    float* const turn = next;
    // Stores cos(2πk/N) at k and sin(2πk/N) at m/2 + 1 + k, for k = 0..N/4.
    for (int k = 0; k <= m / 2; ++k) {
        float re, im;
        twiddle(k, length, re, im);
        turn[k] = re;
        turn[m / 2 + 1 + k] = -im;
    }
    next += 2 * (m / 2 + 1);
    plan.rowTwiddles = rowTw;
    plan.halfTurn = turn;
    plan.work[0] = next;
    plan.work[1] = next + row;
    for (size_t i = 0; i < 2 * row; ++i)
        next[i] = 0.0f;

    // The static local detects the processor once for all objects.
    static const bool avx2 = cpuHasAvx2();
    if (avx2) {
        forwardKernel = realFftForwardAvx2;
        inverseKernel = realFftInverseAvx2;
    }
}

RealFft::~RealFft()
{
    delete[] tables;
    delete[] smallCos;
}

void RealFft::smallForward(float* f, const float* x) const
{
    const int n = plan.n, m = plan.m;
    for (int k = 0; k <= m; ++k) {
        float re = 0.0f, im = 0.0f;
        for (int t = 0; t < n; ++t) {
            // Masking with n − 1 gives k·t mod n because n is a power of two; with N = 8, k = 3
            // and t = 5, 15 & 7 = 7.
            const int j = (k * t) & (n - 1);
            re += x[t] * smallCos[j];
            im += x[t] * smallCos[n + j];
        }
        f[k] = re;
        // The sine sums for bins 0 and N/2 are zero and have no slot in the packing.
        if (k > 0 && k < m)
            f[m + k] = im;
    }
}

void RealFft::smallInverse(const float* f, float* x) const
{
    const int n = plan.n, m = plan.m;
    for (int t = 0; t < n; ++t) {
        float sum = 0.0f;
        for (int k = 1; k < m; ++k) {
            const int j = (k * t) & (n - 1);
            // f[m + k] holds −Im X_k, so Re(X_k e^(2πikt/N)) is f[k]·cos + f[m + k]·sin; the sum
            // is doubled for the mirrored bins and is not divided by N.
            sum += f[k] * smallCos[j] + f[m + k] * smallCos[n + j];
        }
        float v = f[0] + 2.0f * sum;
        // For N = 1, m is 0 and f[m] is f[0], which is already counted.
        if (n > 1)
            v += (t & 1) ? -f[m] : f[m];
        x[t] = v;
    }
}

void RealFft::forward(float* f, const float* x)
{
    // The upper half starts N/2 floats after x, so x must hold N contiguous floats.
    forwardPieces(f, x, x + plan.m, 0, pieces());
}

void RealFft::inverse(const float* f, float* x)
{
    inversePieces(f, x, 0, pieces());
}

void RealFft::forwardPieces(float* f, const float* lowerHalf, const float* upperHalf, int first, int last)
{
    if (plan.n < kSmall) {
        // Below 32 there is one stage of 8 pieces, and piece 0 does all the work, so any range
        // that includes piece 0 completes the transform.
        if (first == 0 && last > 0) {
            float x[kSmall];
            for (int i = 0; i < plan.m; ++i) {
                x[i] = lowerHalf[i];
                x[plan.m + i] = upperHalf[i];
            }
            // With N = 1, m is 0 and the copy loop does nothing.
            if (plan.n == 1)
                x[0] = lowerHalf[0];
            smallForward(f, x);
        }
        return;
    }
    forwardKernel(plan, f, lowerHalf, upperHalf, first, last);
}

void RealFft::inversePieces(const float* f, float* x, int first, int last)
{
    if (plan.n < kSmall) {
        if (first == 0 && last > 0)
            smallInverse(f, x);
        return;
    }
    inverseKernel(plan, f, x, first, last);
}

void RealFft::rescale(float* row) const
{
    // For N = 1 the scale is 1.
    const float scale = 1.0f / static_cast<float>(plan.n);
    for (int i = plan.n - 1; i >= 0; --i)
        row[i] *= scale;
}
