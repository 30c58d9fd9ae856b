/*
 * Tests the PCX reader from header to pixels, with small files built in memory and one written to
 * disk. A test fills a PcxFile, turns it into bytes with BuildPcx, loads and opens it, then draws
 * into a bitmap and compares indices. Targets are mostly filled with a value the picture does not
 * use, which makes untouched pixels visible. Errors show up as texts collected by the headless
 * platform, so tests that provoke several clear the list in between.
 */
#include "images/pcx.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "tests/images/picture_builders.h"
#include "tests/support/rect_text.h"

namespace {

using picturetest::BuildPcx;
using picturetest::Bytes;
using picturetest::Encode;
using picturetest::Fill;
using picturetest::PcxFile;
using picturetest::PixelAt;
using picturetest::Pixels;
using picturetest::ReportTexts;

const std::string kFileTypeError = "mImagePCX|File type error";

// An 8-bit, one-plane picture whose pixel (x, y) is (3x + y) mod 190, coded line by line.
PcxFile Gradient(uint16_t width, uint16_t height) {
    // The maxima are inclusive, hence the minus one. Lines are padded to an even length: width 3
    // gives 4 bytes, the last one 0, while width 4 needs no padding.
    PcxFile p;
    p.xMax = static_cast<uint16_t>(width - 1);
    p.yMax = static_cast<uint16_t>(height - 1);
    p.bytesPerLine = static_cast<uint16_t>((width + 1) / 2 * 2);
    for (int y = 0; y < height; ++y) {
        Bytes line(p.bytesPerLine, 0);
        for (int x = 0; x < width; ++x) {
            // Values end at 189. That is below 0xC0, where PCX run codes begin, and it never
            // equals the 255 used to mark untouched pixels.
            line[x] = static_cast<uint8_t>((3 * x + y) % 190);
        }
        const Bytes coded = Encode(line);
        p.encoded.insert(p.encoded.end(), coded.begin(), coded.end());
    }
    return p;
}

class PcxTest : public ::testing::Test {
  protected:
    void SetUp() override { headless::Reset(); }

    // OpenMemory gets a pointer into the copy held by data_, not into the argument, which may be a
    // temporary. Growing data_ moves the inner vectors without moving their bytes, so pointers
    // given out earlier stay valid. As a fixture member it also outlives the images local to a
    // test body.
    void Load(mImagePCX& image, const Bytes& bytes) {
        data_.push_back(bytes);
        image.OpenMemory(data_.back().data(), static_cast<int32_t>(data_.back().size()));
    }
    bool LoadAndOpen(mImagePCX& image, const PcxFile& p) {
        Load(image, BuildPcx(p));
        return image.Open();
    }
    // The whole picture drawn at (0, 0) into a fresh 8-bit bitmap of its size.
    Bytes DrawAll(mImagePCX& image, mBitmap* colors = nullptr) {
        // The size comes from the frame information, so the image has to be open before this is
        // called.
        mBitmap target(image.GetFrameInfo().width, image.GetFrameInfo().height, 8);
        // Conversion to 8 bits depends on the target's colours; a caller that expects particular
        // indices passes a bitmap holding the table to copy.
        if (colors != nullptr) {
            target.SetColorTable(colors->format.colorTable, 0, 256);
        }
        // A 255 left in the result marks a pixel that Draw did not write.
        Fill(target, 255);
        image.SetTarget(&target);
        EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
        // The target dies with this function while the image lives on, so the image must let go of
        // it first.
        image.SetTarget(nullptr);
        return Pixels(target);
    }

    std::vector<Bytes> data_;
};

TEST_F(PcxTest, OpenTakesSizesAndFormatFromTheHeader) {
    PcxFile p;
    p.xMin = 0;
    p.xMax = 319;
    // Both ends count: 209 - 10 + 1 gives the height of 200, so a reader that took yMax alone
    // would be wrong here.
    p.yMin = 10;
    p.yMax = 209;
    p.bits = 1;
    p.planes = 4;
    p.bytesPerLine = 40;
    mImagePCX image;
    ASSERT_TRUE(LoadAndOpen(image, p));
    const FrameInfo& f = image.GetFrameInfo();
    EXPECT_EQ(image.GetImageInfo().typeTag, kTypePcx);
    EXPECT_EQ(image.GetImageInfo().frameCount, 1);
    EXPECT_EQ(image.GetImageInfo().width, 320);
    EXPECT_EQ(image.GetImageInfo().height, 200);
    EXPECT_EQ(f.width, 320);
    EXPECT_EQ(f.height, 200);
    EXPECT_EQ(f.bitsPerPixel, 1);
    EXPECT_EQ(f.planes, 4);
    EXPECT_EQ(f.currentFrame, 0);
    EXPECT_EQ(f.changedRect.right, 320);
    EXPECT_EQ(f.changedRect.bottom, 200);
    // One decoded line holds all planes one after the other: 4 planes of 40 bytes make 160.
    EXPECT_EQ(image.lineBytes, 160);
    EXPECT_EQ(image.lineDataOffset, 128);
    EXPECT_EQ(f.paletteChanged, 1);
    // There is a single frame, so asking for frame 9 lands on frame 0, with the read position at
    // the first coded line, right after the header.
    EXPECT_EQ(image.SeekFrame(9, 1), 0);
    EXPECT_EQ(image.file.position, 128);
    EXPECT_TRUE(headless::Reports().empty());
}

TEST_F(PcxTest, PalettesFromHeaderAndEnd) {
    PcxFile p = Gradient(4, 2);
    for (int i = 0; i < 16; ++i) {
        // ColorEntry lists blue, green, red. Header entries are therefore blue i, green 1, red 2,
        // and the end palette below has blue 7, green i, red 9, so one component tells which
        // source was used.
        p.headerColors.push_back(ColorEntry{static_cast<uint8_t>(i), 1, 2, 0});
    }
    for (int i = 0; i < 256; ++i) {
        p.endColors.push_back(ColorEntry{7, static_cast<uint8_t>(i), 9, 0});
    }
    struct Case {
        const char* name;
        bool endPalette;
        uint8_t marker;
        uint8_t bits, planes;
        bool fromEnd;
        bool hasPalette;
    };
    // The end palette counts only behind a marker byte of 12; with 11 the 8-bit picture falls back
    // to the header's colours. A 24-bit picture has no such fallback and ends up without a
    // palette, although the header colours are present.
    const Case cases[] = {
        {"256 colours at the end", true, 12, 8, 1, true, true},
        {"another marker", true, 11, 8, 1, false, true},
        {"no end palette", false, 12, 8, 1, false, true},
        {"24 bits without end palette", false, 12, 8, 3, false, false},
        {"24 bits with end palette", true, 12, 8, 3, true, true},
    };
    for (const Case& c : cases) {
        PcxFile q = p;
        q.endPalette = c.endPalette;
        q.endMarker = c.marker;
        q.bits = c.bits;
        q.planes = c.planes;
        mImagePCX image;
        ASSERT_TRUE(LoadAndOpen(image, q)) << c.name;
        const FrameInfo& f = image.GetFrameInfo();
        // Must stop the test on a mismatch, since the checks below index into the palette.
        ASSERT_EQ(f.palette != nullptr, c.hasPalette) << c.name;
        EXPECT_EQ(f.paletteChanged, c.hasPalette ? 1 : 0) << c.name;
        if (!c.hasPalette) {
            continue;
        }
        if (c.fromEnd) {
            EXPECT_EQ(f.palette[200].green, 200) << c.name;
            EXPECT_EQ(f.palette[5].blue, 7) << c.name;
        } else {
            EXPECT_EQ(f.palette[5].blue, 5) << c.name;
            EXPECT_EQ(f.palette[5].red, 2) << c.name;
            // The header supplies 16 colours; the entries checked beyond them, 16 and 255, are
            // black.
            EXPECT_EQ(f.palette[16].red, 0) << c.name;
            EXPECT_EQ(f.palette[255].green, 0) << c.name;
        }
    }
}

TEST_F(PcxTest, MalformedHeadersAreRejected) {
    PcxFile badMaker = Gradient(2, 2);
    badMaker.maker = 11;
    PcxFile badEncoding = Gradient(2, 2);
    badEncoding.encoding = 0;
    Bytes cut = BuildPcx(Gradient(2, 2));
    // Two bytes keep the maker and the version but lose the encoding, the third byte of the
    // header.
    cut.resize(2);
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"maker", BuildPcx(badMaker)},
        {"encoding", BuildPcx(badEncoding)},
        {"cut before the encoding", cut},
        {"empty", Bytes{}},
    };
    for (const Case& c : cases) {
        headless::ClearReports();
        mImagePCX image;
        Load(image, c.bytes);
        EXPECT_FALSE(image.Open()) << c.name;
        EXPECT_EQ(image.GetImageInfo().typeTag, 0u) << c.name;
        ASSERT_FALSE(ReportTexts().empty()) << c.name;
        // The last report is the one that counts, as a short file may cause others before it.
        EXPECT_EQ(ReportTexts().back(), kFileTypeError) << c.name;
        mBitmap target(4, 4, 8);
        image.SetTarget(&target);
        // A target is set, so the -1 comes from the rejected image and not from a missing bitmap.
        EXPECT_EQ(image.Draw(0, 0, nullptr), -1) << c.name;
        image.SetTarget(nullptr);
    }
}

TEST_F(PcxTest, RunsAndLiterals) {
    // A byte with its two top bits set is a run code whose low six bits give the count: 0xC5 means
    // five, 0xCA ten. The pixel value 0xC8 would itself read as a run code, which is why it has to
    // be written as a run of one.
    PcxFile p;
    p.xMax = 7;
    p.yMax = 1;
    p.bytesPerLine = 8;
    // Line 0: five 7s (0xC5 0x07), an empty run (0xC0 any), 1, a run of one 0xC8, then 2.
    // Line 1: a run of ten 4s; the two beyond the last line are never seen.
    p.encoded = {0xC5, 0x07, 0xC0, 0x55, 0x01, 0xC1, 0xC8, 0x02, 0xCA, 0x04};
    mImagePCX image;
    ASSERT_TRUE(LoadAndOpen(image, p));
    EXPECT_EQ(DrawAll(image), (Bytes{7, 7, 7, 7, 7, 1, 0xC8, 2, 4, 4, 4, 4, 4, 4, 4, 4}));
}

// The format keeps runs inside a line; where an encoder did not, the run goes on in the next.
TEST_F(PcxTest, RunPastTheLineEndCarriesOn) {
    PcxFile p;
    p.xMax = 3;
    p.yMax = 2;
    p.bytesPerLine = 4;
    p.encoded = {0x01, 0xC6, 0x09, 0x02, 0x03, 0xC2, 0x05};
    mImagePCX image;
    ASSERT_TRUE(LoadAndOpen(image, p));
    EXPECT_EQ(DrawAll(image), (Bytes{1, 9, 9, 9, 9, 9, 9, 2, 3, 5, 5, 255}));
    EXPECT_TRUE(headless::Reports().empty());
}

TEST_F(PcxTest, CutShortDataLeavesTheRestOfTheTarget) {
    Bytes bytes = BuildPcx(Gradient(4, 3));
    // The last line loses its final byte, or all but its first.
    for (size_t cut : {size_t{1}, size_t{3}}) {
        SCOPED_TRACE(testing::Message() << cut << " bytes cut off");
        Bytes shorter(bytes.begin(), bytes.end() - static_cast<ptrdiff_t>(cut));
        mImagePCX image;
        Load(image, shorter);
        ASSERT_TRUE(image.Open());
        const Bytes pixels = DrawAll(image);
        EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + 8), (Bytes{0, 3, 6, 9, 1, 4, 7, 10}));
        // Pixel 11 ends the last line and is lost with either cut. Pixels 8 to 10 are not
        // compared, because how many of them survive depends on the cut.
        EXPECT_EQ(pixels[11], 255) << cut;
    }
    EXPECT_TRUE(headless::Reports().empty());
}

TEST_F(PcxTest, PlanesOfOneBitCombineIntoIndices) {
    // 101 pixels, 1 bit, 4 planes, 14 bytes per plane: 56 decoded bytes a line.
    PcxFile p;
    p.xMax = 100;
    p.yMax = 0;
    p.bits = 1;
    p.planes = 4;
    // 14 bytes hold 112 bits for 101 pixels; the remaining bits are padding that must not be
    // drawn.
    p.bytesPerLine = 14;
    Bytes line(56, 0);
    // The leftmost pixel is the highest bit of a byte. Pixel 100 is bit 4 of byte 12 (12 * 8 + 4),
    // so its mask is 0x80 >> 4, or 0x08.
    line[0] = 0x80;        // plane 0, pixel 0
    line[14] = 0xC0;       // plane 1, pixels 0 and 1
    line[28 + 12] = 0x08;  // plane 2, pixel 100
    line[42 + 12] = 0x08;  // plane 3, pixel 100
    line[42] = 0x40;       // plane 3, pixel 1
    p.encoded = Encode(line);
    mImagePCX image;
    ASSERT_TRUE(LoadAndOpen(image, p));
    EXPECT_EQ(image.lineBytes, 56);
    const Bytes pixels = DrawAll(image);
    // Plane n adds 1 << n to the index: pixel 0 is set in planes 0 and 1 and becomes 3, pixel 1 in
    // planes 1 and 3 and becomes 10, pixel 100 in planes 2 and 3 and becomes 12.
    EXPECT_EQ(pixels[0], 1 | 2);
    EXPECT_EQ(pixels[1], 2 | 8);
    EXPECT_EQ(pixels[2], 0);
    EXPECT_EQ(pixels[100], 4 | 8);
}

TEST_F(PcxTest, FourBitsAndTwentyFourBitsConvert) {
    PcxFile four;
    four.xMax = 2;
    four.bits = 4;
    four.bytesPerLine = 2;
    // The high half of a byte is the left pixel, so these bytes read 1, 2, 3; the final 0 is
    // padding beyond the width.
    four.encoded = {0x12, 0x30};
    PcxFile rgb;
    rgb.xMax = 4;
    rgb.bits = 8;
    rgb.planes = 3;
    // Five pixels in lines of six bytes: each plane ends with a padding byte, and a reader that
    // took the width as the step between planes would mix up the colours.
    rgb.bytesPerLine = 6;
    // red, green, blue planes: red, green, blue, white, black pixels
    rgb.encoded = Encode(Bytes{255, 0, 0, 255, 0, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255, 0, 0});
    mImagePCX fourImage;
    ASSERT_TRUE(LoadAndOpen(fourImage, four));
    EXPECT_EQ(DrawAll(fourImage), (Bytes{1, 2, 3}));
    mImagePCX rgbImage;
    ASSERT_TRUE(LoadAndOpen(rgbImage, rgb));
    mBitmap colors(1, 1, 8);
    picturetest::SetPrimaryColors(colors);
    // The primary colours are black, red, green, blue, white at indices 0 to 4, so the five pixels
    // become 1, 2, 3, 4, 0.
    EXPECT_EQ(DrawAll(rgbImage, &colors), (Bytes{1, 2, 3, 4, 0}));
    // No work buffer is still held once the conversion is drawn.
    EXPECT_EQ(rgbImage.workBuffer, nullptr);
}

TEST_F(PcxTest, UnlistedFormatsDrawNothing) {
    struct Case {
        uint8_t bits, planes;
    };
    for (const Case& c : {Case{2, 1}, Case{1, 5}, Case{4, 2}, Case{16, 2}}) {
        SCOPED_TRACE(testing::Message() << int{c.bits} << " bits x " << int{c.planes} << " planes");
        PcxFile p;
        p.xMax = 3;
        p.bits = c.bits;
        p.planes = c.planes;
        p.bytesPerLine = 8;
        // 0x11 is below the run codes, so each byte stands for itself and the data covers exactly
        // one line of all planes.
        p.encoded = Bytes(static_cast<size_t>(8) * c.planes, 0x11);
        mImagePCX image;
        ASSERT_TRUE(LoadAndOpen(image, p));
        // Open accepts these formats and Draw returns 0, as DrawAll checks, yet the four pixels
        // stay at 255.
        EXPECT_EQ(DrawAll(image), Bytes(4, 255)) << int{c.bits} << "x" << int{c.planes};
    }
}

// Bytes per line below what the width needs: nothing is read past the decoded line.
TEST_F(PcxTest, ShortLinesStayInsideTheLine) {
    PcxFile p;
    p.xMax = 9;
    p.yMax = 1;
    p.bits = 8;
    p.planes = 3;
    p.bytesPerLine = 2;
    // Twelve bytes are two lines of three 2-byte planes, while ten pixels would need ten bytes in
    // a plane. Only pixel 0 is compared by value, as its three bytes are surely there.
    p.encoded = Encode(Bytes(12, 0xFF));
    mImagePCX image;
    ASSERT_TRUE(LoadAndOpen(image, p));
    mBitmap colors(1, 1, 8);
    picturetest::SetPrimaryColors(colors);
    const Bytes pixels = DrawAll(image, &colors);
    EXPECT_EQ(pixels[0], 4);  // white from the three planes
    EXPECT_EQ(pixels.size(), 20u);
}

TEST_F(PcxTest, DrawIsClippedAndStopsAfterTheLastVisibleLine) {
    const PcxFile p = Gradient(30, 20);
    mImagePCX image;
    ASSERT_TRUE(LoadAndOpen(image, p));
    mBitmap target(16, 12, 8);
    image.SetTarget(&target);
    struct Case {
        Rect clip;
        int32_t x, y;
    };
    // In order: picture partly off the top left, clip inside the target, clip larger than the
    // target, picture just past the right edge, picture just past the left edge (-30 with a width
    // of 30), and an empty clip. Drawing nothing is still a success, so Draw returns 0 for them
    // all.
    const Case cases[] = {
        {{0, 0, 16, 12}, -7, -5}, {{3, 2, 9, 7}, 1, 1},     {{-4, -4, 40, 40}, 5, 6},
        {{0, 0, 16, 12}, 16, 0},  {{0, 0, 16, 12}, -30, 0}, {{4, 4, 4, 9}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.x << "," << c.y << ", clip " << c.clip);
        Fill(target, 255);
        EXPECT_EQ(image.Draw(c.x, c.y, &c.clip), 0);
        for (int32_t y = 0; y < 12; ++y) {
            for (int32_t x = 0; x < 16; ++x) {
                // Back from target to picture coordinates: with the picture at (-7, -5), target
                // pixel (0, 0) shows picture pixel (7, 5), which is 3 * 7 + 5 = 26.
                const int32_t px = x - c.x;
                const int32_t py = y - c.y;
                const bool inside = x >= c.clip.left && x < c.clip.right && y >= c.clip.top &&
                                    y < c.clip.bottom && px >= 0 && px < 30 && py >= 0 && py < 20;
                ASSERT_EQ(PixelAt(target, x, y), inside ? (3 * px + py) % 190 : 255)
                    << c.x << "," << c.y << " at " << x << "," << y;
            }
        }
    }
    // With lines 0 ... 2 visible, the read position ends right after line 2's codes.
    Bytes firstThree;
    // Codes the first three lines again to learn their length in the file. The formula and the
    // line length must match Gradient; a width of 30 is even, so there is no padding byte.
    for (int y = 0; y < 3; ++y) {
        Bytes line(30, 0);
        for (int x = 0; x < 30; ++x) {
            line[x] = static_cast<uint8_t>((3 * x + y) % 190);
        }
        const Bytes coded = Encode(line);
        firstThree.insert(firstThree.end(), coded.begin(), coded.end());
    }
    const Rect top{0, 0, 16, 3};
    EXPECT_EQ(image.Draw(0, 0, &top), 0);
    EXPECT_EQ(image.file.position, 128 + static_cast<int32_t>(firstThree.size()));
    EXPECT_EQ(image.ReadOffset(), image.file.position);
    image.SetTarget(nullptr);
    EXPECT_TRUE(headless::Reports().empty());
}

TEST_F(PcxTest, SameDepthBelowEightBitsKeepsNeighbouringPixels) {
    PcxFile p;
    p.xMax = 9;
    p.bits = 1;
    p.bytesPerLine = 2;
    p.encoded = {0xB3, 0x80};  // 1011001110
    mImagePCX image;
    ASSERT_TRUE(LoadAndOpen(image, p));
    mBitmap target(16, 1, 1);
    Fill(target, 0xFF);
    image.SetTarget(&target);
    EXPECT_EQ(image.Draw(5, 0, nullptr), 0);
    // The ten pixels land at 5 to 14, in the middle of both target bytes. Pixels 0 to 4 and 15
    // share those bytes and must keep the 1 they were filled with.
    const int expected[16] = {1, 1, 1, 1, 1, 1, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1};
    for (int32_t x = 0; x < 16; ++x) {
        EXPECT_EQ(PixelAt(target, x, 0), expected[x]) << x;
    }
    image.SetTarget(nullptr);
}

TEST_F(PcxTest, FailuresAndUnsupportedOperations) {
    mImagePCX image;
    Load(image, BuildPcx(Gradient(2, 2)));
    // Neither opened nor given a target. Draw fails for want of a bitmap, but the type tag below
    // is set, so it has read the header on its own.
    EXPECT_EQ(image.Draw(0, 0, nullptr), -1);
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{"mImagePCX|Bitmap error"});
    EXPECT_EQ(image.GetImageInfo().typeTag, kTypePcx);
    headless::ClearReports();
    // Palette matching, transparency and remap are quiet; writing is not there.
    image.MatchPalette();
    image.SetTransparent(true);
    image.SetTransparentColour(1);
    image.SetRemap(true);
    EXPECT_TRUE(headless::Reports().empty());
    EXPECT_EQ(image.WriteHeader(), 0);
    EXPECT_EQ(image.WriteFrame(0, 0, 0), 0);
    // One report for each of the two write calls.
    EXPECT_EQ(ReportTexts(), std::vector<std::string>(2, "mImagePCX|Not implemented"));

    headless::ClearReports();
    const int64_t live = headless::LiveBlocks();
    {
        // The inner scope destroys this image before the blocks are counted again, so the count
        // shows whether a failed Open leaves memory behind.
        mImagePCX starved;
        Load(starved, BuildPcx(Gradient(2, 2)));
        // Set after loading, so that the allocation that fails is one made by Open.
        headless::FailAllocation(1);
        EXPECT_FALSE(starved.Open());
        EXPECT_EQ(ReportTexts(), std::vector<std::string>{"mImagePCX|Out of memory"});
        EXPECT_EQ(starved.GetImageInfo().typeTag, 0u);
    }
    EXPECT_EQ(headless::LiveBlocks(), live);
}

// As for BMP: the transparent index keeps the stage's pixel, remap finds the stage's colours.
TEST_F(PcxTest, TransparencyAndRemapOnAnEightBitTarget) {
    PcxFile p;
    p.xMax = 3;
    p.bytesPerLine = 4;
    p.encoded = Encode(Bytes{0, 1, 2, 3});
    p.endPalette = true;
    // In blue, green, red order these are white, red, green and blue. Red, green and blue sit at
    // the same index in the target's table, but white is 0 here and 4 there, so only pixel 0 can
    // show whether remapping took place.
    p.endColors = {{255, 255, 255, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}};
    mImagePCX image;
    ASSERT_TRUE(LoadAndOpen(image, p));
    mBitmap target(4, 1, 8);
    picturetest::SetPrimaryColors(target);  // black, red, green, blue, white
    Fill(target, 9);
    image.SetTarget(&target);
    image.SetTransparentColour(2);
    EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
    // Without remap the indices are copied as they are; index 2 is transparent and leaves the 9.
    EXPECT_EQ(Pixels(target), (Bytes{0, 1, 9, 3}));
    image.SetRemap(true);
    Fill(target, 9);
    EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
    // White moves from 0 to 4. Transparency still goes by the picture's own index, so the third
    // pixel keeps its 9.
    EXPECT_EQ(Pixels(target), (Bytes{4, 1, 9, 3}));
    EXPECT_TRUE(headless::Reports().empty());
    image.SetTarget(nullptr);
}

// A sprite opens its image when it is set and again when it is attached, after draws.
TEST_F(PcxTest, SecondOpenReadsThePictureAgain) {
    // Five foreign bytes stand before the picture, so it starts at the position sought below and
    // not at the start of the data.
    Bytes bytes(5, 0xAB);
    const Bytes pcx = BuildPcx(Gradient(3, 2));
    bytes.insert(bytes.end(), pcx.begin(), pcx.end());
    mImagePCX image;
    Load(image, bytes);
    ASSERT_EQ(image.Seek(5, 0), 5);
    ASSERT_TRUE(image.Open());
    mBitmap first(3, 2, 8);
    image.SetTarget(&first);
    ASSERT_EQ(image.Draw(0, 0, nullptr), 0);
    // The draw has moved the read position, so Open has to go back to where the picture began. The
    // offset checked below is still 5 plus the header size, even after the third Open.
    EXPECT_TRUE(image.Open());
    EXPECT_TRUE(image.Open());
    EXPECT_TRUE(headless::Reports().empty());
    EXPECT_EQ(image.lineDataOffset, 5 + mImagePCX::kHeaderSize);
    mBitmap second(3, 2, 8);
    // Filled with 255 so that the match with the first bitmap can only come from the second draw.
    Fill(second, 255);
    image.SetTarget(&second);
    EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
    EXPECT_EQ(Pixels(second), Pixels(first));
    image.SetTarget(nullptr);
}

TEST_F(PcxTest, DiskFileWithSmallBufferDrawsLikeMemory) {
    PcxFile p = Gradient(200, 60);
    p.endPalette = true;
    const Bytes bytes = BuildPcx(p);
    const std::string path = ::testing::TempDir() + "pcx_test_disk.pcx";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    // Closing writes out what the stream still buffers; the reader below needs the complete file.
    std::fclose(out);

    mImagePCX fromDisk;
    // The picture has 12,000 pixels and no equal neighbours in a line for runs to shorten, so
    // buffers this small cannot hold it at once and reading goes on during the draw.
    fromDisk.SetBufferSizes(256, 256);
    ASSERT_TRUE(fromDisk.OpenFile(path.c_str()));
    ASSERT_TRUE(fromDisk.Open());
    mImagePCX fromMemory;
    Load(fromMemory, bytes);
    ASSERT_TRUE(fromMemory.Open());
    const Bytes a = DrawAll(fromDisk);
    EXPECT_EQ(a, DrawAll(fromMemory));
    // The last pixel checked by formula: (597 + 59) % 190 = 86. Comparing the two readers alone
    // would miss an error they share.
    EXPECT_EQ(a[59 * 200 + 199], (3 * 199 + 59) % 190);
    std::remove(path.c_str());
    EXPECT_TRUE(headless::Reports().empty());
}

}  // namespace
