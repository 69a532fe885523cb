// The editor's whole picture, pixel for pixel, at every zoom (75, 100, 125, 150 and 200 %) in
// three scenes: the default program; every knob, the decay scale and the meter at other
// frames (page edges among them), the read-out after a drag, the UP button held, the
// selectors on other entries and the power off; and further frames with a selector's list
// open. Each picture is compared with the digests in tests/reference/editor-pictures.txt
// (editor-pictures-i386.txt for the 32-bit build): one of the whole picture and one for each
// tile of a 6 × 6 grid, so that a difference is reported by place.
//
// The digests pin the pictures down exactly, and with them what cairo, pixman, FreeType and
// Liberation Sans make of them on this platform: a new release of those libraries can change
// pixels (of the texts first) without any fault of the editor. Then look at the pictures
// before writing new digests. With LUSTRANA_WRITE_PICTURES=DIR set, the test compares
// nothing: it writes each picture as DIR/<scene>-<zoom>.png and the digests of all of them
// as DIR/editor-pictures.txt.
#include "tests/support/editor_harness.h"

#include "toolkit/COptionMenu.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The 32-bit build's libraries (the i386 cairo, pixman and FreeType) round filtered images and
// text a little differently: it has digests of its own, written the same way by a 32-bit build.
const std::string kReference = std::string(LUSTRANA_SOURCE_DIR) + "/tests/reference/" +
                               (sizeof(void*) == 4 ? "editor-pictures-i386.txt" : "editor-pictures.txt");
const std::string kArtifacts = std::string(LUSTRANA_BINARY_DIR) + "/artifacts/pictures/";
constexpr int kTiles = 6;  // tiles across and down
const double kZooms[] = {0.75, 1.0, 1.25, 1.5, 2.0};

// FNV-1a, 64 bits, over the rows of a rectangle of the picture's 32-bit pixels.
uint64_t digest(cairo_surface_t* s, int left, int top, int right, int bottom)
{
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    uint64_t h = 1469598103934665603ull;
    for (int y = top; y < bottom; y++) {
        const unsigned char* p = data + (size_t)y * stride + (size_t)left * 4;
        for (int i = 0; i < (right - left) * 4; i++)
            h = (h ^ p[i]) * 1099511628211ull;
    }
    return h;
}

struct Picture {
    int width = 0, height = 0;
    uint64_t whole = 0;
    std::vector<uint32_t> tiles;  // kTiles × kTiles, row by row
};

Picture digestsOf(cairo_surface_t* s)
{
    cairo_surface_flush(s);
    Picture p;
    p.width = cairo_image_surface_get_width(s);
    p.height = cairo_image_surface_get_height(s);
    p.whole = digest(s, 0, 0, p.width, p.height);
    for (int ty = 0; ty < kTiles; ty++)
        for (int tx = 0; tx < kTiles; tx++) {
            uint64_t h = digest(s, tx * p.width / kTiles, ty * p.height / kTiles, (tx + 1) * p.width / kTiles,
                                (ty + 1) * p.height / kTiles);
            p.tiles.push_back((uint32_t)(h ^ (h >> 32)));
        }
    return p;
}

std::string line(const std::string& key, const Picture& p)
{
    std::ostringstream out;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%016llx", (unsigned long long)p.whole);
    out << key << ' ' << p.width << 'x' << p.height << ' ' << buf << ' ';
    for (size_t i = 0; i < p.tiles.size(); i++) {
        std::snprintf(buf, sizeof buf, "%08x", (unsigned)p.tiles[i]);
        out << (i ? "," : "") << buf;
    }
    return out.str();
}

// "<scene>-<zoom>" → the rest of its line in the reference file.
std::map<std::string, std::string> readReference()
{
    std::map<std::string, std::string> out;
    std::ifstream in(kReference);
    std::string text;
    while (std::getline(in, text)) {
        if (text.empty() || text[0] == '#')
            continue;
        size_t space = text.find(' ');
        if (space != std::string::npos)
            out[text.substr(0, space)] = text;
    }
    return out;
}

// The tiles whose digests differ, as "column,row" in the grid.
std::string differingTiles(const std::string& expected, const std::string& got)
{
    auto tilesOf = [](const std::string& l) {
        std::vector<std::string> t;
        std::string last = l.substr(l.rfind(' ') + 1);
        std::stringstream in(last);
        std::string item;
        while (std::getline(in, item, ','))
            t.push_back(item);
        return t;
    };
    std::vector<std::string> a = tilesOf(expected), b = tilesOf(got);
    std::string out;
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        if (a[i] != b[i])
            out += " (" + std::to_string(i % kTiles) + "," + std::to_string(i / kTiles) + ")";
    return out.empty() ? " (size or whole picture)" : out;
}

// A point of the 900 × 851 layout in the frame's window pixels.
struct At {
    double sx, sy;
    double x(double units) const { return units * sx; }
    double y(double units) const { return units * sy; }
};

void meterTo(EditorHarness& h, float level)
{
    h.effect().level = level;
    EditorHarness::now += 100;
    h.dispatch(effEditIdle);
}

// The default program, the meter at rest.
void defaults(EditorHarness& h, const At&)
{
    meterTo(h, 0.0f);
}

// Knobs at the ends of their range, at the last frame of a page of eight and the first of
// the next, and in between; selectors on other entries, power off, the read-out after a
// drag of WIDTH, the UP button held down, the meter high.
void turned(EditorHarness& h, const At& at)
{
    const struct {
        int tag;
        float value;
    } values[] = {
        {kGain, 0.0f},     {kVolume, 1.0f},   {kHipass, 0.5f},   {kLowpass, 0.031f}, {kPreDel, 0.027f},
        {kLength, 0.25f},  {kModVel, 0.77f},  {kModAmp, 0.985f}, {kMix, 0.45f},      {kMode, 0.3f},
        {kModMode, 0.1f},  {kPlateType, 0.4f}, {kInputStage, 0.1f}, {kPower, 0.0f},   {kWidth, 0.2f},
    };
    for (const auto& v : values)
        h.effect().setParameter(v.tag, v.value);
    h.drag(at.x(649), at.y(660), at.x(649), at.y(660 - 33));  // WIDTH, 0.2 → 0.365
    meterTo(h, 0.6f);
    h.press(at.x(303), at.y(551));  // UP, held
}

// Other frames, the meter at full scale, and the plate selector's list open with the pointer
// over its fourth entry.
void listOpen(EditorHarness& h, const At& at)
{
    const struct {
        int tag;
        float value;
    } values[] = {
        {kGain, 0.999f}, {kVolume, 0.0039f}, {kWidth, 0.5f},   {kHipass, 0.123f}, {kLowpass, 0.88f},
        {kPreDel, 0.66f}, {kLength, 1.0f},   {kModVel, 0.0f},  {kModAmp, 0.31f},  {kMix, 0.0f},
        {kMode, 0.5f},   {kModMode, 0.3f},   {kPlateType, 0.1f}, {kInputStage, 0.0f}, {kPower, 1.0f},
    };
    for (const auto& v : values)
        h.effect().setParameter(v.tag, v.value);
    meterTo(h, 1.0f);
    h.click(at.x(92), at.y(394));
    const CRect list = h.menu(kPlateType)->getPopupRect();
    h.frame().mouseMoved({at.x((list.left + list.right) / 2), at.y(list.top + list.height() * 3.5 / 5)}, 0);
}

struct Scene {
    const char* name;
    void (*apply)(EditorHarness&, const At&);
} const kScenes[] = {{"defaults", defaults}, {"turned", turned}, {"list", listOpen}};

std::string keyOf(const char* scene, double zoom)
{
    return std::string(scene) + "-" + std::to_string((int)(zoom * 100 + 0.5));
}

} // namespace

TEST(EditorPictures, EveryZoomAndSceneDrawsTheSamePixelsAsTheReference)
{
    const char* writeTo = std::getenv("LUSTRANA_WRITE_PICTURES");
    const std::map<std::string, std::string> reference = readReference();
    if (!writeTo) {
        ASSERT_FALSE(reference.empty()) << "no digests in " << kReference;
    }
    const std::string folder = writeTo ? std::string(writeTo) + "/" : kArtifacts;
    std::filesystem::create_directories(folder);
    std::ofstream digests;
    if (writeTo)
        digests.open(folder + "editor-pictures.txt");
    for (const Scene& scene : kScenes)
        for (double zoom : kZooms) {
            const std::string key = keyOf(scene.name, zoom);
            SCOPED_TRACE(key);
            EditorHarness::now = 10000;
            EditorHarness h;
            ASSERT_TRUE(h.frame().setScale(zoom));
            const At at{h.frame().getPixelWidth() / 900.0, h.frame().getPixelHeight() / 851.0};
            scene.apply(h, at);
            h.frame().invalidate(h.frame().getViewSize());
            h.frame().redraw();
            cairo_surface_t* s = h.frame().getSurface();
            const std::string got = line(key, digestsOf(s));
            if (writeTo) {
                cairo_surface_write_to_png(s, (folder + key + ".png").c_str());
                digests << got << '\n';
                continue;
            }
            auto expected = reference.find(key);
            ASSERT_NE(expected, reference.end()) << "no digests for " << key;
            if (expected->second != got) {
                cairo_surface_write_to_png(s, (folder + key + ".png").c_str());
                ADD_FAILURE() << key << " differs in the tiles" << differingTiles(expected->second, got)
                              << " of " << kTiles << " x " << kTiles << "; the picture is " << folder << key
                              << ".png";
            }
        }
}
