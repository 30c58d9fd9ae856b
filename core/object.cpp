/*
 * Turns class and error numbers into readable text, delivers failure reports, and manages the
 * lifetime of use-counted objects. An object's Error or Warning goes through Report to
 * ReportFailure, which hands the report to the newest live catcher or else builds a caption and
 * text for a message box. Catchers form a stack linked through file-level state, so they must be
 * destroyed in the reverse order of their creation.
 */
#include "core/object.h"

#include <cstring>

platform::Module* resourceModule = nullptr;
platform::Module* windowModule = nullptr;

void UseFrameworkModule(platform::Module* module) {
    resourceModule = module;
    windowModule = module;
}

namespace {

// Position is the ClassId, so entries must keep the order of that enum; the error table below is
// bound to ErrorCode in the same way.
const char* const kClassNames[] = {
    "mObject",     "mBitmap",      "mDirector",    "mFile",     "mImage",       "mImageBitmap",
    "mImageBMP",   "mImageFlic",   "mImageAVI",    "mRenderer", "mRenderSolid", "mRenderBMP",
    "mRenderFlic", "mSprite",      "mSpriteImage", "mAudioWAV", "mScript",      "mImagePCX",
    "mImageDCX",   "mSpriteGroup", "mImageGIF",
};

const char* const kErrorMessages[] = {
    "",
    "Out of memory",
    "Mem lock error",
    "No WinG support",
    "Can't get a DC",
    "File open error",
    "File read error",
    "File write error",
    "File seek error",
    "File type error",
    "File not closed",
    "Bitmap error",
    "Bad frame header",
    "Bad chunk type",
    "Not implemented",
    "Not tested",
    "Bad rectangle",
    "Still in use",
    "Label doesn't exist",
    "Missing parameter",
    "Value out of range",
    "Bad ProgInst Value",
};

constexpr int kClassCount = sizeof(kClassNames) / sizeof(kClassNames[0]);
constexpr int kErrorCount = sizeof(kErrorMessages) / sizeof(kErrorMessages[0]);
constexpr int kCaptionRoom = 80;
// Fits the longest text: 40 characters of message, a colon, 40 of detail and the terminator make
// 82.
constexpr int kTextRoom = 84;
constexpr int kPieceLimit = 40;  // resource strings and details, terminator included for strings

// Appends at most `limit` characters of `source` to the text in `buffer` (of `room` bytes).
void AppendLimited(char* buffer, int room, const char* source, int limit) {
    // Counts from the existing terminator, so the buffer must already hold a terminated string.
    int used = static_cast<int>(std::strlen(buffer));
    for (int i = 0; i < limit && source[i] != '\0' && used < room - 1; ++i) {
        buffer[used++] = source[i];
    }
    buffer[used] = '\0';
}

// A string resource of at most 40 characters with its terminator, or nothing.
bool LoadOverride(uint32_t id, char* buffer) {
    // Without a module the built-in names and messages are used.
    if (resourceModule == nullptr) {
        return false;
    }
    return platform::LoadStringResource(resourceModule, id, buffer, kPieceLimit) > 0;
}

uint32_t IconFor(Severity severity) {
    switch (severity) {
        case kSeverityError:
            return platform::kIconStop;
        case kSeverityQuestion:
            return platform::kIconQuestion;
        case kSeverityWarning:
            return platform::kIconExclamation;
        default:
            return platform::kIconInformation;
    }
}

}  // namespace

const char* ClassName(ClassId id) {
    return id >= 0 && id < kClassCount ? kClassNames[id] : "Unknown Object";
}

const char* ErrorMessage(ErrorCode code) {
    return code >= 0 && code < kErrorCount ? kErrorMessages[code] : "Unknown Error";
}

namespace {

ReportCatcher* activeCatcher = nullptr;

}  // namespace

ReportCatcher::ReportCatcher() : previous(activeCatcher) {
    activeCatcher = this;
}

ReportCatcher::~ReportCatcher() {
    activeCatcher = previous;
}

// The pointer leads into the vector, so a later Take that adds a report can invalidate it.
const CaughtReport* ReportCatcher::FirstError() const {
    for (const CaughtReport& report : reports) {
        if (report.severity == kSeverityError) {
            return &report;
        }
    }
    return nullptr;
}

void ReportCatcher::Take(Severity severity, ClassId id, ErrorCode code, const char* detail) {
    ++count;
    errors += severity == kSeverityError ? 1 : 0;
    // The first error is kept even past the limit: it says what went wrong.
    if (reports.size() < kKeptReports || (severity == kSeverityError && FirstError() == nullptr)) {
        reports.push_back(CaughtReport{severity, id, code, detail != nullptr ? detail : ""});
    }
}

int ReportFailure(Severity severity, ClassId id, ErrorCode code, const char* detail) {
    if (activeCatcher != nullptr) {
        activeCatcher->Take(severity, id, code, detail);
        return 1;  // as the box's OK
    }
    char caption[kCaptionRoom] = {};
    if (!LoadOverride(stringIdBase + static_cast<uint32_t>(id), caption)) {
        AppendLimited(caption, kCaptionRoom, ClassName(id), kCaptionRoom);
    }

    char text[kTextRoom] = {};
    if (!LoadOverride(stringIdBase + static_cast<uint32_t>(code), text)) {
        AppendLimited(text, kTextRoom, ErrorMessage(code), kPieceLimit);
    }

    if (detail != nullptr) {
        // The colon only separates two pieces: with no message text, the detail stands alone.
        if (text[0] != '\0') {
            AppendLimited(text, kTextRoom, ":", 1);
        }
        AppendLimited(text, kTextRoom, detail, kPieceLimit);
    }
    return platform::ShowReport(caption, text, IconFor(severity));
}

mObject::~mObject() {
    if (useCount != 0) {
        // In a destructor the virtual call stays with mObject's own version, so overrides in
        // derived classes don't see this warning.
        Warning(kClassObject, kErrorStillInUse);
    }
}

int mObject::Error(ClassId id, ErrorCode code, const char* detail) {
    return Report(kSeverityError, id, code, detail);
}

int mObject::Warning(ClassId id, ErrorCode code, const char* detail) {
    return Report(kSeverityWarning, id, code, detail);
}

int mObject::Report(Severity severity, ClassId id, ErrorCode code, const char* detail) {
    // Error and Warning both arrive here, so a class overriding Report intercepts both.
    return ReportFailure(severity, id, code, detail);
}

void Use(mObject* object) {
    if (object != nullptr) {
        ++object->useCount;
    }
}

void Release(mObject* object) {
    // A new object starts at 0: one Use makes 1, and the matching Release deletes it. Releasing an
    // object nobody used gives -1 and deletes it too.
    if (object != nullptr && --object->useCount <= 0) {
        // Clears a negative count, which would otherwise set off the destructor's warning.
        object->useCount = 0;
        delete object;
    }
}
