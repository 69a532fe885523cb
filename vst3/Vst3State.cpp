#include "vst3/Vst3State.h"

#include <cmath>
#include <cstring>

namespace vst3state {

namespace {

constexpr uint8_t kTag[4] = {'L', 's', 'V', '3'};

void putU32(uint8_t* at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        at[i] = (uint8_t)(v >> (8 * i));
}

uint32_t getU32(const uint8_t* at)
{
    return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

} // namespace

void encode(const float (&values)[kNumParams], uint8_t (&bytes)[kSizeV1])
{
    std::memcpy(bytes, kTag, 4);
    putU32(bytes + 4, kVersion);
    for (int i = 0; i < kNumParams; i++) {
        uint32_t bits;
        std::memcpy(&bits, &values[i], 4);
        putU32(bytes + 8 + 4 * i, bits);
    }
}

bool decode(const uint8_t* bytes, size_t size, float (&values)[kNumParams])
{
    if (!bytes || size < 8 || std::memcmp(bytes, kTag, 4) != 0)
        return false;
    const uint32_t version = getU32(bytes + 4);
    // Each known version, oldest first; later ones read their own fields after these.
    if (version != 1 || size != kSizeV1)
        return false;
    float read[kNumParams];
    for (int i = 0; i < kNumParams; i++) {
        const uint32_t bits = getU32(bytes + 8 + 4 * i);
        std::memcpy(&read[i], &bits, 4);
        if (!std::isfinite(read[i]))
            return false;
    }
    std::memcpy(values, read, sizeof read);
    return true;
}

bool write(Steinberg::IBStream* stream, const float (&values)[kNumParams])
{
    if (!stream)
        return false;
    uint8_t bytes[kSizeV1];
    encode(values, bytes);
    Steinberg::int32 written = 0;
    return stream->write(bytes, (Steinberg::int32)sizeof bytes, &written) == Steinberg::kResultOk &&
           written == (Steinberg::int32)sizeof bytes;
}

bool read(Steinberg::IBStream* stream, float (&values)[kNumParams])
{
    if (!stream)
        return false;
    // Up to one byte more than the longest state: a stream that still has bytes then is no
    // state of ours. Hosts may hand the bytes over in pieces.
    uint8_t bytes[kMaxSize + 1];
    size_t size = 0;
    while (size < sizeof bytes) {
        Steinberg::int32 got = 0;
        const Steinberg::tresult r =
            stream->read(bytes + size, (Steinberg::int32)(sizeof bytes - size), &got);
        if (r != Steinberg::kResultOk || got <= 0 || (size_t)got > sizeof bytes - size)
            break;
        size += (size_t)got;
    }
    return decode(bytes, size, values);
}

} // namespace vst3state
