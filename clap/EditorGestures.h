// EditorGestures: the editor's gestures on their way to a CLAP host, which takes them only as
// output events of process() or params.flush(). The editor (main thread) marks, per
// parameter, that a gesture began, that it set a value (kept here) and that the gesture
// ended; the next process or flush (the audio thread, or the main thread while inactive;
// never both at once) turns the marks into GESTURE_BEGIN, PARAM_VALUE and GESTURE_END, in
// that order. Values set in between are merged into the last one, so nothing is lost and
// nothing can overflow. Lock-free on both sides.
#pragma once

#include "core/Parameters.h"

#include <atomic>
#include <cstdint>

class EditorGestures {
public:
    // [main thread] each returns true when the mark is new (the host should be asked to flush)
    bool begin(int index) { return mark(index, kBegin); }
    bool value(int index, float v)
    {
        if (!isParameterIndex(index))
            return false;
        values[index].store(v, std::memory_order_relaxed);
        return mark(index, kValue);
    }
    bool end(int index) { return mark(index, kEnd); }

    // [the thread of process or flush] calls emit(kind, index, value) for what is marked;
    // emit returns false when the host's list takes no more, and the rest stays marked.
    enum Kind : uint32_t { kBegin = 1, kValue = 2, kEnd = 4 };
    template <typename Emit> void drain(Emit&& emit)
    {
        for (int i = 0; i < kNumParams; i++) {
            uint32_t left = pending[i].exchange(0, std::memory_order_acquire);
            if (!left)
                continue;
            const float v = values[i].load(std::memory_order_relaxed);
            // A begin while the host's gesture is open, or an end of one it never saw
            // begin, says nothing new: it is dropped.
            if (left & kBegin) {
                if (!open[i]) {
                    if (!emit(kBegin, i, v))
                        return keep(i, left);
                    open[i] = true;
                }
                left &= ~kBegin;
            }
            if (left & kValue) {
                if (!emit(kValue, i, v))
                    return keep(i, left);
                left &= ~kValue;
            }
            if (left & kEnd) {
                if (open[i]) {
                    if (!emit(kEnd, i, v))
                        return keep(i, left);
                    open[i] = false;
                }
                left &= ~kEnd;
            }
        }
    }

private:
    bool mark(int index, uint32_t kind)
    {
        if (!isParameterIndex(index))
            return false;
        return (pending[index].fetch_or(kind, std::memory_order_release) & kind) == 0;
    }
    // The host's list is full: what was not sent stays marked for the next time.
    void keep(int index, uint32_t left) { pending[index].fetch_or(left, std::memory_order_relaxed); }

    std::atomic<uint32_t> pending[kNumParams] = {};  // marks not yet sent [both sides]
    std::atomic<float> values[kNumParams] = {};      // the last value the editor set
    bool open[kNumParams] = {};                      // the host saw a begin, no end yet
                                                     // [the draining side]
};
