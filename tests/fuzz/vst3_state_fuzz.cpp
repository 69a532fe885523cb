// Fuzz target: the VST3 plug-in's setState and setComponentState with arbitrary bytes, handed
// over in pieces of arbitrary size as hosts' streams may. Whatever comes in: no crash; a
// refused stream changes nothing (the state saved afterwards is the one before); an
// accepted one is a state exactly as the plug-in writes it; both calls agree.
#include "tests/vst3/support/MemoryStream.h"
#include "vst3/Vst3Plugin.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One instance for the run: making an engine takes longer than many inputs.
    static Vst3Plugin* plugin = Vst3Plugin::create();
    if (!plugin)
        __builtin_trap();
    MemoryStream before;
    if (plugin->getState(&before) != Steinberg::kResultOk)
        __builtin_trap();

    const std::vector<uint8_t> bytes(data, data + size);
    MemoryStream stream(bytes);
    stream.chunkLimit = size > 0 ? data[size / 2] % 9 : 0;  // 0: all at once
    const Steinberg::tresult taken = plugin->setState(&stream);
    MemoryStream after;
    plugin->getState(&after);
    if (taken == Steinberg::kResultOk ? after.data != bytes : after.data != before.data)
        __builtin_trap();

    MemoryStream again(bytes);
    const Steinberg::tresult followed = plugin->setComponentState(&again);
    if ((followed == Steinberg::kResultOk) != (taken == Steinberg::kResultOk))
        __builtin_trap();
    return 0;
}
