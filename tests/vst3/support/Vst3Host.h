// A small VST3 host for the tests, over Steinberg's interface headers only, loading a bundle
// as Linux hosts do: dlopen of Contents/<arch>-linux/<stem>.so, ModuleEntry, GetPluginFactory,
// the component (and its controller: the component itself, or the class it names), the
// host context, a component handler that records every edit, setupProcessing,
// setBusArrangements, setActive, setProcessing, and process calls with parameter queues built
// as Ardour builds them. For the editor: a plug frame that is also the host's run loop (timers
// and file descriptors, pumped by the test) and records the view's resize requests.
#pragma once

#include "support/Plugin.h"
#include "support/format_renders.h"
#include "tests/vst3/support/MemoryStream.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The build's bundle.
std::string lustranaBundle();
// The library inside a bundle, for this machine's architecture.
std::string bundleBinary(const std::string& bundle);

class Vst3Module {
public:
    // Loads the bundle's library and calls ModuleEntry; throws std::runtime_error naming what failed.
    explicit Vst3Module(const std::string& bundle);
    ~Vst3Module();  // ModuleExit, then dlclose
    Vst3Module(const Vst3Module&) = delete;
    Vst3Module& operator=(const Vst3Module&) = delete;

    Steinberg::IPluginFactory* factory() const { return pluginFactory; }
    // The first class of the audio-effect category, as Ardour's scanner takes it.
    bool effectClass(Steinberg::PClassInfo2& info) const;

private:
    void* handle = nullptr;
    Steinberg::IPluginFactory* pluginFactory = nullptr;
};

// The build's bundle, loaded once per test program.
Vst3Module& lustranaModule();

// One point of a parameter queue.
struct Vst3Point {
    Steinberg::int32 offset;
    Steinberg::Vst::ParamID id;
    double value;
};

// What the plug-in told its component handler.
struct Vst3Edit {
    enum Kind { Begin, Perform, End, Restart } kind;
    Steinberg::Vst::ParamID id;  // for Restart: the flags
    double value;
};

class Vst3Instance {
public:
    // Creates and initialises the module's effect class; valid() says whether it worked.
    explicit Vst3Instance(Vst3Module& module = lustranaModule());
    ~Vst3Instance();  // stops processing, deactivates, terminates, releases
    Vst3Instance(const Vst3Instance&) = delete;
    Vst3Instance& operator=(const Vst3Instance&) = delete;

    bool valid() const { return component && processor && controller; }
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    bool singleObject = false;  // the component is its own controller

    // setupProcessing (32-bit) and stereo buses; false when the plug-in refuses.
    bool prepare(double rate, int maxBlock, Steinberg::int32 mode = Steinberg::Vst::kRealtime);
    bool start();  // setActive(true), setProcessing(true)
    void stop();   // setProcessing(false), setActive(false)

    // One process call on planar stereo buffers (in place when in and out are the same).
    Steinberg::tresult process(float* const* in, float* const* out, int frames, const std::vector<Vst3Point>& points,
                               Steinberg::int32 mode = Steinberg::Vst::kRealtime);

    std::vector<uint8_t> state();  // IComponent::getState
    Steinberg::tresult setState(const std::vector<uint8_t>& bytes);

    std::vector<Vst3Edit> edits() const;
    void clearEdits();

private:
    class Handler;
    Handler* handler = nullptr;
    bool active = false, processing = false;
};

// Renders `in` through a fresh instance on a fresh thread (the engine's dither starts anew
// with each thread): the values restored as a state before activation (as a host restores a
// session), set up and activated, then the changes as points at their offsets inside the
// blocks.
using TimedChange = ValueChange;
struct Vst3Render {
    std::vector<int> blocks = {512};   // block lengths, repeated
    bool inPlace = false;              // outputs over the inputs
    double rate = 44100.0;
    Steinberg::int32 mode = Steinberg::Vst::kOffline;
    std::vector<uint8_t> state;        // when given: restored instead of the values' state
};
// The plug-in's state holding these values (the others at their defaults), as an instance
// on a thread of its own saves it.
std::vector<uint8_t> stateOf(const std::vector<std::pair<int, float>>& values);
StereoBuffer renderVst3(const StereoBuffer& in, const std::vector<std::pair<int, float>>& values,
                        const std::vector<TimedChange>& changes, const Vst3Render& how);

// A plug frame that is also the host's run loop, as Ardour's and JUCE's are.
class HostFrame : public Steinberg::IPlugFrame, public Steinberg::Linux::IRunLoop {
public:
    HostFrame() = default;
    virtual ~HostFrame() = default;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return --references; }

    // Records the size and tells the view at once, as Ardour does.
    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

    // Runs the loop for about `ms` milliseconds: readable descriptors and due timers.
    void pump(int ms);

    std::vector<std::pair<int, int>> resizes;  // the sizes the view asked for
    int timers() const { return (int)timerList.size(); }
    int watchedFds() const { return (int)fdList.size(); }
    int references = 0;                        // held by the view

private:
    struct Timer {
        Steinberg::Linux::ITimerHandler* handler;
        int milliseconds;
        int64_t due;
    };
    std::vector<Timer> timerList;
    std::vector<std::pair<Steinberg::Linux::IEventHandler*, int>> fdList;
};
