// ClapEditor: the plug-in's editor (ControlsguiEditor, the same as in the other formats) as a
// CLAP gui on X11, embedded in the host's window. It reaches the engine in this process
// through an EngineEditorLink and the host through the plug-in's host link (gestures, the
// zoom's resize request, the host's scale).
//
// No thread and no event loop of its own: once embedded, it asks the host's timer-support for
// a 30 Hz timer and its posix-fd-support (where the host has it) to watch the X connection.
// Both call idle: the window's events are read, the changed areas redrawn, the meter moves,
// and the controls follow values the host set (by process, flush or state), which are read
// from the engine there. Both are given back when the gui is destroyed.
//
// Size: the editor's zoom (EditorScale: the user's choice, LUSTRANA_SCALE, then the host's
// set_scale, Xft.dpi, 100 %), in physical pixels, 900 × 851 at 100 %. The host does not
// resize it; a zoom chosen in the editor asks the host with gui.request_resize.
// [main thread]: everything.
#pragma once

#include "clap/ClapExtensions.h"
#include "core/Parameters.h"
#include "editor/ControlsguiEditor.h"
#include "editor/EngineEditorLink.h"

#include <clap/ext/gui.h>
#include <clap/ext/timer-support.h>

class EngineSurface;

class ClapEditor {
public:
    static constexpr uint32_t kTimerMilliseconds = 33;

    ClapEditor(EngineSurface& engine, HostLink& link, const clap_host_t* host,
               const clap_host_timer_support_t* timers, const clap_host_posix_fd_support_t* fds);
    ~ClapEditor();  // closes the window and gives back the timer and the descriptor
    ClapEditor(const ClapEditor&) = delete;
    ClapEditor& operator=(const ClapEditor&) = delete;

    bool size(uint32_t* width, uint32_t* height);
    // True for the size the editor has (it is not resizable).
    bool setSize(uint32_t width, uint32_t height);
    bool setParent(const clap_window_t* window);
    bool isOpen() { return editor.isOpen(); }

    void onTimer(clap_id id);
    void onFd(int fd, clap_posix_fd_flags_t flags);
    // Reads every value from the engine and shows the changed ones.
    void followValues();

    ControlsguiEditor& view() { return editor; }

private:
    void close();
    void idle();

    EngineSurface& engine;                           // the plug-in's engine
    EngineEditorLink link;                           // the editor's way to it
    ControlsguiEditor editor;                        // the window and its controls
    const clap_host_t* host;
    const clap_host_timer_support_t* timers;         // never null (a gui needs it)
    const clap_host_posix_fd_support_t* fds;         // or null
    clap_id timer = CLAP_INVALID_ID;                 // our timer while open
    int fd = -1;                                     // the watched X connection while open
    float shown[kNumParams];                         // values the controls show
};
