// The tube stage per host sample: warm-up silence and fade-in, DC removal, the transfer of
// a sine (gain and harmonic distortion from a direct DFT), host rates from 8 kHz to 384 kHz,
// non-finite and overlarge input, agreement with a plain matrix form of the model, and blocks
// of any length and both builds of the arithmetic giving the same bits.
#include "core/TubeStage.h"
#include "core/TubeTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The stage folds the state update into its table positions and groups its sums for speed,
// so it rounds differently from the plain order below. The model's single-precision 8th-order
// filters turn any rounding difference into a noise of their own, some 50 dB below the signal
// (measured: rms ratio 2.1e-3 … 2.6e-3, largest difference under 1 % of the peak). The bounds
// sit above that noise and far below what a wrong coefficient, column or step order gives.
constexpr double kPeakTolerance = 0.02, kRmsTolerance = 5e-3;

// The model written plainly: generic direct-form filters, the network as matrices over
// (s0..s6, i1, i2, i3, i4, u, V_B), a scratch list of internal outputs per host sample.
class ReferenceModel {
public:
    explicit ReferenceModel(float period) : period(period) {}

    void process(float a, float b, float& ta, float& tb)
    {
        const float x[2] = { a, b };
        std::vector<float> outs[2];
        do {
            if (counter < 192000.0f) counter += 1.0f;
            gain = (1.0f - 0.9999f) * (counter >= 192000.0f ? 1.0f : 0.0f) + 0.9999f * gain;
            for (int k = 0; k < 2; ++k) outs[k].push_back(step(ch[k], x[k]));
            acc += 1.0f / 192000.0f;
        } while (acc < period);
        acc -= period;
        const float f = acc / period;
        float* t[2] = { &ta, &tb };
        for (int k = 0; k < 2; ++k) {
            const float last = outs[k].back();
            const float before = outs[k].size() > 1 ? outs[k][outs[k].size() - 2] : ch[k].carried;
            *t[k] = f * last + (1.0f - f) * before;
            ch[k].carried = last;
        }
    }

private:
    struct Lp { float in[9] = {}, out[9] = {}; };
    struct Ch { float v[13] = {}; Lp up, down; float dcIn = 0, dcOut = 0, carried = 0; };

    static float lowpass(Lp& f, float x)
    {
        static const float b[9] = { 0.0009299486f, -0.0005963771f, 0.002155852f, -0.0003243943f,
            0.002212866f, -0.0003243943f, 0.002155852f, -0.0005963771f, 0.0009299486f };
        static const float a[9] = { 1.0f, -5.656637f, 15.062768f, -24.344265f, 25.960777f,
            -18.640486f, 8.786409f, -2.4853153f, 0.32344225f };
        for (int k = 8; k > 0; --k) { f.in[k] = f.in[k - 1]; f.out[k] = f.out[k - 1]; }
        f.in[0] = x;
        float y = 0.0f;
        for (int k = 0; k <= 8; ++k) y += b[k] * f.in[k];
        for (int k = 1; k <= 8; ++k) y -= a[k] * f.out[k];
        f.out[0] = y;
        return y;
    }

    static float dot(const float* row, const float* v)
    {
        float s = 0.0f;
        for (int k = 0; k < 13; ++k) s += row[k] * v[k];
        return s;
    }

    static float bilinear(int t, float r, float c)
    {
        const TubeTables& tt = TubeTables::instance();
        const int i = (int)r, j = (int)c;
        const int i2 = std::min(i + 1, 9), j2 = std::min(j + 1, 44099);
        const float fr = r - i, fc = c - j;
        const float l = tt.at(t, i, j) + (tt.at(t, i, j2) - tt.at(t, i, j)) * fc;
        const float h = tt.at(t, i2, j) + (tt.at(t, i2, j2) - tt.at(t, i2, j)) * fc;
        return (h - l) * fr + l;
    }

    float step(Ch& c, float x)
    {
        static const float args[4][13] = {
            { 24753.896f, -0.10415943f, 1577.5487f, 7.9880314f, 9.127805f, 0.53458506f, 0, 0, 0, -26271.012f, -24727.646f, 0.022813192f, 0.9158387f },
            { -62530.023f, -0.10415943f, 93.03283f, 0.47107843f, 0.5382943f, 0.031526104f, 0, 0, 0, 0, 0, 0.9423723f, 0.054009784f },
            { 23269.38f, 0, -136.27536f, 7.508981f, 8.580401f, 0.50252545f, -0.10415943f, 0, -24727.646f, 0, 0, 0.021445062f, 0.920886f },
            { 24721.73f, 0, 1575.4988f, -122.06148f, 9.16108f, -19.771725f, -0.10415943f, 0, -26271.012f, 0, 0, 0.022783548f, 0.91464865f },
        };
        static const float m[7][13] = {
            { -0.8391183f, 0, 0.0027362597f, 1.3855248e-5f, 1.5832185e-5f, 9.272383e-7f, 0, 0.11525533f, -0.045626383f, -0.045567095f, -0.042890124f, -1.6949314e-6f, 1.5885231e-6f },
            { 0, 0.9998611f, 0, 0, 0, 0, 0, 1.9998611f, 1.9998611f, 0, 0, 0, 0 },
            { 1.7101623f, 0, 0.9743253f, 0.00055186584f, 0.0006306089f, 3.693266e-5f, 0, -0.107173815f, -1.8173361f, -1.8149745f, 0.1569892f, 1.5760855e-6f, -5.814415e-6f },
            { 0.115460396f, 0, 0.007358211f, 0.99942994f, -0.0006514175f, -3.815135e-5f, 0, -0.0072357645f, -0.12269616f, 1.8748643f, -0.11533795f, 1.064083e-7f, 4.271776e-6f },
            { 0.06596744f, 0, 0.0042040595f, -0.00032570874f, 0.9993302f, 1.4316865e-6f, 0, -0.0041341004f, -0.070101544f, -0.0703571f, -0.06589749f, 6.079559e-8f, 2.4406474e-6f },
            { 0.00019317465f, 0, 1.2310886e-5f, -9.537837e-7f, 7.158433e-8f, 0.95934284f, 0, -1.2106023e-5f, -0.00020528067f, 0.007592343f, -0.00019296978f, 1.7802976e-10f, 7.147029e-9f },
            { 0, 0, 0, 0, 0, 0, 0.9998611f, 0, 0, 1.9998611f, 1.9998611f, 0, 0 },
        };
        static const float out[13] = { 23269.38f, 0, -136.27536f, 7.508981f, 8.580401f, 0.50252545f, 0,
            -1458.2642f, -24727.646f, -24695.514f, -39863.92f, 0.021445062f, 0.920886f };
        float* v = c.v;
        v[11] = lowpass(c.up, x);
        v[12] = 270.0f;
        const float p1 = dot(args[0], v), g1 = dot(args[1], v), p2 = dot(args[2], v), g2 = dot(args[3], v);
        auto clamp01 = [](float t) { return std::min(std::max(t, 0.0f), 1.0f); };
        float r = clamp01((p1 - 50.0f) * (1.0f / 150.0f)) * 9.0f;
        float col = clamp01((g1 + 4.0f) * (1.0f / 24.0f)) * 44099.0f;
        float i1 = bilinear(0, r, col), i2 = bilinear(1, r, col);
        if (g1 > 20.0f) {
            i1 = (float)(i1 + (g1 - 20.0) * 1.43245574543015e-5);
            i2 = (float)(i2 + (g1 - 20.0) * 4.75537924389167e-5);
        }
        r = clamp01((p2 - 100.0f) * (1.0f / 200.0f)) * 9.0f;
        col = clamp01((g2 - 5.0f) * (1.0f / 40.0f)) * 44099.0f;
        const float i3 = bilinear(2, r, col), i4 = bilinear(3, r, col);
        v[7] = i1; v[8] = i2; v[9] = i3; v[10] = i4;
        float n[7];
        for (int k = 0; k < 7; ++k) n[k] = dot(m[k], v);
        for (int k = 0; k < 7; ++k) v[k] = n[k];
        const float y = dot(out, v);
        const float d = y - c.dcIn + std::exp(std::log(0.996f) * 0.25f) * c.dcOut;
        c.dcIn = y;
        c.dcOut = d;
        return lowpass(c.down, d * gain);
    }

    float period;
    float counter = 0.0f, gain = 0.0f, acc = 0.0f;
    Ch ch[2];
};

struct Signals {
    std::vector<float> left, right;
};

Signals runStage(float rate, int samples, double freq, double amp, double dc = 0.0)
{
    float period = 1.0f / rate;
    TubeStage stage(period);
    Signals run;
    run.left.resize(samples);
    run.right.resize(samples);
    for (int n = 0; n < samples; ++n) {
        const float x = (float)(dc + amp * std::sin(2 * kPi * freq * n / rate));
        stage.process(x, -x, run.left[n], run.right[n]);
    }
    return run;
}

// Amplitude of frequency f in x[begin, begin + count) by a direct DFT (count spans whole
// periods).
double amplitude(const std::vector<float>& x, int begin, int count, double f, double rate)
{
    double re = 0.0, im = 0.0;
    for (int n = 0; n < count; ++n) {
        re += x[begin + n] * std::cos(2 * kPi * f * n / rate);
        im += x[begin + n] * std::sin(2 * kPi * f * n / rate);
    }
    return 2.0 * std::hypot(re, im) / count;
}

// Gain and THD (harmonics 2..10) of a 1 kHz sine after the fade-in has settled.
void measure(float rate, double amp, double& gain, double& thd)
{
    const int settle = (int)(rate * 1.8f);
    const int count = (int)(rate / 10.0f);  // 100 periods of 1 kHz
    const Signals run = runStage(rate, settle + count, 1000.0, amp);
    const double fundamental = amplitude(run.left, settle, count, 1000.0, rate);
    double harmonics = 0.0;
    for (int h = 2; h <= 10 && h * 1000.0 < rate * 0.45; ++h)
        harmonics += std::pow(amplitude(run.left, settle, count, 1000.0 * h, rate), 2);
    gain = fundamental / amp;
    thd = std::sqrt(harmonics) / fundamental;
}

}  // namespace

// The stage against the model written plainly: the same signal but for the model's own
// rounding noise (see kPeakTolerance).
TEST(TubeStage, MatchesThePlainModel)
{
    for (float rate : { 8000.0f, 22050.0f, 44100.0f, 96000.0f, 176400.0f, 192000.0f }) {
        float period = 1.0f / rate;
        TubeStage stage(period);
        ReferenceModel reference(period);
        const int samples = (int)(rate * 1.2f);
        double worst = 0.0, peak = 0.0, diffEnergy = 0.0, energy = 0.0;
        for (int n = 0; n < samples; ++n) {
            const float a = 0.5f * std::sin(2 * kPi * 440.0 * n / rate);
            const float b = 0.3f * std::sin(2 * kPi * 1330.0 * n / rate + 1.0);
            float ta, tb, ra, rb;
            stage.process(a, b, ta, tb);
            reference.process(a, b, ra, rb);
            worst = std::max({ worst, (double)std::fabs(ta - ra), (double)std::fabs(tb - rb) });
            peak = std::max({ peak, (double)std::fabs(ra), (double)std::fabs(rb) });
            diffEnergy += (double)(ta - ra) * (ta - ra) + (double)(tb - rb) * (tb - rb);
            energy += (double)ra * ra + (double)rb * rb;
        }
        SCOPED_TRACE(testing::Message() << "rate " << rate);
        std::printf("rate %6.0f: largest difference %.3g of peak %.3g, rms ratio %.3g\n", rate,
                    worst, peak, std::sqrt(diffEnergy / energy));
        EXPECT_GT(peak, 1.0);
        EXPECT_LE(worst, kPeakTolerance * peak);
        EXPECT_LE(std::sqrt(diffEnergy / energy), kRmsTolerance);
    }

    // Overdriven: the grid of tube 1 sweeps past both ends of its table (clamped below, the
    // linear extension above) and the plate voltages hit their clamps.
    const float rate = 44100.0f;
    float period = 1.0f / rate;
    TubeStage stage(period);
    ReferenceModel reference(period);
    double worst = 0.0, peak = 0.0;
    for (int n = 0; n < (int)(rate * 1.6f); ++n) {
        const float a = 25.0f * std::sin(2 * kPi * 23.0 * n / rate);
        const float b = 40.0f * std::sin(2 * kPi * 7.0 * n / rate);
        float ta, tb, ra, rb;
        stage.process(a, b, ta, tb);
        reference.process(a, b, ra, rb);
        worst = std::max({ worst, (double)std::fabs(ta - ra), (double)std::fabs(tb - rb) });
        peak = std::max({ peak, (double)std::fabs(ra), (double)std::fabs(rb) });
    }
    std::printf("overdriven: largest difference %.3g of peak %.3g\n", worst, peak);
    EXPECT_GT(peak, 1.0);
    EXPECT_LE(worst, kPeakTolerance * peak);
}

TEST(TubeStage, SilentForOneSecondThenFadesIn)
{
    for (float rate : { 44100.0f, 96000.0f }) {
        SCOPED_TRACE(testing::Message() << "rate " << rate);
        float period = 1.0f / rate;
        TubeStage stage(period);
        // Every host sample that ends before internal step 192000 is silent; the one that
        // contains it or the next one (when it ends exactly on it) is not.
        int n = 0;
        float ta = 0.0f, tb = 0.0f;
        for (;; ++n) {
            const float x = 0.3f * std::sin(2 * kPi * 997.0 * n / rate);
            stage.process(x, x, ta, tb);
            if (stage.warmupCounter() >= 192000.0f)
                break;
            ASSERT_EQ(ta, 0.0f) << "sample " << n;
            ASSERT_EQ(tb, 0.0f) << "sample " << n;
        }
        if (ta == 0.0f)
            stage.process(0.3f, 0.3f, ta, tb);
        EXPECT_NE(ta, 0.0f);
        EXPECT_NEAR(n, rate, 2.0);
    }

    // The envelope of a steady sine rises as 1 - 0.9999^n over internal steps n after the
    // first second: compare the 1 kHz amplitude over 10-period windows with the settled one.
    const float rate = 44100.0f;
    const Signals run = runStage(rate, (int)(rate * 2.5f), 1000.0, 0.2);
    const int window = 441;
    const double settled = amplitude(run.left, (int)(rate * 2.4f), window, 1000.0, rate);
    ASSERT_GT(settled, 0.0);
    for (double t : { 0.01, 0.03, 0.05, 0.1, 0.2, 0.4 }) {
        const int begin = (int)(rate * (1.0 + t));
        const double centre = (begin + window / 2.0) / rate - 1.0;   // seconds after step 192000
        const double expected = 1.0 - std::pow(0.9999, centre * 192000.0);
        const double got = amplitude(run.left, begin, window, 1000.0, rate) / settled;
        EXPECT_NEAR(got, expected, 0.02 * expected + 0.003) << "at " << t << " s";
    }
}

// The DC blocker removes every constant component, the network's operating point included.
// What stays is the rounding noise of the single-precision 8th-order resampling filters,
// which grows with the input level (about -70 dB of it here), not a constant. At rest the
// network's rounding may settle into a cycle of a few least significant bits of its state
// rather than on a fixed point; what of it reaches the output stays near 1e-7.
TEST(TubeStage, ConstantInputDecaysToZero)
{
    const float rate = 44100.0f;
    for (double dc : { 0.0, 0.7, -0.4 }) {
        const Signals run = runStage(rate, (int)(rate * 3), 0.0, 0.0, dc);
        double sum = 0.0, energy = 0.0;
        const int begin = (int)(rate * 2.5), count = (int)(rate * 0.5);
        for (int n = begin; n < begin + count; ++n) {
            sum += run.left[n];
            energy += (double)run.left[n] * run.left[n];
        }
        const double mean = sum / count, rms = std::sqrt(energy / count);
        std::printf("constant %.1f in: mean of the last 0.5 s %.3g, rms %.3g\n", dc, mean, rms);
        EXPECT_LT(std::fabs(mean), 1e-4);
        EXPECT_LT(rms, 0.01 * std::fabs(dc) + 1e-6);
    }
}

TEST(TubeStage, SineGainAndDistortion)
{
    for (double amp : { 0.05, 0.2, 1.0 }) {
        double gain, thd;
        measure(44100.0f, amp, gain, thd);
        std::printf("1 kHz at %.2f: gain %.3f (%.2f dB), THD %.3f %%\n", amp, gain,
                    20 * std::log10(gain), 100 * thd);
        if (amp <= 0.2) {
            EXPECT_GT(gain, 0.5);
            EXPECT_LT(gain, 200.0);
            EXPECT_LT(thd, 0.05);
        }
    }
}

TEST(TubeStage, LowAndHighHostRates)
{
    // 8 kHz: 24 internal steps per host sample; the pick must stay in bounds and the stage
    // must pass a sine with the same gain as at 44.1 kHz.
    double g44, t44, g8, t8;
    measure(44100.0f, 0.2, g44, t44);
    measure(8000.0f, 0.2, g8, t8);
    EXPECT_NEAR(g8, g44, 0.1 * g44);

    // Below 8 kHz the internal clock is capped per host sample but stays finite.
    const Signals slow = runStage(2000.0f, 4000, 300.0, 0.2);
    for (float v : slow.left) ASSERT_TRUE(std::isfinite(v));

    // 192 kHz: one internal step per host sample, so the pick falls on the output of the
    // previous host sample: the stage runs one host sample late.
    double g192, t192;
    measure(192000.0f, 0.2, g192, t192);
    EXPECT_NEAR(g192, g44, 0.1 * g44);

    // Above 192 kHz every host sample still makes one step; the clock must not run away
    // (the output stays bounded and passes the sine, pitched up by the rate ratio).
    const Signals fast = runStage(384000.0f, 384000 * 2, 500.0, 0.2);
    double peak = 0.0;
    for (int n = 384000 * 3 / 2; n < 384000 * 2; ++n) peak = std::max(peak, (double)std::fabs(fast.left[n]));
    EXPECT_GT(peak, 0.5 * 0.2 * g44);
    EXPECT_LT(peak, 2.0 * 0.2 * g44);
}

TEST(TubeStage, RecoversFromNonFiniteAndHugeInput)
{
    const float rate = 44100.0f;
    float period = 1.0f / rate;
    TubeStage stage(period), clean(period);
    const int samples = (int)(rate * 1.5f);
    double worst = 0.0;
    for (int n = 0; n < samples; ++n) {
        float x = 0.2f * std::sin(2 * kPi * 500.0 * n / rate);
        float bad = x;
        if (n == 100) bad = NAN;
        if (n == 101) bad = INFINITY;
        if (n == 102) bad = -INFINITY;
        float ta, tb, ca, cb;
        stage.process(bad, x, ta, tb);
        clean.process(n >= 100 && n <= 102 ? 0.0f : x, x, ca, cb);
        ASSERT_TRUE(std::isfinite(ta) && std::isfinite(tb));
        worst = std::max(worst, (double)std::fabs(ta - ca));
    }
    EXPECT_EQ(worst, 0.0);   // a non-finite sample is a 0

    // An input so large that the network overflows: the channel starts afresh.
    TubeStage hit(period);
    for (int n = 0; n < samples; ++n) {
        float x = 0.2f * std::sin(2 * kPi * 500.0 * n / rate);
        if (n >= 1000 && n < 1010) x = 3e38f;
        float ta, tb;
        hit.process(x, x, ta, tb);
        ASSERT_TRUE(std::isfinite(ta) && std::isfinite(tb)) << "sample " << n;
    }
    float ta, tb;
    for (int n = 0; n < 2000; ++n) hit.process(0.2f * std::sin(2 * kPi * 500.0 * n / rate), 0.0f, ta, tb);
    EXPECT_TRUE(std::isfinite(ta));
}

// Within a block the upsampling filter runs ahead of the network and shares its quads with
// the downsampling filter; at block ends the two part. Blocks of any length (none, one
// sample, a few hundred) must give the bits of the samples one by one, through overdrive,
// overflow restarts and non-finite input, at rates with one to 24 internal steps per sample;
// and the portable and AVX2 builds of the arithmetic must give the same bits.
TEST(TubeStage, BlocksOfAnyLengthAndBothBuildsGiveTheSameBits)
{
    const TubeTables& tables = TubeTables::instance();
    for (float rate : { 8000.0f, 44100.0f, 96000.0f, 192000.0f, 384000.0f }) {
        SCOPED_TRACE(testing::Message() << "rate " << rate);
        const int samples = (int)(rate * 1.3f);
        std::vector<float> a(samples), b(samples);
        for (int n = 0; n < samples; ++n) {
            a[n] = 0.3f * std::sin(2 * kPi * 440.0 * n / rate) + (n > samples / 2 ? 20.0f * std::sin(0.001 * n) : 0.0f);
            b[n] = 0.2f * std::sin(2 * kPi * 1700.0 * n / rate);
            if (n % 9000 == 7)
                a[n] = NAN;
            if (n % 11000 < 4 && n > samples / 3)
                b[n] = 3e38f;   // the right channel overflows and starts afresh
        }
        float period = 1.0f / rate;
        TubeStage single(period), blocks(period);
        std::vector<float> sa(samples), sb(samples), ba(samples), bb(samples);
        for (int n = 0; n < samples; ++n)
            single.process(a[n], b[n], sa[n], sb[n]);
        unsigned seed = 5;
        for (int n = 0; n < samples;) {
            seed = seed * 1103515245u + 12345u;
            const int length = std::min(samples - n, (int)(seed >> 16) % 300);
            blocks.processBlock(a.data() + n, b.data() + n, ba.data() + n, bb.data() + n, length);
            n += length;
        }
        ASSERT_EQ(std::memcmp(sa.data(), ba.data(), sizeof(float) * samples), 0);
        ASSERT_EQ(std::memcmp(sb.data(), bb.data(), sizeof(float) * samples), 0);

        if (!tubeKernelHasAvx2())
            continue;
        TubeState portable = tubeInitialState(), avx2 = tubeInitialState();
        std::vector<float> pa(samples), pb(samples), va(samples), vb(samples);
        for (int n = 0; n < samples; n += 256) {
            const int length = std::min(256, samples - n);
            tubeBlockPortable(portable, tables.tube(0), tables.tube(1), a.data() + n, b.data() + n, period,
                              pa.data() + n, pb.data() + n, length);
            tubeBlockAvx2(avx2, tables.tube(0), tables.tube(1), a.data() + n, b.data() + n, period,
                          va.data() + n, vb.data() + n, length);
        }
        ASSERT_EQ(std::memcmp(pa.data(), va.data(), sizeof(float) * samples), 0);
        ASSERT_EQ(std::memcmp(pb.data(), vb.data(), sizeof(float) * samples), 0);
        ASSERT_EQ(std::memcmp(pa.data(), sa.data(), sizeof(float) * samples), 0);
    }
}
