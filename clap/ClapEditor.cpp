/*
 * Embeds the editor window in a host's X11 window and keeps it running off the host's timer and,
 * where the host offers it, a watch on the X connection's descriptor. setParent opens the window
 * and registers both. onTimer and onFd drive idle, and the timer also pushes engine values that
 * changed into the controls through followValues, with shown holding what the controls last
 * received. close, which the destructor runs, gives back the descriptor and the timer before
 * closing the window.
 */
#include "clap/ClapEditor.h"

#include "core/EngineSurface.h"
#include "toolkit/CFrame.h"

#include <cstdint>
#include <cstring>

ClapEditor::ClapEditor(EngineSurface& engine, HostLink& hostLink, const clap_host_t* host,
                       const clap_host_timer_support_t* timers, const clap_host_posix_fd_support_t* fds)
    : engine(engine), link(engine, hostLink), editor(link), host(host), timers(timers), fds(fds)
{
    // Seeding shown from the engine means followValues later pushes only values that differ from
    // these.
    for (int i = 0; i < kNumParams; i++)
        shown[i] = engine.parameterValue(i);
}

ClapEditor::~ClapEditor()
{
    close();
}

void ClapEditor::close()
{
    // The -1 and CLAP_INVALID_ID sentinels make a second close, or one with nothing registered,
    // call nothing on the host.
    if (fd >= 0 && fds)
        fds->unregister_fd(host, fd);
    fd = -1;
    if (timer != CLAP_INVALID_ID)
        timers->unregister_timer(host, timer);
    timer = CLAP_INVALID_ID;
    editor.close();
}

bool ClapEditor::size(uint32_t* width, uint32_t* height)
{
    EditorRect* rect = nullptr;
    // On any failure the outputs are left untouched.
    if (!width || !height || !editor.getRect(&rect) || !rect)
        return false;
    *width = (uint32_t)(rect->right - rect->left);
    *height = (uint32_t)(rect->bottom - rect->top);
    return true;
}

bool ClapEditor::setSize(uint32_t width, uint32_t height)
{
    uint32_t w, h;
    // Only the current size is accepted: with the editor at 900 × 851, set_size(900, 851) is true
    // and set_size(1000, 851) is false.
    return size(&w, &h) && w == width && h == height;
}

bool ClapEditor::setParent(const clap_window_t* window)
{
    if (!window || !window->api || std::strcmp(window->api, CLAP_WINDOW_API_X11) != 0 || window->x11 == 0)
        return false;
    if (editor.isOpen())  // a second parent: the one window stays where it is
        return false;
    followValues();
    if (!editor.open((void*)(uintptr_t)window->x11))
        return false;
    // A refused timer closes the window again, so a failed setParent leaves nothing open.
    if (!timers->register_timer(host, kTimerMilliseconds, &timer)) {
        timer = CLAP_INVALID_ID;
        editor.close();
        return false;
    }
    // Without a watched descriptor the timer reads the events as well.
    const int connection = editor.getFrame() ? editor.getFrame()->getConnectionNumber() : -1;
    // If registration fails, fd stays -1, onFd never matches it, and the timer alone reads the
    // events.
    if (fds && connection >= 0 && fds->register_fd(host, connection, CLAP_POSIX_FD_READ))
        fd = connection;
    return true;
}

void ClapEditor::followValues()
{
    for (int i = 0; i < kNumParams; i++) {
        const float v = engine.parameterValue(i);
        // compared bit for bit: a NaN is shown once, not at every tick
        if (std::memcmp(&v, &shown[i], sizeof v) != 0) {
            shown[i] = v;
            editor.setParameter(i, v);
        }
    }
}

void ClapEditor::idle()
{
    if (editor.isOpen())
        editor.idle();
}

void ClapEditor::onTimer(clap_id id)
{
    // Ignores timers that are not the one this editor registered.
    if (id != timer)
        return;
    followValues();
    idle();
}

void ClapEditor::onFd(int ready, clap_posix_fd_flags_t)
{
    if (ready == fd)
        idle();
}
