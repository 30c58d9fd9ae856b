// orrelin-tool info FILE: what the reader makes of an image file.
#include <cstdio>

#include "images/bmp.h"
#include "platform/headless/headless.h"
#include "tools/orrelin_tool/image_file.h"

int RunInfoTo(const Arguments& arguments, std::FILE* out, std::FILE* err) {
    if (arguments.size() != 1) {
        std::fprintf(err, "usage: orrelin-tool info FILE\n");
        return 2;
    }
    headless::ClearReports();
    std::unique_ptr<mImage> image = OpenImageFile(arguments[0], err);
    if (!image) {
        return 1;
    }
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
    PrintReports(err);
    return 0;
}

int RunInfo(const Arguments& arguments) {
    return RunInfoTo(arguments, stdout, stderr);
}
