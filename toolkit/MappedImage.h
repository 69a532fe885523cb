// Cairo image surfaces whose pixels are mapped from the system for them alone and unmapped
// when the surface is destroyed: large pixel buffers from the heap stay with the allocator
// after they are freed (glibc raises its mapping threshold to the largest block freed), so
// a process that drew a large picture once would keep that memory for good.
#pragma once

#include <cairo.h>

// A surface of this format and size, cleared; an error surface (check cairo_surface_status)
// when it cannot be made.
cairo_surface_t* createMappedImage(cairo_format_t format, int width, int height);
