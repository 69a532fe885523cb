// The plug-in's sound through the tube stage, against the reference build. The tube model is
// chaotic: a change in the kind or order of its single-precision operations (as when its
// network was folded and its sums grouped for speed) takes its trajectory elsewhere, so these
// renders cannot be compared bit for bit. What must stay is the sound: each case is rendered
// as fingerprint_test renders it (lustrana-fingerprint, a fresh process per case) and must
// keep the reference's level per channel within 0.1 dB, its third-octave spectrum per channel
// within 0.5 dB in every band that carries signal (within 60 dB of the loudest band; the ones
// below hold the renders' rounding noise, 140 dB and more below full scale), and the
// sample at which the stage's warm-up ends and its output begins. (Before it, the output
// holds only the components' own ±1e-24 offsets.)
//
// The stored figures are the reference build's: the engine before its tube stage was folded
// (commit 381a37c), rendered by this test with LUSTRANA_FINGERPRINT_PLUGIN pointing at that
// build (the test prints what it measured, in the form of the table below).
#include "support/fingerprint_renders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kBands = 28;   // third octaves 31.5 Hz … 16 kHz (centres 1000 × 2^((k − 15) / 3))

struct Reference {
    int onset;                  // first output frame above 1e-12 (-240 dB): the warm-up's end,
                                // plus the convolver's latency
    double level[2];            // rms of the whole render per channel, dB re 1
    double bands[2][kBands];    // band power per channel, dB re 1
};

struct Case {
    const char* name;
    std::vector<std::string> args;   // after PLUGIN.so OUT.raw
    int rate;
    Reference reference;
};

// Parameter indices: 0 Gain, 1 Volume, 2 Width, 3 Hipass, 4 Lowpass, 5 PreDel, 6 Length,
// 9 ModVel, 10 ModAmp, 11 Mix, 12 Mode, 13 ModMode, 14 PlateType, 16 Power.
const std::vector<Case>& cases()
{
    static const std::vector<Case> list = {
        {"tube_44100", {"tube"}, 44100,
         {44660, {-50.333, -66.203},
          {{-146.94, -143.73, -139.68, -130.43, -119.80, -118.05, -120.24, -111.09, -98.83, -87.85, -54.25, -60.77, -79.96, -79.30, -84.05, -84.74, -87.09, -89.91, -89.95, -91.49, -91.72, -97.01, -99.51, -103.52, -105.72, -108.08, -112.69, -120.96},
           {-145.74, -139.51, -136.25, -136.53, -133.26, -123.83, -117.38, -106.89, -110.62, -93.89, -71.14, -74.30, -87.84, -88.76, -92.74, -91.46, -93.78, -96.62, -97.29, -100.36, -100.21, -101.22, -104.65, -109.16, -110.96, -113.32, -121.38, -124.64}}}},
        {"tube_48000", {"tube", "--rate", "48000"}, 48000,
         {48752, {-49.248, -64.662},
          {{-148.89, -145.36, -141.48, -133.85, -121.26, -115.83, -118.98, -110.55, -106.08, -90.50, -78.62, -52.31, -76.12, -78.26, -83.54, -83.62, -88.12, -87.14, -89.44, -93.20, -90.76, -95.44, -99.01, -101.22, -104.13, -107.68, -111.75, -121.00},
           {-147.24, -140.50, -135.13, -134.58, -137.79, -125.62, -117.69, -108.73, -105.70, -101.96, -80.63, -68.23, -81.12, -91.08, -89.43, -92.07, -92.03, -95.53, -97.04, -100.63, -99.99, -101.12, -104.41, -105.67, -110.21, -113.33, -118.44, -126.71}}}},
        {"tube_96000", {"tube", "--rate", "96000"}, 96000,
         {95756, {-46.284, -59.138},
          {{-147.79, -151.09, -142.70, -136.95, -132.67, -133.46, -125.60, -110.88, -104.93, -107.97, -99.46, -93.59, -81.16, -74.42, -49.33, -75.54, -80.18, -86.63, -86.36, -91.66, -91.24, -94.41, -98.54, -96.72, -101.72, -104.92, -107.97, -110.75},
           {-153.66, -147.62, -142.65, -139.66, -129.84, -125.97, -125.85, -129.16, -116.81, -108.96, -100.26, -96.21, -92.52, -75.54, -62.43, -81.70, -89.73, -90.63, -94.73, -96.46, -98.92, -101.64, -104.58, -106.02, -107.80, -110.93, -112.78, -116.87}}}},
        // The tube stage overdriven past its tables, "Pan", "Panned (Width) Mono", dry and wet.
        {"tube_overdriven_pan", {"tube", "--level", "30", "--set", "0=1", "--set", "12=0.4", "--set", "2=0.3", "--set", "13=0.3", "--set", "10=1", "--set", "9=0.5", "--set", "11=0.8"}, 44100,
         {44544, {-12.585, -17.708},
          {{-62.37, -61.57, -60.68, -59.77, -58.89, -57.97, -56.05, -52.84, -48.05, -41.37, -16.47, -23.45, -39.24, -41.20, -45.55, -45.89, -49.04, -50.05, -50.05, -49.81, -51.43, -50.36, -50.29, -49.47, -48.77, -48.15, -47.12, -46.31},
           {-68.41, -67.57, -66.62, -65.76, -64.92, -63.76, -62.00, -59.11, -54.02, -47.56, -21.50, -28.98, -45.17, -48.58, -54.23, -50.57, -55.86, -56.21, -55.82, -55.93, -57.58, -56.31, -56.27, -55.48, -54.79, -54.18, -53.14, -52.33}}}},
        // "Frequency" chorus, "Stereo->Mono->Stereo", a longer "Thin Brass" plate, 48 kHz.
        {"tube_chorus_brass_48000", {"tube", "--rate", "48000", "--set", "12=0", "--set", "13=0.1", "--set", "10=0.6", "--set", "6=0.5", "--set", "14=0.3", "--set", "3=0.6", "--set", "4=0.2"}, 48000,
         {49564, {-68.484, -74.284},
          {{-169.40, -165.87, -159.46, -157.42, -145.47, -139.99, -137.53, -133.01, -125.51, -111.77, -97.07, -71.62, -91.77, -99.28, -96.76, -95.99, -97.02, -96.86, -99.65, -103.74, -106.04, -115.49, -122.52, -131.56, -142.58, -154.50, -164.75, -167.35},
           {-174.21, -158.92, -157.03, -153.96, -149.00, -143.17, -137.52, -129.66, -122.95, -114.85, -93.80, -77.81, -93.06, -99.47, -95.36, -96.69, -96.77, -97.37, -100.40, -104.21, -107.92, -115.47, -123.35, -131.24, -142.14, -155.21, -166.70, -170.25}}}},
    };
    return list;
}

void fft(std::vector<std::complex<double>>& x)
{
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; i++) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2.0 * M_PI / (double)len);
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> v = 1.0;
            for (size_t k = 0; k < len / 2; k++, v *= w) {
                const std::complex<double> a = x[i + k], b = x[i + k + len / 2] * v;
                x[i + k] = a + b;
                x[i + k + len / 2] = a - b;
            }
        }
    }
}

Reference measure(const std::vector<float>& interleaved, int rate)
{
    Reference r{};
    const size_t frames = interleaved.size() / 2;
    r.onset = -1;
    for (size_t f = 0; f < frames && r.onset < 0; f++)
        if (std::fabs(interleaved[2 * f]) > 1e-12f || std::fabs(interleaved[2 * f + 1]) > 1e-12f)
            r.onset = (int)f;
    size_t n = 1;
    while (n < frames)
        n <<= 1;
    for (int c = 0; c < 2; c++) {
        double energy = 0.0;
        std::vector<std::complex<double>> x(n);
        for (size_t f = 0; f < frames; f++) {
            const double v = interleaved[2 * f + c];
            energy += v * v;
            x[f] = v;
        }
        r.level[c] = 10.0 * std::log10(energy / (double)frames + 1e-300);
        fft(x);
        for (int b = 0; b < kBands; b++) {
            const double centre = 1000.0 * std::pow(2.0, (b - 15) / 3.0);
            const double lo = centre * std::pow(2.0, -1.0 / 6.0), hi = centre * std::pow(2.0, 1.0 / 6.0);
            double power = 0.0;
            for (size_t k = (size_t)std::ceil(lo * n / rate); k < n / 2 && k < hi * n / rate; k++)
                power += std::norm(x[k]);
            r.bands[c][b] = 10.0 * std::log10(power / ((double)n * (double)frames) + 1e-300);
        }
    }
    return r;
}

} // namespace

TEST(FingerprintTube, EveryCaseSoundsAsTheReference)
{
    const std::vector<FingerprintRender> renders = renderFingerprints("tube-", cases());
    for (size_t i = 0; i < renders.size(); i++) {
        const Case& c = cases()[i];
        SCOPED_TRACE(c.name);
        if (!renders[i].ok)
            continue;
        const std::vector<float> data = readRawFloats(renders[i].output);
        ASSERT_GT(data.size(), 2u);
        const Reference got = measure(data, c.rate);
        const Reference& want = c.reference;

        // The measured figures, in the form of the stored table.
        std::printf("        {\"%s\", {", c.name);
        for (size_t a = 0; a < c.args.size(); a++)
            std::printf("%s\"%s\"", a ? ", " : "", c.args[a].c_str());
        std::printf("}, %d,\n         {%d, {%.3f, %.3f},\n          {", c.rate, got.onset, got.level[0], got.level[1]);
        for (int ch = 0; ch < 2; ch++) {
            std::printf("{");
            for (int b = 0; b < kBands; b++)
                std::printf("%s%.2f", b ? ", " : "", got.bands[ch][b]);
            std::printf("}%s", ch ? "}}},\n" : ",\n           ");
        }

        bool ok = true;
        EXPECT_EQ(got.onset, want.onset) << "the warm-up ends elsewhere";
        ok = ok && got.onset == want.onset;
        for (int ch = 0; ch < 2; ch++) {
            EXPECT_NEAR(got.level[ch], want.level[ch], 0.1) << "channel " << ch;
            ok = ok && std::fabs(got.level[ch] - want.level[ch]) <= 0.1;
            double loudest = -1e300;
            for (int b = 0; b < kBands; b++)
                loudest = std::max(loudest, want.bands[ch][b]);
            for (int b = 0; b < kBands; b++) {
                if (want.bands[ch][b] < loudest - 60.0)
                    continue;
                EXPECT_NEAR(got.bands[ch][b], want.bands[ch][b], 0.5)
                    << "channel " << ch << ", band " << 1000.0 * std::pow(2.0, (b - 15) / 3.0) << " Hz";
                ok = ok && std::fabs(got.bands[ch][b] - want.bands[ch][b]) <= 0.5;
            }
        }
        if (ok)
            std::remove(renders[i].output.c_str());
    }
}
