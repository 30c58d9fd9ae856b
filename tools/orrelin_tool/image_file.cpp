#include "tools/orrelin_tool/image_file.h"

#include "images/image_loader.h"
#include "platform/headless/headless.h"

std::unique_ptr<mImage> OpenImageFile(const std::string& path, std::FILE* err) {
    std::unique_ptr<mImage> image(NewImageForFile(path.c_str()));
    if (image == nullptr) {
        // The tool says it in its own words; the framework's report would only repeat it.
        headless::ClearReports();
        std::fprintf(err,
                     "orrelin-tool: no reader for '%s' (known: .fli, .flc, .bmp, .pcx, .dcx, "
                     ".avi)\n",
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
