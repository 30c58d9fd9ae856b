// orrelin-tool frames FILE OUTDIR [--first N] [--count K]: decodes frames through SeekFrame
// and Draw into an 8-bit bitmap and writes each as OUTDIR/frame_NNNN.png, in RGB through the
// palette in effect at that frame.
#if defined(ORRELIN_HAVE_PNG)
#include <png.h>
#endif

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/bitmap.h"
#include "platform/headless/headless.h"
#include "tools/orrelin_tool/image_file.h"

#ifdef _WIN32
#include <direct.h>
#endif

namespace {

bool MakeFolder(const std::string& path) {
#ifdef _WIN32
    return ::_mkdir(path.c_str()) == 0 || errno == EEXIST;
#else
    return ::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
#endif
}

}  // namespace

namespace {

struct FrameRange {
    long first = 0;
    long count = -1;  // -1: to the last frame
};

bool ParseCount(const std::string& text, long* value) {
    char* end = nullptr;
    *value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && *value >= 0;
}

bool ParseOptions(const Arguments& arguments, FrameRange* range) {
    for (size_t i = 2; i < arguments.size(); i += 2) {
        if (i + 1 >= arguments.size()) {
            return false;
        }
        long* slot = arguments[i] == "--first"   ? &range->first
                     : arguments[i] == "--count" ? &range->count
                                                 : nullptr;
        if (slot == nullptr || !ParseCount(arguments[i + 1], slot)) {
            return false;
        }
    }
    return true;
}

#if !defined(ORRELIN_HAVE_PNG)
bool WritePng(const std::string&, const mBitmap&, const ColorEntry*) {
    return false;
}
#else
bool WritePng(const std::string& path, const mBitmap& bitmap, const ColorEntry* palette) {
    const BitmapFormat& f = bitmap.format;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        return false;
    }
    png_init_io(png, out);
    // Frames are checked, not archived: favour speed over size.
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(f.width), static_cast<png_uint_32>(f.height),
                 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<size_t>(f.width) * 3);
    for (int y = 0; y < f.height; ++y) {
        const uint8_t* source = f.topRow + static_cast<ptrdiff_t>(y) * f.rowStep;
        for (int x = 0; x < f.width; ++x) {
            const ColorEntry c = palette[source[x]];
            row[3 * x] = c.red;
            row[3 * x + 1] = c.green;
            row[3 * x + 2] = c.blue;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(out) == 0;
}
#endif

}  // namespace

int RunFramesTo(const Arguments& arguments, std::FILE* out, std::FILE* err) {
    FrameRange range;
    if (arguments.size() < 2 || !ParseOptions(arguments, &range)) {
        std::fprintf(err, "usage: orrelin-tool frames FILE OUTDIR [--first N] [--count K]\n");
        return 2;
    }
    // The output folder is made when missing, as an extraction tool is expected to.
    if (!MakeFolder(arguments[1])) {
        std::fprintf(err, "orrelin-tool: cannot make the folder '%s'\n", arguments[1].c_str());
        return 1;
    }
    headless::ClearReports();
    mBitmap canvas;  // outlives the image, which holds a use of it
    std::unique_ptr<mImage> image = OpenImageFile(arguments[0], err);
    if (!image) {
        return 1;
    }
    const ImageInfo& info = image->GetImageInfo();
    const FrameInfo& frame = image->GetFrameInfo();
    if (!canvas.Create(frame.width, -frame.height, 8) || !image->SetTarget(&canvas)) {
        PrintReports(err);
        return 1;
    }
    long last = info.frameCount;
    if (range.count >= 0 && range.first + range.count < last) {
        last = range.first + range.count;
    }
    int status = 0;
    for (long k = range.first; k < last; ++k) {
        image->SeekFrame(static_cast<int32_t>(k), 0);
        if (image->Draw(0, 0, nullptr) < 0) {
            std::fprintf(err, "orrelin-tool: frame %ld cannot be decoded\n", k);
            status = 1;
            break;
        }
        char name[32];
        std::snprintf(name, sizeof(name), "/frame_%04ld.png", k);
        const std::string path = arguments[1] + name;
        // Deep-colour pictures have no palette: they were drawn into the canvas's own colours.
        const ColorEntry* colors =
            frame.palette != nullptr ? frame.palette : canvas.GetColorTable();
        if (!WritePng(path, canvas, colors)) {
            std::fprintf(err, "orrelin-tool: cannot write '%s'\n", path.c_str());
            status = 1;
            break;
        }
        std::fprintf(out, "%s\n", path.c_str());
    }
    PrintReports(err);
    image->SetTarget(nullptr);
    return status;
}

int RunFrames(const Arguments& arguments) {
    return RunFramesTo(arguments, stdout, stderr);
}
