#include "tools/orrelin_tool/image_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "core/bitmap.h"
#include "images/image_loader.h"

std::unique_ptr<mImage> OpenImageFile(const std::string& path, const CommandReport& report) {
    const std::string what = "cannot read '" + path + "'";
    // The system's reason (missing, a folder, no permission) says more than the framework's
    // "File open error".
    struct stat status = {};
    if (::stat(path.c_str(), &status) != 0) {
        report.SystemFailure(what, errno);
        return nullptr;
    }
    if (S_ISDIR(status.st_mode)) {
        report.SystemFailure(what, EISDIR);
        return nullptr;
    }
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (probe == nullptr) {
        report.SystemFailure(what, errno);
        return nullptr;
    }
    std::fclose(probe);
    headless::ClearReports();
    std::unique_ptr<mImage> image(NewImageForFile(path.c_str()));
    if (image == nullptr) {
        headless::ClearReports();
        report.Failure(what,
                       "no reader for its extension (known: .fli, .flc, .bmp, .pcx, .dcx, "
                       ".avi)");
        return nullptr;
    }
    if (!image->OpenFile(path.c_str()) || !image->Open()) {
        const std::string reasons = TakeReportReasons(path);
        report.Failure(what, reasons.empty() ? "the reader refused it" : reasons);
        return nullptr;
    }
    // Doubts the reader had while opening (an untested variant, say) do not stop the command.
    const std::string doubts = TakeReportReasons(path);
    if (!doubts.empty()) {
        report.Warning("'" + path + "'", doubts);
    }
    return image;
}

std::string ReportReason(const headless::ReportRecord& record, const std::string& path) {
    // The text is the message, then ":" and the detail when there is one.
    const size_t colon = record.text.find(':');
    if (colon == std::string::npos) {
        return record.text;
    }
    const std::string message = record.text.substr(0, colon);
    const std::string detail = record.text.substr(colon + 1);
    if (detail.empty() || detail == path) {
        return message;
    }
    return message + " (" + detail + ")";
}

std::string TakeReportReasons(const std::string& path) {
    std::vector<std::string> seen;
    std::string reasons;
    for (const headless::ReportRecord& record : headless::Reports()) {
        const std::string reason = ReportReason(record, path);
        bool repeated = false;
        for (const std::string& earlier : seen) {
            repeated = repeated || earlier == reason;
        }
        if (!repeated) {
            reasons += (reasons.empty() ? "" : "; ") + reason;
            seen.push_back(reason);
        }
    }
    headless::ClearReports();
    return reasons;
}

std::string TypeTagText(uint32_t typeTag) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((typeTag >> (8 * i)) & 0xFF);
        if (c != '\0') {
            text += c;
        }
    }
    return text;
}

namespace {

// The canvas follows the frame's size: pages of a multi-page file differ.
bool FitCanvas(mImage& image, mBitmap& canvas) {
    const FrameInfo& frame = image.GetFrameInfo();
    // An uncreated bitmap already says 1 x 1; only a made 8-bit one has a colour table.
    if (canvas.format.colorTable != nullptr && canvas.format.width == frame.width &&
        canvas.format.height == frame.height) {
        return true;
    }
    return canvas.Create(frame.width, -frame.height, 8) && image.SetTarget(&canvas);
}

}  // namespace

bool SeekFrameAtItsSize(mImage& image, mBitmap& canvas, int32_t frame) {
    if (!FitCanvas(image, canvas)) {
        return false;
    }
    headless::ClearReports();
    image.SeekFrame(frame, 0);
    const FrameInfo& info = image.GetFrameInfo();
    if (canvas.format.width == info.width && canvas.format.height == info.height) {
        return true;
    }
    // Some readers decode while seeking, so the seek is repeated into the new canvas.
    if (!FitCanvas(image, canvas)) {
        return false;
    }
    headless::ClearReports();
    image.SeekFrame(frame, 0);
    return true;
}

bool DrawFrame(mImage& image, const std::string& path, std::string* reasons) {
    const bool drawn = image.Draw(0, 0, nullptr) >= 0;
    *reasons = TakeReportReasons(path);
    if (!drawn && reasons->empty()) {
        *reasons = "the reader could not decode it";
    }
    return drawn && reasons->empty();
}
