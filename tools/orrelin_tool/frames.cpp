// orrelin-tool frames FILE OUTDIR [--first N] [--count K]: decodes frames through SeekFrame
// and Draw into an 8-bit bitmap of each frame's own size and writes each as
// OUTDIR/frame_NNNN.png, in RGB through the palette in effect at that frame (a GIF frame's
// transparent pixels transparent).

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "core/bitmap.h"
#include "images/gif.h"
#include "tools/orrelin_tool/image_file.h"
#include "tools/orrelin_tool/png_file.h"

#ifdef _WIN32
#include <direct.h>
#endif

namespace {

const char kUsage[] = "usage: orrelin-tool frames FILE OUTDIR [--first N] [--count K]\n";

const char kHelp[] =
    "\n"
    "Decodes the frames (or pages) of an image file as the framework's reader sees them and\n"
    "writes each as OUTDIR/frame_NNNN.png at its own size, through the palette in effect at\n"
    "that frame; a GIF frame's transparent pixels are transparent. OUTDIR is made when missing.\n"
    "\n"
    "--first N  the first frame to write (default 0)\n"
    "--count K  how many frames to write (default: to the last)\n"
    "\n"
    "Exit status 0 when every frame asked for was written; 1 when the file cannot be read, is\n"
    "damaged (the frames decoded before the damage, and the damaged one as far as it goes, are\n"
    "still written), an output cannot be written, or nothing was written; 2 for bad arguments.\n";

// Positions in the options array of RunFramesTo, whose entries must stay in this order.
enum { kFirst, kCount, kOptionCount };

// An existing path counts as success. Only the last folder of the path is made, so its parents
// must exist already.
bool MakeFolder(const std::string& path) {
#ifdef _WIN32
    return ::_mkdir(path.c_str()) == 0 || errno == EEXIST;
#else
    return ::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
#endif
}

// The index of pixels that are transparent in the picture itself: a GIF's own. The other
// formats have none (their transparency is the sprites' rule, not the picture's).
int32_t PictureTransparentIndex(const mImage& image) {
    if (image.GetImageInfo().typeTag == kTypeGif) {
        return static_cast<const mImageGIF&>(image).transparentSlot;
    }
    return -1;
}

std::string FrameFile(const std::string& folder, int32_t frame) {
    char name[32];
    // Four digits are a minimum: frame 7 gives frame_0007.png and frame 12345 gives
    // frame_12345.png. Even the largest int32_t fits the buffer.
    std::snprintf(name, sizeof(name), "/frame_%04d.png", frame);
    return folder + name;
}

}  // namespace

int RunFramesTo(const Arguments& arguments, std::FILE* out, std::FILE* err) {
    if (AsksForHelp(arguments)) {
        std::fprintf(out, "%s%s", kUsage, kHelp);
        return 0;
    }
    const CommandReport report("frames", kUsage, err);
    IntegerOption options[kOptionCount] = {
        {"first", 0, INT32_MAX, false, 0, false},
        {"count", 1, INT32_MAX, false, 0, false},
    };
    std::vector<std::string> positional;
    int status = 0;
    if (!ParseOptions(arguments, {options, kOptionCount, nullptr, 0, nullptr, 0}, &positional,
                      report, &status)) {
        return status;
    }
    if (positional.size() != 2) {
        return report.UsageError(positional.size() < 2 ? "missing arguments" : "too many arguments",
                                 "give FILE and OUTDIR");
    }
    const std::string& path = positional[0];
    const std::string& folder = positional[1];
    // The output folder is made when missing, as an extraction tool is expected to.
    if (!MakeFolder(folder)) {
        return report.SystemFailure("cannot make the folder '" + folder + "'", errno);
    }
    mBitmap canvas;  // outlives the image, which holds a use of it
    std::unique_ptr<mImage> image = OpenImageFile(path, report);
    if (!image) {
        return 1;
    }
    const int64_t frameCount = image->GetImageInfo().frameCount;
    const int64_t first = options[kFirst].value;
    int64_t last = frameCount;
    if (options[kCount].given && first + options[kCount].value < last) {
        last = first + options[kCount].value;
    }
    int written = 0;
    for (int64_t k = first; k < last && status == 0; ++k) {
        const int32_t frame = static_cast<int32_t>(k);
        std::string reasons;
        if (!SeekFrameAtItsSize(*image, canvas, frame)) {
            const std::string why = TakeReportReasons(path);
            status = report.Failure("frame " + std::to_string(k) + " has no canvas",
                                    why.empty() ? "its size is not a picture's" : why);
            break;
        }
        // A damaged frame is still written as far as it was decoded, then the run stops.
        const bool decoded = DrawFrame(*image, path, k, report, &reasons);
        const std::string file = FrameFile(folder, frame);
        // Deep-colour pictures have no palette: they were drawn into the canvas's own colours.
        const FrameInfo& info = image->GetFrameInfo();
        const ColorEntry* colors = info.palette != nullptr ? info.palette : canvas.GetColorTable();
        if (!CanWritePng()) {
            status =
                report.Failure("cannot write '" + file + "'", "this build cannot write PNG files");
        } else if (!WriteBitmapPng(file, canvas, colors, PictureTransparentIndex(*image))) {
            status = report.SystemFailure("cannot write '" + file + "'", errno);
        } else {
            std::fprintf(out, "%s\n", file.c_str());
            ++written;
        }
        if (!decoded) {
            status = report.Failure("'" + path + "' is damaged at frame " + std::to_string(k) +
                                        " of " + std::to_string(frameCount),
                                    reasons);
        }
    }
    if (written == 0 && status == 0) {
        report.Warning("nothing written", frameCount == 0 ? std::string("the file has no frames")
                                                          : "--first " + std::to_string(first) +
                                                                " is past the last frame, " +
                                                                std::to_string(frameCount - 1));
        status = 1;
    }
    image->SetTarget(nullptr);
    return status;
}

// Has the signature that ToolCommand expects and binds the standard streams.
int RunFrames(const Arguments& arguments) {
    return RunFramesTo(arguments, stdout, stderr);
}
