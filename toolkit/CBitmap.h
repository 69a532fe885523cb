// CBitmap: a PNG image from the library's resources, drawn with cairo. An image is a strip of
// frames of equal size, stacked from frame 0 at the top (most images are one frame), and
// comes in two pixel densities: the 1× pixels, whose size is the size the bitmap reports and
// is laid out with, and, when the library has them, 2× pixels of the same picture with twice
// the pixels in each direction. A draw whose target is magnified above 1 (a zoomed frame)
// takes the 2× pixels, any other the 1× ones; cairo filters the steps in between.
//
// Decoded when shown: the library keeps each strip in pages of a few frames
// (ResourceTable.h), and a draw decodes the page that holds the frame it shows, at the
// density it draws at, and no other. A whole picture drawn at a size between the densities'
// (a background at 75, 125 or 150 %) is kept resampled to the window's pixels instead (the
// process shares one size per image, a bitmap keeps the one it drew), and its decoded
// pixels are let go once they are resampled.
//
// Shared process-wide: decoded frames live in one store for all bitmaps of every editor in
// the process. Each bitmap holds what it last drew at each place (a knob's frame, the
// background), so what an open window shows is never decoded twice; beyond that the store
// keeps the most recently drawn or decoded frames (the rest of each decoded page among them,
// which a turning knob shows next) up to kCacheBytes, dropping the least recently used
// first, and lets go of the rest. A frame larger than half of that (a background) is kept
// only while a bitmap holds it. Editors on different threads may draw at once: the store is
// guarded by a mutex, which a page's decoding does not hold.
//
// Reference counted: whoever keeps a bitmap calls remember(), and forget() releases it; the
// last forget() deletes it. A bitmap itself belongs to one editor's user-interface thread.
// [UI thread]
#pragma once

#include "toolkit/CGraphics.h"

#include <cairo.h>

#include <cstddef>
#include <map>
#include <memory>
#include <utility>

struct EmbeddedResource;

class CBitmap {
public:
    struct Frame;  // decoded pixels of one frame at one density

    explicit CBitmap(int resourceId);  // the count starts at 1

    void remember() { refCount++; }
    void forget();

    bool isLoaded() const { return width > 0; }
    int getResourceId() const { return resourceId; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }  // of the whole strip
    int getFrameCount() const { return frames; }
    bool hasAlphaChannel() const { return hasAlpha; }
    // The library has 2× pixels of this image (of exactly twice the size).
    bool hasDoubleDensity() const { return twice != nullptr; }

    // With no-alpha set (the default) the image is drawn opaque, its alpha ignored.
    void setNoAlpha(bool state) { noAlpha = state; }
    bool getNoAlpha() const { return noAlpha; }

    // Draws the strip's rows offsetY … offsetY + dest.height() (1× pixels) into dest.
    void draw(cairo_t* cr, const CRect& dest, double offsetY = 0) const;

    // The pixel density a draw into `cr` uses: 2 when the target is magnified above 1 and
    // the 2× pixels exist, else 1.
    int densityFor(cairo_t* cr) const;

    static constexpr std::size_t kCacheBytes = std::size_t(4) << 20;  // frames kept beyond those held
    static constexpr int kPieceRows = 16384;  // rows of several frames put together for one draw

    // The process-wide store, as tests and benchmarks see it.
    struct CacheState {
        std::size_t keptBytes = 0;  // frames kept for reuse (at most kCacheBytes)
        int keptFrames = 0;
        long pagesDecoded = 0;      // since the process started
    };
    static CacheState cacheState();

private:
    struct Piece;

    ~CBitmap();
    // Draws at one density; false when its pixels do not decode.
    bool drawAt(cairo_t* cr, const CRect& dest, double offsetY, int density) const;
    // Rows top … top + rows − 1 of the strip at a density: one frame's pixels, or several
    // frames' put together. Empty when they do not decode.
    Piece piece(const EmbeddedResource& res, int top, int rows) const;
    std::shared_ptr<const Frame> frame(const EmbeddedResource& res, int index) const;
    // Draws the whole single-piece image into dest from a copy resampled to dest's pixel size,
    // when dest lies on whole pixels at a size other than the image's. False otherwise, and
    // in `failed` whether the pixels did not decode.
    bool drawResampled(cairo_t* cr, const CRect& dest, const EmbeddedResource& res, bool& failed) const;

    int resourceId;                             // id it was loaded from
    int refCount = 1;                           // owners
    int width = 0, height = 0;                  // 1× pixels of the strip; 0 when the image is missing
    int frames = 1;                             // frames of the strip
    bool hasAlpha = false;                      // the PNG has an alpha channel
    bool noAlpha = true;                        // draw opaque
    const EmbeddedResource* once = nullptr;     // 1× pixels
    const EmbeddedResource* twice = nullptr;    // 2× pixels, when they match
    mutable bool broken[2] = {false, false};    // a page of this density did not decode: draw nothing from it
    // What was last drawn at each place (dest's top-left corner, units), held while the bitmap lives.
    struct Shown {
        std::shared_ptr<const Frame> pixels;
        int resampledFrom = 0;  // the density a resampled whole image was made from; 0 for rows as they are
    };
    mutable std::map<std::pair<double, double>, Shown> shown;
};
