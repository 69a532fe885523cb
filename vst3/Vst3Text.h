// Text between the engine's 8-bit strings and VST3's UTF-16 ones (String128 and the like).
#pragma once

#include "pluginterfaces/base/ftypes.h"

#include <cstddef>

namespace vst3 {

// ASCII into a UTF-16 field of `size` characters, cut to fit and terminated.
inline void toUtf16(const char* text, Steinberg::char16* field, size_t size)
{
    size_t i = 0;
    for (; text && text[i] && i + 1 < size; i++)
        field[i] = (Steinberg::char16)(unsigned char)text[i];
    field[i] = 0;
}

// ASCII into an 8-bit field of `size` bytes, cut to fit and terminated.
inline void copyText(const char* text, char* field, size_t size)
{
    size_t i = 0;
    for (; text && text[i] && i + 1 < size; i++)
        field[i] = text[i];
    field[i] = 0;
}

// UTF-16 text to 8 bits; false when it has characters outside ASCII or does not fit.
inline bool toAscii(const Steinberg::char16* text, char* out, size_t size)
{
    size_t i = 0;
    for (; text[i]; i++) {
        if (text[i] > 0x7F || i + 1 >= size)
            return false;
        out[i] = (char)text[i];
    }
    out[i] = 0;
    return true;
}

} // namespace vst3
