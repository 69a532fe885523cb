// RealFft against a naive double-precision DFT in the packed layout
// (f[k] = Re X_k for k <= N/2, f[N/2 + k] = -Im X_k), for every power of two up to 16384 and
// a sample of bins at the sizes the convolver's tail partitions use.
#include "dsp/RealFft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Bin k of the packed spectrum of x by the definition X_k = sum x_n e^(-2 pi i k n / N), in
// double: the real part, and the negated imaginary part.
struct NaiveDft {
    int n;
    std::vector<double> cosine, sine;   // of 2 pi j / N
    explicit NaiveDft(int length) : n(length), cosine(length), sine(length)
    {
        for (int j = 0; j < n; ++j) {
            cosine[j] = std::cos(2.0 * M_PI * j / n);
            sine[j] = std::sin(2.0 * M_PI * j / n);
        }
    }
    void bin(const std::vector<float>& x, int k, double& re, double& negIm) const
    {
        re = 0.0, negIm = 0.0;
        for (int t = 0; t < n; ++t) {
            const int j = static_cast<int>((static_cast<long>(k) * t) & (n - 1));
            re += x[t] * cosine[j];
            negIm += x[t] * sine[j];
        }
    }
};

std::vector<float> noise(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (float& v : x)
        v = dist(gen);
    return x;
}

} // namespace

// Single-precision rounding in about log2 N stages: every bin's error stays within a small
// multiple of eps · log2 N of the spectrum's rms (measured: under 7e-7 of it at 4096 for the
// largest bin, 2e-7 for the rms of the errors). Bound: 2e-7 · (log2 N + 1) on the largest
// error, 5e-8 · (log2 N + 1) on the rms error, both relative to the spectrum's rms; a wrong
// twiddle, sign or index errs by the order of the spectrum itself.
TEST(RealFft, ForwardMatchesNaiveDft)
{
    for (int bits = 0; bits <= 16; ++bits) {
        SCOPED_TRACE(testing::Message() << "N = " << (1 << bits));
        const int n = 1 << bits;
        const std::vector<float> x = noise(n, 100 + bits);
        RealFft fft(n);
        std::vector<float> f(n);
        fft.forward(f.data(), x.data());
        const NaiveDft dft(n);
        // every bin up to 16384, a spread of them beyond (the direct sums cost N each)
        std::vector<int> bins;
        const int step = n <= 16384 ? 1 : 61;
        for (int k = 0; k <= n / 2; k += step)
            bins.push_back(k);
        bins.push_back(n / 2);
        bins.push_back(n / 4);
        double worst = 0.0, errors = 0.0, power = 0.0;
        int count = 0;
        for (int k : bins) {
            double re, negIm;
            dft.bin(x, k, re, negIm);
            worst = std::max(worst, std::fabs(f[k] - re));
            errors += (f[k] - re) * (f[k] - re);
            power += re * re + negIm * negIm;
            ++count;
            if (k > 0 && k < n / 2) {
                worst = std::max(worst, std::fabs(f[n / 2 + k] - negIm));
                errors += (f[n / 2 + k] - negIm) * (f[n / 2 + k] - negIm);
                ++count;
            } else {
                ASSERT_LT(std::fabs(negIm), 1e-9 * std::sqrt(n)) << "DC and Nyquist are real";
            }
        }
        const double rms = std::sqrt(power / count);
        EXPECT_LE(worst, 2e-7 * (bits + 1) * rms);
        EXPECT_LE(std::sqrt(errors / count), 5e-8 * (bits + 1) * rms);
    }
}

// The definition's own cases: a unit impulse has a flat real spectrum, a sine of one cycle
// puts N/2 into -Im X_1 and nothing elsewhere.
TEST(RealFft, ImpulseAndSineGiveTheirSpectra)
{
    for (int n : {32, 64, 4096, 65536}) {
        SCOPED_TRACE(testing::Message() << "N = " << n);
        RealFft fft(n);
        std::vector<float> x(n, 0.0f), f(n);
        x[0] = 1.0f;
        fft.forward(f.data(), x.data());
        for (int k = 0; k <= n / 2; ++k)
            ASSERT_EQ(f[k], 1.0f) << k;
        for (int k = n / 2 + 1; k < n; ++k)
            ASSERT_EQ(f[k], 0.0f) << k;

        for (int t = 0; t < n; ++t)
            x[t] = static_cast<float>(std::sin(2.0 * M_PI * t / n));
        fft.forward(f.data(), x.data());
        for (int k = 0; k < n; ++k)
            ASSERT_NEAR(f[k], k == n / 2 + 1 ? n / 2.0 : 0.0, 2e-6 * n) << k;
    }
}

// inverse(forward(x)) = N x: after rescale the row comes back to within a few roundings,
// and the inverse leaves its input alone.
TEST(RealFft, InverseThenRescaleRestoresTheRow)
{
    for (int bits = 0; bits <= 16; ++bits) {
        const int n = 1 << bits;
        const std::vector<float> x = noise(n, 200 + bits);
        RealFft fft(n);
        std::vector<float> f(n), y(n);
        fft.forward(f.data(), x.data());
        const std::vector<float> spectrum = f;
        fft.inverse(f.data(), y.data());
        EXPECT_EQ(f, spectrum) << "inverse must not modify its input";
        fft.rescale(y.data());
        for (int t = 0; t < n; ++t)
            ASSERT_NEAR(y[t], x[t], 1e-7 * (bits + 1)) << "N = " << n << ", t = " << t;
    }
}

TEST(RealFft, RejectsLengthsThatAreNoPowerOfTwo)
{
    EXPECT_THROW(RealFft(3000), std::invalid_argument);
    EXPECT_THROW(RealFft(0), std::invalid_argument);
    EXPECT_THROW(RealFft(-4096), std::invalid_argument);
}

// The complex product of two packed spectra (pairs f[k], f[N/2 + k]; DC and Nyquist are real
// and multiply on their own) inverts to the circular convolution of the two rows.
TEST(RealFft, ProductOfSpectraIsCircularConvolution)
{
    for (int n : {256, 4096}) {
        const std::vector<float> a = noise(n, 7), b = noise(n, 8);
        RealFft fft(n);
        std::vector<float> fa(n), fb(n), product(n), y(n);
        fft.forward(fa.data(), a.data());
        fft.forward(fb.data(), b.data());
        const int h = n / 2;
        product[0] = fa[0] * fb[0];
        product[h] = fa[h] * fb[h];
        for (int k = 1; k < h; ++k) {
            product[k] = fa[k] * fb[k] - fa[h + k] * fb[h + k];
            product[h + k] = fa[k] * fb[h + k] + fa[h + k] * fb[k];
        }
        fft.inverse(product.data(), y.data());
        fft.rescale(y.data());
        for (int t = 0; t < n; t += n / 256) {
            double ref = 0.0;
            for (int j = 0; j < n; ++j)
                ref += static_cast<double>(a[j]) * b[(t - j + n) % n];
            ASSERT_NEAR(y[t], ref, 2e-6 * std::sqrt(n)) << "N = " << n << ", t = " << t;
        }
    }
}

// A transform run in pieces, a few at a time with other work in between, from input halves
// that lie apart, gives the bits of the whole transform.
TEST(RealFft, PiecesGiveTheBitsOfTheWholeTransform)
{
    for (int n : {16, 32, 128, 4096, 16384}) {
        SCOPED_TRACE(testing::Message() << "N = " << n);
        const std::vector<float> x = noise(n, 300);
        RealFft fft(n), other(n);
        std::vector<float> whole(n), roundTrip(n);
        fft.forward(whole.data(), x.data());
        fft.inverse(whole.data(), roundTrip.data());

        std::vector<float> lower(x.begin(), x.begin() + n / 2), upper(x.begin() + n / 2, x.end());
        std::vector<float> f(n), y(n), junk(n);
        const std::vector<float> z = noise(n, 301);
        for (int at = 0, step = 1; at < fft.pieces(); at += step, step = step % 5 + 1) {
            fft.forwardPieces(f.data(), lower.data(), upper.data(), at, std::min(at + step, fft.pieces()));
            other.forward(junk.data(), z.data());
        }
        EXPECT_EQ(f, whole);
        for (int at = 0, step = 3; at < fft.pieces(); at += step, step = step % 4 + 1)
            fft.inversePieces(f.data(), y.data(), at, std::min(at + step, fft.pieces()));
        EXPECT_EQ(y, roundTrip);
    }
}
