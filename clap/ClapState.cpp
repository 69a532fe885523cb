/*
 * Packs the parameter values into a fixed little-endian byte image and unpacks them, and moves
 * that image through CLAP streams. encode writes the magic, the version, the count and each
 * float's bit pattern. decode checks every field before anything reaches the caller. write and
 * read loop over partial transfers and hand the bytes to encode and decode.
 */
#include "clap/ClapState.h"

#include <cmath>
#include <cstring>

namespace clapstate {

namespace {

constexpr char kMagic[kMagicSize] = {'L', 'u', 's', 't', 'r', 'a', 'n', 'a'};

// The least significant byte goes first, so the image is the same on any machine byte order: 1
// becomes 01 00 00 00.
void put32(uint8_t* at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        at[i] = (uint8_t)(v >> (8 * i));
}

uint32_t get32(const uint8_t* at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; i++)
        v |= (uint32_t)at[i] << (8 * i);
    return v;
}

} // namespace

void encode(const float (&values)[kNumParams], uint8_t (&bytes)[kSize])
{
    std::memcpy(bytes, kMagic, kMagicSize);
    put32(bytes + kMagicSize, kVersion);
    put32(bytes + kMagicSize + 4, kNumParams);
    for (int i = 0; i < kNumParams; i++) {
        uint32_t bits;
        std::memcpy(&bits, &values[i], sizeof bits);
        // Value i sits at byte 16 + 4i, so parameter 16 fills bytes 80 … 83, the last of the 84.
        put32(bytes + kMagicSize + 8 + 4 * i, bits);
    }
}

bool decode(const uint8_t* bytes, size_t size, float (&values)[kNumParams])
{
    if (!bytes || size != kSize || std::memcmp(bytes, kMagic, kMagicSize) != 0)
        return false;
    if (get32(bytes + kMagicSize) != kVersion || get32(bytes + kMagicSize + 4) != (uint32_t)kNumParams)
        return false;
    // Values land in taken first, so a bad value halfway through leaves the caller's values
    // unchanged.
    float taken[kNumParams];
    for (int i = 0; i < kNumParams; i++) {
        const uint32_t bits = get32(bytes + kMagicSize + 8 + 4 * i);
        std::memcpy(&taken[i], &bits, sizeof bits);
        if (!(taken[i] >= 0.0f && taken[i] <= 1.0f))  // NaN fails too
            return false;
    }
    std::memcpy(values, taken, sizeof taken);
    return true;
}

bool write(const clap_ostream_t* stream, const float (&values)[kNumParams])
{
    if (!stream || !stream->write)
        return false;
    uint8_t bytes[kSize];
    encode(values, bytes);
    size_t done = 0;
    while (done < kSize) {
        const int64_t n = stream->write(stream, bytes + done, kSize - done);
        // 0 would loop for ever: a stream that takes nothing has failed
        if (n <= 0 || (uint64_t)n > kSize - done)
            return false;
        done += (size_t)n;
    }
    return true;
}

bool read(const clap_istream_t* stream, float (&values)[kNumParams])
{
    if (!stream || !stream->read)
        return false;
    // One byte more than a state: a stream that still has one is not ours.
    uint8_t bytes[kSize + 1];
    size_t done = 0;
    // This reads up to 85 bytes: a stream that still yields that last byte gives done = 85, which
    // decode refuses because it is not kSize.
    while (done < sizeof bytes) {
        const int64_t n = stream->read(stream, bytes + done, sizeof bytes - done);
        if (n == 0)
            break;  // the end
        if (n < 0 || (uint64_t)n > sizeof bytes - done)
            return false;
        done += (size_t)n;
    }
    return decode(bytes, done, values);
}

} // namespace clapstate
