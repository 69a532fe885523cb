// The plug-in's sound, bit for bit: a fixed programme rendered through the built plug-in by
// lustrana-fingerprint, each case in a fresh process, must hash to what the reference build
// rendered. What is left here is the dry path: any change in the kind or order of its
// single-precision operations shows up in these hashes. The cases through the tube stage are
// fingerprint_tube_test's (since the stage's arithmetic was reordered for speed, they are held
// to the reference's sound rather than its bits), those through the convolver
// fingerprint_convolver_test's (since its transform was rewritten, they are held to the
// reference's output within rounding).
//
// The stored hash comes from the engine as it was before its speed work (the chain computed
// sample by sample, in the plain operation order).
//
// LUSTRANA_FINGERPRINT_PLUGIN=PATH renders the cases through another build instead (to make
// new hashes from a reference build: the test prints what it got).
#include "support/fingerprint_renders.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    std::vector<std::string> args;   // after PLUGIN.so OUT.raw
    const char* hash;                // FNV-1a, 64 bits, of the raw output
};

// Parameter indices: 0 Gain, 1 Volume, 2 Width, 3 Hipass, 4 Lowpass, 5 PreDel, 6 Length,
// 9 ModVel, 10 ModAmp, 11 Mix, 12 Mode, 13 ModMode, 14 PlateType, 16 Power.
const std::vector<Case>& cases()
{
    static const std::vector<Case> list = {
        // "Cross Split Stereo" with the power off: the delayed dry signal alone.
        {"solid_cross_power_off", {"solid", "--set", "12=0.3", "--set", "16=0"}, "e2434e9a45947e70"},
    };
    return list;
}

std::string hashOf(const std::string& path, size_t& bytes)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes = data.size();
    uint64_t h = 14695981039346656037ull;
    for (char c : data) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, h);
    return text;
}

} // namespace

TEST(Fingerprint, EveryCaseRendersTheReferenceBits)
{
    const std::vector<FingerprintRender> renders = renderFingerprints("", cases());
    for (size_t i = 0; i < renders.size(); i++) {
        const Case& c = cases()[i];
        const std::string& output = renders[i].output;
        size_t bytes = 0;
        const std::string got = hashOf(output, bytes);
        std::printf("%-26s %s  (%zu bytes)\n", c.name, got.c_str(), bytes);
        const std::string want = c.hash;
        EXPECT_EQ(got, want) << c.name << ": the render differs from the reference (kept in " << output << ")";
        if (got == want)
            std::remove(output.c_str());
    }
}
