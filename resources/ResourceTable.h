// The editor's PNG images, compiled into the library and found by their numeric ids. Each
// image comes at two pixel densities: 1 (the window's own size) and 2 (twice the pixels in
// each direction, for zoomed editors). An image is a strip of frames of equal size (most
// images are one frame); the library holds it in pages, each a PNG file of its own with up
// to kFramesPerPage consecutive frames side by side, so that one frame is decoded with its
// page alone. The build lays the pages out from resources/<id>.png and <id>@2x.png
// (tools/artwork/embed).
#pragma once

#include <cstddef>

struct EmbeddedPage {
    const unsigned char* data;  // the PNG file's bytes
    std::size_t size;           // their count
};

struct EmbeddedResource {
    static constexpr int kFramesPerPage = 8;

    int id;                     // resource id (101, 104 … 111)
    int density;                // pixels per window unit: 1 or 2
    int width, frameHeight;     // one frame's pixels
    int frames;                 // frames of the strip
    bool alpha;                 // the image has an alpha channel
    const EmbeddedPage* pages;  // page p holds frames p × kFramesPerPage onwards, left to right
    int pageCount;              // frames / kFramesPerPage, rounded up
};

// The image with this id at this density, or nullptr.
const EmbeddedResource* findResource(int id, int density = 1);
