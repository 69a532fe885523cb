/*
 * Loads the plug-in library lazily on first use and shares it, makes instances from it, and builds
 * and processes stereo test buffers; newInstance and processBlocks are how tests reach the plug-in
 * through that one library object.
 */
#include "support/Plugin.h"

#include <gtest/gtest.h>

#include <random>

VstLibrary& pluginLibrary()
{
    // A function-local static is built on the first call only, so every later call in the program
    // gets the same loaded library.
    static VstLibrary library(LUSTRANA_PLUGIN_PATH);
    return library;
}

std::unique_ptr<VstInstance> newInstance()
{
    std::unique_ptr<VstInstance> instance = pluginLibrary().instantiate();
    // EXPECT rather than ASSERT: a failure is recorded, but the null pointer is still returned to
    // the caller.
    EXPECT_NE(instance, nullptr);
    return instance;
}

StereoBuffer whiteNoise(size_t frames, float level, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(-level, level);
    StereoBuffer b(frames);
    for (size_t i = 0; i < frames; i++) {
        b.left[i] = d(gen);
        b.right[i] = d(gen);
    }
    return b;
}

StereoBuffer processBlocks(VstInstance& instance, const StereoBuffer& in, int block)
{
    StereoBuffer out(in.size());
    for (size_t start = 0; start < in.size(); start += block) {
        // The last block may be shorter: 1000 frames in blocks of 512 run as 512 and then 488.
        int n = (int)std::min<size_t>(block, in.size() - start);
        // processReplacing takes non-const float pointers, so the const input is cast to match
        // that signature.
        float* inputs[2] = {const_cast<float*>(in.left.data() + start),
                            const_cast<float*>(in.right.data() + start)};
        float* outputs[2] = {out.left.data() + start, out.right.data() + start};
        instance.processReplacing(inputs, outputs, n);
    }
    return out;
}
