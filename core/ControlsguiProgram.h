// One program (preset) of the bank: 17 parameter values and a name.
#pragma once

#include "core/Parameters.h"

struct ControlsguiProgram {
    ControlsguiProgram();  // the defaults, named "Default"

    // The name as hosts list program `index` of the bank ("Init" is numbered: "Init 3"),
    // into kProgramNameSize characters.
    void listedName(int index, char* text) const;
    // Copies at most kProgramNameSize - 1 characters of `from` and the terminator.
    static void copyName(char* to, const char* from);

    float values[kNumParams];     // one value per parameter index
    char name[kProgramNameSize];  // zero-terminated, at most 23 characters
};
