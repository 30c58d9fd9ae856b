/*
 * Exercises the FLIC reader mImageFlic from opening to destruction, on files that flictest::Build
 * assembles and that some tests then patch or cut short. A typical test loads the bytes, calls
 * Open, which also decodes frame 0, moves on with SeekFrame or Draw and compares the frame bitmap,
 * changedRect, palette and report list with values worked out by hand. SeekFrame decodes a frame
 * that directly follows the one held at once; after a longer jump or a restart the requested frame
 * stays pending until Draw. The fixture keeps memory blocks alive for the images that read them
 * and resets the headless platform, whose report list the tests share.
 */
#include "images/flic.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "tests/images/flic_builder.h"
#include "tests/images/flic_rows.h"

namespace {

using flictest::Build;
using flictest::Chunk;
using flictest::Color256;
using flictest::FlicFile;
using flictest::Frame;
using flictest::RunLengthOf;
using flictest::Writer;

// Pictures are written as rows of single-digit pixel values.
std::vector<uint8_t> Picture(std::initializer_list<const char*> rows) {
    std::vector<uint8_t> out;
    for (const char* row : rows) {
        for (const char* c = row; *c != '\0'; ++c) {
            out.push_back(static_cast<uint8_t>(*c - '0'));
        }
    }
    return out;
}

// Walks from topRow by rowStep, so the rows come out top to bottom however the bitmap stores them.
// A picture therefore compares equal before and after SetTarget reorders the frame's rows. Only
// width bytes of each row are taken, which leaves out any padding.
std::vector<uint8_t> FramePixels(const mImageFlic& image) {
    const BitmapFormat& f = image.frameBitmap->format;
    std::vector<uint8_t> out;
    for (int y = 0; y < f.height; ++y) {
        const uint8_t* row = f.topRow + static_cast<ptrdiff_t>(y) * f.rowStep;
        out.insert(out.end(), row, row + f.width);
    }
    return out;
}

std::vector<uint8_t> BitmapPixels(const mBitmap& bitmap) {
    const BitmapFormat& f = bitmap.format;
    std::vector<uint8_t> out;
    for (int y = 0; y < f.height; ++y) {
        const uint8_t* row = f.topRow + static_cast<ptrdiff_t>(y) * f.rowStep;
        out.insert(out.end(), row, row + f.width);
    }
    return out;
}

// "caption|text" of every report so far.
std::vector<std::string> ReportTexts() {
    std::vector<std::string> out;
    for (const auto& r : headless::Reports()) {
        out.push_back(r.caption + "|" + r.text);
    }
    return out;
}

bool SameRect(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// The commas between the braces lie inside SameRect's parentheses, so the preprocessor still
// passes EXPECT_TRUE a single argument.
#define EXPECT_RECT(r, l, t, rr, b) EXPECT_TRUE(SameRect((r), Rect{l, t, rr, b}))

class FlicTest : public ::testing::Test {
  protected:
    // Many tests compare the whole report list, so a report left by an earlier test would fail
    // them.
    void SetUp() override { headless::Reset(); }

    // Opens the image over the bytes (kept alive by the fixture) without calling Open.
    void Load(mImageFlic& image, const std::vector<uint8_t>& bytes) {
        // Growing data_ moves the inner vectors, which keep their buffers, so images opened
        // earlier in the same test still read valid memory.
        data_.push_back(bytes);
        image.OpenMemory(data_.back().data(), static_cast<int32_t>(data_.back().size()));
    }

    bool LoadAndOpen(mImageFlic& image, const FlicFile& f) {
        Load(image, Build(f));
        return image.Open();
    }

    std::string WriteTemp(const std::vector<uint8_t>& bytes) {
        // Every call writes to the same path and replaces what was there. A test that writes twice
        // must be finished with the first file, which is why the refused image is checked to be
        // closed before the second write.
        std::string path = testing::TempDir() + "o_flic.flc";
        FILE* out = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        return path;
    }

    // Fixture members outlive the test body, so these blocks are still there when the images
    // declared in it are destroyed.
    std::vector<std::vector<uint8_t>> data_;
};

// ---- Header and opening ----------------------------------------------------------------

TEST_F(FlicTest, OpenReadsTheHeaderAndDecodesFrameZero) {
    FlicFile f;
    // The empty second frame is the ring frame, which leads from the last frame back to the first.
    // Build leaves it out of the header's count, so two records make a frameCount of 1.
    f.frames = {{RunLengthOf(Picture({"1234", "5678", "9012"}), 4, 3)}, {}};
    mImageFlic image;
    EXPECT_EQ(image.imageInfo.typeTag, 0u);
    EXPECT_EQ(image.frameInfo.currentFrame, 0);
    ASSERT_TRUE(LoadAndOpen(image, f));
    EXPECT_EQ(image.imageInfo.typeTag, kTypeFlc);
    EXPECT_EQ(image.imageInfo.frameCount, 1);
    EXPECT_EQ(image.imageInfo.width, 4);
    EXPECT_EQ(image.imageInfo.height, 3);
    EXPECT_EQ(image.frameInfo.delay, 30);
    EXPECT_EQ(image.frameInfo.bitsPerPixel, 8);
    EXPECT_EQ(image.frameInfo.planes, 1);
    EXPECT_EQ(image.frameInfo.currentFrame, 0);
    EXPECT_EQ(image.lastDecoded, 0);
    // The palette is not a copy: it points at the frame bitmap's colour table, so later colour
    // chunks show through the same pointer.
    EXPECT_EQ(image.frameInfo.palette, image.frameBitmap->format.colorTable);
    EXPECT_EQ(FramePixels(image), Picture({"1234", "5678", "9012"}));
    EXPECT_TRUE(headless::Reports().empty());
    // Open again: already open, no report.
    EXPECT_FALSE(image.Open());
    EXPECT_TRUE(headless::Reports().empty());
}

TEST_F(FlicTest, FliSpeedIsInSeventiethsOfASecond) {
    FlicFile f;
    f.flc = false;
    f.speed = 5;
    f.frames = {{Chunk{13, {}}}, {}};
    mImageFlic image;
    ASSERT_TRUE(LoadAndOpen(image, f));
    EXPECT_EQ(image.imageInfo.typeTag, kTypeFli);
    // 5 seventieths of a second are 71.4 milliseconds, and the integer division drops the
    // fraction. An FLC speed, by contrast, is taken as it stands: 30 in the file gives a delay of
    // 30.
    EXPECT_EQ(image.frameInfo.delay, 71);  // 5 * 100 / 7
}

TEST_F(FlicTest, OpenFailures) {
    struct Case {
        const char* name;
        uint16_t magic, width, height;
        const char* report;
    };
    // A magic of 0 makes Build write the regular FLC one, so the later cases fail on their size
    // alone. 65535 x 65535 is 4294836225, which a signed 32-bit product would wrap to -131071 and
    // so slip past a plain upper limit. 8196 x 8192 is 67141632 bytes, a size that could be
    // computed but is still refused.
    const Case cases[] = {
        {"bad magic", 0x1234, 4, 3, "mImageFlic|File type error"},
        {"zero width", 0, 0, 3, "mImageFlic|File type error"},
        {"zero height", 0, 4, 0, "mImageFlic|File type error"},
        {"frame too large", 0, 65535, 65535, "mImageFlic|Value out of range:65535 x 65535"},
        {"just over the size cap", 0, 8196, 8192, "mImageFlic|Value out of range:8196 x 8192"},
    };
    for (const Case& c : cases) {
        headless::ClearReports();
        FlicFile f;
        f.magic = c.magic;
        f.width = c.width;
        f.height = c.height;
        f.frames = {{Chunk{13, {}}}, {}};
        mImageFlic image;
        EXPECT_FALSE(LoadAndOpen(image, f)) << c.name;
        // The list is compared whole and before Draw, so a refusal must give exactly one report.
        EXPECT_EQ(ReportTexts(), std::vector<std::string>{c.report}) << c.name;
        EXPECT_EQ(image.imageInfo.typeTag, 0u) << c.name;
        EXPECT_EQ(image.frameBitmap, nullptr) << c.name;
        EXPECT_EQ(image.file.isOpen, 0) << c.name;  // released: the file part is closed
        EXPECT_EQ(image.Draw(0, 0, nullptr), -1) << c.name;
    }
}

TEST_F(FlicTest, OpenWithoutFileDoesNothing) {
    mImageFlic image;
    // An image with no file behind it is not an error: Open and Draw fail without a report, unlike
    // a file whose content is refused.
    EXPECT_FALSE(image.Open());
    EXPECT_EQ(image.Draw(0, 0, nullptr), -1);
    EXPECT_TRUE(headless::Reports().empty());
}

TEST_F(FlicTest, RefusalsOnDiskNameTheFile) {
    FlicFile f;
    f.magic = 0x4242;
    f.frames = {{}};
    const std::string path = WriteTemp(Build(f));
    mImageFlic image;
    // The same image object is used for both files, so a refused Open must leave it fit for
    // another OpenFile.
    ASSERT_TRUE(image.OpenFile(path.c_str()));
    EXPECT_FALSE(image.Open());
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{"mImageFlic|File type error:" + path});
    EXPECT_EQ(image.file.isOpen, 0);

    headless::ClearReports();
    f.magic = 0;
    f.width = 9000;
    f.height = 9000;
    const std::string large = WriteTemp(Build(f));
    ASSERT_TRUE(image.OpenFile(large.c_str()));
    EXPECT_FALSE(image.Open());
    // The text up to and including the colon is 30 characters long, and the detail after it is
    // expected to be cut at 40. The size and its blank take 12 of those, which leaves 28 for the
    // path, so a longer path loses its end.
    EXPECT_EQ(ReportTexts(),
              std::vector<std::string>{
                  ("mImageFlic|Value out of range:9000 x 9000 " + large).substr(0, 30 + 40)});
}

TEST_F(FlicTest, FrameBitmapThatCannotBeAllocatedLeavesTheImageUnopened) {
    FlicFile f;
    f.frames = {{Chunk{13, {}}}, {}};
    mImageFlic image;
    Load(image, Build(f));
    // Set after Load, so that the allocation that fails is one made by Open. The bitmap reports
    // the failure itself and the image adds no second report.
    headless::FailAllocation(1);
    EXPECT_FALSE(image.Open());
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{"mBitmap|Out of memory"});
    EXPECT_EQ(image.imageInfo.typeTag, 0u);
    EXPECT_EQ(image.frameBitmap, nullptr);
}

// ---- Chunk decoders ------------------------------------------------------------------

TEST_F(FlicTest, ColourChunksSetPaletteEntries) {
    // Chunk type 4 stores full 8-bit colours, type 11 6-bit ones that are shifted left by 2. In
    // both, a packet holds a skip, a count and that many red, green, blue triples, and the skip
    // counts on from the entry after the previous packet.
    Writer c256;
    c256.U16(2);       // two packets
    c256.U8(0).U8(0);  // skip 0, count 0 = 256 entries
    for (int i = 0; i < 256; ++i) {
        c256.U8(i).U8(255 - i).U8(7);
    }
    c256.U8(0).U8(0);  // a second full packet would pass entry 255: dropped
    Writer c64;
    c64.U16(2);
    c64.U8(1).U8(1).U8(63).U8(0).U8(32);  // skip 1: entry 1
    c64.U8(2).U8(1).U8(1).U8(2).U8(3);    // skip 2 counts from entry 2: entry 4
    FlicFile f;
    f.frames = {{Chunk{4, c256.bytes}}, {Chunk{11, c64.bytes}}, {}};
    mImageFlic image;
    Load(image, Build(f));
    ASSERT_TRUE(image.Open());
    // Taken once and read again after the seek below, which works because colour chunks write into
    // the same table.
    const ColorEntry* p = image.frameInfo.palette;
    EXPECT_EQ(p[200].red, 200);
    EXPECT_EQ(p[200].green, 55);
    EXPECT_EQ(p[200].blue, 7);
    EXPECT_EQ(p[200].spare, 0);
    EXPECT_EQ(image.frameInfo.paletteChanged, 1);
    // Kept to show that a colour chunk raises the version, by which tables built from the old
    // colours can be recognised as outdated.
    const uint32_t version = image.frameBitmap->format.paletteVersion;

    image.SeekFrame(1, 0);
    EXPECT_EQ(p[1].red, 252);  // 63 << 2
    EXPECT_EQ(p[1].green, 0);
    EXPECT_EQ(p[1].blue, 128);
    EXPECT_EQ(p[2].red, 2);  // untouched since frame 0
    EXPECT_EQ(p[4].red, 4);
    EXPECT_EQ(p[4].green, 8);
    EXPECT_EQ(p[4].blue, 12);
    // The rectangle in the next check is the empty state a frame starts from: left and top at the
    // frame's size of 4 and 3, right and bottom at 0. A frame holding only colours leaves it so.
    EXPECT_GT(image.frameBitmap->format.paletteVersion, version);          // remap tables go stale
    EXPECT_TRUE(SameRect(image.frameInfo.changedRect, Rect{4, 3, 0, 0}));  // not touched
    // Only frame 0's extra packet was out of range.
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{"mImageFlic|Value out of range"});
}

TEST_F(FlicTest, RemapLeavesPaletteChangedAlone) {
    FlicFile f;
    f.frames = {{Chunk{13, {}}}, {Color256(0, {1, 2, 3})}, {}};
    mImageFlic image;
    ASSERT_TRUE(LoadAndOpen(image, f));
    // While remapping is on, pixels are translated into the target's colours and the flag stays 0,
    // even across the colour chunk in frame 1. Switching it off raises the flag, so that an owner
    // who was told nothing meanwhile takes up the palette.
    image.SetRemap(true);
    EXPECT_EQ(image.frameInfo.paletteChanged, 0);
    image.SeekFrame(1, 0);
    EXPECT_EQ(image.frameInfo.paletteChanged, 0);
    image.SetRemap(false);
    EXPECT_EQ(image.frameInfo.paletteChanged, 1);
}

TEST_F(FlicTest, LineDeltaCopiesFillsAndSkips) {
    Writer d;
    d.U16(2);                    // two coded lines
    d.S16(-1);                   // skip one line (bits 11): line 1
    d.U16(2);                    // two packets
    d.U8(1).S8(1).U8(7).U8(8);   // column 1: copy one word
    d.U8(0).S8(-1).U8(5).U8(6);  // column 3: the pair 5 6 once
    d.U16(1);                    // line 2: one packet
    d.U8(0).S8(-2).U8(3).U8(4);  // column 0: the pair 3 4 twice
    FlicFile f;
    f.width = 6;
    f.frames = {{Chunk{13, {}}}, {Chunk{7, d.bytes}}, {}};
    mImageFlic image;
    ASSERT_TRUE(LoadAndOpen(image, f));
    image.SeekFrame(1, 0);
    EXPECT_EQ(FramePixels(image), Picture({"000000", "078560", "343400"}));
    // Left from the first packets' skips, right from the furthest column, top from the
    // first skip, bottom from lines plus skipped lines.
    EXPECT_RECT(image.frameInfo.changedRect, 0, 1, 5, 3);
    EXPECT_TRUE(headless::Reports().empty());
}

// Packets write pixels in pairs and reach only columns 0 to 3 of a row of 5. A word whose top bits
// are 10 sets the remaining pixel from its low byte, and the line's packet count still follows it.
// The right edge of the change is then 5, not 4.
TEST_F(FlicTest, LineDeltaLastPixelWordOnAnOddWidth) {
    Writer d;
    d.U16(1);
    d.S16(-3);                        // skip 3 lines: the top of the change is 3
    d.U16(0x8000 | 9);                // bits 10: the last pixel of line 3 := 9
    d.U16(1);                         // one packet
    d.U8(0).S8(2).Raw({1, 2, 3, 4});  // columns 0-3
    FlicFile f;
    f.width = 5;
    f.height = 4;
    f.frames = {{Chunk{13, {}}}, {Chunk{7, d.bytes}}, {}};
    mImageFlic image;
    ASSERT_TRUE(LoadAndOpen(image, f));
    image.SeekFrame(1, 0);
    EXPECT_EQ(FramePixels(image), Picture({"00000", "00000", "00000", "12349"}));
    EXPECT_RECT(image.frameInfo.changedRect, 0, 3, 5, 4);
}

TEST_F(FlicTest, ByteDeltaBand) {
    Writer d;
    d.S16(1).S16(2);            // lines 1 and 2
    d.U8(2);                    // line 1: two packets
    d.U8(1).S8(2).U8(7).U8(8);  // column 1: copy 7 8
    d.U8(0).S8(0).U8(9);        // count 0: consumes the 9, writes nothing
    d.U8(1);                    // line 2: one packet
    d.U8(2).S8(-2).U8(5);       // column 2: 5 twice
    FlicFile f;
    f.flc = false;
    f.frames = {{Chunk{13, {}}}, {Chunk{12, d.bytes}}, {}};
    mImageFlic image;
    ASSERT_TRUE(LoadAndOpen(image, f));
    image.SeekFrame(1, 0);
    EXPECT_EQ(FramePixels(image), Picture({"0000", "0780", "0055"}));
    EXPECT_RECT(image.frameInfo.changedRect, 1, 1, 4, 3);
    EXPECT_TRUE(headless::Reports().empty());
}

TEST_F(FlicTest, BlackChunkConsumesOnlyItsHeader) {
    // The black chunk claims 100 bytes; the colour chunk right behind its header is read.
    FlicFile f;
    // Skipping the claimed 100 bytes would jump over the colour chunk, so entry 5 turning red 9
    // proves that reading went on right behind the 6-byte header.
    f.frames = {{RunLengthOf(Picture({"1111", "1111", "1111"}), 4, 3)},
                {Chunk{13, {}, 100}, Color256(5, {9, 9, 9})},
                {}};
    mImageFlic image;
    ASSERT_TRUE(LoadAndOpen(image, f));
    image.SeekFrame(1, 0);
    EXPECT_EQ(FramePixels(image), Picture({"0000", "0000", "0000"}));
    EXPECT_EQ(image.frameInfo.palette[5].red, 9);
    EXPECT_RECT(image.frameInfo.changedRect, 0, 0, 4, 3);
}

// Black chunks clear only what was written since the last one; the frame must still end up
// all black whatever wrote it, also after the rows were reordered for a new target.
TEST_F(FlicTest, BlackChunkClearsEverythingWrittenBefore) {
    const std::vector<uint8_t> pattern = Picture({"12345", "67891", "23456"});
    Writer d;
    d.U16(2);
    // Frame 1 writes in two ways, through a packet and through the last-pixel word, whose line has
    // a packet count of 0. The black chunk in frame 2 must clear both, so the last-pixel write has
    // to count as written too.
    d.S16(-1).U16(1).U8(1).S8(1).U8(7).U8(8);  // line 1, columns 1-2
    d.U16(0x8000 | 9).U16(0);                  // line 2: the last pixel only
    FlicFile f;
    f.width = 5;
    f.frames = {{RunLengthOf(pattern, 5, 3)},
                {Chunk{13, {}}, Chunk{7, d.bytes}},
                {Chunk{13, {}}},
                {Chunk{7, Writer().U16(1).S16(-2).U16(1).U8(3).S8(1).U8(4).U8(4).bytes}},
                {Chunk{13, {}}},
                {}};
    mImageFlic image;
    ASSERT_TRUE(LoadAndOpen(image, f));
    image.SeekFrame(1, 0);
    EXPECT_EQ(FramePixels(image), Picture({"00000", "07800", "00009"}));
    image.SeekFrame(2, 0);
    EXPECT_EQ(FramePixels(image), Picture({"00000", "00000", "00000"}));
    // Frame 3 writes 4 4 at the end of the bottom line. The target attached next turns the row
    // order round, so the record of written rows has to be turned with it, or the black chunk of
    // frame 4 would clear the wrong line.
    image.SeekFrame(3, 0);
    mBitmap stage(5, -3, 8);  // top-down: the frame's rows are reordered
    image.SetTarget(&stage);
    EXPECT_EQ(FramePixels(image), Picture({"00000", "00000", "00044"}));
    image.SeekFrame(4, 0);
    EXPECT_EQ(FramePixels(image), Picture({"00000", "00000", "00000"}));
    // stage is declared after image and is destroyed first, so the image has to let go of it here.
    image.SetTarget(nullptr);
}

// In run-length chunks the sign works the other way round than in the delta chunks: a positive
// count repeats one byte, a negative one copies that many. A line ends when its width is filled,
// so the stored packet count is read and has no effect.
TEST_F(FlicTest, RunLengthIgnoresTheStoredPacketCount) {
    Writer d;
    d.U8(0).S8(4).U8(3);                     // stored count 0, yet a run of four 3s fills the line
    d.U8(9).S8(-2).U8(1).U8(2).S8(2).U8(4);  // stored count 9: copy 1 2, then 4 twice
    d.U8(1).S8(1).U8(5).S8(-3).Raw({6, 7, 8});
    FlicFile f;
    f.frames = {{Chunk{15, d.bytes}}, {}};
    mImageFlic image;
    ASSERT_TRUE(LoadAndOpen(image, f));
    EXPECT_EQ(FramePixels(image), Picture({"3333", "1244", "5678"}));
    EXPECT_RECT(image.frameInfo.changedRect, 0, 0, 4, 3);
    EXPECT_TRUE(headless::Reports().empty());
}

// The literal chunk is valid but untested: a warning (a message box in a program with
// windows) once per opened image, however many frames hold one and however often they play.
TEST_F(FlicTest, LiteralChunksAreDecodedWithOneWarningPerOpen) {
    FlicFile f;
    f.frames = {{Chunk{16, Picture({"1234", "5678", "9012"})}},
                {Chunk{16, Picture({"2222", "3333", "4444"})}},
                {Chunk{16, Picture({"5555", "6666", "7777"})}},
                {Chunk{16, Picture({"1234", "5678", "9012"})}}};
    // Each round opens a new image, and the warning is due once in each. The fourth record is the
    // ring frame and repeats frame 0, so seeking from frame 2 to 0 decodes a literal chunk again
    // without a second warning.
    for (int opened = 0; opened < 2; ++opened) {
        SCOPED_TRACE(opened);
        headless::ClearReports();
        mImageFlic image;
        ASSERT_TRUE(LoadAndOpen(image, f));
        EXPECT_EQ(FramePixels(image), Picture({"1234", "5678", "9012"}));
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(testing::Message() << "pass " << pass);
            image.SeekFrame(1, 0);
            EXPECT_EQ(FramePixels(image), Picture({"2222", "3333", "4444"}));
            image.SeekFrame(2, 0);
            EXPECT_EQ(FramePixels(image), Picture({"5555", "6666", "7777"}));
            image.SeekFrame(0, 0);
            EXPECT_EQ(FramePixels(image), Picture({"1234", "5678", "9012"}));
        }
        EXPECT_EQ(ReportTexts(), std::vector<std::string>{"mImageFlic|Not tested:LITERAL"});
    }
}

TEST_F(FlicTest, StampAndUnknownChunksAreSkippedBySize) {
    FlicFile f;
    // Both chunks are passed over by their size, but only the unknown type is reported. Its 5 data
    // bytes leave the next chunk at an odd offset, so sizes must not be rounded up to even.
    f.frames = {{Chunk{18, std::vector<uint8_t>(300, 0xEE)},  // stamp
                 Chunk{2, std::vector<uint8_t>(5, 0xEE)},     // no such type
                 RunLengthOf(Picture({"1111", "2222", "3333"}), 4, 3)},
                {}};
    mImageFlic image;
    ASSERT_TRUE(LoadAndOpen(image, f));
    EXPECT_EQ(FramePixels(image), Picture({"1111", "2222", "3333"}));
    // A memory block has no name to give as detail.
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{"mImageFlic|Bad chunk type"});
}

// From a disk file with the smallest buffer, chunks, skips and a literal line wider than
// the wrap area all straddle refills.
TEST_F(FlicTest, DiskFileWithSmallBufferDecodesLikeMemory) {
    // A row of 600 is longer than either size given to SetBufferSizes, and so is the 1000-byte
    // stamp chunk that has to be skipped. As run-length data a row takes five literal packets,
    // four of 127 bytes and one of 92.
    const int width = 600;
    std::vector<uint8_t> literal(width * 2);
    std::vector<uint8_t> picture(width * 2);
    for (size_t i = 0; i < literal.size(); ++i) {
        literal[i] = static_cast<uint8_t>(i * 7);
        picture[i] = static_cast<uint8_t>(i * 13);
    }
    FlicFile f;
    f.width = width;
    f.height = 2;
    f.frames = {{Chunk{18, std::vector<uint8_t>(1000, 0xEE)}, Chunk{0, {1, 2, 3}},
                 RunLengthOf(picture, width, 2)},
                {Chunk{16, literal}},
                {RunLengthOf(picture, width, 2)}};
    const std::vector<uint8_t> bytes = Build(f);
    const std::string path = WriteTemp(bytes);

    mImageFlic fromDisk;
    fromDisk.SetBufferSizes(512, 256);
    ASSERT_TRUE(fromDisk.OpenFile(path.c_str()));
    ASSERT_TRUE(fromDisk.Open());
    EXPECT_EQ(FramePixels(fromDisk), picture);
    fromDisk.SeekFrame(1, 0);
    EXPECT_EQ(FramePixels(fromDisk), literal);
    fromDisk.SeekFrame(0, 0);  // the ring frame
    EXPECT_EQ(FramePixels(fromDisk), picture);
    fromDisk.SeekFrame(1, 0);
    EXPECT_EQ(FramePixels(fromDisk), literal);
    // Each report comes once: the unknown chunk sits in frame 0, which is decoded only by Open
    // because the return to 0 uses the ring frame, and the literal chunk in frame 1 is decoded
    // twice but warned about once.
    EXPECT_EQ(ReportTexts(), (std::vector<std::string>{"mImageFlic|Bad chunk type:" + path,
                                                       "mImageFlic|Not tested:LITERAL"}));
}

// ---- Frame records -----------------------------------------------------------------------

TEST_F(FlicTest, BadFrameHeaderIsReportedOnEveryDraw) {
    FlicFile f;
    f.frames = {{Chunk{13, {}}}, {Chunk{13, {}}}, {}};
    std::vector<uint8_t> bytes = Build(f);
    // Frame 1's record starts behind the 128-byte header and frame 0's record; its magic follows
    // the 4-byte record size.
    const size_t second = 128 + flictest::FrameRecord(f.frames[0]).size();
    bytes[second + 4] = 0x00;  // break frame 1's magic
    mImageFlic image;
    Load(image, bytes);
    ASSERT_TRUE(image.Open());
    // A refused record must leave the read position where it was. Draw then finds the same record
    // again and reports it a second time, while lastDecoded stays at the frame really held.
    const int32_t offset = image.ReadOffset();
    image.SeekFrame(1, 0);
    EXPECT_EQ(image.Draw(0, 0, nullptr), -1);
    EXPECT_EQ(image.lastDecoded, 0);
    EXPECT_EQ(image.ReadOffset(), offset);
    EXPECT_EQ(ReportTexts(), (std::vector<std::string>{"mImageFlic|Bad frame header",
                                                       "mImageFlic|Bad frame header"}));
}

TEST_F(FlicTest, EmptyFrameRecordKeepsThePicture) {
    FlicFile f;
    f.frames = {{RunLengthOf(Picture({"1234", "5678", "9012"}), 4, 3)}, {}, {}};
    mImageFlic image;
    ASSERT_TRUE(LoadAndOpen(image, f));
    EXPECT_EQ(image.SeekFrame(1, 0), 1);
    EXPECT_EQ(FramePixels(image), Picture({"1234", "5678", "9012"}));
    // A record without chunks still counts as a decoded frame: the seek answers 1, and only the
    // changed area is empty.
    EXPECT_TRUE(IsEmpty(image.frameInfo.changedRect));
}

// ---- Seeking -----------------------------------------------------------------------------

// Ten frames: frame k is filled with k, each a full run-length frame; the ring frame draws 0.
FlicFile CountingFlic(int frames, bool offsets = true) {
    FlicFile f;
    f.writeOffsets = offsets;
    // Runs to k == frames inclusive: one record more than the count asked for, the last being the
    // ring frame, which repeats frame 0's value.
    for (int k = 0; k <= frames; ++k) {
        const int value = k == frames ? 0 : k;
        f.frames.push_back(
            {RunLengthOf(std::vector<uint8_t>(12, static_cast<uint8_t>(value)), 4, 3)});
    }
    return f;
}

TEST_F(FlicTest, SeekingBackToADeltaFirstFrameStartsFromBlackAndTheDefaultPalette) {
    // Frame 0 is only a delta over the black frame a fresh image starts with; frame 1 paints
    // another row and changes a colour.
    FlicFile f;
    // Delta frames build on what is already in the bitmap. Frame 1 is not the last of the three,
    // so going back to 0 cannot use the ring frame and has to decode the first record again.
    // Without clearing first, row 1 would keep its 6s and palette entry 7 the colour 1, 2, 3.
    f.frames = {{flictest::FillRow(0, 5, 4)},
                {Color256(7, {1, 2, 3}), flictest::FillRow(1, 6, 4)},
                {flictest::FillRow(2, 8, 4)},
                {}};
    mImageFlic image;
    ASSERT_TRUE(LoadAndOpen(image, f));
    const std::vector<uint8_t> firstFrame = FramePixels(image);
    EXPECT_EQ(firstFrame, Picture({"5555", "0000", "0000"}));
    // Copied by value, since the palette pointer leads to the table that frame 1 is about to
    // change.
    const ColorEntry before = image.frameInfo.palette[7];

    image.SeekFrame(1, 0);
    ASSERT_EQ(FramePixels(image), Picture({"5555", "6666", "0000"}));
    image.SeekFrame(0, 0);
    // The flag is already up after the seek, while frame 0 itself is decoded only by the Draw that
    // follows.
    EXPECT_EQ(image.frameInfo.paletteChanged, 1);  // the owner takes the palette up again
    image.Draw(0, 0, nullptr);
    EXPECT_EQ(image.lastDecoded, 0);
    EXPECT_EQ(FramePixels(image), firstFrame);
    EXPECT_EQ(image.frameInfo.palette[7].red, before.red);
    EXPECT_EQ(image.frameInfo.palette[7].green, before.green);
    EXPECT_EQ(image.frameInfo.palette[7].blue, before.blue);
}

// One pixel is enough to identify a frame, because every frame of CountingFlic has a single value
// throughout.
int Shown(const mImageFlic& image) {
    return image.frameBitmap->format.topRow[0];
}

TEST_F(FlicTest, SeekFramePaths) {
    mImageFlic image;
    ASSERT_TRUE(LoadAndOpen(image, CountingFlic(10)));
    // Each record here takes 40 bytes: a 16-byte frame header, a 6-byte chunk header and three
    // rows of 6. The second frame thus starts at 128 + 40 = 168, where playing resumes after the
    // ring frame.
    const int32_t firstRecordEnd = image.secondFrameOffset;

    // Forward one by one: each request decodes at once.
    for (int k = 1; k < 10; ++k) {
        SCOPED_TRACE(testing::Message() << "frame " << k);
        EXPECT_EQ(image.SeekFrame(k, 0), k);
        EXPECT_EQ(image.lastDecoded, k);
        EXPECT_EQ(Shown(image), k);
    }
    // After the last frame, 0 decodes the ring frame and repositions at the second frame.
    EXPECT_EQ(image.SeekFrame(0, 0), 0);
    EXPECT_EQ(image.lastDecoded, 0);
    EXPECT_EQ(Shown(image), 0);
    EXPECT_EQ(image.ReadOffset(), firstRecordEnd);
    EXPECT_EQ(image.SeekFrame(1, 0), 1);
    EXPECT_EQ(Shown(image), 1);

    // Asking for 5 while 9 is held restarts: frames 0-4 decoded, 5 is left for Draw.
    for (int k = 2; k <= 9; ++k) {
        image.SeekFrame(k, 0);
    }
    // The answer is the frame number when the frame was decoded at once and 0 when it was left
    // pending. This 0 does not mean that frame 0 is shown: currentFrame names the request and
    // lastDecoded the frame in the bitmap.
    EXPECT_EQ(image.SeekFrame(5, 0), 0);
    EXPECT_EQ(image.lastDecoded, 4);
    EXPECT_EQ(image.frameInfo.currentFrame, 5);
    EXPECT_RECT(image.frameInfo.changedRect, 0, 0, 4, 3);
    EXPECT_EQ(image.Draw(0, 0, nullptr), 5);
    EXPECT_EQ(Shown(image), 5);

    // Forward jump decodes from the frame held.
    EXPECT_EQ(image.SeekFrame(8, 0), 0);
    EXPECT_EQ(image.lastDecoded, 7);
    EXPECT_EQ(image.Draw(0, 0, nullptr), 8);

    // Relative to the frame last decoded, and from the end.
    EXPECT_EQ(image.SeekFrame(1, 1), 9);
    EXPECT_EQ(Shown(image), 9);
    image.SeekFrame(1, 2);  // frameCount - 1: the last frame, already held
    EXPECT_EQ(image.frameInfo.currentFrame, 9);
    EXPECT_EQ(Shown(image), 9);

    // Out of range in either direction changes nothing.
    EXPECT_EQ(image.SeekFrame(10, 0), 9);
    EXPECT_EQ(image.SeekFrame(-1, 0), 9);
    EXPECT_EQ(image.SeekFrame(-20, 1), 9);
    EXPECT_EQ(image.lastDecoded, 9);
    EXPECT_TRUE(headless::Reports().empty());
}

TEST_F(FlicTest, SeekToTheFrameAfterARestartDecodesItOnce) {
    mImageFlic image;
    ASSERT_TRUE(LoadAndOpen(image, CountingFlic(10)));
    for (int k = 1; k <= 7; ++k) {
        image.SeekFrame(k, 0);
    }
    image.SeekFrame(3, 0);  // frames 0-2 decoded, 3 pending
    // The same request twice behaves differently: the first restarts and stops at frame 2, which
    // makes 3 the next frame, so the second decodes it directly. Decoding 3 twice would put the
    // read position one record ahead, and the seek to 4 would show the wrong frame.
    EXPECT_EQ(image.SeekFrame(3, 0), 3);
    EXPECT_EQ(image.lastDecoded, 3);
    EXPECT_EQ(Shown(image), 3);
    EXPECT_EQ(image.SeekFrame(4, 0), 4);
    EXPECT_EQ(Shown(image), 4);
}

TEST_F(FlicTest, OffsetsZeroPlayFromTheHeaderAndLoopToTheSecondFrame) {
    for (bool flc : {true, false}) {
        SCOPED_TRACE(flc ? "FLC" : "FLI");
        // With both offsets stored as 0 the reader has to work them out: the first record follows
        // the 128-byte header, and the second follows the first by that record's size. Build
        // writes no offsets for an FLI, so the flag matters for the FLC round only.
        FlicFile f = CountingFlic(3, /*offsets=*/false);
        f.flc = flc;
        mImageFlic image;
        ASSERT_TRUE(LoadAndOpen(image, f));
        EXPECT_EQ(image.firstFrameOffset, 128);
        EXPECT_EQ(image.secondFrameOffset,
                  static_cast<int32_t>(128 + flictest::FrameRecord(f.frames[0]).size()));
        // The first round starts with frame 0 already held; in later rounds the step from 2 to 0
        // goes through the ring frame and on to the second record.
        for (int loop = 0; loop < 3; ++loop) {
            for (int k = 0; k < 3; ++k) {
                image.SeekFrame(k, 0);
                EXPECT_EQ(Shown(image), k) << flc << " loop " << loop;
            }
        }
        EXPECT_TRUE(headless::Reports().empty());
    }
}

TEST_F(FlicTest, OneFrameAnimation) {
    mImageFlic image;
    ASSERT_TRUE(LoadAndOpen(image, CountingFlic(1)));
    const int32_t offset = image.ReadOffset();
    // Frame 0 is both the last frame and the one requested. Being held already takes precedence
    // over the ring frame, so the read position must not move.
    EXPECT_EQ(image.SeekFrame(0, 0), 0);  // already held: nothing decoded
    EXPECT_EQ(image.ReadOffset(), offset);
    EXPECT_EQ(image.SeekFrame(1, 0), 0);  // beyond the end
    EXPECT_EQ(image.lastDecoded, 0);
}

TEST_F(FlicTest, MissingRingFrameRestartsFromTheFirstFrame) {
    FlicFile f = CountingFlic(3);
    f.frames.pop_back();  // no ring frame
    // Set by hand, because Build would count one frame fewer for the missing ring record and give
    // 2.
    f.frameCount = 3;
    mImageFlic image;
    ASSERT_TRUE(LoadAndOpen(image, f));
    image.SeekFrame(1, 0);
    image.SeekFrame(2, 0);
    // Going from the last frame to 0 looks for the ring record first and finds the data at an end,
    // hence the report. The reader then falls back to a restart, with frame 0 left for Draw.
    EXPECT_EQ(image.SeekFrame(0, 0), 0);
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{"mImageFlic|Bad frame header"});
    EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
    EXPECT_EQ(Shown(image), 0);
    EXPECT_EQ(image.SeekFrame(1, 0), 1);
    EXPECT_EQ(Shown(image), 1);
}

TEST_F(FlicTest, AutoAdvanceStepsAndStopsAtTheLastFrame) {
    mImageFlic image;
    ASSERT_TRUE(LoadAndOpen(image, CountingFlic(3)));
    image.SetAutoAdvance(true);
    // No target is attached in this test; Draw still decodes and answers with the frame it
    // handled. The last two calls both give 2, because advancing does not wrap round to frame 0.
    EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
    EXPECT_EQ(image.Draw(0, 0, nullptr), 1);
    EXPECT_EQ(image.Draw(0, 0, nullptr), 2);
    EXPECT_EQ(image.Draw(0, 0, nullptr), 2);
    EXPECT_EQ(image.frameInfo.currentFrame, 2);
    EXPECT_EQ(Shown(image), 2);
}

// ---- Drawing, targets, transparency ------------------------------------------------------

TEST_F(FlicTest, DrawClipsToClipTargetAndPlacement) {
    FlicFile f;
    f.frames = {{RunLengthOf(Picture({"1234", "5678", "9312"}), 4, 3)}, {}};
    mImageFlic image;
    ASSERT_TRUE(LoadAndOpen(image, f));
    struct Case {
        int x, y;
        bool useClip;
        Rect clip;
        std::vector<uint8_t> expected;  // 6 x 4 target, initially all 0
    };
    // Clip rectangles leave out their right and bottom edges: {1, 1, 3, 2} lets through columns 1
    // and 2 of row 1, the pixels 6 and 7. At -2, -1 the first visible pixel is the frame's column
    // 2 of row 1, so 7 8 lands in the corner.
    const Case cases[] = {
        {1, 1, false, {}, Picture({"000000", "012340", "056780", "093120"})},
        {-2, -1, false, {}, Picture({"780000", "120000", "000000", "000000"})},
        {4, 2, false, {}, Picture({"000000", "000000", "000012", "000056"})},
        {0, 0, true, {1, 1, 3, 2}, Picture({"000000", "067000", "000000", "000000"})},
        {0, 0, true, {-5, -5, 100, 100}, Picture({"123400", "567800", "931200", "000000"})},
        {0, 0, true, {4, 0, 6, 4}, Picture({"000000", "000000", "000000", "000000"})},
        {10, 10, false, {}, Picture({"000000", "000000", "000000", "000000"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "at " << c.x << "," << c.y << (c.useClip ? ", clipped" : ""));
        mBitmap stage(6, -4, 8);
        ASSERT_TRUE(image.SetTarget(&stage));
        // The answer is the frame number even when nothing of the frame falls inside the target or
        // the clip.
        EXPECT_EQ(image.Draw(c.x, c.y, c.useClip ? &c.clip : nullptr), 0);
        EXPECT_EQ(BitmapPixels(stage), c.expected) << c.x << "," << c.y;
        image.SetTarget(nullptr);
    }
}

TEST_F(FlicTest, TransparencyFromTheFirstFrameUntilOverridden) {
    FlicFile f;
    // The top-left pixel of frame 0 is 3, so 3 becomes the key. Frame 1 starts with 1 instead,
    // which would show if later frames were still allowed to set the key.
    f.frames = {{RunLengthOf(Picture({"3123", "3333", "3213"}), 4, 3)},
                {RunLengthOf(Picture({"1333", "3333", "3333"}), 4, 3)},
                {}};
    mImageFlic image;
    ASSERT_TRUE(LoadAndOpen(image, f));
    // The top-left index becomes the key without switching transparency on.
    EXPECT_EQ(image.frameInfo.transparentIndex, 3);
    EXPECT_EQ(image.frameInfo.transparent, 0);
    EXPECT_EQ(image.autoTransparent, 0);

    mBitmap stage(4, 3, 8);
    // The 9s are a background that appears in neither frame, so each 9 found later marks a pixel
    // that was skipped.
    for (int y = 0; y < 3; ++y) {
        std::fill_n(stage.format.topRow + y * stage.format.rowStep, 4, 9);
    }
    ASSERT_TRUE(image.SetTarget(&stage));
    image.SetTransparent(true);
    image.Draw(0, 0, nullptr);
    EXPECT_EQ(BitmapPixels(stage), Picture({"9129", "9999", "9219"}));

    image.SetTransparentColour(1);
    // The stage is not cleared between draws. The 9 still in the corner afterwards comes from the
    // background, as the frame's 1 there now matches the key.
    image.SeekFrame(1, 0);  // top-left 1 no longer changes the key
    EXPECT_EQ(image.frameInfo.transparentIndex, 1);
    image.Draw(0, 0, nullptr);
    EXPECT_EQ(BitmapPixels(stage), Picture({"9333", "3333", "3333"}));
    image.SetTransparent(false);
    EXPECT_EQ(image.frameInfo.transparentIndex, 1);
    image.Draw(0, 0, nullptr);
    EXPECT_EQ(BitmapPixels(stage), Picture({"1333", "3333", "3333"}));
    image.SetTarget(nullptr);
}

TEST_F(FlicTest, RemappedDrawTranslatesIntoTheTargetPalette) {
    FlicFile f;
    // Entry 1 red, entry 2 green in the animation.
    // Frame 1 turns entry 1 blue: remapped pixels must follow the animation's new colours.
    f.frames = {
        {Color256(1, {255, 0, 0, 0, 255, 0}), RunLengthOf(Picture({"1212", "0000", "2121"}), 4, 3)},
        {Color256(1, {0, 0, 255})},
        {}};
    mImageFlic image;
    ASSERT_TRUE(LoadAndOpen(image, f));
    mBitmap stage(4, 3, 8);
    // 1 green, 2 red, 3 blue
    ColorEntry colors[4] = {{0, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {255, 0, 0, 0}};
    // ColorEntry starts with blue, then green and red, while the triples given to Color256 start
    // with red.
    stage.SetColorTable(colors, 0, 4);
    ASSERT_TRUE(image.SetTarget(&stage));
    image.SetRemap(true);
    image.MatchPalette();
    image.Draw(0, 0, nullptr);
    EXPECT_EQ(BitmapPixels(stage), Picture({"2121", "0000", "1212"}));
    // MatchPalette is not called again: the changed colours alone must renew the translation.
    // Entry 1, now blue, goes to the stage's 3 instead of 2, and entry 2 stays at 1, so 1212
    // becomes 3131.
    image.SeekFrame(1, 0);
    image.Draw(0, 0, nullptr);
    EXPECT_EQ(BitmapPixels(stage), Picture({"3131", "0000", "1313"}));
    image.SetTarget(nullptr);
}

TEST_F(FlicTest, SetTargetChecksFormatAndCountsUses) {
    FlicFile f;
    f.frames = {{RunLengthOf(Picture({"1234", "5678", "9012"}), 4, 3)}, {}};
    mImageFlic image;
    ASSERT_TRUE(LoadAndOpen(image, f));
    mBitmap stage(4, -3, 8);
    EXPECT_TRUE(image.SetTarget(&stage));
    EXPECT_EQ(stage.useCount, 1);
    EXPECT_EQ(image.frameBitmap->format.topDown, 1u);  // frames follow the target's row order
    EXPECT_EQ(FramePixels(image), Picture({"1234", "5678", "9012"}));
    // Attaching the same bitmap again must not count it twice, or the single detach later would
    // leave a use behind.
    EXPECT_TRUE(image.SetTarget(&stage));
    EXPECT_EQ(stage.useCount, 1);

    mBitmap mono(4, 3, 1);
    // A refused target still replaces the former one, so stage loses its use and mono gains one
    // until it is detached. Draw goes on answering with the frame number and writes nothing.
    EXPECT_FALSE(image.SetTarget(&mono));
    EXPECT_EQ(ReportTexts(),
              std::vector<std::string>{"mImageFlic|Bitmap error:Bitmap wrong format"});
    EXPECT_EQ(image.target, &mono);  // stays attached, but is never drawn into
    EXPECT_EQ(stage.useCount, 0);
    EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
    image.SetTarget(nullptr);
    EXPECT_EQ(mono.useCount, 0);
    EXPECT_EQ(image.targetFormat, nullptr);
}

TEST_F(FlicTest, CreateFrameBitmapOpensAndRestoresTheTarget) {
    FlicFile f;
    f.frames = {{Color256(2, {10, 20, 30}), RunLengthOf(Picture({"2123", "4567", "8901"}), 4, 3)},
                {}};
    mImageFlic image;
    Load(image, Build(f));
    mBitmap stage(8, 8, 8);
    // A target can be attached before the image is opened. Making the copy must not disturb it:
    // the same bitmap is attached afterwards, with its use counted once.
    image.SetTarget(&stage);
    mBitmap* copy = image.CreateFrameBitmap(false);  // opens the image first
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(image.imageInfo.typeTag, kTypeFlc);
    EXPECT_EQ(BitmapPixels(*copy), Picture({"2123", "4567", "8901"}));
    EXPECT_EQ(copy->format.colorTable[2].red, 10);
    EXPECT_EQ(copy->format.colorTable[2].blue, 30);
    // The copy takes the top-left index 2 as its transparent value and has transparency switched
    // on.
    EXPECT_EQ(copy->format.transparentValue, 2u);
    EXPECT_EQ(copy->format.blitFlags & kBlitTransparent, kBlitTransparent);
    EXPECT_EQ(copy->useCount, 0);
    EXPECT_EQ(image.target, &stage);
    EXPECT_EQ(stage.useCount, 1);
    // The copy belongs to the caller and has no uses counted, so it can be deleted straight away.
    delete copy;
    image.SetTarget(nullptr);
}

TEST_F(FlicTest, WritingIsNotImplemented) {
    mImageFlic image;
    // The two calls fail with different values, 0 for the header and -1 for a frame, and the
    // report names the method.
    EXPECT_EQ(image.WriteHeader(), 0);
    EXPECT_EQ(image.WriteFrame(0, 0, 0), -1);
    EXPECT_EQ(ReportTexts(), (std::vector<std::string>{"mImageFlic|Not implemented:WriteHeader()",
                                                       "mImageFlic|Not implemented:WriteFrame()"}));
}

TEST_F(FlicTest, DestructionReleasesAndWarnsWhenStillHeld) {
    mBitmap stage(4, 3, 8);
    {
        mImageFlic image;
        ASSERT_TRUE(LoadAndOpen(image, CountingFlic(2)));
        image.SetTarget(&stage);
        // Stands for holders that have not let go. The inner block destroys the image while stage
        // lives on, so its use count can be checked afterwards.
        image.useCount = 2;
    }
    EXPECT_EQ(stage.useCount, 0);
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{"mImageFlic|Still in use"});
}

// ---- Malformed input ---------------------------------------------------------------------

// Each case is a frame 1 laid over a frame 0 of all 1s on a 4 x 3 picture: the decoder must
// stay inside the frame and the data, keep what it decoded and report once.
TEST_F(FlicTest, MalformedChunksAreCutShort) {
    struct Case {
        const char* name;
        Frame frame;
        std::vector<uint8_t> expected;
        std::vector<std::string> reports;
    };
    const std::string cut = "mImageFlic|Value out of range";
    auto data = [](Writer b) { return b.bytes; };
    // What lies inside the row is kept and the rest dropped: copying 5 6 7 8 from column 2 gives
    // 1156. Surplus bytes are still consumed, so after a run-length copy of 6 into 4 pixels the
    // next line starts at the right place. An incomplete literal row is dropped whole, which is
    // why the lone 6 and 7 leave no trace. A chunk size of 3 cannot even hold the 6-byte header
    // and ends the frame, so the black chunk behind it is not read.
    const std::vector<Case> cases = {
        {"line-delta copy past the row end",
         {Chunk{7, data(Writer().U16(1).U16(1).U8(2).S8(2).Raw({5, 6, 7, 8}))}},
         Picture({"1156", "1111", "1111"}),
         {cut}},
        {"line-delta fill past the row end",
         {Chunk{7, data(Writer().U16(1).U16(1).U8(3).S8(-3).U8(5).U8(6))}},
         Picture({"1115", "1111", "1111"}),
         {cut}},
        {"line-delta skip far past the row",
         {Chunk{7,
                data(Writer().U16(1).U16(2).U8(200).S8(1).U8(5).U8(6).U8(255).S8(-1).U8(7).U8(7))}},
         Picture({"1111", "1111", "1111"}),
         {cut}},
        {"line-delta line skip past the frame",
         {Chunk{7, data(Writer().U16(1).S16(-3).U16(1).U8(0).S8(1).U8(5).U8(6))}},
         Picture({"1111", "1111", "1111"}),
         {cut}},
        {"line-delta last pixel below the frame",
         {Chunk{7, data(Writer().U16(2).S16(-16384).U16(0x8005).U16(0))}},
         Picture({"1111", "1111", "1111"}),
         {cut}},
        {"line-delta more lines than the frame",
         {Chunk{7, data(Writer()
                            .U16(5)
                            .U16(1)
                            .U8(0)
                            .S8(-2)
                            .U8(4)
                            .U8(4)
                            .U16(0)
                            .U16(0)
                            .U16(1)
                            .U8(0)
                            .S8(-2)
                            .U8(3)
                            .U8(3))}},
         Picture({"4444", "1111", "1111"}),
         {cut}},
        {"line-delta data ends inside a packet",
         {Chunk{7, data(Writer().U16(1).U16(1).U8(0).S8(2).U8(5))}},
         Picture({"1111", "1111", "1111"}),
         {cut}},
        {"byte-delta first line below the frame",
         {Chunk{12, data(Writer().S16(3).S16(1).U8(1).U8(0).S8(1).U8(5))}},
         Picture({"1111", "1111", "1111"}),
         {cut}},
        {"byte-delta negative first line",
         {Chunk{12, data(Writer().S16(-1).S16(2).U8(1).U8(0).S8(1).U8(5))}},
         Picture({"1111", "1111", "1111"}),
         {cut}},
        {"byte-delta band past the frame",
         {Chunk{12, data(Writer().S16(2).S16(5).U8(1).U8(1).S8(-2).U8(8).U8(1).U8(0).S8(1).U8(9))}},
         Picture({"1111", "1111", "1881"}),
         {cut}},
        {"byte-delta copy past the row end",
         {Chunk{12, data(Writer().S16(0).S16(1).U8(1).U8(3).S8(3).Raw({5, 6, 7}))}},
         Picture({"1115", "1111", "1111"}),
         {cut}},
        {"run-length run past the row end",
         {Chunk{15, data(Writer()
                             .U8(1)
                             .S8(6)
                             .U8(2)
                             .U8(1)
                             .S8(-6)
                             .Raw({3, 4, 5, 6, 7, 8})
                             .U8(1)
                             .S8(4)
                             .U8(9))}},
         Picture({"2222", "3456", "9999"}),
         {cut}},
        {"run-length data ends early",
         {Chunk{15, data(Writer().U8(1).S8(4).U8(2).U8(1).S8(2))}},
         Picture({"2222", "1111", "1111"}),
         {cut}},
        {"literal shorter than the frame",
         {Chunk{16, Picture({"2345", "67"})}},
         Picture({"2345", "1111", "1111"}),
         {"mImageFlic|Not tested:LITERAL", cut}},
        {"colour packet data ends early",
         {Chunk{4, data(Writer().U16(1).U8(0).U8(2).Raw({1, 2, 3, 4}))}},
         Picture({"1111", "1111", "1111"}),
         {cut}},
        {"chunk size below its header ends the frame",
         {Chunk{15, std::vector<uint8_t>(10, 0), 3}, Chunk{13, {}}},
         Picture({"1111", "1111", "1111"}),
         {cut}},
        {"chunk size past the end of the data",
         {Chunk{7, data(Writer().U16(1).U16(1).U8(0).S8(1).U8(5).U8(6)), 1000}},
         Picture({"5611", "1111", "1111"}),
         {cut}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless::ClearReports();
        FlicFile f;
        f.frames = {{RunLengthOf(std::vector<uint8_t>(12, 1), 4, 3)}, c.frame};
        f.frameCount = 2;  // no ring frame: frame 1 may run to the end of the data
        mImageFlic image;
        ASSERT_TRUE(LoadAndOpen(image, f)) << c.name;
        EXPECT_EQ(image.SeekFrame(1, 0), 1) << c.name;
        // A frame cut short counts as decoded; it is neither retried nor reported again by the
        // Draw below.
        EXPECT_EQ(image.lastDecoded, 1) << c.name;
        EXPECT_EQ(FramePixels(image), c.expected) << c.name;
        EXPECT_EQ(ReportTexts(), c.reports) << c.name;
        // Once something was cut, the whole frame is reported as changed, even in the cases where
        // no pixel differs.
        EXPECT_RECT(image.frameInfo.changedRect, 0, 0, 4, 3);
        // The image stays usable.
        mBitmap stage(4, 3, 8);
        image.SetTarget(&stage);
        EXPECT_EQ(image.Draw(0, 0, nullptr), 1) << c.name;
        image.SetTarget(nullptr);
    }
}

// Every prefix of a valid file opened as a memory block: nothing is read past the block, and
// the reader either refuses, or decodes what is there.
TEST_F(FlicTest, TruncatedMemoryBlocksAreHandled) {
    FlicFile f;
    Writer delta;
    delta.U16(1).U16(1).U8(1).S8(1).U8(5).U8(6);
    f.frames = {{Color256(0, {1, 2, 3}), RunLengthOf(Picture({"1234", "5678", "9012"}), 4, 3)},
                {Chunk{7, delta.bytes}},
                {RunLengthOf(Picture({"1234", "5678", "9012"}), 4, 3)}};
    const std::vector<uint8_t> full = Build(f);
    for (size_t n = 0; n < full.size(); ++n) {
        SCOPED_TRACE(testing::Message() << "the first " << n << " bytes");
        headless::ClearReports();
        // An exact-size heap copy, so the sanitizer sees any read past the block.
        std::vector<uint8_t> prefix(full.begin(), full.begin() + static_cast<ptrdiff_t>(n));
        // Declared after prefix and so destroyed before it: the bytes outlive the reader that
        // points into them.
        mImageFlic image;
        image.OpenMemory(prefix.data(), static_cast<int32_t>(prefix.size()));
        if (!image.Open()) {
            // Width and height end at byte 12 of the header: 4 for the file size, then 2 each for
            // magic, count, width and height. From there on Open must succeed, even if frames are
            // missing.
            EXPECT_LT(n, 12u);  // the sizes are not all there
            continue;
        }
        // With two frames this plays forward, returns through the ring frame and repeats both, so
        // a record that was cut off is met by seeking as well as by drawing.
        for (int k : {1, 0, 1, 0}) {
            image.SeekFrame(k, 0);
            image.Draw(0, 0, nullptr);
        }
        for (const auto& r : headless::Reports()) {
            EXPECT_EQ(r.caption, "mImageFlic") << n;
        }
    }
}

}  // namespace
