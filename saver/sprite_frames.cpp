#include "saver/sprite_frames.h"

#include <cstdio>
#include <memory>

#include "core/bitmap.h"
#include "images/image.h"
#include "images/image_loader.h"

namespace {

bool CanvasFits(const mBitmap& canvas, const FrameInfo& frame) {
    return canvas.format.colorTable != nullptr && canvas.format.width == frame.width &&
           canvas.format.height == frame.height;
}

// Seeks to frame with the image drawing into canvas, made (again) at the frame's size: pages
// of a multi-page file differ, and some readers decode while they seek.
bool SeekIntoCanvas(mImage& image, mBitmap& canvas, int32_t frame) {
    image.SeekFrame(frame, 0);
    if (CanvasFits(canvas, image.frameInfo)) {
        return true;
    }
    const FrameInfo& info = image.frameInfo;
    if (info.width <= 0 || info.height <= 0 || !canvas.Create(info.width, -info.height, 8) ||
        !image.SetTarget(&canvas)) {
        return false;
    }
    image.SeekFrame(frame, 0);
    return CanvasFits(canvas, image.frameInfo);
}

// The kind of file a reader reads.
const char* KindName(ClassId reader) {
    switch (reader) {
        case kClassImageFlic:
            return "FLI or FLC";
        case kClassImageBMP:
            return "BMP";
        case kClassImageAVI:
            return "AVI";
        case kClassImagePCX:
            return "PCX";
        case kClassImageDCX:
            return "DCX";
        case kClassImageGIF:
            return "GIF";
        default:
            return "picture";
    }
}

std::string FirstErrorReason(const ReportCatcher& catcher, const std::string& path,
                             const char* otherwise) {
    const CaughtReport* error = catcher.FirstError();
    return error != nullptr ? ReasonOf(*error, path) : otherwise;
}

}  // namespace

bool ReadSpriteFrames(mImage& image, BoxSize box, BoxSize stillBox, const ReportCatcher& catcher,
                      SpriteFrames* frames, std::string* reason) {
    const std::string path = image.file.name != nullptr ? image.file.name : "";
    const int32_t count = std::min(image.imageInfo.frameCount, kMostSpriteFrames);
    *frames = SpriteFrames();
    if (count <= 0) {
        *reason = "it holds no picture";
        return false;
    }
    // The image holds a use of its target from here to the end.
    mBitmap canvas;
    image.SetTransparent(false);
    image.SetRemap(false);
    for (int32_t k = 0; k < count; ++k) {
        const size_t errorsBefore = catcher.Errors();
        const bool drawn = SeekIntoCanvas(image, canvas, k) && image.Draw(0, 0, nullptr) >= 0;
        if (!drawn || catcher.Errors() > errorsBefore) {
            // What came before the damage is shown; a first frame that cannot be is no sprite.
            if (k == 0) {
                *reason = FirstErrorReason(catcher, path, "its first picture cannot be read");
                frames->frames.clear();
                image.SetTarget(nullptr);
                return false;
            }
            break;
        }
        const FrameInfo& info = image.frameInfo;
        const IndexedPicture picture{
            canvas.format.topRow,
            canvas.format.rowStep,
            info.width,
            info.height,
            info.palette != nullptr ? info.palette : canvas.GetColorTable(),
            info.transparentIndex};
        TruePicture fitted = FitPicture(picture, box);
        if (fitted.width == 0) {
            *reason = "it cannot be fitted into the sprite's box";
            frames->frames.clear();
            image.SetTarget(nullptr);
            return false;
        }
        fitted.delay = info.delay > 0 ? static_cast<uint32_t>(info.delay) : kUndelayedFrameTime;
        frames->frames.push_back(std::move(fitted));
        if (k == 0 && stillBox.width > 0 && stillBox.height > 0) {
            frames->still = CentreInBox(FitPicture(picture, stillBox), stillBox);
        }
    }
    image.SetTarget(nullptr);
    return true;
}

bool ReadSpriteFile(const std::string& path, BoxSize box, BoxSize stillBox, SpriteFrames* frames,
                    std::string* reason) {
    const ReportCatcher catcher;
    *frames = SpriteFrames();
    const std::unique_ptr<mImage> image(NewImageForFile(path.c_str()));
    if (image == nullptr) {
        *reason = FirstErrorReason(catcher, path, "no reader takes it");
        return false;
    }
    if (!image->OpenFile(path.c_str())) {
        *reason = FirstErrorReason(catcher, path, "it cannot be opened");
        return false;
    }
    bool read = false;
    if (!image->Open()) {
        *reason = FirstErrorReason(catcher, path, "the reader refused it");
    } else {
        read = ReadSpriteFrames(*image, box, stillBox, catcher, frames, reason);
    }
    image->Close();
    return read;
}

std::string ReasonOf(const CaughtReport& report, const std::string& path) {
    if (report.code == kErrorFileOpen) {
        return "it cannot be opened";
    }
    if (report.code == kErrorFileType && report.classId == kClassImageBitmap) {
        // The reader is chosen by what follows the first dot of the name, which the detail
        // holds (upper-cased): "cat.v2.gif" is a "V2" file.
        return "Orrelin reads GIF, FLI, FLC, AVI, BMP, PCX and DCX files, known by what follows "
               "the first dot of the name" +
               (report.detail.empty() ? std::string(", and this name has none")
                                      : " (here " + report.detail + ")");
    }
    if (report.code == kErrorFileType) {
        return "it is not a " + std::string(KindName(report.classId)) + " file Orrelin can read";
    }
    // A frame too large for the framework is reported with its size first.
    long long width = 0;
    long long height = 0;
    if (report.code == kErrorOutOfRange &&
        std::sscanf(report.detail.c_str(), "%lld x %lld", &width, &height) == 2 && width > 0 &&
        height > 0) {
        return "its picture is " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels, more than Orrelin can hold";
    }
    // A detail may end in the file's path (or the start of it, as long details are cut).
    std::string detail = report.detail;
    for (size_t at = 0; at < detail.size(); ++at) {
        const size_t rest = detail.size() - at;
        if ((at == 0 || detail[at - 1] == ' ') && rest >= std::min<size_t>(path.size(), 12) &&
            path.compare(0, rest, detail, at, rest) == 0) {
            detail.erase(at == 0 ? 0 : at - 1);
            break;
        }
    }
    const std::string message = ErrorMessage(report.code);
    return detail.empty() ? message : message + " (" + detail + ")";
}
