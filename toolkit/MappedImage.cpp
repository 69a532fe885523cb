/*
 * Backs a cairo image surface with an anonymous mmap and gives cairo unmapPixels as a destroy
 * callback through surface user data; any failure falls back to cairo's own allocation.
 */
#include "toolkit/MappedImage.h"

#include <cstddef>
#include <utility>

#include <sys/mman.h>

namespace {

void unmapPixels(void* mapping)
{
    auto* m = static_cast<std::pair<void*, size_t>*>(mapping);
    munmap(m->first, m->second);
    delete m;
}

} // namespace

cairo_surface_t* createMappedImage(cairo_format_t format, int w, int h)
{
    // Only the key's address matters, and being static it outlives every surface that carries it.
    static const cairo_user_data_key_t key = {};
    int stride = cairo_format_stride_for_width(format, w);
    size_t bytes = (size_t)stride * (size_t)h;
    // Anonymous mappings start zeroed, which gives the cleared surface; a non-positive stride or
    // height skips mmap.
    void* data = stride > 0 && h > 0 ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                     : MAP_FAILED;
    if (data == MAP_FAILED)
        return cairo_image_surface_create(format, w, h);  // an error surface, or a small one
    cairo_surface_t* s = cairo_image_surface_create_for_data(static_cast<unsigned char*>(data), format, w, h, stride);
    auto* mapping = new std::pair<void*, size_t>(data, bytes);
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS &&
        cairo_surface_set_user_data(s, &key, mapping, unmapPixels) == CAIRO_STATUS_SUCCESS)
        return s;
    cairo_surface_destroy(s);
    unmapPixels(mapping);
    return cairo_image_surface_create(format, w, h);
}
