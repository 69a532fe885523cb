// Vst3Plugin: one instance of Lustrana as a VST3 plug-in, a thin face over the engine surface:
// a single object that is the audio processor (IComponent, IAudioProcessor) and its edit
// controller (IEditController, IUnitInfo for the factory presets' program list), and the
// engine's host link.
//
// Lifecycle: [UI thread] the factory's createInstance makes the engine (everything is
// allocated here); setupProcessing gives it the rate; setActive(true) activates and settles it,
// so the first sample reverberates with the plate of the current values. [audio thread]
// process hands the host's parameter changes to the engine at their offsets and processes;
// it never allocates, locks or waits. The process-wide timer builds the plate impulses that a
// change asks for in real time; while the host renders offline (kOffline in setupProcessing,
// or in a process call's ProcessData, which is where Ardour says it during an export) the
// engine builds them before the next sample. [UI thread] the controller's methods and the
// editor (Vst3View), which reaches the engine directly and reports its gestures to the host's
// IComponentHandler.
//
// Values: plain == normalised, as the parameter table holds them. The engine's values are the
// processor's; `shown` holds the controller's (what the host last set or the editor edited),
// which the host and the editor read. A value the host gave the controller reaches the
// processor through the host's queue at the next process call; a state saved before then
// holds the controller's value (Ardour sets a value and saves the session without a process
// call in between), one saved after it the processor's.
#pragma once

#include "core/EngineSurface.h"
#include "core/Parameters.h"
#include "vst3/Vst3Interfaces.h"

#include <atomic>
#include <memory>
#include <optional>

class ControlsguiEditor;
class Vst3EditorLink;
class Vst3View;

class Vst3Plugin final : public Steinberg::Vst::IComponent,
                   public Steinberg::Vst::IAudioProcessor,
                   public Steinberg::Vst::IEditController,
                   public Steinberg::Vst::IUnitInfo,
                   public HostLink {
public:
    // The class id hosts save in their sessions: never change it.
    static const Steinberg::TUID kClassId;

    // Null when the engine cannot be made. The caller holds the one reference.
    static Vst3Plugin* create();

    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // IPluginBase (for the component and the controller alike: Ardour initialises twice)
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;

    // IComponent
    Steinberg::tresult PLUGIN_API getControllerClassId(Steinberg::TUID classId) override;
    Steinberg::tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode mode) override;
    Steinberg::int32 PLUGIN_API getBusCount(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) override;
    Steinberg::tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                             Steinberg::int32 index, Steinberg::Vst::BusInfo& bus) override;
    Steinberg::tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo& in,
                                                 Steinberg::Vst::RoutingInfo& out) override;
    Steinberg::tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                              Steinberg::int32 index, Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;
    // Also the controller's state: one object, one state (hosts save it twice).
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) override;

    // IAudioProcessor
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                     Steinberg::int32 numIns,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                    Steinberg::Vst::SpeakerArrangement& arr) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override;
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;  // [audio thread]
    Steinberg::uint32 PLUGIN_API getTailSamples() override;

    // IEditController
    Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;
    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 index, Steinberg::Vst::ParameterInfo& info) override;
    Steinberg::tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID id,
                                                        Steinberg::Vst::ParamValue valueNormalized,
                                                        Steinberg::Vst::String128 string) override;
    Steinberg::tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID id, Steinberg::Vst::TChar* string,
                                                        Steinberg::Vst::ParamValue& valueNormalized) override;
    Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain(Steinberg::Vst::ParamID id,
                                                                 Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized(Steinberg::Vst::ParamID id,
                                                                 Steinberg::Vst::ParamValue plainValue) override;
    Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID id) override;  // [any thread]
    Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID id,
                                                     Steinberg::Vst::ParamValue value) override;  // [any thread]
    Steinberg::tresult PLUGIN_API setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;

    // IUnitInfo: one unit; the factory presets as its program list, when there are any.
    Steinberg::int32 PLUGIN_API getUnitCount() override;
    Steinberg::tresult PLUGIN_API getUnitInfo(Steinberg::int32 unitIndex, Steinberg::Vst::UnitInfo& info) override;
    Steinberg::int32 PLUGIN_API getProgramListCount() override;
    Steinberg::tresult PLUGIN_API getProgramListInfo(Steinberg::int32 listIndex,
                                                     Steinberg::Vst::ProgramListInfo& info) override;
    Steinberg::tresult PLUGIN_API getProgramName(Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                                 Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API getProgramInfo(Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                                 Steinberg::Vst::CString attributeId,
                                                 Steinberg::Vst::String128 attributeValue) override;
    Steinberg::tresult PLUGIN_API hasProgramPitchNames(Steinberg::Vst::ProgramListID listId,
                                                       Steinberg::int32 programIndex) override;
    Steinberg::tresult PLUGIN_API getProgramPitchName(Steinberg::Vst::ProgramListID listId,
                                                      Steinberg::int32 programIndex, Steinberg::int16 midiPitch,
                                                      Steinberg::Vst::String128 name) override;
    Steinberg::int32 PLUGIN_API getSelectedUnit() override;
    Steinberg::tresult PLUGIN_API selectUnit(Steinberg::Vst::UnitID unitId) override;
    Steinberg::tresult PLUGIN_API getUnitByBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                               Steinberg::int32 busIndex, Steinberg::int32 channel,
                                               Steinberg::Vst::UnitID& unitId) override;
    Steinberg::tresult PLUGIN_API setUnitProgramData(Steinberg::int32 listOrUnitId, Steinberg::int32 programIndex,
                                                     Steinberg::IBStream* data) override;

    // HostLink
    SynthesisDriver synthesisDriver() const override { return SynthesisDriver::Timer; }
    bool rendersOffline() override;  // [audio thread]
    void beginEdit(int index) override;
    void parameterEdited(int index, float value) override;
    void endEdit(int index) override;
    bool resizeEditor(int width, int height) override;
    std::optional<double> editorScale() const override;

    // For the view. [UI thread]
    ControlsguiEditor& editor();   // made at the first view, kept until the plug-in goes
    void viewOpened(Vst3View* view);
    void viewClosed(Vst3View* view);
    void setHostScale(double factor) { hostScale = factor; }
    float controllerValue(int index) const;  // [any thread]

    // The id of the program-change parameter, present while there are factory presets.
    static constexpr Steinberg::Vst::ParamID kProgramParam = kNumParams;
    static constexpr Steinberg::Vst::ProgramListID kPresetList = 1;

private:
    Vst3Plugin();
    ~Vst3Plugin();
    Vst3Plugin(const Vst3Plugin&) = delete;
    Vst3Plugin& operator=(const Vst3Plugin&) = delete;

    // The controller's value of a parameter changes: kept and shown in the editor.
    void showValue(int index, float value);
    // The preset a program-change value selects, or -1.
    static int presetOf(double normalised);

    std::atomic<Steinberg::uint32> references{1};
    std::unique_ptr<EngineSurface> engine;                 // the effect, owned
    std::atomic<float> shown[kNumParams];                  // the controller's values [any thread]
    std::atomic<bool> controllerAhead[kNumParams];         // set by the host, not processed yet
    std::atomic<float> program{0.0f};                      // program-change parameter, normalised
    Steinberg::Vst::IComponentHandler* handler = nullptr;  // the host's, referenced [UI thread]
    std::unique_ptr<Vst3EditorLink> link;                  // the editor's way to engine and host
    std::unique_ptr<ControlsguiEditor> editorWindow;       // made at the first createView [UI thread]
    std::atomic<ControlsguiEditor*> visibleEditor{nullptr};// the editor, once made [any thread]
    Vst3View* view = nullptr;                              // the attached view, if any [UI thread]
    std::optional<double> hostScale;                       // the host's content scale [UI thread]
    bool active = false;                                   // between setActive(true) and (false)
    double sampleRate = 44100.0;                           // the engine's rate [UI thread]
    std::atomic<bool> offlineSetup{false};                 // setupProcessing said kOffline
    std::atomic<bool> offlineBlock{false};                 // the current process call is kOffline
    // Process: the host's points, merged by offset, in a fixed buffer. [audio thread]
    static constexpr int kMaxChanges = 512;
    EngineSurface::ParameterChange changes[kMaxChanges];
    static constexpr int kMaxQueues = 64;
    int cursor[kMaxQueues];                                // next point of each queue
    float silence[2][1] = {};                              // buffers for calls with no samples
};
