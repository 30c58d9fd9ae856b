// The display on either native backend: what windows show after copies and stretches, and
// the sections' rules.
#include <gtest/gtest.h>

#include <vector>

#include "platform/native/display.h"
#include "platform/platform.h"
#include "tests/platform/backend.h"
#include "tests/platform/display_fixture.h"

namespace {

using namespace display_test;

// Both row orders, clipped at every side: only pixels that exist on both sides are copied.
TEST_F(DisplayTest, CopyRectOnTrueColorShowsTheSectionColors) {
    const std::vector<ColorEntry> table = TellingTable();
    // A positive height stores the bottom row first, a negative one the top row first.
    // SectionFixture::At hides the difference, so both passes expect the same picture.
    for (int height : {4, -4}) {
        SCOPED_TRACE(height);
        // The second pass needs a fresh display and its own class registration, as SetUp ran only
        // once for the whole test.
        backend::Reset();
        platform::RegisterWindowClass(platform::ProgramModule(), "Plain", PlainProcedure);
        platform::Window* window = MakeWindow(5, 5);
        SectionFixture source(6, height, table.data());
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 6; ++x) {
                // The value encodes the position, row in the tens and column in the units, so a
                // wrong pixel tells where it was read from.
                source.At(x, y) = static_cast<uint8_t>(10 * y + x);
            }
        }
        platform::DrawContext* dc = platform::GetWindowContext(window);
        // Destination starts one pixel left of the window; source runs past its right edge.
        ASSERT_TRUE(platform::CopyRect(dc, -1, 2, 8, 8, source.context, 2, 1));
        platform::ReleaseWindowContext(window, dc);

        const backend::Picture frame = backend::Shown(window);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 5; ++x) {
                const int sx = x + 1 + 2;  // destination x = -1 + i, source x = 2 + i
                const int sy = y - 2 + 1;
                // Window pixel (0, 2) reads source (3, 1), value 13. Columns 0 to 2 of rows 2 to 4
                // are covered; column 3 would need source column 6, which does not exist. The rest
                // must still be black. No lower bound on sx or sy is tested because sx starts at
                // 3, and y >= 2 already makes sy at least 1.
                const bool copied = y >= 2 && sy < 4 && sx < 6;
                const uint32_t want = copied ? Rgb(Telling(10 * sy + sx)) : 0u;
                EXPECT_EQ(frame.At(x, y), want) << x << "," << y;
            }
        }
    }
}

TEST_F(DisplayTest, TrueColorFramebufferKeepsColorsUntilTheNextCopy) {
    std::vector<ColorEntry> table = TellingTable();
    platform::Window* window = MakeWindow(2, 1);
    SectionFixture source(2, 1, table.data());
    source.At(1, 0) = 40;
    platform::DrawContext* dc = platform::GetWindowContext(window);
    platform::CopyRect(dc, 0, 0, 2, 1, source.context, 0, 0);

    const ColorEntry changed{1, 2, 3, 0};
    // Changes entry 40 in the section's own table. The framebuffer holds finished colours rather
    // than indices, so the shown pixel keeps the old colour until the second copy looks the index
    // up again.
    platform::SetSectionColors(source.context, 40, 1, &changed);
    EXPECT_EQ(backend::Shown(window).At(1, 0), Rgb(Telling(40)));
    platform::CopyRect(dc, 0, 0, 2, 1, source.context, 0, 0);
    // ColorEntry starts with blue, so {1, 2, 3} is red 3, green 2, blue 1.
    EXPECT_EQ(backend::Shown(window).At(1, 0), 0x030201u);
    platform::ReleaseWindowContext(window, dc);
}

// One stretch and the picture it must leave. The window is exactly dwidth by dheight, and shown
// must have that many rows and columns, since the check indexes it without testing its size. A
// value of -1 marks a pixel that DrawDib must not touch.
struct StretchCase {
    const char* name;
    int sourceHeight;  // negative: top-down
    int dwidth, dheight, sx, sy, swidth, sheight;
    std::vector<std::vector<int>> shown;  // source pixel values, destination rows from the top
};

// Source pixel value = 10 * (row from the top) + column, on a 4 x 3 DIB.
TEST_F(DisplayTest, DrawDibSamplesFromTheFirstStoredRow) {
    // Samples are taken at the centre of each destination pixel. Halving four columns to two reads
    // columns 1 and 3, and three rows to one reads row 1, hence 11 and 13. The source y counts
    // stored rows: with height 3, sy = 1 and two rows means stored rows 1 and 2, which are the
    // upper two of the picture, and they still appear upright.
    const std::vector<StretchCase> cases = {
        {"enlarged",
         3,
         8,
         6,
         0,
         0,
         4,
         3,
         {{0, 0, 1, 1, 2, 2, 3, 3},
          {0, 0, 1, 1, 2, 2, 3, 3},
          {10, 10, 11, 11, 12, 12, 13, 13},
          {10, 10, 11, 11, 12, 12, 13, 13},
          {20, 20, 21, 21, 22, 22, 23, 23},
          {20, 20, 21, 21, 22, 22, 23, 23}}},
        {"halved, centre samples", 3, 2, 1, 0, 0, 4, 3, {{11, 13}}},
        {"bottom-up: y counts from the bottom row", 3, 4, 1, 0, 1, 4, 1, {{10, 11, 12, 13}}},
        {"bottom-up: upper two rows", 3, 4, 2, 0, 1, 4, 2, {{0, 1, 2, 3}, {10, 11, 12, 13}}},
        {"top-down: y counts from the top row", -3, 4, 1, 0, 2, 4, 1, {{20, 21, 22, 23}}},
        {"source rectangle past the edge leaves pixels alone",
         3,
         4,
         1,
         2,
         0,
         4,
         1,
         {{22, 23, -1, -1}}},
    };
    const std::vector<ColorEntry> table = TellingTable();
    for (const StretchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new black window, so a pixel marked -1 can be recognised by
        // being 0.
        backend::Reset();
        platform::RegisterWindowClass(platform::ProgramModule(), "Plain", PlainProcedure);
        platform::Window* window = MakeWindow(c.dwidth, c.dheight);
        // Four pixels of one byte already fill a four-byte row, so the buffer needs no padding and
        // a row starts at stored * 4.
        const BitmapInfoHeader header = Header(4, c.sourceHeight);
        std::vector<uint8_t> pixels(4 * 3);
        for (int y = 0; y < 3; ++y) {
            // The values are defined from the top of the picture, so bottom-up storage puts row 0
            // last, at stored row 2.
            const int stored = c.sourceHeight < 0 ? y : 2 - y;
            for (int x = 0; x < 4; ++x) {
                pixels[stored * 4 + x] = static_cast<uint8_t>(10 * y + x);
            }
        }
        platform::DrawContext* dc = platform::GetWindowContext(window);
        ASSERT_TRUE(platform::DrawDib(dc, 0, 0, c.dwidth, c.dheight, c.sx, c.sy, c.swidth,
                                      c.sheight, &header, table.data(), pixels.data()));
        platform::ReleaseWindowContext(window, dc);
        const backend::Picture frame = backend::Shown(window);
        for (int y = 0; y < c.dheight; ++y) {
            for (int x = 0; x < c.dwidth; ++x) {
                const int value = c.shown[y][x];
                // A negative value is checked before Telling is called, as it is a marker and not
                // an index.
                EXPECT_EQ(frame.At(x, y), value < 0 ? 0u : Rgb(Telling(value))) << x << "," << y;
            }
        }
    }
}

TEST_F(DisplayTest, DrawDibRefusesWhatItCannotRead) {
    platform::Window* window = MakeWindow(4, 4);
    platform::DrawContext* dc = platform::GetWindowContext(window);
    uint8_t pixels[16] = {};
    const ColorEntry colors[256] = {};
    // Each bad header differs from the good one in a single respect, so a refusal can be traced to
    // that property.
    BitmapInfoHeader compressed = Header(4, 4);
    compressed.compression = 1;
    BitmapInfoHeader deep = Header(4, 4);
    deep.bitCount = 24;
    // A row takes 65536 bytes after padding, and the whole image 4294901760, more than a signed
    // 32-bit size can hold. The call must fail on the header alone, for the buffer has only 16
    // bytes.
    BitmapInfoHeader huge = Header(65535, 65535);
    const BitmapInfoHeader good = Header(4, 4);
    EXPECT_FALSE(platform::DrawDib(dc, 0, 0, 4, 4, 0, 0, 4, 4, &compressed, colors, pixels));
    EXPECT_FALSE(platform::DrawDib(dc, 0, 0, 4, 4, 0, 0, 4, 4, &deep, colors, pixels));
    EXPECT_FALSE(platform::DrawDib(dc, 0, 0, 4, 4, 0, 0, 4, 4, &huge, colors, pixels));
    // An empty source rectangle is refused, though the header and the pixels are good.
    EXPECT_FALSE(platform::DrawDib(dc, 0, 0, 4, 4, 0, 0, 0, 4, &good, colors, pixels));
    EXPECT_FALSE(platform::DrawDib(dc, 0, 0, 4, 4, 0, 0, 4, 4, &good, colors, nullptr));
    // The same arguments with nothing wrong succeed, which shows that the refusals above come from
    // the altered argument and not from the context.
    EXPECT_TRUE(platform::DrawDib(dc, 0, 0, 4, 4, 0, 0, 4, 4, &good, colors, pixels));
    platform::ReleaseWindowContext(window, dc);
}

TEST_F(DisplayTest, SectionsFollowTheRowRuleAndTheirContexts) {
    BitmapInfoHeader header = Header(33, 2);
    uint8_t* pixels = nullptr;
    // A section may be created without a colour table.
    platform::Section* section = platform::CreateSection(&header, nullptr, &pixels);
    ASSERT_NE(section, nullptr);
    pixels[36 * 2 - 1] = 1;  // 33 pixels need 36 bytes a row; the last byte is there

    platform::DrawContext* a = platform::CreateMemoryContext();
    platform::DrawContext* b = platform::CreateMemoryContext();
    // SelectSection returns the section that was selected before, here none. The refusal on the
    // next line also returns null, so the return value alone does not tell the two apart.
    EXPECT_EQ(platform::SelectSection(a, section), nullptr);
    EXPECT_EQ(platform::SelectSection(b, section), nullptr);  // held by a
    platform::DeleteSection(section);                         // refused while selected
    EXPECT_EQ(native::LiveDisplayObjects().sections, 1);
    // Getting the section back from a proves that neither the attempt through b nor the refused
    // deletion took it away.
    EXPECT_EQ(platform::SelectSection(a, nullptr), section);
    platform::DeleteSection(section);
    platform::DeleteMemoryContext(a);
    platform::DeleteMemoryContext(b);
    const native::DisplayObjects live = native::LiveDisplayObjects();
    // Adding the counts checks at once that the section went on the second deletion and that both
    // contexts are gone.
    EXPECT_EQ(live.sections + live.memoryContexts + live.palettes, 0);
}

}  // namespace
