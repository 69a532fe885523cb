// The plug-in's sound through the solid input stage, against the reference build, equal within
// rounding. Since the convolver's transform was rewritten (and its tail partitions grew), the
// single-precision roundings of the convolution changed, so these renders are no longer held to
// the reference's bits (fingerprint_test) but to its output: the residual, the difference
// between a render and the reference build's render of the same case, must stay 120 dB below
// the reference in energy. (Measured: about -129 dB, the same as the difference between the
// two multiply-accumulate kernels.) Any misplaced partition, wrong sign or lost sample errs by
// the order of the signal itself.
//
// The reference renders are not stored, a sketch of each is: its energy and its inner products
// with 32 fixed pseudo-random ±1 rows. The same inner products of a new render differ from the
// stored ones by the inner products of the residual, whose squares have the residual's energy
// as their mean (the signs are independent and balanced); their average over 32 rows estimates
// it within about ±1.5 dB, which the margin of 9 dB covers.
//
// The stored figures are the reference build's: the engine as of commit 030b716 (the radix-2
// transform, uniform partitions), rendered by this test with LUSTRANA_FINGERPRINT_PLUGIN
// pointing at that build (the test prints what it measured, in the form of the table below).
// Each case renders as fingerprint_test's do (lustrana-fingerprint, a fresh process per case).
#include "support/fingerprint_renders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 32;

struct Sketch {
    size_t samples;            // interleaved stereo floats
    double energy;             // sum of squares
    double products[kRows];    // inner products with the sign rows
};

struct Case {
    const char* name;
    std::vector<std::string> args;   // after PLUGIN.so OUT.raw
    Sketch reference;
};

// Sign j of sample i: bit j of a 64-bit mix of i (splitmix64's finaliser).
uint64_t signBits(uint64_t i)
{
    uint64_t z = (i + 1) * 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

Sketch sketchOf(const std::vector<float>& data)
{
    Sketch s{data.size(), 0.0, {}};
    for (size_t i = 0; i < data.size(); ++i) {
        const double v = data[i];
        s.energy += v * v;
        const uint64_t bits = signBits(i);
        for (int j = 0; j < kRows; ++j)
            s.products[j] += (bits >> j) & 1 ? v : -v;
    }
    return s;
}

// Parameter indices: 0 Gain, 1 Volume, 2 Width, 3 Hipass, 4 Lowpass, 5 PreDel, 6 Length,
// 9 ModVel, 10 ModAmp, 11 Mix, 12 Mode, 13 ModMode, 14 PlateType, 16 Power.
const std::vector<Case>& cases()
{
    // The wet limiter at work, tremolo, "True Stereo", a pre-delay; "Length" 1, the longest
    // plate, at 44.1 and 96 kHz (its tail partitions are in the renders from the click on).
    static const std::vector<Case> list = {
        {"solid_44100", {"solid"},
         {217088, 1.6956407362191004,
          {2.0270132904711571, 3.0024888950038204, -0.33544570619702885, -0.81842973220281257,
           0.80527497361039113, -0.59097760167492275, -1.6833893149720063, 2.8796943144382374,
           2.5151007144741819, -1.3175730275330415, -0.10872902771210351, -1.0330676864027524,
           -1.9338392471265426, -0.20576916300069875, 3.0674858960780358, 0.13155490553794491,
           -2.4986435390484751, -0.4230574351141223, 0.14125086519938967, -1.0664522691795848,
           1.1296258174891496, -1.2378098647503468, 1.1749498721000009, 1.4616293547940202,
           0.19749549269523131, 0.31795079561374562, 1.520064302668088, 0.23609500972583708,
           -0.056895464369231971, -0.77993618445740409, 1.708390672672687, -2.5044816802435776}}},
        {"solid_48000", {"solid", "--rate", "48000"},
         {232448, 2.4117920507735229,
          {1.5257374127313272, -0.38123495511512451, 0.61345757754585095, 0.54003331040758418,
           2.9197414200166296, 1.7615227327844925, 0.0112647590416044, -0.38621316549367768,
           1.9063852128683316, 0.083334315348826071, -1.7649275038350867, -3.0106960253937087,
           -1.5407996910919022, -2.0244292217497231, 0.73320866070378654, 0.11230735731375974,
           -2.6757361987508022, 0.67651581566174623, 0.76479444481331782, 1.6814736171591473,
           -0.0090091005977169791, -2.3907203858538191, -0.80658029735122538, 0.78149534798938214,
           0.68962998279013721, -0.592938031412516, -0.42878962113405328, -1.9615608595360103,
           0.5356601887241309, -1.698353855495077, 1.265731795246869, -3.3928912162257063}}},
        {"solid_96000", {"solid", "--rate", "96000"},
         {424960, 14.532012452244048,
          {-4.7028104787686171, 1.5512433230008362, -2.3256961444377788, -6.0989008803444236,
           -3.6554988728673194, 4.3206617498314248, -2.4887778771190945, 7.1182675557337536,
           2.1654872301166233, -8.338782724988242, -5.3447234032869311, 9.9234128144648892,
           -2.6129724237988601, 0.76136780623010303, -0.91577549778479961, -8.785748407517243,
           2.1542824155021041, 2.6994982334527915, 4.4857620404599707, -6.7820943213094438,
           -4.7094997314351605, -0.60361926092220552, -3.8409659972841146, 3.259679374810041,
           -3.9031225041138287, 2.642367953466751, -1.8339472512861414, -0.35573749871933941,
           1.228183604279435, -3.0212509138372443, 0.035731906107318669, -2.4636184553874712}}},
        {"solid_limiter_tremolo",
         {"solid", "--level", "100", "--set", "0=1", "--set", "1=1", "--set", "11=1", "--set", "12=0.2",
          "--set", "13=0", "--set", "10=0.8", "--set", "9=0.9", "--set", "5=0.2"},
         {217088, 145442.48907793948,
          {698.87500037736481, -301.80051054622231, 370.98864628611398, -198.56194288641433,
           950.24439081418859, -125.86285765968138, 931.64673715254071, -142.40345663177726,
           444.53243428146902, 264.03647822600863, -241.17662263639841, 50.226742745087776,
           -29.653219446078129, 63.01420308012159, -290.41862664358496, -401.16998631103138,
           -124.64589888661514, -306.85537809418611, -16.128234134620353, -315.95434864656374,
           196.55640936033205, -986.17531710745584, -0.49869476375294253, 465.11897387917224,
           -179.37854633994056, 314.22419196649366, -153.25365695855913, -145.1623695004788,
           -343.40926049395273, 16.222799807111773, -417.01437124459653, -536.34417585589949}}},
        {"solid_long_44100", {"solid", "--set", "6=1"},
         {217088, 77.879344157639437,
          {-6.819104836433608, 8.8911795535193576, -7.3046600986303787, -2.3439874428433498,
           0.84588501827452056, -4.5919508519321255, -19.355926205309615, 10.041972132370738,
           -1.7036598770851885, -13.727386511607154, 4.3354267679444458, -7.2095928102633486,
           -8.2456756065261505, -5.8841176131509485, 10.377723844010632, 6.3645231133797147,
           -3.1197031170496778, 15.237967804997664, -2.7217306485116826, -7.3950147824211676,
           -9.0333685733247329, 7.9391965477835953, 1.8564424695133894, -3.2369327560550367,
           -4.0996884046339357, -8.2100708253036991, 0.92193812397036368, 2.3245231708239835,
           10.140620496950799, -0.70353559397316001, -0.10255153204153622, 1.2766229955503672}}},
        {"solid_long_96000", {"solid", "--rate", "96000", "--set", "6=1"},
         {424960, 530.36871146925057,
          {1.5925954198873562, -3.0526296080729054, 7.1097930023683418, -8.9359300221341122,
           -35.205843774695879, 48.81547805444265, 3.2295398830155833, 30.240724981276031,
           6.8457982140757139, -16.850597089061107, 2.5234056045923055, 41.376292992131653,
           -13.855682078784682, -6.3235005616897517, 31.531154825732727, -21.325600848455515,
           -11.910103058381885, -8.7231569628354784, 47.182593830071511, -11.787117234208019,
           -22.013807159273661, 3.3482072602076194, 0.8927472241067349, 13.91831134777221,
           -35.205213550532029, 6.9987605993270741, 0.83469932011701786, 17.980472745680956,
           21.725601484442706, -21.135126825663686, -8.6951463620780274, -20.978400822102486}}},
    };
    return list;
}

} // namespace

TEST(FingerprintConvolver, EveryCaseEqualsTheReferenceWithinRounding)
{
    const std::vector<FingerprintRender> renders = renderFingerprints("convolver-", cases());
    for (size_t i = 0; i < renders.size(); i++) {
        const Case& c = cases()[i];
        SCOPED_TRACE(c.name);
        if (!renders[i].ok)
            continue;
        const Sketch got = sketchOf(readRawFloats(renders[i].output));
        const Sketch& want = c.reference;

        // The measured sketch, in the form of the stored table.
        std::printf("        {\"%s\", {", c.name);
        for (size_t a = 0; a < c.args.size(); a++)
            std::printf("%s\"%s\"", a ? ", " : "", c.args[a].c_str());
        std::printf("},\n         {%zu, %.17g,\n          {", got.samples, got.energy);
        for (int j = 0; j < kRows; ++j)
            std::printf("%s%.17g", j == 0 ? "" : j % 4 == 0 ? ",\n           " : ", ", got.products[j]);
        std::printf("}}},\n");

        EXPECT_EQ(got.samples, want.samples);
        if (got.samples != want.samples || !(want.energy > 0.0))
            continue;
        double residual = 0.0;
        for (int j = 0; j < kRows; ++j)
            residual += (got.products[j] - want.products[j]) * (got.products[j] - want.products[j]);
        residual /= kRows;
        const double db = 10.0 * std::log10(residual / want.energy + 1e-300);
        std::printf("        // residual %.1f dB\n", db);
        EXPECT_LT(db, -120.0) << "the render differs from the reference beyond rounding (kept in "
                              << renders[i].output << ")";
        if (db < -120.0)
            std::remove(renders[i].output.c_str());
    }
}
