// mObject: the root of every framework class, with a use counter for shared holders and
// the framework's one way of reporting a failure (a message box naming class and error).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/types.h"

using ClassId = int32_t;
using ErrorCode = int32_t;
using Severity = int32_t;

// Index into the class-name table.
enum : ClassId {
    kClassObject = 0,
    kClassBitmap = 1,
    kClassDirector = 2,
    kClassFile = 3,
    kClassImage = 4,
    kClassImageBitmap = 5,
    kClassImageBMP = 6,
    kClassImageFlic = 7,
    kClassImageAVI = 8,
    kClassRenderer = 9,
    kClassRenderSolid = 10,
    kClassRenderBMP = 11,   // reserved: no implementation
    kClassRenderFlic = 12,  // reserved: no implementation
    kClassSprite = 13,
    kClassSpriteImage = 14,
    kClassAudioWAV = 15,
    kClassScript = 16,
    kClassImagePCX = 17,
    kClassImageDCX = 18,
    kClassSpriteGroup = 19,  // reserved: no implementation
    kClassImageGIF = 20,
};

// Index into the error-message table.
enum : ErrorCode {
    kErrorNone = 0,
    kErrorOutOfMemory = 1,
    kErrorMemLock = 2,
    kErrorNoWinG = 3,
    kErrorNoDC = 4,
    kErrorFileOpen = 5,
    kErrorFileRead = 6,
    kErrorFileWrite = 7,
    kErrorFileSeek = 8,
    kErrorFileType = 9,
    kErrorFileNotClosed = 10,
    kErrorBitmap = 11,
    kErrorBadFrameHeader = 12,
    kErrorBadChunkType = 13,
    kErrorNotImplemented = 14,
    kErrorNotTested = 15,
    kErrorBadRectangle = 16,
    kErrorStillInUse = 17,
    kErrorNoLabel = 18,
    kErrorMissingParameter = 19,
    kErrorOutOfRange = 20,
    kErrorBadProgInst = 21,
};

enum : Severity {
    kSeverityError = 0,
    kSeverityQuestion = 1,
    kSeverityWarning = 2,
    kSeverityInformation = 3,  // any other value reports as information
};

// The framework's module handles, none until the application sets them: the module whose
// string resources (and "default" palette) the framework consults, and the one under which
// it registers and creates its own windows (the sound notices').
extern platform::Module* resourceModule;
extern platform::Module* windowModule;
// Makes module both, as an application does once it has built a stage from its resources.
void UseFrameworkModule(platform::Module* module);
// Caption override for class n and text override for error n are both string 4400 + n.
constexpr uint32_t stringIdBase = 4400;

// The built-in names, for tests and tools.
const char* ClassName(ClassId id);         // "Unknown Object" outside the table
const char* ErrorMessage(ErrorCode code);  // "Unknown Error" outside the table

class mObject {
  public:
    mObject() = default;
    mObject(const mObject&) = delete;
    mObject& operator=(const mObject&) = delete;
    // Warns "Still in use" when holders remain; the object is destroyed all the same.
    virtual ~mObject();

    virtual int Error(ClassId id, ErrorCode code, const char* detail = nullptr);
    virtual int Warning(ClassId id, ErrorCode code, const char* detail = nullptr);
    virtual int Report(Severity severity, ClassId id, ErrorCode code, const char* detail);

    // Holders add one use while they keep a pointer and drop it when they let go.
    int32_t useCount = 0;
};

// The report itself, for code that has no object at hand.
int ReportFailure(Severity severity, ClassId id, ErrorCode code, const char* detail);

// A report as a ReportCatcher took it down: the detail whole, not cut to the box's room.
struct CaughtReport {
    Severity severity;
    ClassId classId;
    ErrorCode code;
    std::string detail;
};

// While one lives, every report is taken down here instead of being shown (and answered as the
// box's OK would be): for work that must put no box over the screen, such as reading a file
// the user chose before the saver shows it. The newest catcher takes the reports; it hands
// the thread back to the one before when it goes. One thread, as everything else.
class ReportCatcher {
  public:
    // Reports beyond this many are counted, not kept: a damaged file may report every frame.
    static constexpr size_t kKeptReports = 32;

    ReportCatcher();
    ReportCatcher(const ReportCatcher&) = delete;
    ReportCatcher& operator=(const ReportCatcher&) = delete;
    ~ReportCatcher();

    const std::vector<CaughtReport>& Reports() const { return reports; }
    // The first report of severity error, or null.
    const CaughtReport* FirstError() const;
    // Reports taken down in all, and errors among them, the ones not kept too.
    size_t Count() const { return count; }
    size_t Errors() const { return errors; }
    void Take(Severity severity, ClassId id, ErrorCode code, const char* detail);

  private:
    ReportCatcher* previous;
    std::vector<CaughtReport> reports;
    size_t count = 0;
    size_t errors = 0;
};

// Helpers for shared objects: Use adds one use; Release drops one and destroys the object
// when it was the last. Both accept null.
void Use(mObject* object);
void Release(mObject* object);
