/*
 * Fills a program with every parameter's default and the name "Default", and writes the name as
 * hosts list it, numbering an "Init" program by its one-based bank position.
 */
#include "core/ControlsguiProgram.h"

#include <cstdio>
#include <cstring>

ControlsguiProgram::ControlsguiProgram()
{
    for (int i = 0; i < kNumParams; i++)
        values[i] = kParameters[i].defaultValue;
    std::memset(name, 0, sizeof(name));
    std::strcpy(name, "Default");
}

void ControlsguiProgram::listedName(int index, char* text) const
{
    if (std::strcmp(name, "Init") == 0) {
        char numbered[64];
        std::snprintf(numbered, sizeof(numbered), "%s %d", name, index + 1);
        copyName(text, numbered);
    } else {
        std::strcpy(text, name);
    }
}

void ControlsguiProgram::copyName(char* to, const char* from)
{
    // Cutting at kProgramNameSize - 1 leaves room for the terminator, so `to` never receives more
    // than kProgramNameSize bytes.
    const size_t n = strnlen(from, kProgramNameSize - 1);
    std::memcpy(to, from, n);
    to[n] = 0;
}
