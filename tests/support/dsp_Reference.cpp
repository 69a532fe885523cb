/*
 * Computes double-precision reference results for checking the convolver: delayed convolution by
 * direct sums and through its own FFT, a one-pole DC blocker, and two seeded noise generators. Two
 * further helpers drive a QS_ConvolverP: loadBoth fills its two impulse buffers and then calls
 * loadImpulse. run writes each input sample into the caller's cell references, calls
 * processSample, and copies the output cells back into the Stream.
 */
#include "tests/support/dsp_Reference.h"

#include "dsp/QS_ConvolverP.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>

namespace dspref {

std::vector<double> delayedConvolution(const std::vector<float>& x, const std::vector<float>& h,
                                       double scale, int delay)
{
    const int n = static_cast<int>(x.size());
    const int m = static_cast<int>(h.size());
    std::vector<double> y(n, 0.0);
    // Outputs before `delay` stay zero; if delay is at least x.size(), the whole result is zero.
    for (int t = delay; t < n; ++t) {
        // `last` stops the sum at both the impulse end and input index 0: with t = delay + 2 and m
        // = 5, last = 2, so h[0..2] are used.
        const int last = std::min(m - 1, t - delay);
        double sum = 0.0;
        for (int j = 0; j <= last; ++j)
            sum += static_cast<double>(h[j]) * x[t - delay - j];
        y[t] = scale * sum;
    }
    return y;
}

namespace {

// In-place radix-2 transform of a power-of-two length, e^(-2 pi i k n / N), or its inverse
// (unscaled) with `inverse`.
void transform(std::vector<std::complex<double>>& a, bool inverse)
{
    const size_t n = a.size();
    // Bit-reversal permutation: j follows the bit-reversed value of i, so for n = 8, i = 1 (001)
    // swaps with j = 4 (100), and each pair swaps only once because of i < j.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    // Twiddles e^(∓2πik/n) for k < n/2; a stage of length L uses every (n/L)-th one, which equals
    // e^(∓2πik/L).
    std::vector<std::complex<double>> turn(n / 2);
    for (size_t k = 0; k < n / 2; ++k) {
        const double angle = 2.0 * M_PI * static_cast<double>(k) / static_cast<double>(n);
        turn[k] = {std::cos(angle), inverse ? std::sin(angle) : -std::sin(angle)};
    }
    // Butterfly passes double the sub-transform length each time, from 2 up to n.
    for (size_t length = 2; length <= n; length <<= 1) {
        const size_t step = n / length;
        for (size_t i = 0; i < n; i += length)
            for (size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + length / 2] * turn[k * step];
                a[i + k] = u + v;
                a[i + k + length / 2] = u - v;
            }
    }
}

} // namespace

std::vector<double> delayedConvolutionFast(const std::vector<float>& x, const std::vector<float>& h,
                                           double scale, int delay, int begin, int end)
{
    // outputs begin .. end-1 need input from begin - delay - (h.size() - 1) on
    std::vector<double> y(x.size(), 0.0);
    // `end` is clipped to the input; an empty range or an empty impulse gives all zeros.
    end = std::min<int>(end, static_cast<int>(x.size()));
    if (end <= begin || h.empty())
        return y;
    // The earliest input needed: begin = 100, delay = 10 and a 5-tap impulse need x[86..90] for
    // output 100, so first = 86 (clamped at 0).
    const long first = std::max<long>(0, static_cast<long>(begin) - delay - static_cast<long>(h.size()) + 1);
    // One past the latest input needed, end − delay, never below first.
    const long last = std::max<long>(first, static_cast<long>(end) - delay);   // input end
    size_t n = 1;
    // n is a power of two at least the input span plus the impulse length, so the circular product
    // does not wrap into the wanted outputs; a span of 100 and 5 taps give 105, so n = 128.
    while (n < static_cast<size_t>(last - first) + h.size())
        n <<= 1;
    // the input as real parts, the impulse as imaginary parts: one transform for both
    std::vector<std::complex<double>> a(n);
    for (long t = first; t < last; ++t)
        a[t - first].real(x[t]);
    for (size_t j = 0; j < h.size(); ++j)
        a[j].imag(h[j]);
    transform(a, false);
    std::vector<std::complex<double>> product(n);
    for (size_t k = 0; k < n; ++k) {
        // For a = x + i·h with x and h real, X[k] = (A[k] + conj A[n−k]) / 2 and H[k] = (A[k] −
        // conj A[n−k]) / (2i); −0.5i is 1/(2i), and the mask maps k = 0 to index 0.
        const std::complex<double> mirror = std::conj(a[(n - k) & (n - 1)]);
        const std::complex<double> input = 0.5 * (a[k] + mirror);
        const std::complex<double> impulse = std::complex<double>(0.0, -0.5) * (a[k] - mirror);
        product[k] = input * impulse;
    }
    // The inverse is unscaled, hence the division by n below.
    transform(product, true);
    // Starting at max(begin, delay) leaves zero the outputs that would need input before index 0.
    for (int t = std::max(begin, delay); t < end; ++t) {
        // `at` is where x[t − delay] sits in the window that begins at `first`.
        const long at = static_cast<long>(t) - delay - first;
        if (at >= 0 && at < static_cast<long>(n))
            y[t] = scale * product[at].real() / static_cast<double>(n);
    }
    return y;
}

std::vector<double> dcBlock(const std::vector<double>& x)
{
    std::vector<double> y(x.size());
    double previousIn = 0.0, previousOut = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        // A one-pole high-pass with its zero at DC and its pole at 0.996: a constant input decays
        // toward 0.
        previousOut = 0.996 * previousOut + x[i] - previousIn;
        previousIn = x[i];
        y[i] = previousOut;
    }
    return y;
}

std::vector<float> pairedNoise(int length, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(length);
    // Samples come in equal pairs, x[0] = x[1], x[2] = x[3]; with an odd length the last sample
    // has no partner.
    for (int i = 0; i < length; i += 2) {
        x[i] = dist(gen);
        if (i + 1 < length)
            x[i + 1] = x[i];
    }
    return x;
}

std::vector<float> decayingNoise(int length, unsigned seed, double nepers)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> h(length);
    for (int i = 0; i < length; ++i)
        h[i] = dist(gen) * static_cast<float>(std::exp(-nepers * i / length));
    return h;
}

void loadBoth(QS_ConvolverP& conv, int& impulseLength, const std::vector<float>& left,
              const std::vector<float>& right)
{
    float* bufferLeft = conv.impulseBufferRef(0);
    float* bufferRight = conv.impulseBufferRef(1);
    // The impulse buffers have to hold at least left.size() and right.size() samples.
    std::copy(left.begin(), left.end(), bufferLeft);
    std::copy(right.begin(), right.end(), bufferRight);
    // The caller's length is set from the left impulse before loadImpulse is called.
    impulseLength = static_cast<int>(left.size());
    conv.loadImpulse();
}

void run(QS_ConvolverP& conv, float& cellLeft, float& cellRight, Stream& s, int begin, int end)
{
    // The outputs are sized to the whole input, and resize keeps earlier values, so a stream can
    // be run in several [begin, end) pieces.
    s.outLeft.resize(s.inLeft.size());
    s.outRight.resize(s.inLeft.size());
    // The output cell pointers are fetched once and read after every processSample.
    const float* left = conv.outputCell(0);
    const float* right = conv.outputCell(1);
    for (int t = begin; t < end; ++t) {
        cellLeft = s.inLeft[t];
        cellRight = s.inRight[t];
        conv.processSample();
        s.outLeft[t] = *left;
        s.outRight[t] = *right;
    }
}

} // namespace dspref
