// The keyword-line reader over arbitrary text, from a memory block and from a disk file: it
// must reach the end, never loop, and leave every argument inside the data (and, on a disk
// file, zero-terminated inside the buffer).
#include <cstddef>
#include <cstdint>

#include "core/file.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/target_checks.h"
#include "platform/headless/headless.h"

namespace {

using fuzz::Check;

// The sprite-script and image-set words plus short ones that match often.
const char* const kKeywords[] = {"NOP",   "LABEL", ":",   "SPEED", "POSX", "POSY",
                                 "FRAME", "IMAGE", "END", "A",     "=",    ""};

void ReadAll(mFile& f, size_t size) {
    const bool memory = (f.file.isMemory & 1) != 0;
    // Every call passes at least one byte, so more calls than bytes mean a loop.
    for (size_t calls = 0;; ++calls) {
        Check(calls <= size + 1);
        int32_t index = f.ReadKeywordLine(kKeywords);
        if (index < 0) {
            Check(f.ReadKeywordLine(kKeywords) == -1);
            return;
        }
        Check(index < static_cast<int32_t>(sizeof(kKeywords) / sizeof(kKeywords[0])) - 1);
        const FileState& s = f.file;
        Check(s.dataStart <= s.readPtr && s.readPtr <= s.dataEnd);
        const uint8_t* end = memory ? s.dataEnd : s.bufferEnd;
        const uint8_t* p = s.readPtr;
        while (p < end && *p != 0) {
            ++p;
        }
        Check(memory || p < end);
        Check(p - s.readPtr <= mFile::kArgumentLimit);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    headless::ClearReports();
    fuzz::PlayFromMemory<mFile>(data, size, [size](mFile& f, fuzz::Mixer&) {
        ReadAll(f, size);
        f.Close();
    });
    const char* path = fuzz::WriteInputFile("keyword", data, size);
    mFile f;
    if (size > 0 && data[0] % 2 == 1) {
        f.SetBufferSizes(256, 256);  // many refills, the smallest wrap area
    }
    if (f.OpenFile(path)) {
        ReadAll(f, size);
        f.Close();
    }
    return 0;
}
