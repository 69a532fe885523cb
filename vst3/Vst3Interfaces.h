// The VST3 interfaces Lustrana implements and calls: Steinberg's interface headers (the
// pluginterfaces/ folder of the VST3 SDK, used under its GPLv3 option), and PreSonus's view
// scaling extension, which Ardour uses instead of IPlugViewContentScaleSupport. Nothing else of
// the SDK is used: interfaces are recognised by their TUIDs (IFoo_iid), so the SDK's FUID
// class and its source files are not needed.
#pragma once

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "pluginterfaces/vst/vsttypes.h"

namespace Presonus {

// PreSonus Plug-In Extensions (placed in the public domain by PreSonus): the host's content
// scale factor for a plug-in view.
struct IPlugInViewScaling : Steinberg::FUnknown {
    virtual Steinberg::tresult PLUGIN_API setContentScaleFactor(float factor) = 0;
};
static const Steinberg::TUID IPlugInViewScaling_iid = INLINE_UID(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);

} // namespace Presonus

namespace vst3 {

// True when a queried interface id is this one.
inline bool is(const Steinberg::TUID asked, const Steinberg::TUID iid)
{
    return Steinberg::FUnknownPrivate::iidEqual(asked, iid);
}

} // namespace vst3
