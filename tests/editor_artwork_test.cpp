// The editor's images as the library holds them: every frame of every image at both pixel
// densities, drawn one to one, is the committed resources/ file's frame, pixel for pixel,
// opaque and with its alpha premultiplied; and the frames are decoded when shown, not
// before, and once for all the editors of the process: an editor at 200 % decodes the pages
// of the frames it shows, a second editor and a reopened one decode nothing more, a knob
// turned through its range decodes each page once, and the frames kept beyond those shown
// stay within the store's bound.
#include "tests/support/editor_harness.h"

#include "toolkit/CBitmap.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string kResources = std::string(LUSTRANA_SOURCE_DIR) + "/resources/";

// A committed strip file, read with libpng as 8-bit RGBA: its frames stacked, or several to
// a row as its text chunk "Frames" says ("<frames> <frames per row>").
struct SourceStrip {
    int width = 0, height = 0;  // of the file
    int frames = 1, across = 1;
    bool alpha = false;         // the file has an alpha channel
    std::vector<uint8_t> rgba;

    bool load(const std::string& path, int frameCount)
    {
        FILE* file = std::fopen(path.c_str(), "rb");
        if (!file)
            return false;
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_read_struct(&png, &info, nullptr);
            std::fclose(file);
            return false;
        }
        png_init_io(png, file);
        png_read_info(png, info);
        alpha = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        png_read_update_info(png, info);
        width = (int)png_get_image_width(png, info);
        height = (int)png_get_image_height(png, info);
        frames = frameCount;
        png_textp texts = nullptr;
        int count = png_get_text(png, info, &texts, nullptr);
        for (int i = 0; i < count; i++)
            if (std::strcmp(texts[i].key, "Frames") == 0)
                std::sscanf(texts[i].text, "%d %d", &frames, &across);
        rgba.resize((size_t)width * height * 4);
        for (int y = 0; y < height; y++)
            png_read_row(png, rgba.data() + (size_t)y * width * 4, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return frames == frameCount && across >= 1;
    }
    int frameWidth() const { return width / across; }
    int frameHeight() const { return height / ((frames + across - 1) / across); }
    const uint8_t* at(int frame, int x, int y) const
    {
        size_t row = (size_t)(frame / across) * frameHeight() + y;
        return rgba.data() + (row * width + (size_t)(frame % across) * frameWidth() + x) * 4;
    }
};

struct Image {
    int id, frames;
};
const Image kImages[] = {{101, 1}, {104, 2}, {105, 2}, {106, 261}, {107, 261},
                         {108, 261}, {109, 61}, {110, 2}, {111, 261}};

// Draws frame `index` one to one at a density and counts the pixels that differ from the
// file's, as cairo holds them: premultiplied, or opaque with the alpha ignored.
int differingPixels(const CBitmap& bitmap, const SourceStrip& file, int density, int index, bool opaque)
{
    const int w = bitmap.getWidth(), fh = bitmap.getHeight() / bitmap.getFrameCount();
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w * density, fh * density);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, density, density);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    bitmap.draw(cr, CRect(0, 0, w, fh), (double)index * fh);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    const uint8_t* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    int differing = 0;
    for (int y = 0; y < fh * density; y++)
        for (int x = 0; x < w * density; x++) {
            const uint8_t* p = file.at(index, x, y);
            uint32_t r = p[0], g = p[1], b = p[2], a = opaque ? 255 : p[3];
            uint32_t expected = (a << 24) | (((r * a + 127) / 255) << 16) | (((g * a + 127) / 255) << 8) |
                                ((b * a + 127) / 255);
            differing += reinterpret_cast<const uint32_t*>(data + (size_t)y * stride)[x] != expected;
        }
    cairo_surface_destroy(s);
    return differing;
}

long pagesDecoded() { return CBitmap::cacheState().pagesDecoded; }

} // namespace

TEST(EditorArtwork, EveryFrameAtBothDensitiesIsTheCommittedFilesFrame)
{
    for (const Image& image : kImages)
        for (int density = 1; density <= 2; density++) {
            SCOPED_TRACE("image " + std::to_string(image.id) + " at density " + std::to_string(density));
            SourceStrip file;
            ASSERT_TRUE(file.load(kResources + std::to_string(image.id) + (density == 2 ? "@2x" : "") + ".png",
                                  image.frames));
            for (bool opaque : {true, false}) {
                CBitmap* bitmap = new CBitmap(image.id);
                bitmap->setNoAlpha(opaque);
                ASSERT_TRUE(bitmap->isLoaded());
                EXPECT_TRUE(bitmap->hasDoubleDensity());
                EXPECT_EQ(bitmap->getFrameCount(), image.frames);
                EXPECT_EQ(bitmap->getWidth() * density, file.frameWidth());
                EXPECT_EQ(bitmap->getHeight() / image.frames * density, file.frameHeight());
                EXPECT_EQ(bitmap->hasAlphaChannel(), file.alpha);
                int framesDiffering = 0;
                for (int f = 0; f < image.frames; f++) {
                    int d = differingPixels(*bitmap, file, density, f, opaque);
                    if (d && framesDiffering++ < 3)
                        ADD_FAILURE() << "frame " << f << (opaque ? " opaque" : " with alpha") << ": " << d
                                      << " pixels differ";
                }
                EXPECT_EQ(framesDiffering, 0);
                bitmap->forget();
            }
        }
    // every page of every image went through the store, which kept no more than its bound
    EXPECT_LE(CBitmap::cacheState().keptBytes, CBitmap::kCacheBytes);
}

// A row range across frames draws as the stacked strip it is; an image the library lacks
// draws nothing.
TEST(EditorArtwork, RowsAcrossFramesAndMissingImages)
{
    SourceStrip file;
    ASSERT_TRUE(file.load(kResources + "109.png", 61));
    CBitmap* strip = new CBitmap(109);
    const int fh = 142;
    // rows 100 … 400 of the stacked strip: the end of frame 0, frame 1, the start of frame 2
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 39, 300);
    cairo_t* cr = cairo_create(s);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    strip->draw(cr, CRect(0, 0, 39, 300), 100);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    int differing = 0;
    for (int y = 0; y < 300; y++)
        for (int x = 0; x < 39; x++) {
            const uint8_t* p = file.at((100 + y) / fh, x, (100 + y) % fh);
            uint32_t expected = 0xFF000000u | (p[0] << 16) | (p[1] << 8) | p[2];
            differing += reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                           (size_t)y * cairo_image_surface_get_stride(s))[x] != expected;
        }
    EXPECT_EQ(differing, 0);
    cairo_surface_destroy(s);
    strip->forget();

    CBitmap* missing = new CBitmap(4242);
    EXPECT_FALSE(missing->isLoaded());
    EXPECT_FALSE(missing->hasDoubleDensity());
    s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
    cr = cairo_create(s);
    missing->draw(cr, CRect(0, 0, 10, 10));
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    missing->forget();
}

// What is decoded when: the editor's open at 200 % decodes one page for each image's shown
// frames (fewer than one page a control), none of which a second editor with the same
// settings or a reopened one decodes again; a knob turned through all its frames decodes
// each of its pages once; and beyond the frames shown the store keeps at most its bound.
TEST(EditorArtwork, FramesAreDecodedWhenShownAndOnceForTheProcess)
{
    const long atStart = pagesDecoded();
    EditorHarness a;
    ASSERT_TRUE(a.frame().setScale(2.0));
    a.frame().redraw();
    const long firstOpen = pagesDecoded() - atStart;
    // the background and 14 controls: whole strips would be 145 pages
    EXPECT_GT(firstOpen, 0);
    EXPECT_LE(firstOpen, 15);
    EXPECT_LE(CBitmap::cacheState().keptBytes, CBitmap::kCacheBytes);

    EditorHarness b;  // another instance's editor, same settings
    ASSERT_TRUE(b.frame().setScale(2.0));
    b.frame().redraw();
    EXPECT_EQ(pagesDecoded() - atStart, firstOpen) << "the second editor decoded again";

    b.dispatch(effEditClose);
    ASSERT_TRUE(b.frame().setScale(2.0));  // reopened
    b.frame().redraw();
    EXPECT_EQ(pagesDecoded() - atStart, firstOpen) << "the reopened editor decoded again";

    // GAIN through its 261 frames, one at a time: 33 pages, the one shown already decoded
    const long beforeTurn = pagesDecoded();
    for (int f = 0; f < 261; f++) {
        a.effect().setParameter(kGain, (f + 0.5f) / 260.0f);
        a.frame().redraw();
    }
    EXPECT_LE(pagesDecoded() - beforeTurn, 33);
    EXPECT_GE(pagesDecoded() - beforeTurn, 32);
    EXPECT_LE(CBitmap::cacheState().keptBytes, CBitmap::kCacheBytes);
    // and what it shows at the end is the last frame: the same pixels as a fresh editor's
    EditorHarness c;
    c.effect().setParameter(kGain, 1.0f);
    ASSERT_TRUE(c.frame().setScale(2.0));
    c.frame().redraw();
    for (int y = 1100; y < 1364; y += 7)
        for (int x = 30; x < 326; x += 5)
            ASSERT_EQ(a.pixel(x, y), c.pixel(x, y)) << x << ", " << y;
}

// One editor zoomed back and forth, beside a second editor at another zoom, shows at each
// zoom what a fresh editor shows there: no copy made for one size is drawn at another.
TEST(EditorArtwork, ZoomingBackAndForthDrawsEachZoomsOwnPicture)
{
    EditorHarness other;
    ASSERT_TRUE(other.frame().setScale(1.25));
    other.frame().redraw();
    EditorHarness h;
    for (double zoom : {1.5, 1.25, 2.0, 1.5, 0.75, 1.0, 1.25}) {
        SCOPED_TRACE("zoom " + std::to_string(zoom));
        ASSERT_TRUE(h.frame().setScale(zoom));
        h.frame().redraw();
        other.frame().invalidate(other.frame().getViewSize());
        other.frame().redraw();
        EditorHarness fresh;
        ASSERT_TRUE(fresh.frame().setScale(zoom));
        fresh.frame().redraw();
        cairo_surface_t* a = h.frame().getSurface();
        cairo_surface_t* b = fresh.frame().getSurface();
        cairo_surface_flush(a);
        cairo_surface_flush(b);
        ASSERT_EQ(cairo_image_surface_get_height(a), cairo_image_surface_get_height(b));
        const size_t bytes = (size_t)cairo_image_surface_get_stride(a) * cairo_image_surface_get_height(a);
        EXPECT_EQ(std::memcmp(cairo_image_surface_get_data(a), cairo_image_surface_get_data(b), bytes), 0);
    }
}
