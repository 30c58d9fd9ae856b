// RIFF navigation over arbitrary bytes, from a memory block and from a disk file with a few
// buffer sizes: a structured walk of every level, then a mix of operations chosen by the input.
#include <cstddef>
#include <cstdint>

#include "core/file.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/target_checks.h"
#include "platform/headless/headless.h"

namespace {

using fuzz::Check;

const char* const kCodes[] = {"data", "fmt ", "LIST", "movi", "hdrl", "strl", "rec ", "idx1"};
constexpr int kCodeCount = sizeof(kCodes) / sizeof(kCodes[0]);

// The reading state must hold its invariants after every operation.
void CheckState(const mFile& f) {
    const FileState& s = f.file;
    Check(s.wrapStart <= s.dataStart && s.dataStart <= s.readPtr && s.readPtr <= s.dataEnd &&
          s.dataEnd <= s.bufferEnd);
    Check(f.riffDepth >= 0 && f.riffDepth <= mFile::kMaxRiffDepth);
    Check(f.ReadOffset() >= 0);
}

// Touches the bytes a parser may look at, so the sanitizer sees any that lie outside.
uint32_t Touch(const mFile& f, int64_t n) {
    uint32_t sum = 0;
    for (int64_t i = 0; i < n && f.file.readPtr + i < f.file.dataEnd; ++i) {
        sum += f.file.readPtr[i];
    }
    return sum;
}

void FourCharCode(const uint8_t* p, char out[5]) {
    for (int i = 0; i < 4; ++i) {
        out[i] = p[i] == 0 ? ' ' : static_cast<char>(p[i]);
    }
    out[4] = '\0';
}

// Enters each list met and finds each chunk by its own id, down to the deepest level.
void Walk(mFile& f, int* budget) {
    while (--*budget > 0) {
        CheckState(f);
        if (!f.Ensure(8) || f.file.dataEnd - f.file.readPtr < 8) {
            return;
        }
        char id[5];
        FourCharCode(f.file.readPtr, id);
        if (std::memcmp(id, "LIST", 4) == 0 && f.file.dataEnd - f.file.readPtr >= 12) {
            char type[5];
            FourCharCode(f.file.readPtr + 8, type);
            int depth = f.riffDepth;
            if (f.FindList(type)) {
                Walk(f, budget);
                f.Ascend();
                Check(f.riffDepth == depth);
                continue;
            }
            if (!f.SkipChunk()) {
                return;
            }
            continue;
        }
        if (!f.FindChunk(id)) {
            return;
        }
        Touch(f, f.lastChunkSize);
        f.SeekChunkEnd();
    }
}

void Mix(mFile& f, fuzz::Mixer& mix) {
    for (int step = 0; step < 64; ++step) {
        CheckState(f);
        uint32_t r = mix.Next();
        const char* code = kCodes[(r >> 8) % kCodeCount];
        switch (r % 8) {
            case 0:
                if (f.FindChunk(code)) {
                    Touch(f, f.lastChunkSize);
                }
                break;
            case 1:
                f.FindList(code);
                break;
            case 2:
                f.SkipChunk();
                break;
            case 3:
                f.Ascend();
                break;
            case 4:
                f.SeekChunkEnd();
                break;
            case 5: {
                int32_t n = static_cast<int32_t>((r >> 12) % 2049);
                if (f.Ensure(n)) {
                    // Up to bufferEnd on a disk file, up to dataEnd on a memory block.
                    const uint8_t* end = (f.file.isMemory & 1) ? f.file.dataEnd : f.file.bufferEnd;
                    Check(end - f.file.readPtr >= n);
                    volatile uint8_t last = n > 0 ? f.file.readPtr[n - 1] : 0;
                    (void)last;
                }
                break;
            }
            case 6:
                f.Seek(static_cast<int32_t>((r >> 4) % (static_cast<uint32_t>(f.file.size) + 16)),
                       0);
                break;
            default: {
                uint8_t bytes[64];
                f.Read(bytes, static_cast<int32_t>((r >> 5) % sizeof(bytes)));
                break;
            }
        }
    }
}

void Navigate(mFile& f, const uint8_t* data, size_t size) {
    char form[5] = "    ";
    if (size >= 12) {
        FourCharCode(data + 8, form);
    }
    if (f.OpenRiff(form)) {
        int budget = 4096;
        Walk(f, &budget);
    }
    fuzz::Mixer mix(data, size);
    f.Seek(0, 0);
    f.OpenRiff(form);
    Mix(f, mix);
    CheckState(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    headless::ClearReports();
    fuzz::PlayFromMemory<mFile>(data, size, [data, size](mFile& f, fuzz::Mixer&) {
        Navigate(f, data, size);
        f.Close();
    });
    const char* path = fuzz::WriteInputFile("riff", data, size);
    static const int32_t kSizes[][2] = {{0, 0}, {256, 256}, {1000, 300}};
    const int32_t* sizes = kSizes[size > 0 ? data[size - 1] % 3 : 0];
    mFile f;
    f.SetBufferSizes(sizes[0], sizes[1]);
    if (f.OpenFile(path)) {
        Navigate(f, data, size);
        f.Close();
    }
    return 0;
}
