// lustrana-embed: lays the editor's images out for the library. The build runs it as
//   lustrana-embed OUT RESOURCES ID:FRAMES ...
// For each id it reads RESOURCES/<id>.png and, where it exists, RESOURCES/<id>@2x.png, each a
// strip of FRAMES frames (stacked, or several to a row as its text chunk says), and writes
// the strip as pages of up to EmbeddedResource::kFramesPerPage consecutive frames side by
// side, each page a PNG file of its own: OUT/<id>-<page>.png, OUT/<id>@2x-<page>.png. A page
// decodes without the others, so the editor decodes the frames it shows and few more, and
// deflate still finds each frame's likeness in its neighbour on the same row (the file is no
// larger than the strip's: smaller, where the strip was stacked); a one-frame image is copied
// as it is. OUT/images.cpp embeds the
// pages with the assembler's .incbin and holds the table that resources/ResourceTable.cpp
// searches. The pixels are copied as they are: 8 bits a channel, RGB, or RGBA where the
// image has an alpha channel (or a transparent colour, which becomes one).
#include "resources/ResourceTable.h"
#include "tools/artwork/StripFile.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kPerPage = EmbeddedResource::kFramesPerPage;

struct Strip {
    int width = 0, height = 0;  // of the file
    int channels = 0;           // 3 or 4
    int frames = 1, across = 1; // frames, and frames per row of the file
    std::vector<unsigned char> pixels;

    int frameWidth() const { return width / across; }
    int frameHeight() const { return height / ((frames + across - 1) / across); }
    // Row y of frame f.
    const unsigned char* row(int f, int y) const
    {
        const size_t line = (size_t)(f / across) * frameHeight() + y;
        return pixels.data() + (line * width + (size_t)(f % across) * frameWidth()) * channels;
    }
};

struct File {
    explicit File(const std::string& path, const char* mode) : f(std::fopen(path.c_str(), mode)) {}
    ~File()
    {
        if (f)
            std::fclose(f);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    std::FILE* f;
};

// Reads a strip; false when the file does not exist. libpng reports its own errors.
bool readStrip(const std::string& path, int frames, Strip& s)
{
    File file(path, "rb");
    if (!file.f)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::string problem;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw std::runtime_error(path + ": not a readable PNG file");
    }
    png_init_io(png, file.f);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    s.width = (int)png_get_image_width(png, info);
    s.height = (int)png_get_image_height(png, info);
    s.channels = png_get_channels(png, info);
    png_textp texts = nullptr;
    const int count = png_get_text(png, info, &texts, nullptr);
    s.frames = frames;
    s.across = 1;
    for (int i = 0; i < count; i++)
        if (std::strcmp(texts[i].key, art::kFramesKey) == 0 &&
            (std::sscanf(texts[i].text, "%d %d", &s.frames, &s.across) != 2 || s.across < 1))
            problem = "an unreadable frame layout";
    const int rows = (frames + std::max(s.across, 1) - 1) / std::max(s.across, 1);
    if (problem.empty() && png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
        problem = "interlaced";
    if (problem.empty() && s.frames != frames)
        problem = std::to_string(s.frames) + " frames, not " + std::to_string(frames);
    if (problem.empty() && ((s.channels != 3 && s.channels != 4) || s.width <= 0 || s.width % s.across ||
                            s.height % rows))
        problem = "a size or channels that do not make " + std::to_string(frames) + " frames";
    if (problem.empty()) {
        s.pixels.resize((size_t)s.width * s.height * s.channels);
        for (int y = 0; y < s.height; y++)
            png_read_row(png, s.pixels.data() + (size_t)y * s.width * s.channels, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!problem.empty())
        throw std::runtime_error(path + ": " + problem);
    return true;
}

// Writes frames first … first + count − 1 side by side.
size_t writePage(const std::string& path, const Strip& s, int first, int count)
{
    File file(path, "wb");
    if (!file.f)
        throw std::runtime_error(path + ": cannot write");
    const int fw = s.frameWidth(), fh = s.frameHeight();
    std::vector<unsigned char> row((size_t)fw * count * s.channels);
    const size_t frameBytes = (size_t)fw * s.channels;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error(path + ": cannot write");
    }
    png_init_io(png, file.f);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, fw * count, fh, 8, s.channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < fh; y++) {
        for (int k = 0; k < count; k++)
            std::memcpy(row.data() + k * frameBytes, s.row(first + k, y), frameBytes);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    long size = std::ftell(file.f);
    if (size <= 0 || std::fflush(file.f) != 0)
        throw std::runtime_error(path + ": cannot write");
    return (size_t)size;
}

// A one-frame image is its own page: the file is taken as it is.
size_t copyFile(const std::string& from, const std::string& to)
{
    File in(from, "rb"), out(to, "wb");
    std::vector<char> bytes(1 << 16);
    size_t total = 0, got;
    while (in.f && out.f && (got = std::fread(bytes.data(), 1, bytes.size(), in.f)) > 0) {
        if (std::fwrite(bytes.data(), 1, got, out.f) != got)
            break;
        total += got;
    }
    if (!in.f || !out.f || std::ferror(in.f) || std::ferror(out.f) || std::fflush(out.f) != 0 || total == 0)
        throw std::runtime_error(to + ": cannot write");
    return total;
}

// A path as a string in the assembler's and C++'s quotes.
std::string quoted(const std::string& path)
{
    std::string out;
    for (char c : path) {
        if (c == '"' || c == '\\')
            out += "\\\\\\";
        out += c;
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: lustrana-embed OUT RESOURCES ID:FRAMES ...\n");
        return 2;
    }
    const std::string out = argv[1], resources = argv[2];
    std::string assembly, declarations, pageTables, table;
    int resourceCount = 0, pageCount = 0;
    size_t total = 0;
    try {
        for (int a = 3; a < argc; a++) {
            int id = 0, frames = 0;
            if (std::sscanf(argv[a], "%d:%d", &id, &frames) != 2 || id <= 0 || frames < 1)
                throw std::runtime_error(std::string("not ID:FRAMES: ") + argv[a]);
            for (int density = 1; density <= 2; density++) {
                const std::string name = std::to_string(id) + (density == 2 ? "@2x" : "");
                Strip s;
                if (!readStrip(resources + "/" + name + ".png", frames, s)) {
                    if (density == 1)
                        throw std::runtime_error(resources + "/" + name + ".png: missing");
                    continue;
                }
                const std::string pagesName = "pages" + std::to_string(resourceCount);
                pageTables += "const EmbeddedPage " + pagesName + "[] = {\n";
                const int pages = (frames + kPerPage - 1) / kPerPage;
                for (int p = 0; p < pages; p++) {
                    const std::string file = out + "/" + name + "-" + std::to_string(p) + ".png";
                    const size_t size = frames == 1 ? copyFile(resources + "/" + name + ".png", file)
                                                    : writePage(file, s, p * kPerPage, std::min(kPerPage, frames - p * kPerPage));
                    total += size;
                    const std::string symbol = "lustranaPage" + std::to_string(pageCount++);
                    assembly += "    \".balign 16\\n.globl " + symbol + "\\n.hidden " + symbol + "\\n" + symbol +
                                ":\\n.incbin \\\"" + quoted(file) + "\\\"\\n\"\n";
                    declarations += "extern \"C\" [[gnu::visibility(\"hidden\")]] const unsigned char " + symbol + "[];\n";
                    pageTables += "    {" + symbol + ", " + std::to_string(size) + "},\n";
                }
                pageTables += "};\n";
                table += "    {" + std::to_string(id) + ", " + std::to_string(density) + ", " +
                         std::to_string(s.frameWidth()) + ", " + std::to_string(s.frameHeight()) + ", " +
                         std::to_string(frames) + ", " + (s.channels == 4 ? "true" : "false") + ", " + pagesName +
                         ", " + std::to_string(pages) + "},\n";
                resourceCount++;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lustrana-embed: %s\n", e.what());
        std::remove((out + "/images.cpp").c_str());  // the build runs it again
        return 1;
    }
    const std::string source = "// Generated by lustrana-embed from " + resources +
                               "; do not edit.\n#include \"resources/ResourceTable.h\"\n\n"
                               "asm(\".section .rodata.lustrana,\\\"a\\\"\\n\"\n" +
                               assembly + "    \".previous\");\n\n" + declarations + "\nnamespace {\n" + pageTables +
                               "} // namespace\n\nextern const EmbeddedResource embeddedResources[] = {\n" + table +
                               "};\nextern const int embeddedResourceCount = " + std::to_string(resourceCount) + ";\n";
    File file(out + "/images.cpp", "wb");
    if (!file.f || std::fputs(source.c_str(), file.f) < 0) {
        std::fprintf(stderr, "lustrana-embed: cannot write %s/images.cpp\n", out.c_str());
        return 1;
    }
    std::printf("lustrana-embed: %d images in %d pages, %zu bytes\n", resourceCount, pageCount, total);
    return 0;
}
