// The module's entry points: the plug-in factory with its one class, and the Linux module
// calls ModuleEntry and ModuleExit (Ardour refuses a module without them). These three are
// all the library exports.
#include "core/PluginIdentity.h"
#include "vst3/Vst3Plugin.h"
#include "vst3/Vst3Text.h"

#include <cstring>
#include <type_traits>

using namespace Steinberg;

namespace {

class Factory : public IPluginFactory2 {
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (!obj)
            return kInvalidArgument;
        if (vst3::is(iid, FUnknown_iid) || vst3::is(iid, IPluginFactory_iid) || vst3::is(iid, IPluginFactory2_iid)) {
            *obj = static_cast<IPluginFactory2*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // One factory for the life of the module.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override
    {
        if (!info)
            return kInvalidArgument;
        *info = std::remove_pointer_t<decltype(info)>();
        vst3::copyText(kPluginVendor, info->vendor, PFactoryInfo::kNameSize);
        vst3::copyText(kPluginVendor, info->url, PFactoryInfo::kURLSize);
        info->flags = PFactoryInfo::kUnicode;
        return kResultOk;
    }

    int32 PLUGIN_API countClasses() override { return 1; }

    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override
    {
        if (index != 0 || !info)
            return kInvalidArgument;
        *info = std::remove_pointer_t<decltype(info)>();
        std::memcpy(info->cid, Vst3Plugin::kClassId, sizeof(TUID));
        info->cardinality = PClassInfo::kManyInstances;
        vst3::copyText(kVstAudioEffectClass, info->category, PClassInfo::kCategorySize);
        vst3::copyText(kPluginName, info->name, PClassInfo::kNameSize);
        return kResultOk;
    }

    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override
    {
        if (index != 0 || !info)
            return kInvalidArgument;
        *info = std::remove_pointer_t<decltype(info)>();
        std::memcpy(info->cid, Vst3Plugin::kClassId, sizeof(TUID));
        info->cardinality = PClassInfo::kManyInstances;
        vst3::copyText(kVstAudioEffectClass, info->category, PClassInfo::kCategorySize);
        vst3::copyText(kPluginName, info->name, PClassInfo::kNameSize);
        info->classFlags = 0;
        vst3::copyText("Fx|Reverb", info->subCategories, PClassInfo2::kSubCategoriesSize);
        vst3::copyText(kPluginVendor, info->vendor, PClassInfo2::kVendorSize);
        vst3::copyText(LUSTRANA_VERSION, info->version, PClassInfo2::kVersionSize);
        vst3::copyText(kVstVersionString, info->sdkVersion, PClassInfo2::kVersionSize);
        return kResultOk;
    }

    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override
    {
        if (!obj)
            return kInvalidArgument;
        *obj = nullptr;
        if (!cid || !iid || !vst3::is(cid, Vst3Plugin::kClassId))
            return kInvalidArgument;
        Vst3Plugin* plugin = Vst3Plugin::create();
        if (!plugin)
            return kOutOfMemory;
        const tresult result = plugin->queryInterface(iid, obj);
        plugin->release();  // the caller's reference is the one queryInterface added
        return result;
    }
};

Factory factory;

} // namespace

extern "C" {

__attribute__((visibility("default"))) IPluginFactory* PLUGIN_API GetPluginFactory()
{
    return &factory;
}

// Nothing to set up or tear down per load: the engine's timer comes and goes with its
// instances.
__attribute__((visibility("default"))) bool ModuleEntry(void*)
{
    return true;
}

__attribute__((visibility("default"))) bool ModuleExit()
{
    return true;
}

} // extern "C"
