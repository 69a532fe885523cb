/*
 * Relays the editor's actions to the plug-in as port writes and keeps what the host reports about
 * the plug-in's ports, so the editor can read values without asking the plug-in. The constructor
 * fills the values with the parameters' defaults, setParameter stores a value and writes it, and
 * portEvent updates the stored values and the level. The plate click is a pulse on the ping port,
 * driven by a small state machine (pingUp, pingQueued, pingEver, pingSince). ping steps that
 * machine at once, and the UI's idle steps it again on every call.
 */
#include "lv2/Lv2EditorLink.h"

#include "lv2/Lv2Ports.h"
#include "toolkit/TickCount.h"

#include <atomic>

Lv2EditorLink::Lv2EditorLink(LV2UI_Write_Function w, LV2UI_Controller c, const LV2UI_Touch* t,
                             std::optional<double> hostScale)
    : write(w), controller(c), touch(t), scale(hostScale)
{
    // Seeded with the defaults so that parameter() has an answer before the host sends its first
    // port events.
    for (int i = 0; i < kNumParams; i++)
        values[i] = kParameters[i].defaultValue;
}

float Lv2EditorLink::parameter(int index)
{
    return isParameterIndex(index) ? values[index] : 0.0f;
}

void Lv2EditorLink::setParameter(int index, float value)
{
    if (!isParameterIndex(index))
        return;
    values[index] = value;
    writePort(lv2port::portOf(index), value);
}

void Lv2EditorLink::beginEdit(int tag)
{
    // Gestures on the meter, UP, DOWN and the plate are no parameters'.
    if (touch && isParameterIndex(tag))
        touch->touch(touch->handle, lv2port::portOf(tag), true);
}

void Lv2EditorLink::endEdit(int tag)
{
    if (touch && isParameterIndex(tag))
        touch->touch(touch->handle, lv2port::portOf(tag), false);
}

float Lv2EditorLink::meterLevel()
{
    return std::atomic_ref<float>(level).load(std::memory_order_relaxed);
}

bool Lv2EditorLink::resizeWindow(int width, int height)
{
    return resize && resize(width, height);
}

void Lv2EditorLink::ping()
{
    pingQueued = true;
    // The port rises here if it may; otherwise the click stays queued until a later idle call.
    // Several clicks while one is queued become a single pulse, because pingQueued is only a flag.
    idle(getTickCount());
}

int Lv2EditorLink::portEvent(uint32_t port, float value)
{
    if (lv2port::isParameter(port)) {
        const int index = lv2port::parameterOf(port);
        values[index] = value;
        return index;
    }
    if (port == lv2port::kLevel)
        std::atomic_ref<float>(level).store(value, std::memory_order_relaxed);
    return -1;
}

void Lv2EditorLink::idle(uint32_t nowMs)
{
    // Up for kPingHoldMs, then down for at least half of it: each level lasts longer than a
    // host's block, so the plug-in sees every edge.
    const uint32_t elapsed = nowMs - pingSince;
    if (pingUp && elapsed >= kPingHoldMs) {
        writePort(lv2port::kPing, 0.0f);
        pingUp = false;
        pingSince = nowMs;
    } else if (!pingUp && pingQueued && (!pingEver || elapsed >= kPingHoldMs / 2)) {
        // The very first rise skips the half-hold wait, since pingSince still holds 0 and means
        // nothing yet. Afterwards the port rises at 1000, falls at the first idle at or after
        // 1200, and can rise again from 1300 on.
        writePort(lv2port::kPing, 1.0f);
        pingUp = true;
        pingEver = true;
        pingQueued = false;
        pingSince = nowMs;
    }
}

void Lv2EditorLink::writePort(uint32_t port, float value)
{
    // Without a write function the value is still kept in values but never reaches the plug-in.
    // The format argument 0 selects the float protocol: a buffer of one float.
    if (write)
        write(controller, port, sizeof value, 0, &value);
}
