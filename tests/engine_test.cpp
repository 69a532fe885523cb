// The engine end to end: latency, mix and power, routing, the meter, rebuild requests,
// pre-delay and ping, the limiter, sample rates and hostile input.
#include "support/Engine.h"

#include "core/InstanceRegistry.h"
#include "dsp/QS_ConvolverP.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

// "Mix" 0: the output is the raw input 2048 samples late, bit for bit, at any rate and with
// the power on or off; "Volume" does not touch the dry path.
TEST(DryPath, MixZeroAndPowerOffDelayByExactly2048)
{
    // Each rate runs three variants: "Mix" 0 with a low "Volume", then "Power" 0 and "Power" 0.49,
    // both with "Mix" 0.37 and full "Volume". The test expects all three to give the same
    // bit-exact delayed input, so 0.49 must count as off.
    for (float rate : {44100.0f, 48000.0f}) {
        for (int variant = 0; variant < 3; variant++) {
            auto fx = newInstance();
            fx->setSampleRate(rate);
            if (variant == 0) {
                fx->setParameter(kMix, 0.0f);
                fx->setParameter(kVolume, 0.13f);
            } else {
                fx->setParameter(kPower, variant == 1 ? 0.0f : 0.49f);
                fx->setParameter(kMix, 0.37f);
                fx->setParameter(kVolume, 1.0f);
            }
            StereoBuffer in = whiteNoise(9000, 0.8f);
            // Blocks of 333 samples divide neither 2048 nor 9000 (the last block is 9 samples), so
            // the delay has to hold across uneven block boundaries.
            StereoBuffer out = processBlocks(*fx, in, 333);
            // Only the left channel is checked for the 2048 samples of leading silence.
            for (size_t i = 0; i < 2048; i++)
                ASSERT_EQ(out.left[i], 0.0f);
            for (size_t i = 2048; i < in.size(); i++) {
                ASSERT_EQ(out.left[i], in.left[i - 2048]) << rate << " " << variant << " " << i;
                ASSERT_EQ(out.right[i], in.right[i - 2048]);
            }
        }
    }
}

TEST(DryPath, InPlaceProcessingMatchesOutOfPlace)
{
    auto a = newInstance();
    auto b = newInstance();
    for (auto* fx : {a.get(), b.get()})
        fx->setParameter(kMix, 0.0f);
    StereoBuffer in = whiteNoise(5000, 0.5f);
    StereoBuffer expected = processBlocks(*a, in, 256);
    StereoBuffer inPlace = in;
    // The same buffer is both input and output here. n clips the last call: 5000 = 19 × 256 + 136,
    // so it gets 136 samples. The result must equal the out-of-place render of instance a exactly.
    for (size_t s = 0; s < in.size(); s += 256) {
        int n = (int)std::min<size_t>(256, in.size() - s);
        b->processStereo(inPlace.left.data() + s, inPlace.right.data() + s, n);
    }
    EXPECT_EQ(inPlace.left, expected.left);
    EXPECT_EQ(inPlace.right, expected.right);
}

TEST(Meter, DecibelMapping)
{
    auto fx = makeEffect();
    fx->setParameter(kInputStage, 0.1f);  // solid state: feed = routed × 0.25
    fx->setParameter(kGain, 1.0f);
    fx->setParameter(kMode, 0.1f);
    auto meterFor = [&](float level) {
        StereoBuffer in(256);
        // The input is scaled by 4 so that, after the 0.25 of the solid state stage, the feed
        // level equals `level`.
        std::fill(in.left.begin(), in.left.end(), level * 4.0f);
        std::fill(in.right.begin(), in.right.end(), level * 4.0f);
        run(*fx, in, 256);
        // The reading is taken after each 256-sample run. It is linear in decibels: level 2 reads
        // 1, -36 dB reads 0.5 and -18 dB reads 0.75, so each 18 dB is a quarter of the scale and
        // -72 dB is 0.
        return *fx->getLevelToPlate();
    };
    EXPECT_NEAR(meterFor(2.0f), 1.0f, 1e-4f);
    EXPECT_NEAR(meterFor(2.0f * std::pow(10.0f, -36.0f / 20.0f)), 0.5f, 1e-3f);
    EXPECT_NEAR(meterFor(2.0f * std::pow(10.0f, -18.0f / 20.0f)), 0.75f, 1e-3f);
    EXPECT_EQ(meterFor(0.0f), 0.0f);      // silence with solid state: dither only
    // 0.0004 against 2 is about -74 dB, below the -72 dB floor, so the meter reads 0.
    EXPECT_EQ(meterFor(0.0004f), 0.0f);   // below -72 dB
    // This sets a non-zero reading first, so the next check shows the empty block resetting the
    // meter to 0 rather than an old 0 remaining.
    meterFor(1.0f);
    float* none[2] = {nullptr, nullptr};
    fx->processReplacing(none, none, 0);  // an empty block publishes 0
    EXPECT_EQ(*fx->getLevelToPlate(), 0.0f);
}

TEST(Meter, StereoToMonoWithOppositeChannelsCarriesOnlyDither)
{
    auto fx = makeEffect();
    fx->setParameter(kInputStage, 0.1f);
    fx->setParameter(kGain, 1.0f);
    fx->setParameter(kMode, 0.0f);
    StereoBuffer in = whiteNoise(2048, 0.9f);
    for (size_t i = 0; i < in.size(); i++)
        in.right[i] = -in.left[i];
    // With "Mode" 0 the opposite channels cancel, and only dither reaches the meter, which reads
    // 0. "Mode" 0.1 keeps them apart and the reading passes 0.5.
    run(*fx, in, 2048);
    EXPECT_EQ(*fx->getLevelToPlate(), 0.0f);
    fx->setParameter(kMode, 0.1f);
    run(*fx, in, 2048);
    EXPECT_GT(*fx->getLevelToPlate(), 0.5f);
}

TEST(Controls, SampleRateRatios)
{
    auto fx = makeEffect();
    fx->setSampleRate(48000.0f);
    // Both ratios are against 44100: 44100 / 48000 = 0.91875 and 48000 / 44100 ≈ 1.0884354.
    EXPECT_FLOAT_EQ(fx->getRateToRef(), 0.91875f);
    EXPECT_NEAR(fx->getRefToRate(), 1.0884354f, 1e-6f);
    fx->setSampleRate(44100.0f);
    EXPECT_EQ(fx->getRateToRef(), 1.0f);
    EXPECT_EQ(fx->getRefToRate(), 1.0f);
    // rates that are no rate are ignored
    for (float bad : {0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(), INFINITY}) {
        // After each rejected rate the ratio stays at 1, from the last valid rate of 44100.
        fx->setSampleRate(bad);
        EXPECT_EQ(fx->getRateToRef(), 1.0f);
    }
}

TEST(Controls, PreDelayInSamples)
{
    auto fx = makeEffect();
    fx->setParameter(kPreDel, 1.0f);
    StereoBuffer in(16);
    // A run follows each change because the pre-delay is recalculated during a block.
    run(*fx, in);
    EXPECT_EQ(fx->getPreDelaySamples(), 8819);
    fx->setSampleRate(48000.0f);
    run(*fx, in);
    // The result is truncated: 8819 × 1.0884354 ≈ 9598.9, which gives 9598.
    EXPECT_EQ(fx->getPreDelaySamples(), 9598);
    fx->setSampleRate(384000.0f);
    run(*fx, in);
    EXPECT_EQ(fx->getPreDelaySamples(), (int)(fx->getRefToRate() * 1.0f * 8819.0f));
    // At 384 kHz, 8819 × 8.7075 ≈ 76791 samples must still fit the pre-delay buffer.
    EXPECT_LT(fx->getPreDelaySamples(), Controlsgui::kPreDelayCapacity);
}

TEST(Controls, FirstBlockRequestsAnImpulseOfTheDefaultLength)
{
    auto fx = makeEffect();
    EXPECT_FALSE(fx->rebuildPending());
    StereoBuffer in(0);
    float* none[2] = {nullptr, nullptr};
    fx->processReplacing(none, none, 0);  // a block of no samples still runs the control update
    EXPECT_TRUE(fx->rebuildPending());
    // The default "Length" is 0.5, so the request is 0.5 × 310000 + 11025 = 166025 samples.
    EXPECT_EQ(fx->getImpulseLength(), (int)(0.5f * 310000.0f + 11025.0f));
}

TEST(Controls, ImpulseLengthFollowsTheRateAndIsBounded)
{
    auto fx = makeEffect();
    fx->setSampleRate(384000.0f);
    fx->setParameter(kLength, 1.0f);
    float* none[2] = {nullptr, nullptr};
    fx->processReplacing(none, none, 0);
    // The test expects the length to be clamped to the convolver's capacity at a high rate with
    // full "Length".
    EXPECT_EQ(fx->getImpulseLength(), QS_ConvolverP::kImpulseCapacity);
}

TEST(Registry, TwentySlotsThenUnregistered)
{
    int before = InstanceRegistry::count();
    // The registry must be empty at the start, so no instance may outlive an earlier test in the
    // same process.
    ASSERT_EQ(before, 0);
    std::vector<std::unique_ptr<Controlsgui>> fx;
    // Of 21 instances, only the first 20 get slots. The 21st is unregistered, with slot -1.
    for (int i = 0; i < 21; i++)
        fx.push_back(makeEffect());
    EXPECT_EQ(InstanceRegistry::count(), 20);
    EXPECT_TRUE(InstanceRegistry::timerRunning());
    for (int i = 0; i < 20; i++) {
        EXPECT_TRUE(fx[i]->isRegistered());
        EXPECT_EQ(fx[i]->getRegistrySlot(), i);
    }
    EXPECT_FALSE(fx[20]->isRegistered());
    EXPECT_EQ(fx[20]->getRegistrySlot(), -1);

    // Removing slot 5 moves slots 6 … 19 down to 5 … 18 and leaves slot 19 free. A new instance
    // then takes it.
    fx[5].reset();  // later entries move down
    for (int i = 6; i < 20; i++)
        EXPECT_EQ(fx[i]->getRegistrySlot(), i - 1);
    for (int i = 0; i < 19; i++)
        EXPECT_NE(InstanceRegistry::entry(i), nullptr);
    EXPECT_EQ(InstanceRegistry::entry(19), nullptr);
    fx.push_back(makeEffect());
    EXPECT_TRUE(fx.back()->isRegistered());
    EXPECT_EQ(fx.back()->getRegistrySlot(), 19);

    // Destroying every instance empties the registry and stops the shared timer.
    fx.clear();
    EXPECT_EQ(InstanceRegistry::count(), 0);
    EXPECT_FALSE(InstanceRegistry::timerRunning());
}

// A block of NaN, of infinities, of 1e30: the output is finite at once, and the dry path
// carries on unharmed afterwards.
TEST(HostileInput, NonFiniteAndHugeSamplesNeverPoisonTheOutput)
{
    auto fx = newInstance();
    fx->setParameter(kMix, 0.5f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The left channel gets the hostile value and the right its negation, 1024 samples in
    // 512-sample blocks. Every output sample must be finite at once.
    for (float bad : {nan, INFINITY, -INFINITY, 1e30f, -1e30f}) {
        StereoBuffer in(1024);
        std::fill(in.left.begin(), in.left.end(), bad);
        std::fill(in.right.begin(), in.right.end(), -bad);
        StereoBuffer out = processBlocks(*fx, in, 512);
        for (size_t i = 0; i < out.size(); i++)
            ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << bad;
    }
    StereoBuffer in = whiteNoise(20000, 0.5f);
    StereoBuffer out = processBlocks(*fx, in, 512);
    for (size_t i = 0; i < out.size(); i++)
        ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i]));
    // once the hostile samples have left the dry ring, the dry half is the input again
    for (size_t i = 4096; i < in.size(); i++)
        ASSERT_NEAR(out.left[i], 0.5f * in.left[i - 2048], 1.0f);
}

TEST(HostileInput, ParameterValuesOutsideTheRangeKeepTheOutputFinite)
{
    auto fx = newInstance();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    StereoBuffer in = whiteNoise(4096, 0.5f);
    // Every parameter gets the same out-of-range value at once, -0.0 included, before each
    // 4096-sample render.
    for (float v : {nan, INFINITY, -INFINITY, -1e9f, 1e9f, -0.0f, 2.0f, -1.0f}) {
        for (int p = 0; p < kNumParams; p++)
            fx->setParameter(p, v);
        StereoBuffer out = processBlocks(*fx, in, 512);
        for (size_t i = 0; i < out.size(); i++)
            ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << v;
    }
}

} // namespace
