/*
 * Builds the format tests' input and their reference render, and compares other renders with it.
 * clickProgramme makes a fixed stereo test signal. renderVstOffline runs that signal through a new
 * VST 2.4 instance on a thread of its own, setting the sample rate, the resume and the parameter
 * values in the order the caller picks. It then walks the input in blocks that are cut short at
 * each scheduled parameter change. firstDifference compares two renders bit for bit, and
 * residualDb compares them by relative energy.
 */
#include "support/format_renders.h"

#include "core/Parameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

const Values kSolidShort = {{kLength, 0.1f}, {kInputStage, 0.1f}, {kMix, 0.6f}};
const Values kTubeShort = {{kLength, 0.15f}, {kPlateType, 0.3f}, {kMode, 0.2f}};

StereoBuffer clickProgramme(size_t frames)
{
    StereoBuffer in(frames);
    in.left[0] = in.right[0] = 0.8f;
    in.left[frames / 2] = 0.5f;
    // A fixed seed and a linear congruential step make the noise burst the same on every run. The
    // top 24 bits scaled by 2^-24 give [0, 1), which is then centred and scaled to ±0.1.
    uint32_t state = 7;
    // The burst stops at the buffer's end, so a short buffer holds less of it.
    for (size_t i = frames / 4; i < frames / 4 + 2000 && i < frames; i++) {
        state = state * 1664525u + 1013904223u;
        in.left[i] = ((float)(state >> 8) / 16777216.0f - 0.5f) * 0.2f;
        // The right channel is the left negated, so the burst is in anti-phase between the
        // channels.
        in.right[i] = -in.left[i];
    }
    return in;
}

void onFreshThread(const std::function<void()>& body)
{
    std::thread t(body);
    t.join();
}

StereoBuffer renderVstOffline(const StereoBuffer& in, const Values& values, const std::vector<ValueChange>& changes,
                              int block, float rate, ValuesAt when)
{
    StereoBuffer out(in.size());
    onFreshThread([&] {
        std::unique_ptr<VstInstance> vst = newInstance();
        // When no instance loads, nothing is rendered and out is returned as it was constructed.
        if (!vst)
            return;
        vst->processLevel = kVstProcessLevelOffline;
        vst->setSampleRate(rate);
        if (when == ValuesAt::AfterResume)
            vst->dispatch(effMainsChanged, 0, 1);
        for (const auto& [index, value] : values)
            vst->setParameter(index, value);
        if (when == ValuesAt::BeforeResume)
            vst->dispatch(effMainsChanged, 0, 1);
        size_t pos = 0, next = 0;
        while (pos < in.size()) {
            // Every change due at or before pos is applied before the block that starts there. The
            // changes must be sorted by at, and any change past the input's end is never applied.
            while (next < changes.size() && changes[next].at <= pos) {
                vst->setParameter(changes[next].index, changes[next].value);
                next++;
            }
            size_t n = std::min<size_t>(block, in.size() - pos);
            // Ends the block at the next change. For example, with block 512 and a change at 700,
            // the blocks are 0–512, 512–700 (188 samples), and then from 700 on.
            if (next < changes.size())
                n = std::min(n, changes[next].at - pos);
            // The const_cast is there because processReplacing takes non-const input pointers.
            float* inputs[2] = {const_cast<float*>(in.left.data() + pos), const_cast<float*>(in.right.data() + pos)};
            float* outputs[2] = {out.left.data() + pos, out.right.data() + pos};
            vst->processReplacing(inputs, outputs, (VstInt32)n);
            pos += n;
        }
    });
    return out;
}

size_t firstDifference(const StereoBuffer& a, const StereoBuffer& b)
{
    // Compares bit patterns rather than values, so 0.0 against -0.0 counts as a difference and
    // NaNs with the same bits match.
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        if (std::memcmp(&a.left[i], &b.left[i], sizeof(float)) != 0 ||
            std::memcmp(&a.right[i], &b.right[i], sizeof(float)) != 0)
            return i;
    return std::min(a.size(), b.size());
}

double residualDb(const StereoBuffer& a, const StereoBuffer& b)
{
    double difference = 0.0, reference = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++) {
        for (auto [x, y] : {std::pair{a.left[i], b.left[i]}, std::pair{a.right[i], b.right[i]}}) {
            difference += ((double)x - y) * ((double)x - y);
            reference += (double)y * y;
        }
    }
    // Equal signals give a fixed -300 dB instead of the log of zero.
    if (difference == 0.0)
        return -300.0;
    // The floor on reference keeps a silent b from dividing by zero, so any difference against
    // silence gives a very large positive value.
    return 10.0 * std::log10(difference / std::max(reference, 1e-300));
}
