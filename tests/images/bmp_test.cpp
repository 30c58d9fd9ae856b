#include "images/bmp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "tests/images/picture_builders.h"

namespace {

using picturetest::BmpFile;
using picturetest::BuildBmp;
using picturetest::Bytes;
using picturetest::Fill;
using picturetest::PixelAt;
using picturetest::Pixels;
using picturetest::ReportTexts;

const std::string kFileTypeError = "mImageBMP|File type error";

// An 8-bit picture whose pixel (x, y) is (x + 2y) mod 200, never 255.
BmpFile Gradient(int32_t width, int32_t height) {
    BmpFile b;
    b.width = width;
    b.height = height;
    b.bits = 8;
    b.colors.assign(256, ColorEntry{1, 2, 3, 0});
    for (int32_t y = 0; y < height; ++y) {
        Bytes row;
        for (int32_t x = 0; x < width; ++x) {
            row.push_back(static_cast<uint8_t>((x + 2 * y) % 200));
        }
        b.rows.push_back(row);
    }
    return b;
}

class BmpTest : public ::testing::Test {
  protected:
    void SetUp() override { headless::Reset(); }

    void Load(mImageBMP& image, const Bytes& bytes) {
        data_.push_back(bytes);
        image.OpenMemory(data_.back().data(), static_cast<int32_t>(data_.back().size()));
    }
    bool LoadAndOpen(mImageBMP& image, const BmpFile& b) {
        Load(image, BuildBmp(b));
        return image.Open();
    }

    std::vector<Bytes> data_;
};

TEST_F(BmpTest, OpenFillsTheRecordsAndRowStride) {
    struct Case {
        int32_t width;
        uint16_t bits;
        int32_t stride;
    };
    const Case cases[] = {{33, 1, 8}, {9, 4, 8}, {10, 8, 12}, {3, 16, 8}, {5, 24, 16}, {3, 32, 12}};
    for (const Case& c : cases) {
        BmpFile b;
        b.width = c.width;
        b.height = 2;
        b.bits = c.bits;
        if (c.bits <= 8) {
            b.colors.assign(static_cast<size_t>(1) << c.bits, ColorEntry{});
        }
        mImageBMP image;
        ASSERT_TRUE(LoadAndOpen(image, b)) << c.bits;
        EXPECT_EQ(image.rowStride, c.stride) << c.width << "x" << c.bits;
        const FrameInfo& f = image.GetFrameInfo();
        EXPECT_EQ(image.GetImageInfo().typeTag, kTypeBmp);
        EXPECT_EQ(image.GetImageInfo().frameCount, 1);
        EXPECT_EQ(f.currentFrame, 0);
        EXPECT_EQ(f.width, c.width);
        EXPECT_EQ(f.height, 2);
        EXPECT_EQ(f.bitsPerPixel, c.bits);
        EXPECT_EQ(f.planes, 1);
        EXPECT_EQ(f.changedRect.right, c.width);
        EXPECT_EQ(f.changedRect.bottom, 2);
        EXPECT_EQ(f.paletteChanged, c.bits <= 8 ? 1 : 0);
        EXPECT_EQ(f.palette == nullptr, c.bits > 8);
    }
    EXPECT_TRUE(headless::Reports().empty());
}

TEST_F(BmpTest, ColorTableSizeFollowsColorsUsed) {
    // 0 means the full 256; 16 reads 16 and leaves the rest zero; counts above 256 read 256.
    for (uint32_t used : {0u, 16u, 300u}) {
        BmpFile b = Gradient(2, 1);
        b.colorsUsed = used;
        b.colors.clear();
        for (int i = 0; i < 300; ++i) {
            b.colors.push_back(ColorEntry{static_cast<uint8_t>(i), 7, 9, 0});
        }
        mImageBMP image;
        ASSERT_TRUE(LoadAndOpen(image, b));
        const ColorEntry* p = image.GetFrameInfo().palette;
        const int read = used == 16 ? 16 : 256;
        EXPECT_EQ(p[read - 1].blue, static_cast<uint8_t>(read - 1)) << used;
        EXPECT_EQ(p[read - 1].red, 9) << used;
        if (read < 256) {
            EXPECT_EQ(p[read].red, 0);
            EXPECT_EQ(p[255].green, 0);
        }
    }
}

TEST_F(BmpTest, MalformedHeadersAreRejected) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::string report;
    };
    Bytes notBm = BuildBmp(Gradient(2, 2));
    notBm[0] = 'P';
    BmpFile core = Gradient(2, 2);
    core.headerSize = 12;
    BmpFile v4 = Gradient(2, 2);
    v4.headerSize = 108;
    // Sizes patched in after building, so the fixture itself stays small.
    Bytes huge = BuildBmp(Gradient(1, 1));
    picturetest::Set32(huge, 18, 1 << 20);
    picturetest::Set32(huge, 22, 1 << 12);
    Bytes wide = BuildBmp(Gradient(1, 1));
    picturetest::Set32(wide, 18, INT32_MAX);
    wide[28] = 32;
    Bytes overflowing = BuildBmp(Gradient(1, 1));  // stride x height past 64 bits
    picturetest::Set32(overflowing, 18, 1 << 30);
    picturetest::Set32(overflowing, 22, INT32_MAX);
    overflowing[28] = 0xFF;
    overflowing[29] = 0xFF;
    const Case cases[] = {
        {"not BM", notBm, kFileTypeError},
        {"core header", BuildBmp(core), kFileTypeError},
        {"v4 header", BuildBmp(v4), kFileTypeError},
        {"file header only", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0}, kFileTypeError},
        {"pixel array beyond 2 GB", huge, kFileTypeError},
        {"row beyond 2 GB", wide, kFileTypeError},
        {"size product beyond 64 bits", overflowing, kFileTypeError},
        {"empty", Bytes{}, kFileTypeError},
    };
    for (const Case& c : cases) {
        headless::ClearReports();
        mImageBMP image;
        Load(image, c.bytes);
        EXPECT_FALSE(image.Open()) << c.name;
        EXPECT_EQ(image.GetImageInfo().typeTag, 0u) << c.name;
        ASSERT_FALSE(ReportTexts().empty()) << c.name;
        EXPECT_EQ(ReportTexts().back(), c.report) << c.name;
        mBitmap target(4, 4, 8);
        image.SetTarget(&target);
        EXPECT_EQ(image.Draw(0, 0, nullptr), -1) << c.name;
        image.SetTarget(nullptr);
    }
}

// Pixel data that is cut short, or lies past the end, draws what is there and nothing more.
TEST_F(BmpTest, ShortPixelDataDrawsWhatIsThere) {
    Bytes bytes = BuildBmp(Gradient(4, 3));
    bytes.resize(bytes.size() - 2);  // the top row (stored last) loses 2 of its 4 pixels
    mImageBMP image;
    Load(image, bytes);
    mBitmap target(4, 3, 8);
    Fill(target, 255);
    image.SetTarget(&target);
    EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
    EXPECT_EQ(Pixels(target), (Bytes{0, 1, 255, 255, 2, 3, 4, 5, 4, 5, 6, 7}));

    Bytes far = BuildBmp(Gradient(4, 3));
    picturetest::Set32(far, 10, 0x7FFFFFF0);
    mImageBMP lost;
    Load(lost, far);
    ASSERT_TRUE(lost.Open());
    Fill(target, 255);
    lost.SetTarget(&target);
    EXPECT_EQ(lost.Draw(0, 0, nullptr), 0);
    EXPECT_EQ(Pixels(target), Bytes(12, 255));
    EXPECT_TRUE(headless::Reports().empty());
    image.SetTarget(nullptr);
    lost.SetTarget(nullptr);
}

TEST_F(BmpTest, PaletteDepthsDrawTheirIndices) {
    // 1 bit: 10 pixels 1011001110; 4 bits: 5 pixels 1 2 3 4 15; stored rows bottom first.
    BmpFile one;
    one.width = 10;
    one.height = 2;
    one.bits = 1;
    one.colors.assign(2, ColorEntry{});
    one.rows = {{0xB3, 0x80}, {0x00, 0x40}};
    BmpFile four;
    four.width = 5;
    four.height = 2;
    four.bits = 4;
    four.colors.assign(16, ColorEntry{});
    four.rows = {{0x12, 0x34, 0xF0}, {0x56, 0x78, 0x90}};
    struct Case {
        const char* name;
        BmpFile file;
        Bytes expected;
    };
    const Case cases[] = {
        {"1 bit", one, {1, 0, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"4 bits", four, {1, 2, 3, 4, 15, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        mImageBMP image;
        ASSERT_TRUE(LoadAndOpen(image, c.file));
        mBitmap target(c.file.width, 2, 8);
        Fill(target, 255);
        image.SetTarget(&target);
        EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
        EXPECT_EQ(Pixels(target), c.expected) << c.name;
        image.SetTarget(nullptr);
    }
}

TEST_F(BmpTest, DeepColorsGoThroughTheColorCube) {
    // 16 bits: 5-bit fields red 14-10, green 9-5, blue 4-0; 24 bits: blue, green, red bytes.
    BmpFile sixteen;
    sixteen.width = 5;
    sixteen.height = 1;
    sixteen.bits = 16;
    sixteen.rows = {{0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0xFF, 0x7F, 0x00, 0x00}};
    BmpFile twentyFour;
    twentyFour.width = 5;
    twentyFour.height = 1;
    twentyFour.bits = 24;
    twentyFour.rows = {{0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 0, 0, 0}};
    for (const BmpFile& b : {sixteen, twentyFour}) {
        mImageBMP image;
        ASSERT_TRUE(LoadAndOpen(image, b));
        mBitmap target(5, 1, 8);
        picturetest::SetPrimaryColors(target);
        image.SetTarget(&target);
        EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
        // red, green, blue, white, black
        EXPECT_EQ(Pixels(target), (Bytes{1, 2, 3, 4, 0})) << b.bits;
        EXPECT_EQ(image.workBuffer, nullptr);
        image.SetTarget(nullptr);
    }
}

TEST_F(BmpTest, ThirtyTwoBitsOpenButDrawNothing) {
    BmpFile b;
    b.width = 2;
    b.height = 1;
    b.bits = 32;
    b.rows = {{1, 2, 3, 4, 5, 6, 7, 8}};
    mImageBMP image;
    ASSERT_TRUE(LoadAndOpen(image, b));
    mBitmap target(2, 1, 8);
    Fill(target, 255);
    image.SetTarget(&target);
    EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
    EXPECT_EQ(Pixels(target), (Bytes{255, 255}));
    image.SetTarget(nullptr);
}

TEST_F(BmpTest, DrawIsClippedToTargetAndClipRectangle) {
    mImageBMP image;
    ASSERT_TRUE(LoadAndOpen(image, Gradient(100, 50)));
    for (int32_t targetHeight : {480, -480}) {
        mBitmap target(640, targetHeight, 8);
        Fill(target, 255);
        image.SetTarget(&target);
        EXPECT_EQ(image.Draw(-10, 20, nullptr), 0);
        for (int32_t y = 0; y < 480; y += 1) {
            for (int32_t x : {0, 1, 45, 89, 90, 300}) {
                const bool inside = x < 90 && y >= 20 && y < 70;
                const int expected = inside ? (x + 10 + 2 * (y - 20)) % 200 : 255;
                ASSERT_EQ(PixelAt(target, x, y), expected) << x << "," << y;
            }
        }
        image.SetTarget(nullptr);
    }

    mBitmap target(40, 30, 8);
    image.SetTarget(&target);
    struct Case {
        Rect clip;
        int32_t x, y;
        bool drawsSomething;
    };
    const Case cases[] = {
        {{5, 6, 9, 8}, 0, 0, true},        // inside
        {{-20, -20, 3, 2}, -1, -1, true},  // cut at the target's corner
        {{30, 0, 40, 30}, -80, 0, false},  // left of the clip
        {{0, 0, 10, 10}, 10, 0, false},    // x at the clip's right edge
        {{0, 0, 10, 10}, 0, 10, false},    // y at the clip's bottom edge
        {{5, 5, 5, 9}, 0, 0, false},       // empty clip
        {{50, 40, 90, 60}, 0, 0, false},   // outside the target
    };
    for (const Case& c : cases) {
        Fill(target, 255);
        EXPECT_EQ(image.Draw(c.x, c.y, &c.clip), 0);
        int changed = 0;
        for (int32_t y = 0; y < 30; ++y) {
            for (int32_t x = 0; x < 40; ++x) {
                if (PixelAt(target, x, y) == 255) {
                    continue;
                }
                ++changed;
                EXPECT_TRUE(x >= c.clip.left && x < c.clip.right && y >= c.clip.top &&
                            y < c.clip.bottom);
                EXPECT_EQ(PixelAt(target, x, y), (x - c.x + 2 * (y - c.y)) % 200);
            }
        }
        EXPECT_EQ(changed > 0, c.drawsSomething) << c.clip.left << "," << c.clip.top;
    }
    image.SetTarget(nullptr);
    EXPECT_TRUE(headless::Reports().empty());
}

TEST_F(BmpTest, NegativeSizesDrawNothing) {
    for (bool negativeWidth : {false, true}) {
        Bytes bytes = BuildBmp(Gradient(3, 2));
        picturetest::Set32(bytes, negativeWidth ? 18 : 22, static_cast<uint32_t>(-2));
        mImageBMP image;
        Load(image, bytes);
        ASSERT_TRUE(image.Open());
        mBitmap target(4, 4, 8);
        Fill(target, 255);
        image.SetTarget(&target);
        EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
        EXPECT_EQ(Pixels(target), Bytes(16, 255));
        image.SetTarget(nullptr);
    }
}

TEST_F(BmpTest, BitmapMayStartInsideTheFile) {
    Bytes bytes(7, 0xAB);
    const Bytes bmp = BuildBmp(Gradient(3, 2));
    bytes.insert(bytes.end(), bmp.begin(), bmp.end());
    mImageBMP image;
    Load(image, bytes);
    ASSERT_EQ(image.Seek(7, 0), 7);
    ASSERT_TRUE(image.Open());
    EXPECT_EQ(image.pixelOffset, 7 + 14 + 40 + 1024);
    mBitmap target(3, 2, 8);
    image.SetTarget(&target);
    EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
    EXPECT_EQ(Pixels(target), (Bytes{0, 1, 2, 2, 3, 4}));
    image.SetTarget(nullptr);
}

TEST_F(BmpTest, SecondOpenAfterDrawFailsAndKeepsThePicture) {
    mImageBMP image;
    ASSERT_TRUE(LoadAndOpen(image, Gradient(3, 2)));
    mBitmap target(3, 2, 8);
    image.SetTarget(&target);
    ASSERT_EQ(image.Draw(0, 0, nullptr), 0);
    EXPECT_EQ(image.SeekFrame(7, 2), 0);
    EXPECT_EQ(image.file.position, image.pixelOffset);
    EXPECT_FALSE(image.Open());
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{kFileTypeError});
    EXPECT_EQ(image.GetImageInfo().typeTag, kTypeBmp);
    Fill(target, 255);
    EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
    EXPECT_EQ(Pixels(target), (Bytes{0, 1, 2, 2, 3, 4}));
    image.SetTarget(nullptr);
}

TEST_F(BmpTest, DrawOpensFirstAndNeedsATarget) {
    mImageBMP image;
    Load(image, BuildBmp(Gradient(2, 2)));
    EXPECT_EQ(image.GetImageInfo().typeTag, 0u);
    EXPECT_EQ(image.GetFrameInfo().currentFrame, -1);
    EXPECT_EQ(image.Draw(0, 0, nullptr), -1);
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{"mImageBMP|Bitmap error"});
    EXPECT_EQ(image.GetImageInfo().typeTag, kTypeBmp);

    // CreateFrameBitmap draws through a target of its own and carries the colour table.
    mBitmap* frame = image.CreateFrameBitmap(false);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(Pixels(*frame), (Bytes{0, 1, 2, 3}));
    EXPECT_EQ(frame->format.colorTable[5].red, 3);
    EXPECT_EQ(image.target, nullptr);
    delete frame;
}

TEST_F(BmpTest, UnsupportedOperationsReportNotImplemented) {
    mImageBMP image;
    ASSERT_TRUE(LoadAndOpen(image, Gradient(2, 2)));
    EXPECT_EQ(image.WriteHeader(), 0);
    EXPECT_EQ(image.WriteFrame(1, 2, 3), 0);
    image.MatchPalette();
    image.SetTransparent(true);
    image.SetTransparentColour(3);
    image.SetRemap(true);
    EXPECT_EQ(ReportTexts(), std::vector<std::string>(6, "mImageBMP|Not implemented"));
    EXPECT_EQ(image.GetFrameInfo().transparent, 0);
    EXPECT_EQ(image.GetFrameInfo().remap, 0);
}

TEST_F(BmpTest, OutOfMemoryIsReportedAndNothingLeaks) {
    {
        mImageBMP image;
        Load(image, BuildBmp(Gradient(2, 2)));
        headless::FailAllocation(1);
        EXPECT_FALSE(image.Open());
        EXPECT_EQ(ReportTexts(), std::vector<std::string>{"mImageBMP|Out of memory"});
        EXPECT_EQ(image.GetImageInfo().typeTag, 0u);
    }
    // A 24-bit picture needs a row buffer and the colour cube during Draw.
    BmpFile deep;
    deep.width = 2;
    deep.height = 1;
    deep.bits = 24;
    deep.rows = {{1, 2, 3, 4, 5, 6}};
    for (int failing : {1, 2}) {
        headless::ClearReports();
        const int64_t live = headless::LiveBlocks();
        {
            mImageBMP image;
            ASSERT_TRUE(LoadAndOpen(image, deep));
            mBitmap target(2, 1, 8);
            image.SetTarget(&target);
            headless::FailAllocation(failing);
            EXPECT_EQ(image.Draw(0, 0, nullptr), -1);
            EXPECT_EQ(ReportTexts(), std::vector<std::string>{"mImageBMP|Out of memory"});
            EXPECT_EQ(image.workBuffer, nullptr);
            headless::FailAllocation(0);
            EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
            image.SetTarget(nullptr);
        }
        EXPECT_EQ(headless::LiveBlocks(), live);
    }
}

// Below 8 bits a target of the same depth takes the pixels as they are, at any column.
TEST_F(BmpTest, SameDepthBelowEightBitsKeepsNeighbouringPixels) {
    BmpFile one;
    one.width = 10;
    one.height = 1;
    one.bits = 1;
    one.colors.assign(2, ColorEntry{});
    one.rows = {{0xB3, 0x80}};  // 1011001110
    BmpFile four;
    four.width = 3;
    four.height = 1;
    four.bits = 4;
    four.colors.assign(16, ColorEntry{});
    four.rows = {{0x12, 0x30}};
    for (const BmpFile& b : {one, four}) {
        mImageBMP image;
        ASSERT_TRUE(LoadAndOpen(image, b));
        mBitmap target(16, 1, b.bits);
        Fill(target, 0);
        image.SetTarget(&target);
        const Rect clip{4, 0, 16, 1};
        EXPECT_EQ(image.Draw(3, 0, &clip), 0);
        for (int32_t x = 0; x < 16; ++x) {
            const int32_t c = x - 3;
            int expected = 0;
            if (x >= 4 && c < b.width) {
                const Bytes& row = b.rows[0];
                expected = b.bits == 1 ? (row[c / 8] >> (7 - c % 8)) & 1
                                       : (c % 2 ? row[c / 2] & 15 : row[c / 2] >> 4);
            }
            EXPECT_EQ(PixelAt(target, x, 0), expected) << b.bits << " bit, x " << x;
        }
        image.SetTarget(nullptr);
    }
}

TEST_F(BmpTest, DiskFileDrawsLikeMemory) {
    const Bytes bytes = BuildBmp(Gradient(70, 40));
    const std::string path = ::testing::TempDir() + "bmp_test_disk.bmp";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);

    mImageBMP fromDisk;
    fromDisk.SetBufferSizes(512, 256);
    ASSERT_TRUE(fromDisk.OpenFile(path.c_str()));
    ASSERT_TRUE(fromDisk.Open());
    mImageBMP fromMemory;
    Load(fromMemory, bytes);
    ASSERT_TRUE(fromMemory.Open());
    mBitmap a(64, 32, 8);
    mBitmap b(64, 32, 8);
    fromDisk.SetTarget(&a);
    fromMemory.SetTarget(&b);
    const Rect clip{3, 2, 60, 30};
    EXPECT_EQ(fromDisk.Draw(-5, 1, &clip), 0);
    EXPECT_EQ(fromMemory.Draw(-5, 1, &clip), 0);
    EXPECT_EQ(Pixels(a), Pixels(b));
    EXPECT_EQ(PixelAt(a, 10, 10), (15 + 18) % 200);
    fromDisk.SetTarget(nullptr);
    fromMemory.SetTarget(nullptr);
    std::remove(path.c_str());
    EXPECT_TRUE(headless::Reports().empty());
}

}  // namespace
