// mBitmap against the headless display: sections, drawing into windows, the identity palette
// and the "default" palette resource.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/bitmap.h"
#include "core/default_palette.h"
#include "platform/headless/headless.h"
#include "tests/support/byte_writers.h"

namespace {

// ColorEntry starts with blue, so the arguments change places: Color(200, 10, 20) stores 20, 10,
// 200, 0. The casts keep the low byte, so callers stay within 0 to 255.
ColorEntry Color(int red, int green, int blue) {
    return ColorEntry{static_cast<uint8_t>(blue), static_cast<uint8_t>(green),
                      static_cast<uint8_t>(red), 0};
}

bool SameRgb(const ColorEntry& a, const ColorEntry& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

bool SameRgb(const ColorEntry& a, const PaletteEntry& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Packs a colour as 0xRRGGBB, the form the framebuffer returns, so that Color(1, 2, 3) becomes
// 0x010203.
uint32_t Rgb(const ColorEntry& c) {
    return (uint32_t{c.red} << 16) | (c.green << 8) | c.blue;
}

// Finds a pixel by its place in the picture, whatever the storage order. rowStep is negative in a
// bottom-up bitmap: at stride 36 and 7 rows, topRow is pixels + 216 and row 1 lies at pixels +
// 180. One byte per pixel is assumed, and x and y are not checked.
uint8_t& PixelAt(mBitmap& bitmap, int x, int y) {
    return bitmap.format.topRow[static_cast<ptrdiff_t>(y) * bitmap.format.rowStep + x];
}

// Colours all far apart, none equal to a static colour of the palette display.
ColorEntry Distinct(int i) {
    // Red equals the index, so no two entries from 0 to 255 are alike; index 1 gives (1, 10, 18).
    return Color(i, (i * 7 + 3) % 256, (i * 13 + 5) % 256);
}

void GiveDistinctColours(mBitmap& bitmap) {
    ColorEntry colors[256];
    for (int i = 0; i < 256; ++i) {
        colors[i] = Distinct(i);
    }
    bitmap.SetColorTable(colors, 0, 256);
}

void ExpectNoDisplayObjects() {
    const headless::DisplayObjects live = headless::LiveDisplayObjects();
    EXPECT_EQ(live.sections, 0);
    EXPECT_EQ(live.palettes, 0);
    EXPECT_EQ(live.memoryContexts, 0);
    EXPECT_EQ(live.screenContexts, 0);
    EXPECT_EQ(live.windowContexts, 0);
}

// Gives each test a fresh headless platform and tracks one window for TearDown to destroy. The
// block count is read after the test body's bitmaps are gone, so a block left behind fails the
// test that made it.
class BitmapDisplayTest : public testing::Test {
  protected:
    void SetUp() override {
        headless::Reset();
        resourceModule = nullptr;
    }
    void TearDown() override {
        resourceModule = nullptr;
        if (window != nullptr) {
            platform::DestroyAppWindow(window);
        }
        EXPECT_EQ(headless::LiveBlocks(), 0);
    }

    // The window is kept in the member for TearDown. A second call replaces that pointer, so the
    // earlier window has to be destroyed first.
    platform::Window* MakeWindow(int width, int height) {
        platform::Module* module = headless::TestModule();
        platform::RegisterWindowClass(module, "BitmapTestWindow", platform::DefaultWindowProcedure);
        window = platform::CreateAppWindow(module, "BitmapTestWindow", "", platform::kStylePopup, 0,
                                           0, 0, width, height, nullptr);
        return window;
    }

    platform::Window* window = nullptr;
};

// ---- Sections -----------------------------------------------------------------------------

TEST_F(BitmapDisplayTest, CreateSectionTakesOverTheColourTable) {
    {
        mBitmap bitmap(4, 4, 8);
        const ColorEntry mine = Color(1, 2, 3);
        bitmap.SetColorTable(&mine, 77, 1);
        // A negative height asks for a top-down section and a depth of 0 selects 8 bits, as the
        // checks on topDown and bitsPerPixel confirm.
        ASSERT_TRUE(bitmap.CreateSection(640, -480, 0));

        const BitmapFormat& f = bitmap.format;
        EXPECT_EQ(f.width, 640);
        EXPECT_EQ(f.height, 480);
        EXPECT_EQ(f.bitsPerPixel, 8);
        EXPECT_EQ(f.stride, 640);
        EXPECT_EQ(f.topDown, 1u);
        EXPECT_EQ(f.rowStep, 640);
        EXPECT_EQ(f.topRow, f.pixels);
        // Unlike a plain bitmap, a section has a dc and no header, so GetBitmapInfo gives null
        // while GetBits still gives the pixels.
        EXPECT_NE(f.dc, nullptr);
        EXPECT_EQ(f.header, nullptr);
        EXPECT_EQ(bitmap.GetBitmapInfo(), nullptr);
        EXPECT_EQ(bitmap.GetBits(), f.pixels);
        ASSERT_NE(bitmap.GetColorTable(), nullptr);
        EXPECT_TRUE(SameRgb(f.colorTable[77], mine));
        const RgbTriple& d = kDefaultPalette[78];
        EXPECT_TRUE(SameRgb(f.colorTable[78], Color(d.red, d.green, d.blue)));
        EXPECT_EQ(f.pixels[640 * 480 - 1], 0);

        // Replaces the live section with a bottom-up one. The 33-byte row rounds up to 36, and the
        // top row is the last one stored, 6 * 36 = 216 bytes in.
        ASSERT_TRUE(bitmap.CreateSection(33, 7, 8));
        EXPECT_EQ(bitmap.format.stride, 36);
        EXPECT_EQ(bitmap.format.topDown, 0u);
        EXPECT_EQ(bitmap.format.topRow, bitmap.format.pixels + 6 * 36);
        EXPECT_TRUE(SameRgb(bitmap.format.colorTable[77], mine)) << "kept across sections";
        // One of each, not two: the second CreateSection released the first section and its
        // context.
        EXPECT_EQ(headless::LiveDisplayObjects().sections, 1);
        EXPECT_EQ(headless::LiveDisplayObjects().memoryContexts, 1);
    }
    ExpectNoDisplayObjects();
    EXPECT_TRUE(headless::Reports().empty());
}

// One way for CreateSection to fail: inject arms the failure, and text is the report that must
// come of it.
struct SectionFailure {
    const char* name;
    void (*inject)();
    const char* text;
};

const SectionFailure kSectionFailures[] = {
    {"no_memory_context", [] { headless::FailNextMemoryContext(); }, "Can't get a DC"},
    {"section_refused", [] { headless::FailNextSection(); }, "Out of memory"},
    {"no_colour_table_block", [] { headless::FailAllocation(1); }, "Out of memory"},
    {"colour_table_not_locked", [] { headless::FailNextLock(); }, "Out of memory"},
};

class SectionFailureTest : public BitmapDisplayTest,
                           public testing::WithParamInterface<SectionFailure> {};

TEST_P(SectionFailureTest, ReportsAndLeavesTheEmptyStateWithNothingHeld) {
    const SectionFailure& c = GetParam();
    mBitmap bitmap;
    // Armed after the bitmap is built, so that the failure falls into CreateSection and not into
    // the constructor.
    c.inject();
    EXPECT_FALSE(bitmap.CreateSection(320, 200, 8));
    const auto& reports = headless::Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].caption, "mBitmap");
    EXPECT_EQ(reports[0].text, c.text);

    // A failed section claims no size: its storage is the 4-byte placeholder.
    EXPECT_EQ(bitmap.format.width, 1);
    EXPECT_EQ(bitmap.format.height, 1);
    EXPECT_EQ(bitmap.format.dc, nullptr);
    EXPECT_EQ(bitmap.format.colorTable, nullptr);
    // The bitmap is still alive here, so CreateSection itself must have released whatever it got
    // before the failing step; the destructor has not run yet.
    ExpectNoDisplayObjects();
}

INSTANTIATE_TEST_SUITE_P(Table, SectionFailureTest, testing::ValuesIn(kSectionFailures),
                         [](const auto& param) { return std::string(param.param.name); });

// ---- DrawTo -------------------------------------------------------------------------------

struct DrawCase {
    const char* name;
    bool section;
    int32_t height;  // negative: top-down
};

const DrawCase kDrawCases[] = {
    {"plain_bottom_up", false, 5},
    {"plain_top_down", false, -5},
    {"section_bottom_up", true, 5},
    {"section_top_down", true, -5},
};

class DrawToTest : public BitmapDisplayTest, public testing::WithParamInterface<DrawCase> {};

// Draws twice and then checks each window pixel, so that both misplaced and surplus pixels are
// caught. Expected values come through PixelAt, which lets one check serve both row orders.
TEST_P(DrawToTest, CopiesTheRectangleUnscaledToTheWindow) {
    const DrawCase& c = GetParam();
    mBitmap bitmap;
    GiveDistinctColours(bitmap);  // no table yet: nothing happens
    ASSERT_TRUE(c.section ? bitmap.CreateSection(6, c.height, 8) : bitmap.Create(6, c.height, 8));
    GiveDistinctColours(bitmap);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            // Values run from 1 to 46 and none repeats, as x stays below 10, so a shifted or
            // flipped copy shows up.
            PixelAt(bitmap, x, y) = static_cast<uint8_t>(1 + 10 * y + x);
        }
    }
    ASSERT_NE(MakeWindow(40, 40), nullptr);
    platform::DrawContext* context = platform::GetWindowContext(window);
    // The last two arguments are the bitmap position that lands on the rectangle's top left
    // corner: window pixel (11, 21) shows bitmap pixel (3, 2), whose value is 24.
    bitmap.DrawTo(context, Rect{10, 20, 13, 23}, 2, 1);
    // Partly outside the bitmap: only the part inside is drawn, at its place.
    bitmap.DrawTo(context, Rect{30, 30, 40, 40}, 4, 3);
    platform::ReleaseWindowContext(window, context);

    const headless::Framebuffer shown = headless::WindowPixels(window);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            uint32_t expected = 0;
            if (x >= 10 && x < 13 && y >= 20 && y < 23) {
                expected = Rgb(Distinct(PixelAt(bitmap, x - 10 + 2, y - 20 + 1)));
            } else if (x >= 30 && x < 32 && y >= 30 && y < 32) {
                // From (4, 3) a 6 by 5 bitmap has 2 columns and 2 rows left, so just 2 by 2 pixels
                // of the 10 by 10 rectangle are drawn.
                expected = Rgb(Distinct(PixelAt(bitmap, x - 30 + 4, y - 30 + 3)));
            }
            ASSERT_EQ(shown.At(x, y), expected) << "(" << x << ", " << y << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DrawToTest, testing::ValuesIn(kDrawCases),
                         [](const auto& param) { return std::string(param.param.name); });

// ---- Identity palette ---------------------------------------------------------------------

TEST_F(BitmapDisplayTest, IdentityPaletteKeepsTheStaticColoursOfAPaletteDisplay) {
    for (int32_t numColors : {20, -1}) {  // some systems answer -1
        SCOPED_TRACE(testing::Message() << "NUMCOLORS " << numColors);
        headless::Reset();
        headless::SetDisplay(headless::DisplayKind::Palette8Static20, 800, 600);
        headless::SetNumColorsAnswer(numColors);
        {
            mBitmap stage;
            ASSERT_TRUE(stage.CreateSection(16, 16, 8));
            GiveDistinctColours(stage);
            PaletteEntry system[256];
            platform::GetSystemPalette(system);

            platform::Palette* palette = stage.MakeIdentityPalette(false);
            ASSERT_NE(palette, nullptr);
            for (int i = 0; i < 256; ++i) {
                // Slots 0 to 9 and 246 to 255 belong to the display; the 236 between them keep the
                // bitmap's colours.
                const bool statics = i < 10 || i >= 246;
                ASSERT_TRUE(statics ? SameRgb(stage.format.colorTable[i], system[i])
                                    : SameRgb(stage.format.colorTable[i], Distinct(i)))
                    << "entry " << i << " with NUMCOLORS " << numColors;
            }

            // Realized, the palette lands on the hardware 1:1 and the window shows the
            // stage's colours untranslated.
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x) {
                    // Each palette index appears once: pixel (5, 2) holds 37, so the window
                    // position tells which slot was drawn.
                    PixelAt(stage, x, y) = static_cast<uint8_t>(16 * y + x);
                }
            }
            ASSERT_NE(MakeWindow(16, 16), nullptr);
            platform::DrawContext* context = platform::GetWindowContext(window);
            platform::SelectPalette(context, palette, false);
            // Selecting only attaches the palette to the context. Realizing it loads the hardware,
            // so this has to come before DrawTo.
            platform::RealizePalette(context);
            stage.DrawTo(context, Rect{0, 0, 16, 16}, 0, 0);
            platform::ReleaseWindowContext(window, context);
            PaletteEntry hardware[256];
            headless::SystemPalette(hardware);
            const headless::Framebuffer shown = headless::WindowPixels(window);
            for (int i = 0; i < 256; ++i) {
                ASSERT_TRUE(SameRgb(stage.format.colorTable[i], hardware[i])) << "slot " << i;
                ASSERT_EQ(shown.At(i % 16, i / 16), Rgb(stage.format.colorTable[i]))
                    << "slot " << i;
            }
            // Done here and not in TearDown, because the next pass resets the platform. The member
            // is cleared so that the window is not destroyed twice.
            platform::DestroyAppWindow(window);
            window = nullptr;
            // The caller owns the palette that MakeIdentityPalette returns; if it were kept,
            // ExpectNoDisplayObjects would count it.
            platform::DeletePalette(palette);
        }
        ExpectNoDisplayObjects();
    }
}

TEST_F(BitmapDisplayTest, IdentityPaletteWithoutStaticColoursFixesOnlyBlackAndWhite) {
    mBitmap bitmap(4, 4, 8);
    GiveDistinctColours(bitmap);
    platform::Palette* palette = bitmap.MakeIdentityPalette(false);
    ASSERT_NE(palette, nullptr);
    // This display reserves no static colours, so 254 entries pass unchanged and just the two ends
    // are forced.
    for (int i = 1; i < 255; ++i) {
        ASSERT_TRUE(SameRgb(bitmap.format.colorTable[i], Distinct(i))) << "entry " << i;
    }
    EXPECT_TRUE(SameRgb(bitmap.format.colorTable[0], Color(0, 0, 0)));
    EXPECT_TRUE(SameRgb(bitmap.format.colorTable[255], Color(255, 255, 255)));
    EXPECT_EQ(bitmap.format.paletteVersion, 2u);
    platform::DeletePalette(palette);
    ExpectNoDisplayObjects();
}

TEST_F(BitmapDisplayTest, IdentityPaletteRemapsPixelsOnlyWhenAsked) {
    for (bool remapPixels : {false, true}) {
        SCOPED_TRACE(remapPixels ? "pixels remapped" : "pixels kept");
        mBitmap bitmap(3, 2, 8);
        GiveDistinctColours(bitmap);
        // Entry 0 is about to become black; entry 5 has its old colour.
        const ColorEntry red = Color(200, 10, 10);
        bitmap.SetColorTable(&red, 0, 1);
        bitmap.SetColorTable(&red, 5, 1);
        bitmap.SetTransparentColour(0);
        // The other five pixels are 0. The colour of entry 7 does not move, so this pixel stays 7
        // in both passes.
        PixelAt(bitmap, 1, 1) = 7;

        platform::Palette* palette = bitmap.MakeIdentityPalette(remapPixels);
        ASSERT_NE(palette, nullptr);
        platform::DeletePalette(palette);
        // With remapping, index 0 is looked up by its former red and found at entry 5, so these
        // pixels and the transparent value go from 0 to 5. Without it they stay 0 and now mean
        // black.
        EXPECT_EQ(PixelAt(bitmap, 0, 0), remapPixels ? 5 : 0);
        EXPECT_EQ(PixelAt(bitmap, 1, 1), 7);
        EXPECT_EQ(bitmap.format.transparentValue, remapPixels ? 5u : 0u);
    }
}

TEST_F(BitmapDisplayTest, IdentityPaletteNeedsAColourTable) {
    // A 24-bit bitmap and the empty one both lack a table, so the result is null and there is no
    // palette to delete.
    mBitmap trueColor(4, 4, 24);
    EXPECT_EQ(trueColor.MakeIdentityPalette(true), nullptr);
    mBitmap empty;
    EXPECT_EQ(empty.MakeIdentityPalette(false), nullptr);
    ExpectNoDisplayObjects();
}

// ---- The "default" palette resource ------------------------------------------------------

// A RIFF form holding one chunk: a logical palette (version, count, then red, green, blue,
// flags per entry) with `entries` entries present and `count` declared.
std::vector<uint8_t> PaletteFile(const char* form, const char* chunk, uint16_t count, int entries,
                                 int64_t chunkSize = -1) {
    // Numbers are stored low byte first: version 0x0300, then the count, so 300 becomes 0x2C,
    // 0x01. count and entries are separate so that a file can declare more than it holds.
    std::vector<uint8_t> data = {0x00, 0x03, static_cast<uint8_t>(count),
                                 static_cast<uint8_t>(count >> 8)};
    for (int i = 0; i < entries; ++i) {
        // Beyond 255 the casts wrap, so entry 256 repeats entry 0. The flag byte is not zero,
        // which lets the test see that it never reaches the table's spare byte.
        const uint8_t e[4] = {static_cast<uint8_t>(i), 100, static_cast<uint8_t>(255 - i), 4};
        data.insert(data.end(), e, e + 4);
    }
    return testbytes::Riff(form, testbytes::Chunk(chunk, data, chunkSize));
}

struct ResourceCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int fromResource;  // leading entries taken from the resource, the rest built in
};

std::vector<ResourceCase> ResourceCases() {
    std::vector<uint8_t> shortFile = PaletteFile("PAL ", "data", 3, 3);
    // Ten bytes end inside the 12-byte RIFF header, before the form type is complete.
    shortFile.resize(10);
    std::vector<uint8_t> notRiff = PaletteFile("PAL ", "data", 3, 3);
    std::memcpy(notRiff.data(), "JUNK", 4);
    // In a sound file the smallest of three numbers wins: the declared count, the entries really
    // stored, and 256. In chunk_beyond_the_block, 804 = 4 + 200 * 4 is what 200 entries would
    // take, but the data is 24 bytes, so 5 count.
    return {
        {"three_entries", PaletteFile("PAL ", "data", 3, 3), 3},
        {"only_the_first_256", PaletteFile("PAL ", "data", 300, 300), 256},
        {"count_beyond_the_chunk", PaletteFile("PAL ", "data", 10, 4), 4},
        {"chunk_beyond_the_block", PaletteFile("PAL ", "data", 200, 5, 804), 5},
        {"no_entries", PaletteFile("PAL ", "data", 0, 0), 0},
        {"chunk_too_short", PaletteFile("PAL ", "data", 3, 0, 2), 0},
        {"other_form", PaletteFile("WAVE", "data", 3, 3), 0},
        {"no_data_chunk", PaletteFile("PAL ", "fmt ", 3, 3), 0},
        {"not_riff", notRiff, 0},
        {"truncated", shortFile, 0},
        {"empty", {}, 0},
    };
}

class PaletteResourceTest : public BitmapDisplayTest,
                            public testing::WithParamInterface<ResourceCase> {};

TEST_P(PaletteResourceTest, FillsTheTableFromTheResourceOrTheBuiltInPalette) {
    const ResourceCase& c = GetParam();
    headless::AddNamedResource(headless::TestModule(), "default", "PALETTE", c.bytes);
    resourceModule = headless::TestModule();

    ColorEntry table[256];
    for (ColorEntry& e : table) {
        e = Color(1, 1, 1);
    }
    mBitmap::LoadDefaultPalette(table);
    for (int i = 0; i < 256; ++i) {
        const RgbTriple& d = kDefaultPalette[i];
        // The fallback works entry by entry: with 3 entries in the resource, index 2 is (2, 100,
        // 253) and index 3 is built in.
        const ColorEntry expected =
            i < c.fromResource ? Color(i, 100, 255 - i) : Color(d.red, d.green, d.blue);
        ASSERT_TRUE(SameRgb(table[i], expected)) << "entry " << i;
        ASSERT_EQ(table[i].spare, 0) << "entry " << i;
    }
    // A malformed palette is not the user's business: the built-in one serves silently.
    EXPECT_TRUE(headless::Reports().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, PaletteResourceTest, testing::ValuesIn(ResourceCases()),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(BitmapDisplayTest, NewBitmapsTakeTheResourcePalette) {
    headless::AddNamedResource(headless::TestModule(), "default", "PALETTE",
                               PaletteFile("PAL ", "data", 256, 256));
    mBitmap before(2, 2, 8);
    resourceModule = headless::TestModule();
    mBitmap after(2, 2, 8);
    EXPECT_TRUE(SameRgb(after.format.colorTable[20], Color(20, 100, 235)));
    const RgbTriple& d = kDefaultPalette[20];
    // The table was filled at creation, so naming a module later leaves an existing bitmap alone.
    EXPECT_TRUE(SameRgb(before.format.colorTable[20], Color(d.red, d.green, d.blue)));

    // A shorter resource gives its entries and the built-in table's for the rest, in plain
    // bitmaps and in sections alike.
    headless::AddNamedResource(headless::TestModule(), "default", "PALETTE",
                               PaletteFile("PAL ", "data", 3, 3));
    // Both are made after the second resource was added under the same name, and that one is what
    // they must pick up.
    mBitmap plain(2, 2, 8);
    mBitmap section;
    ASSERT_TRUE(section.CreateSection(2, 2, 8));
    for (const mBitmap* bitmap : {&plain, &section}) {
        SCOPED_TRACE(bitmap == &plain ? "plain bitmap" : "section");
        for (int i = 0; i < 256; ++i) {
            const RgbTriple& e = kDefaultPalette[i];
            const ColorEntry expected =
                i < 3 ? Color(i, 100, 255 - i) : Color(e.red, e.green, e.blue);
            ASSERT_TRUE(SameRgb(bitmap->format.colorTable[i], expected)) << "entry " << i;
        }
    }

    // A module without the resource gives the built-in table.
    resourceModule = platform::ProgramModule();
    // The module is looked at anew for each bitmap, so switching it is enough to bring the
    // built-in colours back.
    mBitmap program(2, 2, 8);
    EXPECT_TRUE(SameRgb(program.format.colorTable[20], Color(d.red, d.green, d.blue)));
    EXPECT_TRUE(headless::Reports().empty());
}

}  // namespace
