// orrelin-tool frames FILE OUTDIR [--first N] [--count K]: decodes frames through SeekFrame
// and Draw into an 8-bit bitmap and writes each as OUTDIR/frame_NNNN.png, in RGB through the
// palette in effect at that frame.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/bitmap.h"
#include "platform/headless/headless.h"
#include "tools/orrelin_tool/image_file.h"
#include "tools/orrelin_tool/png_file.h"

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
        if (!WriteBitmapPng(path, canvas, colors)) {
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
