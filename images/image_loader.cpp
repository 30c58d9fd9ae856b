#include "images/image_loader.h"

#include <cstring>

#include "core/object.h"
#include "images/avi.h"
#include "images/bmp.h"
#include "images/dcx.h"
#include "images/flic.h"
#include "images/gif.h"
#include "images/pcx.h"

namespace {

constexpr int kExtensionLength = 3;

// Directories may hold dots of their own ("./a.bmp", "v1.2/a.flc"), so the extension is
// looked for in the last path component only.
const char* FileNamePart(const char* name) {
    const char* part = name;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            part = p + 1;
        }
    }
    return part;
}

// Up to three characters after the first dot, upper-cased; empty without a dot.
void ExtensionOf(const char* name, char (&extension)[kExtensionLength + 1]) {
    int n = 0;
    const char* dot = std::strchr(FileNamePart(name), '.');
    if (dot != nullptr) {
        for (const char* p = dot + 1; n < kExtensionLength && *p != '\0'; ++p) {
            const char c = *p;
            extension[n++] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
    }
    extension[n] = '\0';
}

}  // namespace

mImage* NewImageForFile(const char* name) {
    char extension[kExtensionLength + 1];
    ExtensionOf(name != nullptr ? name : "", extension);
    if (std::strcmp(extension, "BMP") == 0) {
        return new mImageBMP();
    }
    if (std::strcmp(extension, "AVI") == 0) {
        return new mImageAVI();
    }
    if (std::strcmp(extension, "FLI") == 0 || std::strcmp(extension, "FLC") == 0) {
        return new mImageFlic();
    }
    if (std::strcmp(extension, "PCX") == 0) {
        return new mImagePCX();
    }
    if (std::strcmp(extension, "DCX") == 0) {
        return new mImageDCX();
    }
    if (std::strcmp(extension, "GIF") == 0) {
        return new mImageGIF();
    }
    ReportFailure(kSeverityError, kClassImageBitmap, kErrorFileType, extension);
    return nullptr;
}
