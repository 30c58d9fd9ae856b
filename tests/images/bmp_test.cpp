/*
 * Feeds small hand-built BMP files to mImageBMP and checks what it reads, draws and reports. A
 * BmpFile describes a picture, BuildBmp turns it into bytes, Load hands those bytes to the image,
 * Open reads the headers and colour table, and Draw copies pixels into an mBitmap whose contents
 * are compared top row first. Error reports are collected by the headless platform, so a test can
 * demand an exact report or none at all. A target must be set before Draw can succeed, and is
 * detached again before its bitmap goes out of scope.
 */
#include "images/bmp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "tests/images/picture_builders.h"
#include "tests/support/rect_text.h"

namespace {

using picturetest::BmpFile;
using picturetest::BuildBmp;
using picturetest::Bytes;
using picturetest::Fill;
using picturetest::PixelAt;
using picturetest::Pixels;
using picturetest::ReportTexts;

// An 8-bit picture whose pixel (x, y) is (x + 2y) mod 200, never 255.
BmpFile Gradient(int32_t width, int32_t height) {
    // Rows are given top first; BuildBmp stores them in file order. Because the values stay below
    // 200, a target filled with 255 beforehand shows exactly which pixels Draw touched.
    BmpFile b;
    b.width = width;
    b.height = height;
    b.bits = 8;
    // ColorEntry runs blue, green, red, so each entry has red 3. Tests that look at the table
    // overwrite one entry and check that its neighbour still reads 3.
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

// Fixture shared by the tests below. It resets the headless platform before each test, so reports
// and forced allocation failures do not carry over, and it owns the file bytes that the images are
// opened on.
class BmpTest : public ::testing::Test {
  protected:
    void SetUp() override { headless::Reset(); }

    // Stores a copy of the bytes in the fixture first, so the pointer passed to OpenMemory stays
    // good until the test ends, even when the argument was a temporary. Images are locals of the
    // test bodies and are gone before the fixture is.
    void Load(mImageBMP& image, const Bytes& bytes) {
        data_.push_back(bytes);
        image.OpenMemory(data_.back().data(), static_cast<int32_t>(data_.back().size()));
    }
    // Returns the result of Open, so callers can wrap it in ASSERT_TRUE. Tests that patch raw
    // bytes or want to see the state before Open call Load themselves.
    bool LoadAndOpen(mImageBMP& image, const BmpFile& b) {
        Load(image, BuildBmp(b));
        return image.Open();
    }

    // May grow while earlier images are still in use: growing moves the inner vectors, which keep
    // their buffers, so pointers already handed out stay valid.
    std::vector<Bytes> data_;
};

TEST_F(BmpTest, OpenFillsTheRecordsAndRowStride) {
    struct Case {
        int32_t width;
        uint16_t bits;
        int32_t stride;
    };
    // The stride is the row's bits rounded up to whole bytes and then to a multiple of 4. For
    // example 33 pixels of 1 bit need 5 bytes and take 8, and 5 pixels of 24 bits need 15 and take
    // 16; 3 pixels of 32 bits fill their 12 exactly.
    const Case cases[] = {{33, 1, 8}, {9, 4, 8}, {10, 8, 12}, {3, 16, 8}, {5, 24, 16}, {3, 32, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " pixels of " << c.bits << " bits");
        BmpFile b;
        b.width = c.width;
        b.height = 2;
        b.bits = c.bits;
        // Depths up to 8 bits need a full table of 2 to the power of the depth, such as 16 entries
        // for 4 bits. Deeper pictures have none, which the palette checks below rely on.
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
        // A still picture has one frame, so the changed area is the whole picture.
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
        SCOPED_TRACE(testing::Message() << "colours used " << used);
        BmpFile b = Gradient(2, 1);
        b.colorsUsed = used;
        b.colors.clear();
        // The builder is given 300 entries whatever the count field says, so the count alone
        // decides how many are read. Blue holds the entry's own index, which shows that the last
        // entry read came from the right place.
        for (int i = 0; i < 300; ++i) {
            b.colors.push_back(ColorEntry{static_cast<uint8_t>(i), 7, 9, 0});
        }
        mImageBMP image;
        ASSERT_TRUE(LoadAndOpen(image, b));
        const ColorEntry* p = image.GetFrameInfo().palette;
        // Counts of 0 and 300 both end at 256, the most an 8-bit index can reach; 16 is taken as
        // it is.
        const int read = used == 16 ? 16 : 256;
        EXPECT_EQ(p[read - 1].blue, static_cast<uint8_t>(read - 1)) << used;
        EXPECT_EQ(p[read - 1].red, 9) << used;
        // With a count of 16 the file's 17th entry has red 9, so a zero at index 16 shows that
        // reading stopped at the count and the rest of the table was cleared.
        if (read < 256) {
            EXPECT_EQ(p[read].red, 0);
            EXPECT_EQ(p[255].green, 0);
        }
    }
}

// A core header counts no colours: a table shorter than 2 to the power of the depth ends where
// the pixels begin, and the pixels are not read as colours.
TEST_F(BmpTest, CoreHeaderTableEndsAtThePixels) {
    BmpFile b = Gradient(3, 2);
    b.headerSize = 12;
    // Five colours of 3 bytes take 15 bytes, where a full 8-bit table would take 768. The pixels
    // follow straight after them.
    b.colors = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}, {1, 2, 3, 0}, {4, 5, 6, 0}};
    // 0x77 occurs in none of the colours, so a reader that ran on into the pixels would put it
    // into entry 5, which must be zero.
    b.rows = {{0x77, 0x77, 0x77}, {0x77, 0x77, 0x77}};
    mImageBMP image;
    ASSERT_TRUE(LoadAndOpen(image, b));
    const ColorEntry* p = image.GetFrameInfo().palette;
    EXPECT_EQ(p[4].red, 6);
    EXPECT_EQ(p[5].red, 0);  // zero, not a pixel byte
    EXPECT_EQ(p[255].red, 0);
    mBitmap target(3, 2, 8);
    image.SetTarget(&target);
    EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
    // Index 0x77 is 119, beyond the five stored colours. An 8-bit target takes the index as it
    // stands, so the short table does not change what is drawn.
    EXPECT_EQ(Pixels(target), Bytes(6, 0x77));
    // The target is declared after the image and so is destroyed before it. Detaching keeps the
    // image from holding a pointer to a bitmap that no longer exists.
    image.SetTarget(nullptr);
}

// An OS/2 2.x header is 64 bytes whose first 40 are the Windows fields (what follows them is
// OS/2's own and not masks); its colours are 4 bytes each.
TEST_F(BmpTest, Os2TwoHeaderReadsAsItsWindowsFields) {
    BmpFile b = Gradient(3, 2);
    b.headerSize = 64;
    // Tells the two entry sizes apart: with 4-byte entries, number 4 starts at byte 16 and has red
    // 60. Read as 3-byte entries it would start at byte 12 and pick up the 3 of an earlier colour.
    b.colors[4] = ColorEntry{40, 50, 60, 0};
    mImageBMP image;
    ASSERT_TRUE(LoadAndOpen(image, b));
    EXPECT_EQ(image.GetFrameInfo().width, 3);
    EXPECT_EQ(image.GetFrameInfo().height, 2);
    EXPECT_EQ(image.GetFrameInfo().palette[4].red, 60);
    EXPECT_EQ(image.GetFrameInfo().palette[5].red, 3);
    EXPECT_EQ(image.VariantText(), "64-byte information header, uncompressed, bottom-up");
    mBitmap target(3, 2, 8);
    image.SetTarget(&target);
    EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
    EXPECT_EQ(Pixels(target), (Bytes{0, 1, 2, 2, 3, 4}));
    image.SetTarget(nullptr);
    EXPECT_TRUE(headless::Reports().empty());
}

TEST_F(BmpTest, MalformedHeadersAreRefusedNamingTheFault) {
    // One damaged or unsupported file, with the report it must cause. The message defaults to the
    // one for bad file types; the cases about picture size override it.
    struct Case {
        const char* name;
        Bytes bytes;
        std::string detail;
        std::string message = "File type error";
    };
    Bytes notBm = BuildBmp(Gradient(2, 2));
    notBm[0] = 'P';
    BmpFile os2Huffman = Gradient(2, 2);
    // The other fields are kept valid for this depth, with two colours for 1 bit, so that the
    // compression value is what gets the file refused.
    os2Huffman.headerSize = 64;
    os2Huffman.bits = 1;
    os2Huffman.colors.resize(2);
    os2Huffman.compression = 3;  // Huffman 1D in OS/2's numbering, not bit fields
    BmpFile sixteenByte = Gradient(2, 2);
    sixteenByte.headerSize = 16;
    BmpFile v5 = Gradient(2, 2);
    v5.headerSize = 124;
    Bytes v5Short = BuildBmp(v5);
    // 60 bytes hold the 14-byte file header and 46 of the 124 header bytes announced, so the size
    // field can be read but the header is incomplete.
    v5Short.resize(60);
    BmpFile threeBits = Gradient(2, 2);
    threeBits.bits = 3;
    BmpFile rleAtFour = Gradient(2, 2);
    rleAtFour.bits = 4;
    rleAtFour.colors.resize(16);
    rleAtFour.compression = mImageBMP::kCompressionRle8;
    BmpFile jpeg = Gradient(2, 2);
    jpeg.bits = 24;
    jpeg.colors.clear();
    jpeg.compression = 4;
    BmpFile overlapping;
    overlapping.width = 1;
    overlapping.height = 1;
    overlapping.bits = 16;
    overlapping.compression = mImageBMP::kCompressionBitFields;
    // 0xF800 and 0x0FE0 both contain bit 0x0800, so red and green would share a bit.
    overlapping.masks = {0xF800, 0x0FE0, 0x001F};
    BmpFile gap = overlapping;
    // 0x0005 is binary 101, a mask with a hole in it. None of these three masks overlap, so the
    // hole is the reason for the refusal.
    gap.masks = {0xF000, 0x07E0, 0x0005};
    BmpFile masksCut = overlapping;
    // One mask is supplied where bit fields need three.
    masksCut.masks = {0xF800};
    BmpFile rleTopDown = Gradient(2, 2);
    rleTopDown.compression = mImageBMP::kCompressionRle8;
    rleTopDown.topDown = true;
    Bytes negativeWidth = BuildBmp(Gradient(3, 2));
    // Byte offsets in the finished file: 18 is the width, 22 the height and 28 the bits per pixel,
    // counted from the "BM" mark. A negative height is legal and means top-down rows, but a
    // negative width has no meaning.
    picturetest::Set32(negativeWidth, 18, static_cast<uint32_t>(-2));
    // Sizes patched in after building, so the fixture itself stays small: a 1 KB file must
    // not make anyone allocate the frame it claims.
    Bytes huge = BuildBmp(Gradient(1, 1));
    picturetest::Set32(huge, 18, 32768);
    picturetest::Set32(huge, 22, 32767);
    // Run-length data has no fixed size, so a two-byte end-of-picture code could stand for a frame
    // of any dimensions. The file's length cannot expose the claim, and the dimensions themselves
    // have to be checked.
    BmpFile hugeRle = Gradient(1, 1);
    hugeRle.compression = mImageBMP::kCompressionRle8;
    hugeRle.rows.clear();
    hugeRle.pixelData = {0, 1};
    Bytes hugeRunLength = BuildBmp(hugeRle);
    picturetest::Set32(hugeRunLength, 18, 32768);
    picturetest::Set32(hugeRunLength, 22, 32767);
    Bytes justOver = BuildBmp(Gradient(1, 1));
    // 8193 x 8192 is 67,117,056 pixels, one column more than the 67,108,864 of 8192 x 8192. The
    // negative height must be made positive before the check, and the report shows it without its
    // sign.
    picturetest::Set32(justOver, 18, 8193);
    picturetest::Set32(justOver, 22, static_cast<uint32_t>(-8192));  // top-down counts too
    Bytes wide = BuildBmp(Gradient(1, 1));
    // At 32 bits a row this wide takes 2,147,483,647 x 4 = 8,589,934,588 bytes, more than a 32-bit
    // stride can hold. The height stays 1, so the row alone has to trigger the refusal.
    picturetest::Set32(wide, 18, INT32_MAX);
    wide[28] = 32;
    Bytes overflowing = BuildBmp(Gradient(1, 1));  // stride x height past 64 bits
    // About 2^30 pixels of 2^16 bits make 2^43 bytes a row, and 2^31 rows bring that to 2^74. The
    // expected report names the depth, so a bad depth is refused before any size is worked out
    // from it.
    picturetest::Set32(overflowing, 18, 1 << 30);
    picturetest::Set32(overflowing, 22, INT32_MAX);
    overflowing[28] = 0xFF;
    overflowing[29] = 0xFF;
    // The detail texts are compared in full, so a change of wording in the reader has to be
    // repeated here.
    const Case cases[] = {
        {"not BM", notBm, "not a BM file"},
        {"OS/2 2.x Huffman coding", BuildBmp(os2Huffman), "compression 3"},
        {"16-byte header", BuildBmp(sixteenByte), "16-byte information header"},
        {"v5 header cut short", v5Short, "header cut short"},
        {"file header only", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0},
         "header cut short"},
        {"3 bits", BuildBmp(threeBits), "3 bits per pixel, compression 0"},
        {"RLE8 at 4 bits", BuildBmp(rleAtFour), "4 bits per pixel, compression 1"},
        {"embedded JPEG", BuildBmp(jpeg), "compression 4"},
        {"overlapping masks", BuildBmp(overlapping), "bit-field masks"},
        {"mask with a gap", BuildBmp(gap), "bit-field masks"},
        {"masks cut short", BuildBmp(masksCut), "bit-field masks cut short"},
        {"run-length top down", BuildBmp(rleTopDown), "run-length rows stored top down"},
        {"negative width", negativeWidth, "width -2"},
        {"32768 x 32767 pixels", huge, "32768 x 32767", "Value out of range"},
        {"32768 x 32767 run-length pixels", hugeRunLength, "32768 x 32767", "Value out of range"},
        {"just over the most pixels of a frame", justOver, "8193 x 8192", "Value out of range"},
        {"a row of 2^31 pixels", wide, "2147483647 x 1", "Value out of range"},
        {"size product beyond 64 bits", overflowing, "65535 bits per pixel, compression 0"},
        {"empty", Bytes{}, "not a BM file"},
    };
    for (const Case& c : cases) {
        // Clearing first makes the last report belong to this case and not to the one before.
        headless::ClearReports();
        mImageBMP image;
        Load(image, c.bytes);
        EXPECT_FALSE(image.Open()) << c.name;
        // The type tag stays 0 after a refused Open, which marks the image as not opened.
        EXPECT_EQ(image.GetImageInfo().typeTag, 0u) << c.name;
        // Stops here when nothing was reported, because back() on an empty list is undefined. The
        // report is compared before Draw is called, since Draw may add reports of its own.
        ASSERT_FALSE(ReportTexts().empty()) << c.name;
        EXPECT_EQ(ReportTexts().back(), "mImageBMP|" + c.message + ":" + c.detail) << c.name;
        mBitmap target(4, 4, 8);
        image.SetTarget(&target);
        // Draw opens an unopened image by itself, so it meets the same fault again and must fail
        // even though a target is set.
        EXPECT_EQ(image.Draw(0, 0, nullptr), -1) << c.name;
        image.SetTarget(nullptr);
    }
}

// Pixel data that is cut short, or lies past the end, draws what is there and nothing more.
TEST_F(BmpTest, ShortPixelDataDrawsWhatIsThere) {
    Bytes bytes = BuildBmp(Gradient(4, 3));
    // A row of 4 pixels at 8 bits fills its 4-byte stride, so the two bytes cut off are real
    // pixels and not padding.
    bytes.resize(bytes.size() - 2);  // the top row (stored last) loses 2 of its 4 pixels
    mImageBMP image;
    Load(image, bytes);
    mBitmap target(4, 3, 8);
    Fill(target, 255);
    image.SetTarget(&target);
    // Missing pixels are no error: Draw returns 0, leaves the lost places at the fill value 255
    // and reports nothing. Open was not called, so Draw does that too.
    EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
    EXPECT_EQ(Pixels(target), (Bytes{0, 1, 255, 255, 2, 3, 4, 5, 4, 5, 6, 7}));

    Bytes far = BuildBmp(Gradient(4, 3));
    // Offset 10 holds the position of the pixel data, here moved far past the end of the file.
    // Open needs just the headers and the colours and still succeeds; Draw then finds no pixels
    // and leaves the target alone.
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
    // 0xB3 is 10110011 and 0x80 supplies the last two pixels, 1 and 0. In the second row 0x40 is
    // 01000000, so the tenth pixel alone is 1. The six bits left over in each row must not be
    // drawn.
    one.rows = {{0xB3, 0x80}, {0x00, 0x40}};
    BmpFile four;
    four.width = 5;
    four.height = 2;
    four.bits = 4;
    four.colors.assign(16, ColorEntry{});
    // Two pixels a byte, the left one in the high half. With an odd width the low half of the last
    // byte is unused.
    four.rows = {{0x12, 0x34, 0xF0}, {0x56, 0x78, 0x90}};
    struct Case {
        const char* name;
        BmpFile file;
        Bytes expected;
    };
    // 2 bits, four pixels a byte, the leftmost in the top bits: 0 1 2 3 1 and 3 2 1 0 0.
    BmpFile two;
    two.width = 5;
    two.height = 2;
    two.bits = 2;
    two.colors.assign(4, ColorEntry{});
    two.rows = {{0x1B, 0x40}, {0xE4, 0x00}};
    BmpFile core = Gradient(3, 2);
    core.headerSize = 12;  // 3-byte colours
    core.colors[4] = ColorEntry{40, 50, 60, 0};
    // The 108- and 124-byte headers carry the same picture and colours as the core header, so all
    // three must give the same pixels and table.
    BmpFile v4 = core;
    v4.headerSize = 108;
    BmpFile v5 = core;
    v5.headerSize = 124;
    const Bytes gradient = {0, 1, 2, 2, 3, 4};
    const Case cases[] = {
        {"1 bit", one, {1, 0, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"2 bits", two, {0, 1, 2, 3, 1, 3, 2, 1, 0, 0}},
        {"4 bits", four, {1, 2, 3, 4, 15, 5, 6, 7, 8, 9}},
        {"core header", core, gradient},
        {"108-byte header", v4, gradient},
        {"124-byte header", v5, gradient},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless::ClearReports();
        mImageBMP image;
        ASSERT_TRUE(LoadAndOpen(image, c.file));
        mBitmap target(c.file.width, 2, 8);
        // 255 is not among the expected indices, so a pixel that Draw skipped would show up in the
        // comparison.
        Fill(target, 255);
        image.SetTarget(&target);
        EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
        EXPECT_EQ(Pixels(target), c.expected) << c.name;
        image.SetTarget(nullptr);
        const ColorEntry* palette = image.GetFrameInfo().palette;
        ASSERT_NE(palette, nullptr);
        // Checks the ends of each entry, which would trade places if the blue, green, red order
        // were read backwards.
        for (size_t i = 0; i < c.file.colors.size(); ++i) {
            ASSERT_EQ(palette[i].red, c.file.colors[i].red) << c.name << " colour " << i;
            ASSERT_EQ(palette[i].blue, c.file.colors[i].blue) << c.name << " colour " << i;
        }
        EXPECT_TRUE(headless::Reports().empty()) << c.name;
        image.SetTarget(nullptr);
    }
}

// Run-length pictures: runs (clipped to their row), literals padded to a word, end of line,
// moves that leave pixels unset (index 0), end of picture, and data that just stops.
TEST_F(BmpTest, RunLengthPicturesDecodeRunsLiteralsAndMoves) {
    BmpFile rle8;
    rle8.width = 6;
    rle8.height = 4;
    rle8.compression = mImageBMP::kCompressionRle8;
    rle8.colors.assign(256, ColorEntry{});
    // Decoded bottom line first. Three 7s and the literal 1 2 3 fill line one, and the zero after
    // the literal pads it to an even length. The run of nine 5s is cut to six. The move then goes
    // from the start of line three to column 2 of the top line, where two 8s follow, giving 0 0 8
    // 8 0 0.
    rle8.pixelData = {3, 7, 0, 3, 1, 2, 3, 0, 0, 0,  // bottom line: run, odd literal, end
                      9, 5, 0, 0,                    // a run past the row's end
                      0, 2, 2, 1,                    // two right, one up: a line left blank
                      2, 8, 0, 1,                    // end of picture
                      4, 4};                         // never read
    BmpFile rle4;
    rle4.width = 6;
    rle4.height = 2;
    rle4.bits = 4;
    rle4.compression = mImageBMP::kCompressionRle4;
    rle4.colors.assign(16, ColorEntry{});
    // The run of five from 0x12 gives 1 2 1 2 1. The literal 3 4 5 has one column left, so 3 is
    // drawn and the rest dropped, but its two bytes must still be consumed. The next literal, A B
    // C D E, takes three bytes and a pad; the last run then adds 15 from the high half of 0xF0.
    rle4.pixelData = {5, 0x12, 0,    3,    0x34, 0x50, 0, 0,  // halves alternate; literal cut at 6
                      0, 5,    0xAB, 0xCD, 0xE0, 0,    1, 0xF0};  // no end marker
    BmpFile cut = rle8;
    // The literal is not drawn in part: its 1 and 2 do not appear in the expected rows, and the
    // lines from there up come out as index 0. Line one, finished before the cut, is kept.
    cut.pixelData = {3, 7, 0, 0, 0, 6, 1, 2};  // a literal of 6 with 2 bytes there
    struct Case {
        const char* name;
        BmpFile file;
        std::vector<Bytes> rows;  // from the top
    };
    const Case cases[] = {
        {"RLE8",
         rle8,
         {{0, 0, 8, 8, 0, 0}, {0, 0, 0, 0, 0, 0}, {5, 5, 5, 5, 5, 5}, {7, 7, 7, 1, 2, 3}}},
        {"RLE4", rle4, {{10, 11, 12, 13, 14, 15}, {1, 2, 1, 2, 1, 3}}},
        {"cut short",
         cut,
         {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {7, 7, 7, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mImageBMP image;
        ASSERT_TRUE(LoadAndOpen(image, c.file));
        const int32_t w = c.file.width;
        const int32_t h = c.file.height;
        mBitmap target(w, h, 8);
        // The expected rows contain 0 where the data sets nothing. Filling with 255 first shows
        // that Draw writes those zeros and does not leave the old pixels.
        Fill(target, 255);
        image.SetTarget(&target);
        EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
        Bytes expected;
        for (const Bytes& row : c.rows) {
            expected.insert(expected.end(), row.begin(), row.end());
        }
        EXPECT_EQ(Pixels(target), expected) << c.name;

        // Placed off the corner and clipped: only the clip's pixels change.
        mBitmap placed(w + 2, h + 2, 8);
        Fill(placed, 255);
        image.SetTarget(&placed);
        // With the picture at (-1, 1), target pixel (x, y) shows picture pixel (x + 1, y - 1). The
        // clip removes the picture's top line, and the decoder must still keep its place in the
        // skipped parts.
        const Rect clip{0, 2, 4, h + 1};
        EXPECT_EQ(image.Draw(-1, 1, &clip), 0);
        Bytes placedExpected;
        for (int32_t y = 0; y < h + 2; ++y) {
            for (int32_t x = 0; x < w + 2; ++x) {
                // The first terms are the clip, the last two the picture's own extent. For the 6 x
                // 4 picture, target pixel (0, 4) is inside and shows row 3, column 1.
                const bool inside = x < 4 && y >= 2 && y < h + 1 && x + 1 < w && y - 1 < h;
                placedExpected.push_back(
                    inside ? c.rows[static_cast<size_t>(y - 1)][static_cast<size_t>(x + 1)] : 255);
            }
        }
        EXPECT_EQ(Pixels(placed), placedExpected) << c.name;

        // Only the top row visible: the lines below are passed over or decoded unseen.
        mBitmap top(w, h, 8);
        Fill(top, 255);
        image.SetTarget(&top);
        const Rect firstRow{0, 0, w, 1};
        EXPECT_EQ(image.Draw(0, 0, &firstRow), 0);
        // The rest of the target keeps the fill value, so decoding the lower lines must not write
        // them anywhere.
        Bytes topExpected = c.rows[0];
        topExpected.resize(static_cast<size_t>(w * h), 255);
        EXPECT_EQ(Pixels(top), topExpected) << c.name;
        image.SetTarget(nullptr);
    }
    EXPECT_TRUE(headless::Reports().empty());
}

TEST_F(BmpTest, DeepColorsGoThroughTheColorCube) {
    // 16 bits: 5-bit fields red 14-10, green 9-5, blue 4-0; 24 bits: blue, green, red bytes.
    BmpFile sixteen;
    sixteen.width = 5;
    sixteen.height = 1;
    sixteen.bits = 16;
    // Each pixel is a 16-bit word, low byte first: 0x00, 0x7C is 0x7C00, which is full red, and
    // 0xFF, 0x7F is 0x7FFF, white.
    sixteen.rows = {{0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0xFF, 0x7F, 0x00, 0x00}};
    BmpFile twentyFour;
    twentyFour.width = 5;
    twentyFour.height = 1;
    twentyFour.bits = 24;
    twentyFour.rows = {{0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 0, 0, 0}};
    for (const BmpFile& b : {sixteen, twentyFour}) {
        SCOPED_TRACE(testing::Message() << b.bits << " bits");
        mImageBMP image;
        ASSERT_TRUE(LoadAndOpen(image, b));
        mBitmap target(5, 1, 8);
        // Gives the target black, red, green, blue and white as colours 0 to 4. The pure colours
        // of the picture then have exact matches, and the expected indices follow directly.
        picturetest::SetPrimaryColors(target);
        image.SetTarget(&target);
        EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
        // red, green, blue, white, black
        EXPECT_EQ(Pixels(target), (Bytes{1, 2, 3, 4, 0})) << b.bits;
        // The buffer that Draw uses for converting rows is gone again when it returns, so it does
        // not stay allocated between draws.
        EXPECT_EQ(image.workBuffer, nullptr);
        image.SetTarget(nullptr);
    }
}

// Red, green, blue, white, black in each layout, read through its masks.
TEST_F(BmpTest, BitFieldsAndThirtyTwoBitsReadThroughTheirMasks) {
    // Makes a 5 x 1 picture that differs from the others in its layout alone. Each layout encodes
    // the same five colours, so one expected result serves all the cases.
    auto make = [](uint16_t bits, uint32_t compression, uint32_t headerSize,
                   std::vector<uint32_t> masks, Bytes row) {
        BmpFile b;
        b.width = 5;
        b.height = 1;
        b.bits = bits;
        b.compression = compression;
        b.headerSize = headerSize;
        b.masks = std::move(masks);
        b.rows = {std::move(row)};
        return b;
    };
    constexpr uint32_t kFields = mImageBMP::kCompressionBitFields;
    constexpr uint32_t kAlphaFields = mImageBMP::kCompressionAlphaBitFields;
    struct Case {
        const char* name;
        BmpFile file;
    };
    // Bits outside the colour masks are set to varying values on purpose: 0xF000 in the 4-4-4-4
    // case is still black, and the 9s in the BGRX cases change nothing. In the 10-10-10 case each
    // field is wider than 8 bits and has to be scaled down.
    const Case cases[] = {
        {"16-bit 5-6-5", make(16, kFields, 40, {0xF800, 0x07E0, 0x001F},
                              {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF, 0x00, 0x00})},
        {"16-bit 4-4-4-4 in a 56-byte header",
         make(16, kFields, 56, {0x0F00, 0x00F0, 0x000F, 0xF000},
              {0x00, 0x0F, 0xF0, 0x00, 0x0F, 0x00, 0xFF, 0x0F, 0x00, 0xF0})},
        {"32-bit BGRX", make(32, 0, 40, {}, {0, 0, 255, 9,   0,   255, 0, 9, 255, 0,
                                             0, 9, 255, 255, 255, 9,   0, 0, 0,   9})},
        // A header's masks count only for bit fields: these pixels are BGRX all the same.
        {"32-bit BGRX in a 108-byte header with other masks",
         make(32, 0, 108, {0xFF, 0xFF00, 0xFF0000, 0},
              {0, 0, 255, 9, 0, 255, 0, 9, 255, 0, 0, 9, 255, 255, 255, 9, 0, 0, 0, 9})},
        {"32-bit RGBX fields",
         make(32, kFields, 40, {0xFF, 0xFF00, 0xFF0000},
              {255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 255, 255, 255, 0, 0, 0, 0, 0})},
        // Three masks and no alpha: the pixels follow the 52 bytes.
        {"32-bit RGBX fields in a 52-byte header",
         make(32, kFields, 52, {0xFF, 0xFF00, 0xFF0000},
              {255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 255, 255, 255, 0, 0, 0, 0, 0})},
        {"32-bit alpha fields",
         make(32, kAlphaFields, 40, {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
              {0, 0, 255, 0, 0, 255, 0, 7, 255, 0, 0, 255, 255, 255, 255, 1, 0, 0, 0, 0})},
        {"32-bit 10-10-10 in a 124-byte header",
         make(32, kFields, 124, {0x3FF00000, 0x000FFC00, 0x000003FF},
              {0x00, 0x00, 0xF0, 0x3F, 0x00, 0xFC, 0x0F, 0x00, 0xFF, 0x03,
               0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x3F, 0x00, 0x00, 0x00, 0x00})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless::ClearReports();
        mImageBMP image;
        ASSERT_TRUE(LoadAndOpen(image, c.file)) << ReportTexts().back();
        mBitmap target(5, 1, 8);
        picturetest::SetPrimaryColors(target);
        image.SetTarget(&target);
        EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
        EXPECT_EQ(Pixels(target), (Bytes{1, 2, 3, 4, 0})) << c.name;
        EXPECT_EQ(image.workBuffer, nullptr);
        image.SetTarget(nullptr);
    }
}

TEST_F(BmpTest, DrawIsClippedToTargetAndClipRectangle) {
    mImageBMP image;
    ASSERT_TRUE(LoadAndOpen(image, Gradient(100, 50)));
    // A negative height makes a target whose rows run the other way in memory. PixelAt takes
    // picture coordinates, so the same expectations hold for both.
    for (int32_t targetHeight : {480, -480}) {
        SCOPED_TRACE(targetHeight > 0 ? "bottom-up target" : "top-down target");
        mBitmap target(640, targetHeight, 8);
        Fill(target, 255);
        image.SetTarget(&target);
        EXPECT_EQ(image.Draw(-10, 20, nullptr), 0);
        for (int32_t y = 0; y < 480; y += 1) {
            // Columns on both sides of each edge: the picture starts at -10 and is 100 wide, so 89
            // is its last visible column and 90 lies just outside.
            for (int32_t x : {0, 1, 45, 89, 90, 300}) {
                const bool inside = x < 90 && y >= 20 && y < 70;
                // At (89, 69) the source pixel is (99, 49), which gives 99 + 98 = 197, the largest
                // value in this picture.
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
    // Clip edges on the right and bottom are exclusive, so a picture placed exactly on them draws
    // nothing. In the corner case pixel (0, 0) shows source (1, 1), which is 3.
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
        SCOPED_TRACE(testing::Message() << "at " << c.x << "," << c.y << ", clip " << c.clip);
        Fill(target, 255);
        // Drawing nothing counts as success: the return value is 0 for an empty clip too.
        EXPECT_EQ(image.Draw(c.x, c.y, &c.clip), 0);
        int changed = 0;
        for (int32_t y = 0; y < 30; ++y) {
            for (int32_t x = 0; x < 40; ++x) {
                if (PixelAt(target, x, y) == 255) {
                    continue;
                }
                // Counting the changed pixels catches a Draw that wrongly does nothing, which the
                // checks on single pixels would let through.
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

// A negative height stores the top row first; the picture is the same.
TEST_F(BmpTest, TopDownRowsDrawLikeBottomUp) {
    BmpFile bottomUp = Gradient(7, 5);
    BmpFile topDown = bottomUp;
    topDown.topDown = true;
    const Bytes topDownBytes = BuildBmp(topDown);
    // Makes sure the two files really differ, since otherwise the comparison below would prove
    // nothing.
    ASSERT_NE(BuildBmp(bottomUp), topDownBytes);
    // The whole picture, a part from the middle, and the bottom row alone, which lies at opposite
    // ends of the two files.
    const Rect clips[] = {{0, 0, 7, 5}, {2, 1, 5, 3}, {0, 4, 7, 5}};
    for (const Rect& clip : clips) {
        SCOPED_TRACE(testing::Message() << "clip " << clip);
        mImageBMP a;
        mImageBMP b;
        ASSERT_TRUE(LoadAndOpen(a, bottomUp));
        Load(b, topDownBytes);
        ASSERT_TRUE(b.Open());
        EXPECT_TRUE(b.topDown);
        // The sign becomes the topDown flag, and the height is given as a positive number.
        EXPECT_EQ(b.GetImageInfo().height, 5);
        mBitmap ta(7, 5, 8);
        mBitmap tb(7, 5, 8);
        Fill(ta, 255);
        Fill(tb, 255);
        a.SetTarget(&ta);
        b.SetTarget(&tb);
        EXPECT_EQ(a.Draw(0, 0, &clip), 0);
        EXPECT_EQ(b.Draw(0, 0, &clip), 0);
        EXPECT_EQ(Pixels(tb), Pixels(ta)) << clip.left << "," << clip.top;
        // Compares with the known formula as well, so that two images wrong in the same way would
        // not pass. For the clip starting at (2, 1) the value is 2 + 2 = 4.
        EXPECT_EQ(PixelAt(tb, clip.left, clip.top), (clip.left + 2 * clip.top) % 200);
        a.SetTarget(nullptr);
        b.SetTarget(nullptr);
    }
}

TEST_F(BmpTest, BitmapMayStartInsideTheFile) {
    Bytes bytes(7, 0xAB);
    const Bytes bmp = BuildBmp(Gradient(3, 2));
    bytes.insert(bytes.end(), bmp.begin(), bmp.end());
    mImageBMP image;
    Load(image, bytes);
    // Open takes the current file position as the start of the bitmap. The 0xAB bytes in front are
    // not a "BM" mark, so opening at 0 would fail.
    ASSERT_EQ(image.Seek(7, 0), 7);
    ASSERT_TRUE(image.Open());
    // The pixel offset stored in the file counts from the "BM" mark, and the image keeps it as an
    // absolute position: 7 in front, 14 and 40 of headers, and 256 colours of 4 bytes.
    EXPECT_EQ(image.pixelOffset, 7 + 14 + 40 + 1024);
    mBitmap target(3, 2, 8);
    image.SetTarget(&target);
    EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
    EXPECT_EQ(Pixels(target), (Bytes{0, 1, 2, 2, 3, 4}));
    image.SetTarget(nullptr);
}

// A sprite opens its image when it is set and again when it is attached.
TEST_F(BmpTest, SecondOpenReadsFromTheBitmapsStart) {
    Bytes bytes(7, 0xAB);
    const Bytes bmp = BuildBmp(Gradient(3, 2));
    bytes.insert(bytes.end(), bmp.begin(), bmp.end());
    mImageBMP image;
    Load(image, bytes);
    ASSERT_EQ(image.Seek(7, 0), 7);
    ASSERT_TRUE(image.Open());
    mBitmap target(3, 2, 8);
    image.SetTarget(&target);
    ASSERT_EQ(image.Draw(0, 0, nullptr), 0);
    // Draw and SeekFrame leave the file position at the pixels or beyond. Open therefore has to
    // return to the remembered start at 7, because headers read from the current position would be
    // refused.
    EXPECT_EQ(image.SeekFrame(7, 2), 0);
    EXPECT_EQ(image.file.position, image.pixelOffset);
    EXPECT_TRUE(image.Open());
    EXPECT_TRUE(image.Open());
    EXPECT_TRUE(headless::Reports().empty());
    EXPECT_EQ(image.GetImageInfo().typeTag, kTypeBmp);
    // The starting offset must be added once and not again with each Open; the total is still
    // 1085.
    EXPECT_EQ(image.pixelOffset, 7 + 14 + 40 + 1024);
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
    // The order inside Draw shows here: the image is opened first, as the type tag afterwards
    // proves, and only then is the missing target reported.
    EXPECT_EQ(image.Draw(0, 0, nullptr), -1);
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{"mImageBMP|Bitmap error"});
    EXPECT_EQ(image.GetImageInfo().typeTag, kTypeBmp);

    // CreateFrameBitmap draws through a target of its own and carries the colour table.
    mBitmap* frame = image.CreateFrameBitmap(false);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(Pixels(*frame), (Bytes{0, 1, 2, 3}));
    EXPECT_EQ(frame->format.colorTable[5].red, 3);
    // The temporary target must be taken out again, or the image would point at a bitmap that the
    // caller is about to delete.
    EXPECT_EQ(image.target, nullptr);
    // The bitmap belongs to the caller.
    delete frame;
}

TEST_F(BmpTest, WritingReportsNotImplemented) {
    mImageBMP image;
    ASSERT_TRUE(LoadAndOpen(image, Gradient(2, 2)));
    image.MatchPalette();  // nothing to match ahead: quiet
    EXPECT_TRUE(headless::Reports().empty());
    // Both calls return 0 although nothing is written, so the report, one for each call, is what
    // shows that writing did not happen.
    EXPECT_EQ(image.WriteHeader(), 0);
    EXPECT_EQ(image.WriteFrame(1, 2, 3), 0);
    EXPECT_EQ(ReportTexts(), std::vector<std::string>(2, "mImageBMP|Not implemented"));
}

// A sprite turns transparency on: the transparent index leaves the stage's pixel; with remap
// the picture's colours become the stage's nearest ones. Every index path honours both.
TEST_F(BmpTest, TransparencyAndRemapReachEveryIndexPath) {
    BmpFile eight;
    eight.width = 4;
    eight.height = 1;
    // White, red, green, blue. The target has black, red, green, blue, white, so indices 1 to 3
    // already agree and just index 0 changes when remapped, to 4.
    eight.colors = {{255, 255, 255, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}};
    eight.rows = {{0, 1, 2, 3}};
    BmpFile four = eight;
    four.bits = 4;
    four.rows = {{0x01, 0x23}};
    BmpFile rle = eight;
    rle.compression = mImageBMP::kCompressionRle8;
    // Four runs of one pixel and the end code, which give the same indices 0 1 2 3 through the
    // run-length decoder.
    rle.pixelData = {1, 0, 1, 1, 1, 2, 1, 3, 0, 1};
    struct Case {
        const char* name;
        BmpFile file;
    };
    for (const Case& c : {Case{"8 bits", eight}, Case{"4 bits", four}, Case{"RLE8", rle}}) {
        SCOPED_TRACE(c.name);
        headless::ClearReports();
        mImageBMP image;
        ASSERT_TRUE(LoadAndOpen(image, c.file));
        mBitmap target(4, 1, 8);
        picturetest::SetPrimaryColors(target);  // black, red, green, blue, white
        Fill(target, 9);
        image.SetTarget(&target);
        image.SetTransparentColour(2);
        EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
        // Index 2 is transparent and leaves the 9 from the fill. Without remap the other indices
        // are written as they are.
        EXPECT_EQ(Pixels(target), (Bytes{0, 1, 9, 3})) << c.name;
        image.SetRemap(true);
        // Called once the target is set and remap is on, so the picture's colours can be matched
        // to the target's before the next Draw.
        image.MatchPalette();
        Fill(target, 9);
        EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
        // Transparency is decided by the picture's own index, before remapping: index 2 still
        // leaves the 9, while index 0 becomes 4.
        EXPECT_EQ(Pixels(target), (Bytes{4, 1, 9, 3})) << c.name;  // white, red, -, blue
        image.SetTransparent(false);
        // The target is not refilled here, so the 9 turning into 2 shows that the formerly
        // transparent pixel is now written. Remap stays on, as the 4 shows.
        EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
        EXPECT_EQ(Pixels(target), (Bytes{4, 1, 2, 3})) << c.name;
        EXPECT_TRUE(headless::Reports().empty()) << c.name;
        image.SetTarget(nullptr);
    }
}

TEST_F(BmpTest, OutOfMemoryIsReportedAndNothingLeaks) {
    {
        mImageBMP image;
        Load(image, BuildBmp(Gradient(2, 2)));
        // Set after Load, so that the allocation that fails is the first one Open makes.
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
        SCOPED_TRACE(testing::Message() << "allocation " << failing << " fails");
        headless::ClearReports();
        // Counted before the image and target exist. The inner block destroys both, so any block
        // still alive at the final comparison was leaked by the failed or the repeated Draw.
        const int64_t live = headless::LiveBlocks();
        {
            mImageBMP image;
            ASSERT_TRUE(LoadAndOpen(image, deep));
            mBitmap target(2, 1, 8);
            image.SetTarget(&target);
            // The target was created earlier, so the counted allocations are those made during
            // Draw; 1 and 2 fail them in turn.
            headless::FailAllocation(failing);
            EXPECT_EQ(image.Draw(0, 0, nullptr), -1);
            EXPECT_EQ(ReportTexts(), std::vector<std::string>{"mImageBMP|Out of memory"});
            EXPECT_EQ(image.workBuffer, nullptr);
            headless::FailAllocation(0);
            // After a failure the same image must draw normally once memory is available, without
            // being opened again.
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
        SCOPED_TRACE(testing::Message() << b.bits << " bits");
        mImageBMP image;
        ASSERT_TRUE(LoadAndOpen(image, b));
        mBitmap target(16, 1, b.bits);
        Fill(target, 0);
        image.SetTarget(&target);
        // The picture starts at column 3 but the clip at 4, so the first source pixel is cut off.
        // Copying then starts in the middle of a byte in the source, and for 1 bit in the target
        // as well.
        const Rect clip{4, 0, 16, 1};
        EXPECT_EQ(image.Draw(3, 0, &clip), 0);
        for (int32_t x = 0; x < 16; ++x) {
            // The column in the picture. Inside the clip it is at least 1, so the index into the
            // row cannot become negative.
            const int32_t c = x - 3;
            int expected = 0;
            if (x >= 4 && c < b.width) {
                const Bytes& row = b.rows[0];
                // Extracts the stored pixel independently of the reader. At x = 5 the column is 2:
                // for 1 bit that is bit 5 of 0xB3, which is 1, and for 4 bits the high half of
                // 0x30, which is 3.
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
    // Binary mode matters: in text mode some platforms change bytes that look like line ends.
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);

    mImageBMP fromDisk;
    // The file has 14 + 40 + 1024 bytes before the pixels and 40 rows of 72, 3958 in all. Buffers
    // this small cannot hold it at once, so the disk path has to refill while it reads.
    fromDisk.SetBufferSizes(512, 256);
    // OpenFile gives the image its source, as OpenMemory does for the other one; Open then reads
    // the headers.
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
    // Pins the result to the formula: with the picture at (-5, 1), target (10, 10) shows source
    // (15, 9), which is 33.
    EXPECT_EQ(PixelAt(a, 10, 10), (15 + 18) % 200);
    fromDisk.SetTarget(nullptr);
    fromMemory.SetTarget(nullptr);
    std::remove(path.c_str());
    EXPECT_TRUE(headless::Reports().empty());
}

}  // namespace
