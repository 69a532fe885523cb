// Fuzz target: the CLAP state a host hands to load, through a stream that gives 1 to 8 bytes
// per call and may fail where it should end. Whatever comes in, the load either refuses it and
// leaves the values as they were, or takes exactly the bytes a save of those values writes,
// with every value within 0 … 1.
#include "clap/ClapState.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct Stream {
    const uint8_t* data;
    size_t size;
    size_t chunk;
    bool failAtEnd;
    size_t at = 0;
};

int64_t streamRead(const clap_istream_t* s, void* buffer, uint64_t size)
{
    auto* in = static_cast<Stream*>(s->ctx);
    if (in->at >= in->size)
        return in->failAtEnd ? -1 : 0;
    size_t n = in->size - in->at;
    if (n > in->chunk)
        n = in->chunk;
    if (n > size)
        n = (size_t)size;
    std::memcpy(buffer, in->data + in->at, n);
    in->at += n;
    return (int64_t)n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // the first byte shapes the stream, the rest is what it carries
    Stream stream{data + 1, size - 1, (size_t)(data[0] & 7) + 1, (data[0] & 8) != 0};
    const clap_istream_t istream = {&stream, streamRead};
    float values[kNumParams], before[kNumParams];
    for (int i = 0; i < kNumParams; i++)
        values[i] = before[i] = 0.25f + 0.03f * (float)i;
    const bool taken = clapstate::read(&istream, values);
    if (!taken) {
        if (std::memcmp(values, before, sizeof values) != 0)
            std::abort();  // a refused state changed something
        return 0;
    }
    uint8_t again[clapstate::kSize];
    clapstate::encode(values, again);
    if (stream.size != clapstate::kSize || std::memcmp(again, stream.data, clapstate::kSize) != 0)
        std::abort();  // taken, but not exactly what a save writes
    for (float v : values)
        if (!(v >= 0.0f && v <= 1.0f))
            std::abort();
    return 0;
}
