// What an X window shows: one pixel, or its top-left width × height pixels as a PNG file, for
// the tests' screenshots in the build's artefacts.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

struct _XDisplay;

bool writeWindowPng(_XDisplay* display, unsigned long window, int width, int height, const std::string& path);
// The pixel at (x, y) as 0xRRGGBB; 0 where it cannot be read.
uint32_t windowPixel(_XDisplay* display, unsigned long window, int x, int y);
// A hash of the width × height pixels at (x, y) (for one pixel, the pixel as 0xRRGGBB):
// changes when anything drawn there changes; 0 where they cannot be read.
uint64_t windowAreaSum(_XDisplay* display, unsigned long window, int x, int y, int width, int height);
// The window's one child (the editor's window inside a host's), or 0 when it has none or more.
unsigned long onlyChild(_XDisplay* display, unsigned long window);
// The window's size in pixels.
std::pair<int, int> windowSize(_XDisplay* display, unsigned long window);
