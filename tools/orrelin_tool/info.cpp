// orrelin-tool info FILE: what the reader makes of an image file. Every frame is decoded as
// well, so a damaged file does not pass for a sound one.
#include <cstdio>
#include <string>
#include <vector>

#include "images/bmp.h"
#include "images/gif.h"
#include "tools/orrelin_tool/image_file.h"

namespace {

// Opens an image through OpenImageFile, prints the type, sizes and palette facts it holds at that
// point, then lets CheckEveryFrame decode it from the first frame on. The listing goes to out
// before any seek, so a damaged file still shows its properties, while the failure goes to err.
// Once a file is open, the decoding check alone chooses between exit codes 0 and 1.
const char kUsage[] = "usage: orrelin-tool info FILE\n";

const char kHelp[] =
    "\n"
    "Prints what the framework's reader makes of an image file: its type, frame count, sizes,\n"
    "frame delay, depth, palette and transparent index (-1: none), and for a GIF its loop\n"
    "count. Every frame is decoded too; exit\n"
    "status 1 when the file cannot be read or a frame is damaged, 2 for bad arguments.\n";

// Decodes every frame into a canvas of the frame's size; false, reported, at the first
// damaged one.
bool CheckEveryFrame(mImage& image, const std::string& path, const CommandReport& report) {
    // This canvas dies before the caller's image does, which is why the target is taken away again
    // before returning.
    mBitmap canvas;
    const int32_t frameCount = image.GetImageInfo().frameCount;
    bool sound = true;
    // The loop ends at the first bad frame: with three frames and damage in frame 1, frame 2 is
    // not tried. A file of no frames skips the loop and counts as sound.
    for (int32_t k = 0; k < frameCount && sound; ++k) {
        std::string reasons;
        // When the seek fails, DrawFrame is not called and reasons stays empty; the reports are
        // still waiting, so the failure below takes them itself. When DrawFrame fails, it has
        // already moved them into reasons.
        sound = SeekFrameAtItsSize(image, canvas, k) && DrawFrame(image, path, k, report, &reasons);
        if (!sound) {
            report.Failure("'" + path + "' is damaged at frame " + std::to_string(k) + " of " +
                               std::to_string(frameCount),
                           reasons.empty() ? TakeReportReasons(path) : reasons);
        }
    }
    image.SetTarget(nullptr);
    return sound;
}

}  // namespace

int RunInfoTo(const Arguments& arguments, std::FILE* out, std::FILE* err) {
    if (AsksForHelp(arguments)) {
        std::fprintf(out, "%s%s", kUsage, kHelp);
        return 0;
    }
    const CommandReport report("info", kUsage, err);
    std::vector<std::string> positional;
    int status = 0;
    if (!ParseOptions(arguments, {nullptr, 0, nullptr, 0, nullptr, 0}, &positional, report,
                      &status)) {
        return status;
    }
    if (positional.size() != 1) {
        return report.UsageError(positional.empty() ? "missing the file" : "too many arguments",
                                 "give one FILE");
    }
    const std::string& path = positional[0];
    std::unique_ptr<mImage> image = OpenImageFile(path, report);
    if (!image) {
        return 1;
    }
    // Both are references into the image, read before CheckEveryFrame seeks, so the frame values
    // are those left by opening.
    const ImageInfo& info = image->GetImageInfo();
    const FrameInfo& frame = image->GetFrameInfo();
    std::fprintf(out, "type: %s\n", TypeTagText(info.typeTag).c_str());
    std::fprintf(out, "frames: %d\n", info.frameCount);
    std::fprintf(out, "size: %d x %d\n", info.width, info.height);
    std::fprintf(out, "frame size: %d x %d\n", frame.width, frame.height);
    std::fprintf(out, "delay: %d ms\n", frame.delay);
    std::fprintf(out, "bits: %d\n", frame.bitsPerPixel);
    std::fprintf(out, "planes: %d\n", frame.planes);
    std::fprintf(out, "palette: %s\n", frame.palette != nullptr ? "yes" : "no");
    std::fprintf(out, "transparent index: %d\n", frame.transparentIndex);
    if (info.typeTag == kTypeBmp) {
        // Only the BMP reader makes that tag.
        const auto& bmp = static_cast<const mImageBMP&>(*image);
        std::fprintf(out, "variant: %s\n", bmp.VariantText().c_str());
    }
    if (info.typeTag == kTypeGif) {
        // Only the GIF reader makes that tag.
        const int32_t loops = static_cast<const mImageGIF&>(*image).loopCount;
        // A negative count and 0 mean different things here, so they are tested apart. The
        // temporary string behind c_str() lives until the whole fprintf call has ended.
        std::fprintf(out, "loop count: %s\n",
                     loops < 0    ? "none (plays once)"
                     : loops == 0 ? "0 (for ever)"
                                  : std::to_string(loops).c_str());
    }
    return CheckEveryFrame(*image, path, report) ? 0 : 1;
}

int RunInfo(const Arguments& arguments) {
    return RunInfoTo(arguments, stdout, stderr);
}
