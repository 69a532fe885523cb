// Double-precision references for the DSP tests: direct convolution (by its sums, and through
// a double-precision transform for long impulses), the DC blocker, and a driver that runs a
// QS_ConvolverP sample by sample.
#pragma once

#include <vector>

class QS_ConvolverP;

namespace dspref {

// y[t] = scale · Σ_m h[m] x[t - delay - m], for t = 0 .. x.size()-1 (x is zero before 0).
std::vector<double> delayedConvolution(const std::vector<float>& x, const std::vector<float>& h,
                                       double scale, int delay);

// The same convolution for outputs t = begin .. end-1 only (zero elsewhere), computed through a
// radix-2 complex transform in double precision (its own, independent of RealFft): within
// about 1e-15 of the sums' result, at a cost that long impulses allow.
std::vector<double> delayedConvolutionFast(const std::vector<float>& x, const std::vector<float>& h,
                                           double scale, int delay, int begin, int end);

// y[n] = 0.996 y[n-1] + x[n] - x[n-1], starting from rest.
std::vector<double> dcBlock(const std::vector<double>& x);

// Noise in [-1, 1) whose samples come in equal pairs, so every even-aligned row of the
// convolver has an alternating sum of zero (nothing at the Nyquist bin).
std::vector<float> pairedNoise(int length, unsigned seed);

// Noise with an exponential decay over `length` samples, like a plate's tail: by a factor
// e^-nepers over the whole length (3 nepers, 26 dB, unless given; 6.9 is 60 dB).
std::vector<float> decayingNoise(int length, unsigned seed, double nepers = 3.0);

// Writes the two impulses (equal lengths) into the back buffers and calls loadImpulse.
void loadBoth(QS_ConvolverP& conv, int& impulseLength, const std::vector<float>& left,
              const std::vector<float>& right);

// One stereo stream through the convolver.
struct Stream {
    std::vector<float> inLeft, inRight;     // input samples
    std::vector<float> outLeft, outRight;   // output cells after each sample
};

// Runs samples [begin, end) of the stream, storing the output cells.
void run(QS_ConvolverP& conv, float& cellLeft, float& cellRight, Stream& s, int begin, int end);

} // namespace dspref
