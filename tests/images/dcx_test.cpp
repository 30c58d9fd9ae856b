/*
 * Exercises mImageDCX on multi-page files built in memory, each page a small PCX of one grey value
 * so that the value drawn tells which page was used. A test passes the bytes to Load, lets Open
 * read the page table, picks a page with SeekFrame and checks it through DrawnValue, the palette
 * and the reports. The report list belongs to the headless platform and is reset before each test.
 * Damaged tables and pages are covered too, with what Open, SeekFrame and Draw answer for them.
 */
#include "images/dcx.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "tests/images/picture_builders.h"

namespace {

using picturetest::BuildDcx;
using picturetest::BuildPcx;
using picturetest::Bytes;
using picturetest::Fill;
using picturetest::PcxFile;
using picturetest::Pixels;
using picturetest::Put32;
using picturetest::ReportTexts;

// A 3 x 2 page filled with value, with a 256-colour palette whose entry 0 has red = value.
PcxFile Page(uint8_t value, bool endPalette = true) {
    PcxFile p;
    p.xMax = 2;
    p.yMax = 1;
    p.bytesPerLine = 4;
    // 0xC8 is a PCX run: the low six bits give 8 repeats, which fill two lines of bytesPerLine =
    // 4. Each line carries one byte more than the 3 visible pixels.
    p.encoded = {0xC8, value};
    p.endPalette = endPalette;
    p.endColors.push_back(ColorEntry{0, 0, value, 0});
    return p;
}

class DcxTest : public ::testing::Test {
  protected:
    void SetUp() override { headless::Reset(); }

    void Load(mImageDCX& image, const Bytes& bytes) {
        // The image reads from the fixture's copy, so a test may pass a temporary. When data_
        // grows, its inner vectors are moved and keep their buffers, so earlier images still point
        // at valid bytes.
        data_.push_back(bytes);
        image.OpenMemory(data_.back().data(), static_cast<int32_t>(data_.back().size()));
    }
    // The current page drawn into a 3 x 2 bitmap; its first pixel, or -1 when Draw fails.
    int DrawnValue(mImageDCX& image) {
        mBitmap target(3, 2, 8);
        // 255 is a value no page here uses, so a pixel that Draw leaves out breaks the check that
        // all six are equal.
        Fill(target, 255);
        image.SetTarget(&target);
        const int result = image.Draw(0, 0, nullptr);
        // Detach before returning: target is a local and would be destroyed while the image still
        // pointed at it.
        image.SetTarget(nullptr);
        if (result < 0) {
            return -1;
        }
        const Bytes pixels = Pixels(target);
        EXPECT_EQ(pixels, Bytes(6, pixels[0]));
        return pixels[0];
    }

    std::vector<Bytes> data_;
};

TEST_F(DcxTest, PagesAreSelectedAndDrawnFromTheirOwnData) {
    mImageDCX image;
    Load(image, BuildDcx({BuildPcx(Page(10)), BuildPcx(Page(20)), BuildPcx(Page(30))}));
    ASSERT_TRUE(image.Open());
    EXPECT_EQ(image.pageCount, 3);
    EXPECT_EQ(image.GetImageInfo().frameCount, 3);
    EXPECT_EQ(image.GetImageInfo().typeTag, kTypePcx);
    EXPECT_EQ(image.GetFrameInfo().currentFrame, 0);
    EXPECT_EQ(image.dcxPage, 1);
    // Each page's palette lies just before the next page.
    EXPECT_EQ(image.GetFrameInfo().palette[0].red, 10);
    EXPECT_EQ(DrawnValue(image), 10);

    struct Step {
        int32_t page, mode;
        int32_t result;
    };
    // Mode 0 is absolute, 1 relative to the current page, 2 counted back from pageCount: {1, 2}
    // gives 3 - 1 = 2, then {-1, 1} gives 1. The steps build on one another, and a refused one
    // answers with the page still selected.
    const Step steps[] = {
        {5, 0, 0},   // beyond the table: nothing changes
        {1, 2, 2},   // counted back from the end
        {-1, 1, 1},  // relative to the current page
        {-2, 1, 1},  // before the first page: nothing changes
        {3, 0, 1},   // at pageCount: nothing changes
        {0, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "page " << s.page << " mode " << s.mode);
        EXPECT_EQ(image.SeekFrame(s.page, s.mode), s.result);
        EXPECT_EQ(image.GetFrameInfo().currentFrame, s.result);
        EXPECT_EQ(image.GetImageInfo().frameCount, 3);
        EXPECT_EQ(image.GetFrameInfo().palette[0].red, 10 * (s.result + 1));
        EXPECT_EQ(DrawnValue(image), 10 * (s.result + 1));
    }
    EXPECT_TRUE(headless::Reports().empty());
}

TEST_F(DcxTest, PageWithoutEndPaletteKeepsHeaderColorsOrHasNone) {
    PcxFile deep = Page(40, false);
    deep.planes = 3;
    // 0xCC repeats the value 12 times: one line of three planes of 4 bytes. The test looks only at
    // this page's palette and does not draw it.
    deep.encoded = {0xCC, 40};
    mImageDCX image;
    Load(image, BuildDcx({BuildPcx(Page(10, false)), BuildPcx(deep), BuildPcx(Page(30))}));
    ASSERT_TRUE(image.Open());
    EXPECT_NE(image.GetFrameInfo().palette, nullptr);
    EXPECT_EQ(image.GetFrameInfo().palette[0].red, 0);
    EXPECT_EQ(image.SeekFrame(1, 0), 1);
    EXPECT_EQ(image.GetFrameInfo().palette, nullptr);
    EXPECT_EQ(image.GetFrameInfo().paletteChanged, 0);
    EXPECT_EQ(image.SeekFrame(2, 0), 2);
    ASSERT_NE(image.GetFrameInfo().palette, nullptr);
    EXPECT_EQ(image.GetFrameInfo().palette[0].red, 30);
}

TEST_F(DcxTest, MalformedFiles) {
    Bytes farPage = BuildDcx({BuildPcx(Page(10))});
    // The page table follows the 4-byte magic, so offset 4 holds the first page's position. With
    // 1024 entries of 4 bytes the table ends at 4100, where the first page starts; cutting at 2000
    // ends inside it.
    picturetest::Set32(farPage, 4, 0x7FFFFF00);
    Bytes cutTable = BuildDcx({BuildPcx(Page(10))});
    cutTable.resize(2000);
    Bytes badPage = BuildDcx({BuildPcx(Page(10))});
    badPage[4100] = 3;  // not the PCX maker mark
    struct Case {
        const char* name;
        Bytes bytes;
        bool opens;
        std::string report;
        int drawn;  // Draw's answer
    };
    const Case cases[] = {
        {"wrong magic", BuildDcx({BuildPcx(Page(10))}, 987654320), false,
         "mImageDCX|File type error", 0},
        {"no pages", BuildDcx({}), false, "mImageDCX|File type error", 0},
        {"table cut short", cutTable, true, "mImageDCX|File type error", -1},
        {"page past the data", farPage, true, "mImageDCX|File type error", -1},
        {"page is not a PCX", badPage, true, "mImagePCX|File type error", -1},
    };
    for (const Case& c : cases) {
        headless::ClearReports();
        mImageDCX image;
        Load(image, c.bytes);
        // Only a wrong magic or an empty table makes Open fail. A bad first page is reported, yet
        // Open succeeds and Draw then answers -1.
        EXPECT_EQ(image.Open(), c.opens) << c.name;
        ASSERT_FALSE(ReportTexts().empty()) << c.name;
        EXPECT_EQ(ReportTexts().back(), c.report) << c.name;
        mBitmap target(3, 2, 8);
        image.SetTarget(&target);
        EXPECT_EQ(image.Draw(0, 0, nullptr), c.drawn) << c.name;
        image.SetTarget(nullptr);
    }
}

TEST_F(DcxTest, BadPageRecoversWhenAnotherIsSelected) {
    Bytes bytes = BuildDcx({BuildPcx(Page(10)), BuildPcx(Page(20))});
    const size_t secondPage = 4100 + BuildPcx(Page(10)).size();
    bytes[secondPage + 2] = 0;  // encoding
    mImageDCX image;
    Load(image, bytes);
    ASSERT_TRUE(image.Open());
    // SeekFrame answers with the page number even though its header is refused; the page counts as
    // selected, and the failure shows in the report and in Draw.
    EXPECT_EQ(image.SeekFrame(1, 0), 1);
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{"mImagePCX|File type error"});
    EXPECT_EQ(DrawnValue(image), -1);
    EXPECT_EQ(image.SeekFrame(0, 0), 0);
    EXPECT_EQ(DrawnValue(image), 10);
}

TEST_F(DcxTest, DrawOpensFirstAndReportsWithItsClass) {
    mImageDCX image;
    Load(image, BuildDcx({BuildPcx(Page(10)), BuildPcx(Page(20))}));
    EXPECT_EQ(image.SeekFrame(1, 0), -1);  // nothing to select before Open
    EXPECT_EQ(DrawnValue(image), 10);
    EXPECT_EQ(image.pageCount, 2);

    headless::ClearReports();
    EXPECT_EQ(image.WriteHeader(), 0);
    EXPECT_EQ(image.WriteFrame(0, 0, 0), 0);
    image.MatchPalette();  // quiet, as are the switches
    image.SetRemap(true);
    // DrawnValue has detached its target, so this Draw has nowhere to draw. The report carries the
    // caption mImagePCX, unlike the two writing calls.
    EXPECT_EQ(image.Draw(0, 0, nullptr), -1);
    EXPECT_EQ(ReportTexts(),
              (std::vector<std::string>{"mImageDCX|Not implemented", "mImageDCX|Not implemented",
                                        "mImagePCX|Bitmap error"}));
}

// A second Open, with the file at another page, reads the table again and selects page 0.
TEST_F(DcxTest, ReopenReadsTheTableAgain) {
    mImageDCX image;
    Load(image, BuildDcx({BuildPcx(Page(10)), BuildPcx(Page(20))}));
    ASSERT_TRUE(image.Open());
    EXPECT_EQ(image.SeekFrame(1, 0), 1);
    EXPECT_EQ(DrawnValue(image), 20);
    EXPECT_TRUE(image.Open());
    EXPECT_TRUE(headless::Reports().empty());
    EXPECT_EQ(image.pageCount, 2);
    EXPECT_EQ(image.GetFrameInfo().currentFrame, 0);
    EXPECT_EQ(DrawnValue(image), 10);
    EXPECT_EQ(image.SeekFrame(1, 0), 1);
    EXPECT_EQ(DrawnValue(image), 20);
}

}  // namespace
