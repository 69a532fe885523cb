#include "core/FactoryPresets.h"

#include <strings.h>

namespace {

// Filled in by the preset library; until then there are none.
const FactoryPreset kPresets[] = {
    {"", "", {}, 0.0f},
};
constexpr int kCount = 0;

} // namespace

int factoryPresetCount()
{
    return kCount;
}

const FactoryPreset& factoryPreset(int index)
{
    return kPresets[index];
}

int findFactoryPreset(const char* name)
{
    for (int i = 0; name && i < kCount; i++)
        if (strcasecmp(kPresets[i].name, name) == 0)
            return i;
    return -1;
}
