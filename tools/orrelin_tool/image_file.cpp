#include "tools/orrelin_tool/image_file.h"

#include <algorithm>
#include <cctype>

#include "images/bmp.h"
#include "images/dcx.h"
#include "images/flic.h"
#include "images/pcx.h"
#include "platform/headless/headless.h"

namespace {

std::string LowerExtension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return "";
    }
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

}  // namespace

std::unique_ptr<mImage> OpenImageFile(const std::string& path, std::FILE* err) {
    const std::string extension = LowerExtension(path);
    std::unique_ptr<mImage> image;
    if (extension == "fli" || extension == "flc") {
        image = std::make_unique<mImageFlic>();
    } else if (extension == "bmp") {
        image = std::make_unique<mImageBMP>();
    } else if (extension == "pcx") {
        image = std::make_unique<mImagePCX>();
    } else if (extension == "dcx") {
        image = std::make_unique<mImageDCX>();
    } else {
        std::fprintf(err,
                     "orrelin-tool: no reader for '%s' (known: .fli, .flc, .bmp, .pcx, .dcx)\n",
                     path.c_str());
        return nullptr;
    }
    if (!image->OpenFile(path.c_str()) || !image->Open()) {
        PrintReports(err);
        std::fprintf(err, "orrelin-tool: cannot read '%s'\n", path.c_str());
        return nullptr;
    }
    return image;
}

void PrintReports(std::FILE* err) {
    for (const headless::ReportRecord& report : headless::Reports()) {
        std::fprintf(err, "%s: %s\n", report.caption.c_str(), report.text.c_str());
    }
    headless::ClearReports();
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
