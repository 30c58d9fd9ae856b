#include "tools/orrelin_tool/image_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "core/bitmap.h"
#include "images/image_loader.h"

bool CanReadFile(const std::string& path, const std::string& what, const CommandReport& report) {
    // The system's reason (missing, a folder, no permission) says more than the framework's
    // "File open error".
    struct stat status = {};
    if (::stat(path.c_str(), &status) != 0) {
        report.SystemFailure(what, errno);
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        report.SystemFailure(what, EISDIR);
        return false;
    }
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (probe == nullptr) {
        report.SystemFailure(what, errno);
        return false;
    }
    std::fclose(probe);
    return true;
}

std::unique_ptr<mImage> OpenImageFile(const std::string& path, const CommandReport& report) {
    const std::string what = "cannot read '" + path + "'";
    if (!CanReadFile(path, what, report)) {
        return nullptr;
    }
    headless::ClearReports();
    std::unique_ptr<mImage> image(NewImageForFile(path.c_str()));
    if (image == nullptr) {
        headless::ClearReports();
        report.Failure(what,
                       "no reader for its extension (known: .fli, .flc, .bmp, .pcx, .dcx, "
                       ".avi, .gif)");
        return nullptr;
    }
    if (!image->OpenFile(path.c_str()) || !image->Open()) {
        const std::string reasons = TakeReportReasons(path);
        report.Failure(what, reasons.empty() ? "the reader refused it" : reasons);
        return nullptr;
    }
    // Doubts the reader had while opening (an untested variant, say) do not stop the command.
    // Errors of a reader that opened belong to a frame (a FLIC decodes its first one, a DCX
    // reads its first page): the frame's own check meets them again and says it is damaged.
    const ReportReasons opening = TakeReportsBySeverity(path);
    if (!opening.warnings.empty()) {
        report.Warning("'" + path + "'", opening.warnings);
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
    std::string detail = record.text.substr(colon + 1);
    // A detail may end in the path (or its start, as reports cut long details), after a size
    // say: the message already names the file.
    for (size_t at = 0; !path.empty();) {
        const size_t rest = detail.size() - at;
        if (rest >= std::min<size_t>(path.size(), 12) && path.compare(0, rest, detail, at) == 0) {
            detail.erase(at == 0 ? 0 : at - 1);
            break;
        }
        const size_t space = detail.find(' ', at);
        if (space == std::string::npos) {
            break;
        }
        at = space + 1;
    }
    if (detail.empty()) {
        return message;
    }
    return message + " (" + detail + ")";
}

namespace {

// Adds reason to the joined reasons unless it is there already.
void Join(const std::string& reason, std::vector<std::string>* seen, std::string* reasons) {
    for (const std::string& earlier : *seen) {
        if (earlier == reason) {
            return;
        }
    }
    *reasons += (reasons->empty() ? "" : "; ") + reason;
    seen->push_back(reason);
}

}  // namespace

std::string TakeReportReasons(const std::string& path) {
    std::vector<std::string> seen;
    std::string reasons;
    for (const headless::ReportRecord& record : headless::Reports()) {
        Join(ReportReason(record, path), &seen, &reasons);
    }
    headless::ClearReports();
    return reasons;
}

ReportReasons TakeReportsBySeverity(const std::string& path) {
    std::vector<std::string> seenErrors;
    std::vector<std::string> seenWarnings;
    ReportReasons reasons;
    for (const headless::ReportRecord& record : headless::Reports()) {
        // A report's icon is its severity: the stop sign marks errors.
        if (record.icon == platform::kIconStop) {
            Join(ReportReason(record, path), &seenErrors, &reasons.errors);
        } else {
            Join(ReportReason(record, path), &seenWarnings, &reasons.warnings);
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
bool CanvasFits(const mImage& image, const mBitmap& canvas) {
    const FrameInfo& frame = image.GetFrameInfo();
    // An uncreated bitmap already says 1 x 1; only a made 8-bit one has a colour table.
    return canvas.format.colorTable != nullptr && canvas.format.width == frame.width &&
           canvas.format.height == frame.height;
}

bool HasPixels(const mImage& image) {
    return image.GetFrameInfo().width > 0 && image.GetFrameInfo().height > 0;
}

// A frame of no pixels gets no canvas, and no report of its own: the reader has said why.
bool FitCanvas(mImage& image, mBitmap& canvas) {
    if (CanvasFits(image, canvas)) {
        return true;
    }
    const FrameInfo& frame = image.GetFrameInfo();
    return HasPixels(image) && canvas.Create(frame.width, -frame.height, 8) &&
           image.SetTarget(&canvas);
}

}  // namespace

bool SeekFrameAtItsSize(mImage& image, mBitmap& canvas, int32_t frame) {
    // Before the first frame, a reader may know no size yet (a first page it refused).
    if (HasPixels(image) && !FitCanvas(image, canvas)) {
        return false;
    }
    headless::ClearReports();
    image.SeekFrame(frame, 0);
    if (CanvasFits(image, canvas)) {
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

bool DrawFrame(mImage& image, const std::string& path, int64_t frame, const CommandReport& report,
               std::string* reasons) {
    const bool drawn = image.Draw(0, 0, nullptr) >= 0;
    const ReportReasons said = TakeReportsBySeverity(path);
    if (!said.warnings.empty()) {
        report.Warning("'" + path + "' frame " + std::to_string(frame), said.warnings);
    }
    *reasons = said.errors;
    if (!drawn && reasons->empty()) {
        *reasons = "the reader could not decode it";
    }
    return drawn && reasons->empty();
}
