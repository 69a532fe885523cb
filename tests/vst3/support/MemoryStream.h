// An IBStream over bytes in memory, as hosts hand a plug-in its saved state. Header only: the
// test host and the fuzz target both use it.
#pragma once

#include "pluginterfaces/base/ibstream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// Serves a byte vector as an IBStream. Reads and writes start at position and advance it, and a
// write past the end grows the vector. seek may move position beyond the end, and a later read
// there finds no bytes. A positive chunkLimit makes reads return short counts, so a reader must
// loop until it has all it asked for. addRef and release do nothing, so the stream lives as long
// as its owner keeps it.
class MemoryStream : public Steinberg::IBStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8_t> bytes) : data(std::move(bytes)) {}
    virtual ~MemoryStream() = default;

    std::vector<uint8_t> data;     // the stream's bytes
    int64_t position = 0;          // where the next read or write starts
    int32_t chunkLimit = 0;        // > 0: no read hands over more than this many bytes at once

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        // Answers only for FUnknown and IBStream and hands out this without counting a reference.
        if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown_iid) ||
            Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::IBStream_iid)) {
            *obj = this;
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    // Lives on the caller's stack.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
    {
        if (numBytes < 0 || !buffer)
            return Steinberg::kInvalidArgument;
        // Past the end, data.size() - position is negative, and the clamp to 0 below turns that
        // into an empty read.
        int64_t n = std::min<int64_t>(numBytes, (int64_t)data.size() - position);
        if (chunkLimit > 0)
            n = std::min<int64_t>(n, chunkLimit);
        n = std::max<int64_t>(n, 0);
        if (n > 0)
            std::memcpy(buffer, data.data() + position, (size_t)n);
        position += n;
        if (numBytesRead)
            *numBytesRead = (Steinberg::int32)n;
        // An empty read at or past the end returns kResultFalse, while a request for zero bytes
        // returns kResultOk.
        return n > 0 || numBytes == 0 ? Steinberg::kResultOk : Steinberg::kResultFalse;
    }

    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override
    {
        if (numBytes < 0 || !buffer)
            return Steinberg::kInvalidArgument;
        // resize zero-fills any gap left by seeking past the end before the write.
        if ((size_t)(position + numBytes) > data.size())
            data.resize((size_t)(position + numBytes));
        std::memcpy(data.data() + position, buffer, (size_t)numBytes);
        position += numBytes;
        if (numBytesWritten)
            *numBytesWritten = numBytes;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        // Any mode other than set or current counts from the end, so pos 0 with the end mode lands
        // at data.size().
        int64_t base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (int64_t)data.size();
        // A negative target is refused and leaves position unchanged.
        if (base + pos < 0)
            return Steinberg::kResultFalse;
        position = base + pos;
        if (result)
            *result = position;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override
    {
        if (pos)
            *pos = position;
        return Steinberg::kResultOk;
    }
};
