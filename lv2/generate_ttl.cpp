// lustrana-lv2-ttl DIRECTORY DSP_BINARY UI_BINARY: writes the bundle's Turtle files into
// DIRECTORY, naming the two libraries by their file names inside the bundle.
#include "lv2/BundleWriter.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DIRECTORY DSP_BINARY UI_BINARY\n", argv[0]);
        return 2;
    }
    BundleWriter writer(argv[2], argv[3]);
    return writer.writeTo(argv[1]) ? 0 : 1;
}
