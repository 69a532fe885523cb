// The state a CLAP host saves for a Lustrana instance: the 17 parameter values, behind a
// magic and a version.
//
//   bytes 0 … 7    "Lustrana"
//   bytes 8 … 11   version, unsigned 32-bit little-endian: 1
//   bytes 12 … 15  parameter count, unsigned 32-bit little-endian: 17
//   bytes 16 … 83  the values of parameters 0 … 16 (the ids), IEEE 754 single precision,
//                  little-endian, each finite and within 0 … 1
//
// and nothing after them. Versioning: the version rises whenever what follows it changes
// (a parameter added, a field added or reinterpreted); ids are never reused or reordered.
// A reader takes the versions it knows and refuses every other one, so an older Lustrana
// refuses a newer state instead of misreading it, and a newer one keeps reading version 1
// (a parameter it lacks gets its default). Anything else (another magic, a count other than
// the version's, a value that is not a number within 0 … 1, a stream that ends early or goes
// on) is refused as a whole: the caller's values stay as they were.
//
// Streams may take or give fewer bytes per call than asked (hosts do): both directions loop.
#pragma once

#include "core/Parameters.h"

#include <clap/stream.h>

#include <cstddef>
#include <cstdint>

namespace clapstate {

constexpr uint32_t kVersion = 1;
constexpr size_t kMagicSize = 8;
constexpr size_t kSize = kMagicSize + 4 + 4 + 4 * kNumParams;  // 84 bytes

// The bytes of a state holding these values.
void encode(const float (&values)[kNumParams], uint8_t (&bytes)[kSize]);
// The values of a state, into `values` only when the bytes are one that this version reads.
bool decode(const uint8_t* bytes, size_t size, float (&values)[kNumParams]);

// Writes the state of these values; false when the stream failed.
bool write(const clap_ostream_t* stream, const float (&values)[kNumParams]);
// Reads a whole state from the stream; `values` changes only when it returns true.
bool read(const clap_istream_t* stream, float (&values)[kNumParams]);

} // namespace clapstate
