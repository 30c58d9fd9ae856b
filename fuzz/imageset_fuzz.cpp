// The image-set reader over arbitrary definition text, from a disk file and, through an image
// sprite's Load, from a memory block. The pictures a FILE line can name are small fixed
// fixtures in the harness's own directory. Every frame record must cut a non-empty rectangle
// out of its bitmap with a delta inside the frame, the set's size must be the largest frame,
// and drawing frames at places and clips the input chooses may write only inside the clip.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/bitmap.h"
#include "core/file.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/target_checks.h"
#include "images/image_bitmap.h"
#include "platform/headless/headless.h"
#include "stage/sprite_image.h"
#include "tests/images/flic_builder.h"
#include "tests/images/picture_builders.h"

namespace {

using fuzz::Check;
using fuzz::CheckOutside;
using fuzz::Fill;

// Upper bound on the seek-and-draw steps in one Play call, so a definition with very many frames
// can't stretch a run.
constexpr int32_t kFramesDrawn = 48;

// Right and bottom are exclusive, so a rectangle reaching exactly width and height passes. An
// empty one fails even when its corners are in range.
bool Inside(const Rect& r, int32_t width, int32_t height) {
    return !IsEmpty(r) && r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height;
}

// Walks the ring once from set.frames, gathering the largest width and height on the way. An empty
// set skips the loop, so its head must be null and its size 0 x 0.
void CheckRecords(const mImageBitmap& set) {
    const int32_t count = set.imageInfo.frameCount;
    Check(count >= 0);
    Check((count == 0) == (set.frames == nullptr));
    int32_t width = 0;
    int32_t height = 0;
    const ImageSetFrame* record = set.frames;
    for (int32_t i = 0; i < count; ++i) {
        Check(record != nullptr && record->bitmap != nullptr && record->bitmap->useCount > 0);
        // Tests the back link at each step, including the last record's link to the head. With one
        // frame, the record must be its own neighbour on both sides.
        Check(record->next->previous == record);
        const Rect& source = record->sourceRect;
        Check(Inside(source, record->bitmap->format.width, record->bitmap->format.height));
        const int32_t w = source.right - source.left;
        const int32_t h = source.bottom - source.top;
        // The delta is relative to the frame's own corner, not the bitmap's: a source spanning x
        // 10 to 15 gives w = 5, so the delta's right edge may be at most 5.
        Check(Inside(record->deltaRect, w, h));
        width = w > width ? w : width;
        height = h > height ? h : height;
        record = record->next;
    }
    Check(record == set.frames);  // the circle closes after frameCount records
    Check(set.imageInfo.width == width && set.imageInfo.height == height);
}

void Play(mImageBitmap& set, fuzz::Mixer& mix) {
    CheckRecords(set);
    const int32_t count = set.imageInfo.frameCount;
    // The input also picks the sign of the height, so both forms of a 20-row stage get drawn into.
    mBitmap stage(24, (mix.Next() & 1) ? -20 : 20, 8);
    set.SetTransparent((mix.Next() & 1) != 0);
    set.SetRemap((mix.Next() & 1) != 0);
    set.SetTarget(&stage);
    set.MatchPalette();
    // The two extra steps mean even an empty set is sought and drawn twice.
    for (int32_t step = 0; step < kFramesDrawn && step < count + 2; ++step) {
        const uint32_t r = mix.Next();
        // Positions run from -2 to 5 and the second argument from 0 to 3, so seeks before the
        // start and past the end are included. For example, r = 29 gives position 3 with 3.
        const int32_t wanted = set.SeekFrame(static_cast<int32_t>(r % 8) - 2, r >> 3 & 3);
        Check(wanted == set.frameInfo.currentFrame);
        Check(count == 0 ? wanted == -1 : wanted >= 0 && wanted < count);
        // Left and top fall in -4 to 11, right and bottom in 0 to 31, against a 24 x 20 stage. The
        // clip can therefore be empty, inverted or hang over an edge.
        const Rect clip{static_cast<int32_t>(r >> 5 & 15) - 4,
                        static_cast<int32_t>(r >> 9 & 15) - 4, static_cast<int32_t>(r >> 13 & 31),
                        static_cast<int32_t>(r >> 18 & 31)};
        // Refilled before each draw, so the check below sees only what this draw wrote.
        Fill(stage);
        set.Draw(static_cast<int32_t>(r >> 23 & 31) - 12, static_cast<int32_t>(r >> 27 & 31) - 12,
                 &clip);
        CheckOutside(stage, clip);
    }
    // The stage is local to this call while the set outlives it, so the set must let go of it
    // here.
    set.SetTarget(nullptr);
    if (count > 0 && (mix.Next() & 1)) {
        delete set.CreateFrameBitmap(false);
    }
}

// A FILE line can only name the fixtures (or nothing): every path separator after a FILE on
// its line becomes "_". Separators elsewhere, as in "//" comments, stay.
std::string Confined(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    bool afterFile = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r' || c == '\0') {
            // A zero byte ends the line here just as a line break does.
            afterFile = false;
        } else if (i + 4 <= text.size() && (c | 0x20) == 'f' && (text[i + 1] | 0x20) == 'i' &&
                   (text[i + 2] | 0x20) == 'l' && (text[i + 3] | 0x20) == 'e') {
            // Letter case is folded by the 0x20 bit, and the word may sit inside a longer one. "//
            // FILE ../a.bmp" becomes "// FILE .._a.bmp": same length, first separators kept.
            afterFile = true;
        } else if (afterFile && (c == '/' || c == '\\')) {
            text[i] = '_';
        }
    }
    return text;
}

// A private directory holding the only pictures a definition can name. The harness is in it
// only while a definition is read, so everything else (the corpus, artifacts, the logs of
// -jobs) stays relative to where the fuzzer was started, and the directory can go at the end.
char gPictureDirectory[] = "/tmp/orrelin-imageset-XXXXXX";
std::string gStartDirectory;
const char* const kFixtures[] = {"a.bmp", "b.pcx", "c.flc", "d.dcx", "e.fli"};

void EnterPictureDirectory() {
    if (chdir(gPictureDirectory) != 0) {
        std::abort();
    }
}

void LeavePictureDirectory() {
    if (chdir(gStartDirectory.c_str()) != 0) {
        std::abort();
    }
}

std::string InPictureDirectory(const char* name) {
    return std::string(gPictureDirectory) + "/" + name;
}

void WriteFixture(const char* name, const std::vector<uint8_t>& bytes) {
    FILE* out = std::fopen(InPictureDirectory(name).c_str(), "wb");
    if (out == nullptr) {
        std::abort();
    }
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

// An 8 x 6 picture with 16 colours; pixel values run from 0 to 12, all inside the palette.
picturetest::Bytes Bmp() {
    picturetest::BmpFile b;
    b.width = 8;
    b.height = 6;
    for (int i = 0; i < 16; ++i) {
        b.colors.push_back(
            ColorEntry{static_cast<uint8_t>(16 * i), 0, static_cast<uint8_t>(255 - 16 * i), 0});
    }
    for (int y = 0; y < 6; ++y) {
        picturetest::Bytes row;
        for (int x = 0; x < 8; ++x) {
            row.push_back(static_cast<uint8_t>((x + y) % 16));
        }
        b.rows.push_back(row);
    }
    return picturetest::BuildBmp(b);
}

// Both maxima are inclusive, hence six bytes on each of five lines. Lines are encoded one at a
// time, so no run crosses a line end. Different bases keep the pages of a DCX distinguishable.
picturetest::Bytes Pcx(uint8_t base) {
    picturetest::PcxFile p;
    p.xMax = 5;
    p.yMax = 4;
    p.bytesPerLine = 6;
    for (int y = 0; y < 5; ++y) {
        picturetest::Bytes line;
        for (int x = 0; x < 6; ++x) {
            line.push_back(static_cast<uint8_t>(base + x * y));
        }
        const picturetest::Bytes coded = picturetest::Encode(line);
        p.encoded.insert(p.encoded.end(), coded.begin(), coded.end());
    }
    p.endPalette = true;
    return picturetest::BuildPcx(p);
}

picturetest::Bytes Dcx() {
    const std::vector<picturetest::Bytes> pages = {Pcx(10), Pcx(40)};
    picturetest::Bytes out;
    picturetest::Put32(out, 987654321);
    // Must equal the length the header is padded to below, since the pages are appended right
    // there. The second offset is 4100 plus the first page's size.
    uint32_t offset = 4100;
    for (const picturetest::Bytes& page : pages) {
        picturetest::Put32(out, offset);
        offset += static_cast<uint32_t>(page.size());
    }
    out.resize(4100, 0);
    for (const picturetest::Bytes& page : pages) {
        out.insert(out.end(), page.begin(), page.end());
    }
    return out;
}

// Four frames of 5 x 4, the third unchanged, and the ring frame.
std::vector<uint8_t> Flic() {
    flictest::FlicFile f;
    f.width = 5;
    f.height = 4;
    // Each picture has its own range of 20 values, such as 60 to 79 for frame 3, so no two
    // pictures share a pixel value.
    auto picture = [](int frame) {
        std::vector<uint8_t> pixels;
        for (int i = 0; i < 20; ++i) {
            pixels.push_back(static_cast<uint8_t>(frame * 20 + i));
        }
        return pixels;
    };
    f.frames.push_back(
        {flictest::Color256(0, {0, 0, 0, 255, 255, 255}), flictest::RunLengthOf(picture(0), 5, 4)});
    f.frames.push_back({flictest::RunLengthOf(picture(1), 5, 4)});
    f.frames.push_back({});
    f.frames.push_back({flictest::RunLengthOf(picture(3), 5, 4)});
    // The ring frame brings back picture 0, which closes the loop.
    f.frames.push_back({flictest::RunLengthOf(picture(0), 5, 4)});
    return flictest::Build(f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char start[4096];
    if (getcwd(start, sizeof start) == nullptr || mkdtemp(gPictureDirectory) == nullptr) {
        std::abort();
    }
    gStartDirectory = start;
    WriteFixture(kFixtures[0], Bmp());
    WriteFixture(kFixtures[1], Pcx(100));
    WriteFixture(kFixtures[2], Flic());
    WriteFixture(kFixtures[3], Dcx());
    WriteFixture(kFixtures[4], {'n', 'o', 't', ' ', 'a', ' ', 'f', 'l', 'i', 'c'});
    std::atexit([] {
        for (const char* name : kFixtures) {
            std::remove(InPictureDirectory(name).c_str());
        }
        std::remove(gPictureDirectory);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    headless::ClearReports();
    const std::string text = Confined(data, size);
    fuzz::Mixer mix(data, size);
    const int64_t blocksBefore = headless::LiveBlocks();
    {
        mImageBitmap set;
        mFile definition;
        const char* path = fuzz::WriteInputFile(
            "imageset", reinterpret_cast<const uint8_t*>(text.data()), text.size());
        if (definition.OpenFile(path)) {
            EnterPictureDirectory();
            set.ReadImageSet(&definition);
            LeavePictureDirectory();
            definition.Close();
        }
        Play(set, mix);
    }
    headless::ClearReports();
    {
        mSpriteImage sprite;
        auto* set = new mImageBitmap();
        sprite.SetImage(set);
        auto block = fuzz::CopyOf(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        mFile definition;
        if (definition.OpenMemory(block.get(), static_cast<int32_t>(text.size()))) {
            EnterPictureDirectory();
            sprite.Load(&definition);
            LeavePictureDirectory();
            definition.Close();
        }
        Play(*set, mix);
    }
    // Sources, their readers and unused bitmaps all go with the reading; frames with the set.
    Check(headless::LiveBlocks() == blocksBefore);
    headless::ClearReports();
    return 0;
}
