// The state a VST3 host saves for an instance (IComponent::getState / setState): a tag, a
// version and the 17 parameter values, nothing else (the engine keeps no other state).
//
// Layout, all little-endian:
//   bytes 0..3   "LsV3"        what this is
//   bytes 4..7   uint32 version
//   version 1: bytes 8..75 the 17 values as IEEE 754 single-precision floats, in index order;
//              76 bytes in all.
//
// How it evolves: a version is never changed once released. A later release that must save
// more (another parameter, the program names) writes the next version number, whose layout
// is the previous one with its fields appended; its reader still reads every earlier version,
// so that sessions saved with this one keep loading. A version this build does not know (a
// session from a later release) is refused rather than read in part.
#pragma once

#include "core/Parameters.h"
#include "vst3/Vst3Interfaces.h"

#include <cstddef>
#include <cstdint>

namespace vst3state {

constexpr uint32_t kVersion = 1;       // the version this build writes
constexpr size_t kSizeV1 = 8 + 4 * kNumParams;
constexpr size_t kMaxSize = kSizeV1;   // the longest state this build reads

// The bytes of version kVersion for these values.
void encode(const float (&values)[kNumParams], uint8_t (&bytes)[kSizeV1]);
// Values from a state's bytes; false (values untouched) unless the bytes are exactly one state
// of a known version whose values are all finite.
bool decode(const uint8_t* bytes, size_t size, float (&values)[kNumParams]);

// Through a host's stream, from its current position. read refuses a stream whose bytes do
// not end with the state (it reads at most one byte past the longest state).
bool write(Steinberg::IBStream* stream, const float (&values)[kNumParams]);
bool read(Steinberg::IBStream* stream, float (&values)[kNumParams]);

} // namespace vst3state
