// RealFft's two builds of its kernels, the portable one (the target's default vectors) and the
// AVX2 one, give the same bits in both directions, for every size the kernels serve (32 and
// up) and for transforms run in pieces. (Their correctness against a naive DFT is
// dsp_fft_test's business.) Where the processor has no AVX2, the chosen kernels are the
// portable ones and only that is checked.
#include "dsp/CpuFeatures.h"
#include "dsp/RealFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

TEST(RealFftBuilds, PortableAndAvx2KernelsGiveTheSameBits)
{
    RealFft probe(4096);
    EXPECT_EQ(probe.usesAvx2(), cpuHasAvx2());
    if (!cpuHasAvx2())
        GTEST_SKIP() << "no AVX2 here: the portable kernels are the ones in use";

    std::mt19937 gen(4);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    for (int n = 32; n <= 65536; n *= 2) {
        SCOPED_TRACE(testing::Message() << "N = " << n);
        // noise, and a row with a wide range of magnitudes (denormal-free)
        for (int kind = 0; kind < 2; ++kind) {
            std::vector<float> x(n);
            for (int i = 0; i < n; ++i)
                x[i] = kind == 0 ? d(gen) : d(gen) * std::ldexp(1.0f, static_cast<int>(gen() % 60) - 30);
            RealFft fft(n);
            const RealFftPlan& plan = fft.kernelPlan();
            const int pieces = fft.pieces();
            std::vector<float> f1(n), f2(n), y1(n), y2(n);
            realFftForwardAvx2(plan, f1.data(), x.data(), x.data() + n / 2, 0, pieces);
            realFftForwardPortable(plan, f2.data(), x.data(), x.data() + n / 2, 0, pieces);
            ASSERT_EQ(0, std::memcmp(f1.data(), f2.data(), sizeof(float) * n)) << "forward";
            realFftInverseAvx2(plan, f1.data(), y1.data(), 0, pieces);
            realFftInversePortable(plan, f1.data(), y2.data(), 0, pieces);
            ASSERT_EQ(0, std::memcmp(y1.data(), y2.data(), sizeof(float) * n)) << "inverse";

            // one piece at a time, the builds taking turns
            for (int p = 0; p < pieces; ++p)
                (p & 1 ? realFftForwardAvx2 : realFftForwardPortable)(plan, f2.data(), x.data(), x.data() + n / 2,
                                                                      p, p + 1);
            ASSERT_EQ(0, std::memcmp(f1.data(), f2.data(), sizeof(float) * n)) << "forward in pieces";
            for (int p = 0; p < pieces; ++p)
                (p & 1 ? realFftInversePortable : realFftInverseAvx2)(plan, f1.data(), y2.data(), p, p + 1);
            ASSERT_EQ(0, std::memcmp(y1.data(), y2.data(), sizeof(float) * n)) << "inverse in pieces";
        }
    }
}
