// Image commands of orrelin-tool (info, frames): opening an image file with the reader its
// extension names, the framework's reports in the tool's words, and the commands with their
// output and diagnostics streams for tests.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "core/bitmap.h"
#include "images/image.h"
#include "platform/headless/headless.h"
#include "tools/orrelin_tool/arguments.h"
#include "tools/orrelin_tool/commands.h"

// True when path names a file that can be opened for reading; otherwise says "what: the
// system's reason" and answers false.
bool CanReadFile(const std::string& path, const std::string& what, const CommandReport& report);

// The reader for path's extension (.fli, .flc, .bmp, .pcx, .dcx, .avi, .gif in any letter case,
// taken after the first dot of the file name, as the framework chooses), with its file part opened
// and Open called. Null, after a failure report, when the file cannot be read.
std::unique_ptr<mImage> OpenImageFile(const std::string& path, const CommandReport& report);

// A framework report as a reason: its message, without the reporting class, and its detail
// unless that is only the file's path.
std::string ReportReason(const headless::ReportRecord& record, const std::string& path = "");

// The reasons of the reports so far, joined with "; " (empty when there were none); the
// reports are cleared.
std::string TakeReportReasons(const std::string& path);

// The reports so far, cleared and sorted by what they mean: errors are damage, every other
// report (a warning: doubtful but recoverable) is only said. Each part joined with "; ".
struct ReportReasons {
    std::string errors;
    std::string warnings;
};
ReportReasons TakeReportsBySeverity(const std::string& path);

// "FLC", "AVI " ... for a type tag.
std::string TypeTagText(uint32_t typeTag);

// Seeks to the frame with the image drawing into canvas, which is made (again) at the frame's
// size; the reports are cleared before the seek. False, with the reports kept, when no canvas
// of that size can be made.
bool SeekFrameAtItsSize(mImage& image, mBitmap& canvas, int32_t frame);

// Draws the current frame into the image's target. False, with the reasons, when the reader
// cannot decode it or reported an error since the reports were last cleared (the seek
// included): the target then holds what was decoded. Warnings reported on the way are said
// on report's stream as warnings about that frame; they are no damage.
bool DrawFrame(mImage& image, const std::string& path, int64_t frame, const CommandReport& report,
               std::string* reasons);

int RunInfoTo(const Arguments& arguments, std::FILE* out, std::FILE* err);
int RunFramesTo(const Arguments& arguments, std::FILE* out, std::FILE* err);
