#include "toolkit/CBitmap.h"

#include "resources/ResourceTable.h"
#include "toolkit/MappedImage.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <list>
#include <mutex>
#include <tuple>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

struct CBitmap::Frame {
    explicit Frame(cairo_surface_t* s)
        : surface(s), bytes((std::size_t)cairo_image_surface_get_stride(s) * cairo_image_surface_get_height(s))
    {
    }
    ~Frame() { cairo_surface_destroy(surface); }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    // A surface of its own over rows of these pixels, to draw from and destroy. Frames are
    // shared by the editors of every thread, and a cairo surface is not (a source surface
    // carries snapshots and reference counts that drawing writes): only the pixels, which
    // never change once decoded, are.
    cairo_surface_t* view(int firstRow, int rows) const
    {
        const int stride = cairo_image_surface_get_stride(surface);
        return cairo_image_surface_create_for_data(cairo_image_surface_get_data(surface) + (std::size_t)firstRow * stride,
                                                   cairo_image_surface_get_format(surface),
                                                   cairo_image_surface_get_width(surface), rows, stride);
    }
    cairo_surface_t* view() const { return view(0, cairo_image_surface_get_height(surface)); }

    cairo_surface_t* surface;  // RGB24, or premultiplied ARGB32
    std::size_t bytes;         // of its pixels
};

// Rows of the strip, as piece() finds them.
struct CBitmap::Piece {
    std::shared_ptr<const Frame> pixels;  // null when they do not decode
    int firstRow = 0;                     // where the piece's first row lies in pixels
};

namespace {

using Frame = CBitmap::Frame;

struct Reader {
    const unsigned char* data;  // PNG bytes
    std::size_t size;           // their count
    std::size_t pos;            // read position
};

void readBytes(png_structp png, png_bytep out, png_size_t count)
{
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    if (r->pos + count > r->size)
        png_error(png, "truncated image");
    std::memcpy(out, r->data + r->pos, count);
    r->pos += count;
}

bool nearWhole(double v) { return std::fabs(v - std::round(v)) < 1e-6; }

// A page's PNG bytes, once decoded, are not kept mapped in the process. They are read-only
// data of the library, which the loader maps privately from its file and never writes: a
// later read maps the same bytes from the file again. (The system's cache reads files ahead
// in large pieces, so without this the library's artwork would stay resident in megabytes.)
void letGoOf(const EmbeddedPage& page)
{
    static const uintptr_t size = (uintptr_t)sysconf(_SC_PAGESIZE);
    const uintptr_t from = ((uintptr_t)page.data + size - 1) / size * size;
    const uintptr_t to = ((uintptr_t)page.data + page.size) / size * size;
    if (to > from)
        madvise((void*)from, to - from, MADV_DONTNEED);
}

// Reads a page of `count` frames side by side into the frames' rows (`lines[k]`, `strides[k]`
// bytes apart), through `row` (one image row). False when the PNG does not decode or is not
// that size. libpng reports errors by longjmp: nothing here has a destructor to skip.
bool readPage(const EmbeddedPage& bytes, int width, int height, int count, bool opaque, uint32_t* const* lines,
              const int* strides, unsigned char* row)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    Reader reader{bytes.data, bytes.size, 0};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, readBytes);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE || (int)png_get_image_width(png, info) != width * count ||
        (int)png_get_image_height(png, info) != height || png_get_rowbytes(png, info) != (std::size_t)width * count * 4)
        png_error(png, "unexpected page");
    for (int y = 0; y < height; y++) {
        png_read_row(png, row, nullptr);
        for (int k = 0; k < count; k++) {
            const unsigned char* in = row + (std::size_t)k * width * 4;
            uint32_t* out = reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(lines[k]) +
                                                        (std::size_t)y * strides[k]);
            for (int x = 0; x < width; x++) {
                uint32_t r = in[x * 4], g = in[x * 4 + 1], b = in[x * 4 + 2], a = in[x * 4 + 3];
                if (opaque)
                    out[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
                else
                    out[x] = (a << 24) | (((r * a + 127) / 255) << 16) | (((g * a + 127) / 255) << 8) |
                             ((b * a + 127) / 255);
            }
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Decodes page `page` of an image into its frames, in the form the opaque flag asks for.
// Empty when the page does not decode or is not the size the table says.
std::vector<std::shared_ptr<Frame>> decodePage(const EmbeddedResource& res, int page, bool opaque)
{
    const int first = page * EmbeddedResource::kFramesPerPage;
    const int count = std::min(EmbeddedResource::kFramesPerPage, res.frames - first);
    const int width = res.width, height = res.frameHeight;
    std::vector<std::shared_ptr<Frame>> frames;
    if (page < 0 || page >= res.pageCount || count <= 0 || width <= 0 || height <= 0)
        return frames;
    for (int k = 0; k < count; k++) {
        cairo_surface_t* s = createMappedImage(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, width, height);
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(s);
            return {};
        }
        frames.push_back(std::make_shared<Frame>(s));
    }
    std::vector<unsigned char> row((std::size_t)width * count * 4);
    std::vector<uint32_t*> lines((std::size_t)count);  // frame k's pixel rows start here
    std::vector<int> strides((std::size_t)count);
    for (int k = 0; k < count; k++) {
        lines[k] = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(frames[k]->surface));
        strides[k] = cairo_image_surface_get_stride(frames[k]->surface);
    }
    if (!readPage(res.pages[page], width, height, count, opaque, lines.data(), strides.data(), row.data()))
        return {};
    letGoOf(res.pages[page]);
    for (auto& f : frames)
        cairo_surface_mark_dirty(f->surface);
    return frames;
}

// The process-wide store of decoded frames: every frame alive anywhere can be found in it,
// and it keeps the most recently used ones up to CBitmap::kCacheBytes.
class FrameStore {
public:
    using Key = std::tuple<int, int, bool, int>;  // id, density, opaque, frame

    // The frame, when it is alive; it counts as just used.
    std::shared_ptr<const Frame> find(const Key& key)
    {
        std::vector<std::shared_ptr<const Frame>> dropped;
        std::lock_guard<std::mutex> lock(mutex);
        auto it = entries.find(key);
        if (it == entries.end())
            return nullptr;
        std::shared_ptr<const Frame> f = it->second.frame.lock();
        if (!f) {
            entries.erase(it);
            return nullptr;
        }
        keep(it, f, dropped);
        return f;
    }

    // Adds the decoded frames of a page, frame `first` onwards, and returns frame `wanted`:
    // the one decoded here, or the same frame that another thread added meanwhile.
    std::shared_ptr<const Frame> add(int id, int density, bool opaque, int first,
                                     const std::vector<std::shared_ptr<Frame>>& page, int wanted)
    {
        std::vector<std::shared_ptr<const Frame>> dropped;
        std::lock_guard<std::mutex> lock(mutex);
        pages++;
        std::shared_ptr<const Frame> result;
        const int count = (int)page.size();
        for (int i = 0; i < count; i++) {
            const int k = (wanted - first + 1 + i) % count;  // the wanted frame last: most recent
            auto it = entries.try_emplace(Key{id, density, opaque, first + k}).first;
            std::shared_ptr<const Frame> f = it->second.frame.lock();
            if (!f) {
                f = page[k];
                it->second.frame = f;
            }
            keep(it, f, dropped);
            if (first + k == wanted)
                result = f;
        }
        for (auto it = entries.begin(); it != entries.end();)
            it = it->second.frame.expired() ? entries.erase(it) : std::next(it);
        return result;
    }

    CBitmap::CacheState state()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return {keptBytes, (int)recent.size(), pages};
    }

private:
    struct Entry {
        std::weak_ptr<const Frame> frame;
        bool kept = false;
        std::list<std::pair<Key, std::shared_ptr<const Frame>>>::iterator at;  // in `recent`, when kept
    };
    using Entries = std::map<Key, Entry>;

    // Marks a frame as the most recently used; frames beyond the bound go to `dropped`, to
    // be released after the lock.
    void keep(Entries::iterator it, const std::shared_ptr<const Frame>& f,
              std::vector<std::shared_ptr<const Frame>>& dropped)
    {
        Entry& e = it->second;
        if (e.kept) {
            recent.splice(recent.begin(), recent, e.at);
            return;
        }
        if (f->bytes > CBitmap::kCacheBytes / 2)
            return;  // kept only by whoever holds it
        recent.emplace_front(it->first, f);
        e.kept = true;
        e.at = recent.begin();
        keptBytes += f->bytes;
        while (keptBytes > CBitmap::kCacheBytes) {
            auto& last = recent.back();
            keptBytes -= last.second->bytes;
            auto gone = entries.find(last.first);
            if (gone != entries.end())
                gone->second.kept = false;
            dropped.push_back(std::move(last.second));
            recent.pop_back();
        }
    }

    std::mutex mutex;
    Entries entries;
    std::list<std::pair<Key, std::shared_ptr<const Frame>>> recent;  // kept frames, most recently used first
    std::size_t keptBytes = 0;
    long pages = 0;  // pages decoded
};

FrameStore& store()
{
    static FrameStore s;
    return s;
}

// Whole images resampled to a window's pixel size: a background at 150 % costs a filtered
// pass over 2 million pixels, which a window would otherwise pay at every open and in every
// repainted area. One size per image is kept.
struct Resampled {
    int density = 0, width = 0, height = 0;  // made from these pixels, at this size
    std::shared_ptr<const Frame> pixels;
};
std::mutex resampledMutex;
std::map<std::pair<int, bool>, Resampled> resampledCache;  // by id, opaque

} // namespace

CBitmap::CBitmap(int id) : resourceId(id)
{
    auto sane = [](const EmbeddedResource* r) {
        return r && r->width > 0 && r->frameHeight > 0 && r->frames >= 1 &&
               r->pageCount == (r->frames + EmbeddedResource::kFramesPerPage - 1) / EmbeddedResource::kFramesPerPage;
    };
    once = findResource(id, 1);
    if (!sane(once)) {
        once = nullptr;
        return;
    }
    twice = findResource(id, 2);
    if (!sane(twice) || twice->width != 2 * once->width || twice->frameHeight != 2 * once->frameHeight ||
        twice->frames != once->frames || twice->alpha != once->alpha)
        twice = nullptr;  // 2× pixels that do not match are not used
    width = once->width;
    height = once->frameHeight * once->frames;
    frames = once->frames;
    hasAlpha = once->alpha;
}

CBitmap::~CBitmap() = default;

void CBitmap::forget()
{
    if (--refCount == 0)
        delete this;
}

CBitmap::CacheState CBitmap::cacheState()
{
    return store().state();
}

std::shared_ptr<const CBitmap::Frame> CBitmap::frame(const EmbeddedResource& res, int index) const
{
    FrameStore& s = store();
    if (auto f = s.find({resourceId, res.density, noAlpha, index}))
        return f;
    const int page = index / EmbeddedResource::kFramesPerPage;
    std::vector<std::shared_ptr<Frame>> decoded = decodePage(res, page, noAlpha);
    if (decoded.empty())
        return nullptr;
    return s.add(resourceId, res.density, noAlpha, page * EmbeddedResource::kFramesPerPage, decoded, index);
}

CBitmap::Piece CBitmap::piece(const EmbeddedResource& res, int top, int rows) const
{
    const int fh = res.frameHeight;
    const int first = top / fh, last = (top + rows - 1) / fh;
    if (first == last) {
        Piece p;
        p.pixels = frame(res, first);
        p.firstRow = top - first * fh;
        return p;
    }
    // rows of several frames: put together in a surface of their own
    cairo_surface_t* s = createMappedImage(noAlpha ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, res.width, rows);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return {};
    }
    auto joined = std::make_shared<Frame>(s);
    cairo_surface_flush(s);
    for (int i = first; i <= last; i++) {
        std::shared_ptr<const Frame> f = frame(res, i);
        if (!f)
            return {};
        const int from = std::max(top, i * fh), to = std::min(top + rows, (i + 1) * fh);
        const int inStride = cairo_image_surface_get_stride(f->surface), outStride = cairo_image_surface_get_stride(s);
        for (int y = from; y < to; y++)
            std::memcpy(cairo_image_surface_get_data(s) + (std::size_t)(y - top) * outStride,
                        cairo_image_surface_get_data(f->surface) + (std::size_t)(y - i * fh) * inStride,
                        (std::size_t)res.width * 4);
    }
    cairo_surface_mark_dirty(s);
    Piece p;
    p.pixels = std::move(joined);
    return p;
}

int CBitmap::densityFor(cairo_t* cr) const
{
    double dx = 0, dy = 1;  // one unit down, in device pixels
    cairo_user_to_device_distance(cr, &dx, &dy);
    return hasDoubleDensity() && std::hypot(dx, dy) > 1.0 + 1e-6 ? 2 : 1;
}

void CBitmap::draw(cairo_t* cr, const CRect& dest, double offsetY) const
{
    if (!isLoaded())
        return;
    const int density = densityFor(cr);
    if (!drawAt(cr, dest, offsetY, density) && density == 2)  // 2× pixels that do not decode: the 1× ones still do
        drawAt(cr, dest, offsetY, 1);
}

bool CBitmap::drawAt(cairo_t* cr, const CRect& dest, double offsetY, int density) const
{
    const EmbeddedResource& res = density == 2 ? *twice : *once;
    if (broken[density - 1])
        return false;
    const int stripHeight = res.frameHeight * res.frames;
    // the source rows, in this density's pixels
    const int top = std::max(0, (int)std::lround(offsetY * density));
    const int rows = std::min(stripHeight - top, (int)std::ceil(dest.height() * density - 1e-9));
    if (rows <= 0)
        return true;
    const std::pair<double, double> place{dest.left, dest.top};
    cairo_save(cr);
    cairo_rectangle(cr, dest.left, dest.top, dest.width(), dest.height());
    cairo_clip(cr);
    bool failed = false;
    if (top == 0 && rows == stripHeight && rows <= kPieceRows && drawResampled(cr, dest, res, failed)) {
        cairo_restore(cr);
        return true;
    }
    if (!failed) {
        cairo_translate(cr, dest.left, dest.top);
        cairo_scale(cr, 1.0 / density, 1.0 / density);
        if (rows <= kPieceRows) {  // drawn as an image of its own, edges padded
            Piece p = piece(res, top, rows);
            if (p.pixels) {
                cairo_surface_t* part = p.pixels->view(p.firstRow, rows);
                cairo_set_source_surface(cr, part, 0, 0);
                cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
                cairo_paint(cr);
                cairo_surface_destroy(part);
                shown[place] = Shown{std::move(p.pixels), 0};
            } else
                failed = true;
        } else {  // taller than a piece: piece by piece
            for (int from = top; from < top + rows && !failed; from += kPieceRows) {
                Piece p = piece(res, from, std::min(kPieceRows, top + rows - from));
                if (!p.pixels) {
                    failed = true;
                    break;
                }
                cairo_surface_t* part = p.pixels->view();
                cairo_set_source_surface(cr, part, 0, (double)(from - top));
                cairo_paint(cr);
                cairo_surface_destroy(part);
            }
        }
    }
    cairo_restore(cr);
    if (failed) {
        broken[density - 1] = true;
        shown.erase(place);
    }
    return !failed;
}

bool CBitmap::drawResampled(cairo_t* cr, const CRect& dest, const EmbeddedResource& res, bool& failed) const
{
    double x0 = dest.left, y0 = dest.top, x1 = dest.right, y1 = dest.bottom;
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy != 0 || m.yx != 0 || !nearWhole(x0) || !nearWhole(y0) || !nearWhole(x1) || !nearWhole(y1))
        return false;
    const int w = (int)std::lround(x1 - x0), h = (int)std::lround(y1 - y0);
    const int imageHeight = res.frameHeight * res.frames;
    if (w <= 0 || h <= 0 || (w == res.width && h == imageHeight))  // 1:1 needs no copy
        return false;
    const std::pair<int, bool> key{resourceId, noAlpha};
    auto same = [&](const Resampled& r) { return r.pixels && r.density == res.density && r.width == w && r.height == h; };
    const std::pair<double, double> place{dest.left, dest.top};
    std::shared_ptr<const Frame> copy;
    auto held = shown.find(place);
    if (held != shown.end() && held->second.resampledFrom == res.density &&
        cairo_image_surface_get_width(held->second.pixels->surface) == w &&
        cairo_image_surface_get_height(held->second.pixels->surface) == h &&
        cairo_image_surface_get_format(held->second.pixels->surface) ==
            (noAlpha ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32))
        copy = held->second.pixels;  // what this bitmap drew here last (another size may be the shared one)
    if (!copy) {
        std::lock_guard<std::mutex> lock(resampledMutex);
        auto found = resampledCache.find(key);
        if (found != resampledCache.end() && same(found->second))
            copy = found->second.pixels;
    }
    if (!copy) {
        Piece whole = piece(res, 0, imageHeight);
        if (!whole.pixels) {
            failed = true;
            return false;
        }
        cairo_surface_t* s = createMappedImage(noAlpha ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, w, h);
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(s);
            return false;
        }
        cairo_t* c = cairo_create(s);
        cairo_scale(c, (double)w / res.width, (double)h / imageHeight);
        cairo_surface_t* source = whole.pixels->view();
        cairo_set_source_surface(c, source, 0, 0);
        cairo_pattern_set_extend(cairo_get_source(c), CAIRO_EXTEND_PAD);
        cairo_paint(c);
        cairo_destroy(c);
        cairo_surface_destroy(source);
        copy = std::make_shared<Frame>(s);
        std::lock_guard<std::mutex> lock(resampledMutex);
        Resampled& slot = resampledCache[key];
        if (same(slot))
            copy = slot.pixels;  // another thread made the same meanwhile
        else
            slot = Resampled{res.density, w, h, copy};
    }
    shown[place] = Shown{copy, res.density};  // in place of the full-size pixels
    cairo_identity_matrix(cr);
    cairo_surface_t* source = copy->view();
    cairo_set_source_surface(cr, source, std::round(x0), std::round(y0));
    cairo_paint(cr);
    cairo_surface_destroy(source);
    return true;
}
