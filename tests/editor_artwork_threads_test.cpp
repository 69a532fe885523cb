// Editors of several plug-in instances draw on threads of their own at once (hosts that give
// each plug-in window its own thread): they share the process's decoded frames and resampled
// backgrounds, while each turns its knobs through frames at its own zoom. No data races (run
// under ThreadSanitizer), and in the end every window shows what one editor alone draws.
#include "toolkit/CAnimKnob.h"
#include "toolkit/CBitmap.h"
#include "toolkit/CFrame.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

// links editor_lsan.cpp, whose suppressions the sanitizer builds need
extern int editorLsanAnchor;
[[gnu::used]] static int* const linkLsanSuppressions = &editorLsanAnchor;

namespace {

// A window like the editor's: the background and knobs on the big, small and meter strips.
struct Window {
    explicit Window(double scale) : frame(CRect(0, 0, 900, 851), nullptr, nullptr, scale)
    {
        CBitmap* background = new CBitmap(101);
        frame.setBackground(background);
        background->forget();
        struct Strip {
            int id;
            bool alpha;
            double x, y;
        } const strips[] = {{107, true, 15, 550}, {106, true, 207, 746}, {106, true, 329, 746}, {108, false, 389, 573}};
        for (const Strip& s : strips) {
            CBitmap* b = new CBitmap(s.id);
            b->setNoAlpha(!s.alpha);
            const double fh = (double)b->getHeight() / b->getFrameCount();
            auto* knob = new CAnimKnob(CRect(s.x, s.y, s.x + b->getWidth(), s.y + fh), nullptr, (long)knobs.size(),
                                       b->getFrameCount(), fh, b);
            b->forget();
            frame.addView(knob);
            knobs.push_back(knob);
        }
    }
    void show(float v)
    {
        for (size_t i = 0; i < knobs.size(); i++)
            knobs[i]->setValue(v * (float)(i + 1) / (float)knobs.size());
        frame.redraw();
    }
    std::vector<uint8_t> pixels()
    {
        frame.invalidate(frame.getViewSize());
        frame.redraw();
        cairo_surface_t* s = frame.getSurface();
        const size_t bytes = (size_t)cairo_image_surface_get_stride(s) * cairo_image_surface_get_height(s);
        const uint8_t* data = cairo_image_surface_get_data(s);
        return std::vector<uint8_t>(data, data + bytes);
    }

    CFrame frame;
    std::vector<CAnimKnob*> knobs;  // owned by the frame
};

} // namespace

#ifdef LUSTRANA_SANITIZED
constexpr int kSteps = 16;  // a redraw takes ten times as long: enough to overlap
#else
constexpr int kSteps = 40;
#endif

TEST(EditorArtworkThreads, EditorsOnSeveralThreadsShareTheDecodedFrames)
{
    const double scales[] = {2.0, 1.5, 2.0, 1.0};
    constexpr int kThreads = 4;
    std::vector<std::vector<uint8_t>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            Window w(scales[t]);
            for (int step = 0; step < kSteps; step++)  // each its own way through a quarter of the frames
                w.show(0.25f * (float)((step * (t + 3)) % 40) / 39.0f);
            w.show(0.2f);
            drawn[t] = w.pixels();
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_LE(CBitmap::cacheState().keptBytes, CBitmap::kCacheBytes);
    for (int t = 0; t < kThreads; t++) {
        SCOPED_TRACE("thread " + std::to_string(t) + " at " + std::to_string(scales[t]));
        Window alone(scales[t]);
        alone.show(0.2f);
        const std::vector<uint8_t> expected = alone.pixels();
        ASSERT_EQ(drawn[t].size(), expected.size());
        EXPECT_TRUE(drawn[t] == expected);
    }
}
