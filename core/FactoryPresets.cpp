/*
 * Holds the factory presets as a constant table and answers lookups into it: by position, by name
 * ignoring case, and by key matched exactly. The entry constants turn each selector's entry number
 * into the normalised value a menu choice stores, so a preset's selector fields decode to the same
 * entries the editor's menus would give. Each finder scans the table in order, returns the first
 * match, and returns -1 for a null argument or no match.
 */
#include "core/FactoryPresets.h"

#include <cstring>
#include <strings.h>

namespace {

// A menu entry's value, as the editor writes it (entry × 0.1 in single precision).
constexpr float entry(int e)
{
    // Computed in float, as selectorValue in Parameters.cpp does, so entry(3) holds the same value
    // a menu choice of entry 3 stores; selectorIndex then adds 0.03 before truncating, so a
    // product a hair under 3 still reads back as 3.
    return (float)e * 0.1f;
}

// Menu entries by name, for the table below.
constexpr float kStereoMonoStereo = entry(0), kSplitStereo = entry(1), kTrueStereo = entry(2),
                kCrossSplit = entry(3), kFollowTheSource = entry(5);
// ModMode entries, read back through modulationSelector's plain truncation rather than the nudged
// one; Mode's entry 4, "Panned (Width) Mono", has no constant because no preset uses it.
constexpr float kAmplitude = entry(0), kFrequency = entry(1), kPhase = entry(2), kPan = entry(3);
// Plate entries, in the order of the plate list in Parameters.cpp.
constexpr float kStandardSteel = entry(0), kThickSteel = entry(1), kThinIron = entry(2), kThinBrass = entry(3),
                kElastic = entry(4);
// Input stage entries: 0 is the tube stage, 1 the clean solid-state gain.
constexpr float kTube = entry(0), kSolid = entry(1);
// Power is a switch, decoded as below 0.5 Off and otherwise On, so it takes 1.0 rather than
// entry(1), whose 0.1 would read as Off.
constexpr float kOn = 1.0f;

// Levels: a send preset (Mix 1) returns pink noise about 3 dB below the level it was given;
// an insert (a lower Mix, Volume 0.8) puts the reverberation 10 to 12 dB under the dry
// signal. "Volume" balances the materials, lengths and filters to those levels. RT60: the
// renderer's measurement of the preset's impulse response (lustrana-render --preset NAME
// --ir FILE: T30 on the energy decay, the mean of both channels, 44.1 kHz).
const FactoryPreset kPresets[] = {
    // key, name, description,
    // {Gain, Volume, Width, Hipass, Lowpass, PreDel, Length, Sound, Tune, ModVel, ModAmp, Mix,
    //  Mode, ModMode, PlateType, InputStage, Power}, RT60
    {"classic-steel-send", "Classic Steel Send",
     "The all-round standard steel plate for a send: open, wide, a touch of chorus.",
     {0.8f, 0.39f, 1.0f, 0.1f, 0.6f, 0.1f, 0.5f, 0.3f, 0.6f, 0.3f, 0.0f, 1.0f,
      kSplitStereo, kPhase, kStandardSteel, kSolid, kOn}, 1.70f},
    {"vocal-plate", "Vocal Plate",
     "Smooth steel with 60 ms of pre-delay that keeps the words clear; tube input, gentle chorus.",
     {0.8f, 0.54f, 0.9f, 0.1f, 0.55f, 0.3f, 0.4f, 0.35f, 0.6f, 0.25f, 0.0f, 1.0f,
      kSplitStereo, kPhase, kStandardSteel, kTube, kOn}, 1.38f},
    {"snare-plate", "Snare Plate",
     "Short, bright thick-steel splash for snares and claps, its ring tuned high; no modulation.",
     {0.85f, 0.59f, 1.0f, 0.12f, 0.7f, 0.05f, 0.45f, 0.55f, 0.75f, 0.4f, 0.0f, 1.0f,
      kSplitStereo, kAmplitude, kThickSteel, kSolid, kOn}, 0.81f},
    {"bright-brass", "Bright Brass",
     "Thin brass opened up as far as it goes, true stereo: horns, strings and keys on a send.",
     {0.9f, 0.72f, 1.0f, 0.15f, 0.95f, 0.1f, 0.55f, 0.3f, 0.9f, 0.3f, 0.0f, 1.0f,
      kTrueStereo, kAmplitude, kThinBrass, kSolid, kOn}, 1.63f},
    {"dark-thick-steel", "Dark Thick Steel",
     "Heavy, dark thick steel through the tube stage with the lows kept: pads, bass and slow songs.",
     {0.9f, 0.39f, 0.8f, 0.03f, 0.2f, 0.05f, 0.9f, 0.6f, 0.2f, 0.2f, 0.0f, 1.0f,
      kSplitStereo, kPhase, kThickSteel, kTube, kOn}, 1.55f},
    {"long-elastic-shimmer", "Long Elastic Shimmer",
     "A long elastic plate with a high ring and a slow, deep chorus: shimmering tails for pads.",
     {0.75f, 0.48f, 1.0f, 0.15f, 0.85f, 0.15f, 0.95f, 0.2f, 0.9f, 0.35f, 0.6f, 1.0f,
      kTrueStereo, kFrequency, kElastic, kSolid, kOn}, 3.11f},
    {"tube-warmth-send", "Tube Warmth Send",
     "The tube stage at full gain into a round steel plate with softened highs.",
     {1.0f, 0.37f, 0.85f, 0.08f, 0.4f, 0.1f, 0.55f, 0.45f, 0.35f, 0.3f, 0.0f, 1.0f,
      kSplitStereo, kPhase, kStandardSteel, kTube, kOn}, 1.87f},
    {"short-iron-room", "Short Iron Room",
     "A tight, dense thin-iron ambience as an insert: a small room for any track.",
     {0.8f, 0.8f, 0.7f, 0.1f, 0.6f, 0.0f, 0.08f, 0.5f, 0.5f, 0.4f, 0.0f, 0.39f,
      kTrueStereo, kAmplitude, kThinIron, kSolid, kOn}, 0.36f},
    {"thick-drum-ambience", "Thick Drum Ambience",
     "Short cross-split thick steel as an insert on a drum bus or room microphones.",
     {0.8f, 0.8f, 1.0f, 0.06f, 0.5f, 0.0f, 0.25f, 0.7f, 0.4f, 0.4f, 0.0f, 0.25f,
      kCrossSplit, kAmplitude, kThickSteel, kSolid, kOn}, 0.48f},
    {"narrow-guitar-plate", "Narrow Guitar Plate",
     "A narrow plate fed in mono with 80 ms of pre-delay, as an insert behind an electric guitar.",
     {0.8f, 0.8f, 0.15f, 0.12f, 0.5f, 0.4f, 0.3f, 0.4f, 0.55f, 0.3f, 0.0f, 0.35f,
      kStereoMonoStereo, kAmplitude, kStandardSteel, kTube, kOn}, 1.05f},
    {"acoustic-brass-insert", "Acoustic Brass Insert",
     "Warm, short brass through the tube stage, as an insert on acoustic guitar or piano.",
     {0.8f, 0.8f, 0.8f, 0.1f, 0.7f, 0.1f, 0.3f, 0.35f, 0.7f, 0.3f, 0.0f, 0.39f,
      kTrueStereo, kAmplitude, kThinBrass, kTube, kOn}, 0.93f},
    {"piano-plate", "Piano Plate",
     "Long true-stereo steel with the lows kept and a light chorus, for piano and keys on a send.",
     {0.7f, 0.41f, 1.0f, 0.05f, 0.5f, 0.1f, 0.7f, 0.5f, 0.45f, 0.25f, 0.25f, 1.0f,
      kTrueStereo, kFrequency, kStandardSteel, kSolid, kOn}, 2.32f},
    {"endless-steel-wash", "Endless Steel Wash",
     "The longest standard steel plate, open and wide: ambient washes and big endings.",
     {0.7f, 0.33f, 1.0f, 0.12f, 0.6f, 0.2f, 1.0f, 0.3f, 0.6f, 0.3f, 0.0f, 1.0f,
      kSplitStereo, kPhase, kStandardSteel, kSolid, kOn}, 3.26f},
    {"dark-iron-hall", "Dark Iron Hall",
     "Long, dark and dense thin iron with 50 ms of pre-delay: a hall behind strings and choirs.",
     {0.8f, 0.52f, 1.0f, 0.05f, 0.3f, 0.25f, 0.85f, 0.5f, 0.5f, 0.2f, 0.0f, 1.0f,
      kTrueStereo, kPhase, kThinIron, kTube, kOn}, 2.78f},
    {"elastic-slap-insert", "Elastic Slap Insert",
     "A short, springy elastic plate as an insert: twang for guitars, keys and percussion.",
     {0.8f, 0.8f, 0.6f, 0.15f, 0.7f, 0.15f, 0.2f, 0.3f, 0.7f, 0.4f, 0.0f, 0.28f,
      kSplitStereo, kAmplitude, kElastic, kSolid, kOn}, 0.74f},
    {"pan-drift-pad", "Pan Drift Pad",
     "Long steel whose tail drifts slowly between the speakers: pads, synths, ambient.",
     {0.8f, 0.47f, 1.0f, 0.2f, 0.6f, 0.3f, 0.8f, 0.3f, 0.6f, 0.25f, 0.7f, 1.0f,
      kTrueStereo, kPan, kStandardSteel, kSolid, kOn}, 2.51f},
    {"surf-tremolo-plate", "Surf Tremolo Plate",
     "Steel with a deep, quick tremolo on its tail, through the tube stage: surf and twang guitars.",
     {0.8f, 0.53f, 0.7f, 0.12f, 0.6f, 0.05f, 0.5f, 0.4f, 0.65f, 0.6f, 0.8f, 1.0f,
      kSplitStereo, kAmplitude, kStandardSteel, kTube, kOn}, 1.60f},
    {"wide-ambience-insert", "Wide Ambience Insert",
     "A very short cross-split steel as an insert: width and air without an audible tail.",
     {0.8f, 0.8f, 1.0f, 0.18f, 0.65f, 0.05f, 0.12f, 0.6f, 0.6f, 0.4f, 0.0f, 0.27f,
      kCrossSplit, kAmplitude, kStandardSteel, kSolid, kOn}, 0.49f},
    {"true-stereo-choir", "True Stereo Choir",
     "Long true-stereo brass through the tube stage with a light chorus: choirs and string sections.",
     {0.9f, 0.73f, 1.0f, 0.1f, 0.55f, 0.2f, 0.75f, 0.4f, 0.5f, 0.3f, 0.3f, 1.0f,
      kTrueStereo, kFrequency, kThinBrass, kTube, kOn}, 2.19f},
    {"mono-vintage-plate", "Mono Vintage Plate",
     "A single-channel plate (the same tail on both sides) through the tube stage, as old studios had.",
     {0.9f, 0.52f, 0.0f, 0.15f, 0.45f, 0.15f, 0.45f, 0.45f, 0.55f, 0.3f, 0.0f, 1.0f,
      kFollowTheSource, kAmplitude, kStandardSteel, kTube, kOn}, 1.53f},
};
// The array's size divided by one element's size: 20 for the table above, and it follows any row
// added or removed.
constexpr int kCount = (int)(sizeof kPresets / sizeof kPresets[0]);

} // namespace

int factoryPresetCount()
{
    return kCount;
}

// No bounds check: the caller keeps index within 0 … factoryPresetCount() - 1.
const FactoryPreset& factoryPreset(int index)
{
    return kPresets[index];
}

int findFactoryPreset(const char* name)
{
    // The null test sits in the loop condition, so a null name ends the loop at once and falls
    // through to -1; strcasecmp makes "vocal plate" find "Vocal Plate".
    for (int i = 0; name && i < kCount; i++)
        if (strcasecmp(kPresets[i].name, name) == 0)
            return i;
    return -1;
}

int findFactoryPresetByKey(const char* key)
{
    // Keys are compared exactly, so "Vocal-Plate" finds nothing, while "vocal-plate" finds its
    // row.
    for (int i = 0; key && i < kCount; i++)
        if (std::strcmp(kPresets[i].key, key) == 0)
            return i;
    return -1;
}
