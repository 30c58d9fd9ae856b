/*
 * Checks mBitmap without drawing: the layout of its storage, what survives a new Create or a
 * Reset, how refused sizes and failed memory are reported, and how palette changes, remaps, row
 * flips and fills act on the pixels. Tests read the public format record directly after each call.
 * The BitmapTest fixture resets the headless platform first and counts live blocks last, so a leak
 * fails the test that made it. Failures are armed just before the call under test, because an
 * earlier allocation or lock would use them up.
 */
#include "core/bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/default_palette.h"
#include "platform/headless/headless.h"

namespace {

ColorEntry Color(int red, int green, int blue) {
    return ColorEntry{static_cast<uint8_t>(blue), static_cast<uint8_t>(green),
                      static_cast<uint8_t>(red), 0};
}

bool SameRgb(const ColorEntry& a, const ColorEntry& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Addresses 8-bit pixels from the top of the picture in either row order, since rowStep is -stride
// in a bottom-up bitmap.
uint8_t& PixelAt(mBitmap& bitmap, int x, int y) {
    return bitmap.format.topRow[static_cast<ptrdiff_t>(y) * bitmap.format.rowStep + x];
}

// A bitmap without storage of its own still passes as a 1 by 1, 8-bit, top-down one, with pixels
// and topRow not null. transparentValue and blitFlags are not checked here because Reset keeps
// them.
void ExpectEmptyState(const mBitmap& bitmap) {
    const BitmapFormat& f = bitmap.format;
    EXPECT_EQ(f.width, 1);
    EXPECT_EQ(f.height, 1);
    EXPECT_EQ(f.bitsPerPixel, 8);
    EXPECT_EQ(f.planes, 1);
    EXPECT_EQ(f.stride, 1);
    EXPECT_EQ(f.rowStep, 1);
    EXPECT_EQ(f.topDown, 1u);
    EXPECT_NE(f.pixels, nullptr);
    EXPECT_EQ(f.topRow, f.pixels);
    EXPECT_EQ(f.colorTable, nullptr);
    EXPECT_EQ(f.paletteVersion, 0u);
    EXPECT_EQ(f.remapTable, nullptr);
    EXPECT_EQ(f.dc, nullptr);
    EXPECT_EQ(f.header, nullptr);
}

// Needs exactly one report since the last Reset or ClearReports. The ASSERT leaves this helper
// when the count is wrong, which keeps reports[0] valid, but the calling test goes on.
void ExpectOneReport(const char* text, uint32_t icon = platform::kIconStop) {
    const auto& reports = headless::Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].caption, "mBitmap");
    EXPECT_EQ(reports[0].text, text);
    EXPECT_EQ(reports[0].icon, icon);
}

// Fills every stored byte (row filler included) with a reproducible pattern.
void Scribble(mBitmap& bitmap, uint32_t seed, int values = 256) {
    // mt19937 gives the same numbers for the same seed everywhere, so failures repeat. A smaller
    // values keeps the bytes below it, which leaves room for a fill value that cannot occur by
    // chance.
    std::mt19937 random(seed);
    uint8_t* p = bitmap.format.pixels;
    for (int i = 0; i < bitmap.format.stride * bitmap.format.height; ++i) {
        p[i] = static_cast<uint8_t>(random() % values);
    }
}

class BitmapTest : public testing::Test {
  protected:
    void SetUp() override {
        headless::Reset();
        resourceModule = nullptr;
    }
    void TearDown() override {
        resourceModule = nullptr;
        EXPECT_EQ(headless::LiveBlocks(), 0) << "every block is freed with its bitmap";
    }
};

// ---- Layout -----------------------------------------------------------------------------

struct LayoutCase {
    const char* name;
    int32_t width, height, bits;
    int32_t stride;
    uint32_t topDown;
    int32_t colors;
};

// Strides round the bits of a row up to a multiple of 32: 33 one-bit pixels take 64 bits or 8
// bytes, 9 four-bit pixels need 36 bits and also get 8 bytes, and 3 pixels of 24 bits need 72
// bits, rounded to 96 or 12 bytes.
const LayoutCase kLayouts[] = {
    {"stage_sized_bottom_up", 130, 130, 8, 132, 0, 256}, {"top_down_padded", 3, -2, 8, 4, 1, 256},
    {"one_bit_rounds_to_words", 33, 1, 1, 8, 0, 2},      {"four_bit", 9, 3, 4, 8, 0, 16},
    {"true_colour_has_no_table", 3, 2, 24, 12, 0, 0},    {"one_pixel", 1, 1, 8, 4, 0, 256},
};

class BitmapLayoutTest : public BitmapTest, public testing::WithParamInterface<LayoutCase> {};

TEST_P(BitmapLayoutTest, CreateLaysOutHeaderTableAndRows) {
    const LayoutCase& c = GetParam();
    mBitmap bitmap(c.width, c.height, c.bits);
    const BitmapFormat& f = bitmap.format;
    const int32_t rows = c.height < 0 ? -c.height : c.height;

    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, rows);
    EXPECT_EQ(f.bitsPerPixel, c.bits);
    EXPECT_EQ(f.planes, 1);
    EXPECT_EQ(f.stride, c.stride);
    EXPECT_EQ(f.topDown, c.topDown);
    EXPECT_EQ(f.rowStep, c.topDown ? c.stride : -c.stride);
    // In bottom-up storage the last stored row is the top one: with 130 rows of 132 bytes it
    // starts 129 * 132 = 17028 bytes in.
    EXPECT_EQ(f.topRow, c.topDown ? f.pixels : f.pixels + (rows - 1) * c.stride);

    // One block: header, colour table, pixels.
    ASSERT_NE(f.header, nullptr);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(f.header);
    // 40 header bytes plus 4 for each table entry, so the pixels of an 8-bit bitmap start at byte
    // 1064 and those of a 24-bit one at byte 40.
    EXPECT_EQ(f.pixels, base + 40 + 4 * c.colors);
    EXPECT_EQ(f.header->size, 40u);
    EXPECT_EQ(f.header->width, c.width);
    // The header keeps the sign that marks top-down rows, while format.height is the plain row
    // count.
    EXPECT_EQ(f.header->height, c.height);
    EXPECT_EQ(f.header->planes, 1);
    EXPECT_EQ(f.header->bitCount, c.bits);
    EXPECT_EQ(f.header->compression, 0u);
    EXPECT_EQ(f.header->clrUsed, static_cast<uint32_t>(c.colors));
    EXPECT_EQ(f.header->clrImportant, 0u);
    EXPECT_EQ(f.dc, nullptr);

    for (int32_t i = 0; i < c.stride * rows; ++i) {
        ASSERT_EQ(f.pixels[i], 0) << "byte " << i;
    }
    if (c.colors == 0) {
        EXPECT_EQ(f.colorTable, nullptr);
        return;
    }
    ASSERT_EQ(f.colorTable, reinterpret_cast<const ColorEntry*>(base + 40));
    for (int32_t i = 0; i < c.colors; ++i) {
        // A 1-bit bitmap takes just the first 2 entries of the built-in palette, a 4-bit one the
        // first 16.
        const RgbTriple& d = kDefaultPalette[i];
        ASSERT_TRUE(SameRgb(f.colorTable[i], Color(d.red, d.green, d.blue))) << "entry " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BitmapLayoutTest, testing::ValuesIn(kLayouts),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(BitmapTest, EmptyConstructionAndResetGiveTheEmptyState) {
    mBitmap bitmap;
    ExpectEmptyState(bitmap);
    EXPECT_EQ(bitmap.format.transparentValue, 0u);
    EXPECT_EQ(bitmap.format.blitFlags, 0u);

    ASSERT_TRUE(bitmap.Create(20, 10, 8));
    bitmap.SetTransparentColour(7);
    bitmap.SetRemap(true);
    bitmap.Reset();
    ExpectEmptyState(bitmap);
    // Transparency and the blitter choice belong to the user of the bitmap, not its storage.
    EXPECT_EQ(bitmap.format.transparentValue, 7u);
    // 3 is the sum of 1, set by SetTransparentColour, and 2, set by SetRemap.
    EXPECT_EQ(bitmap.format.blitFlags, 3u);
    EXPECT_TRUE(headless::Reports().empty());
}

TEST_F(BitmapTest, RecreatingKeepsTheColourTable) {
    mBitmap bitmap(10, 10, 8);
    ColorEntry colors[256];
    for (int i = 0; i < 256; ++i) {
        colors[i] = Color(i, 255 - i, i / 2);
    }
    bitmap.SetColorTable(colors, 0, 256);
    PixelAt(bitmap, 3, 3) = 9;

    // Size and row order change but the depth does not, so the 256 entries carry over in full.
    ASSERT_TRUE(bitmap.Create(70, -30, 8));
    for (int i = 0; i < 256; ++i) {
        ASSERT_TRUE(SameRgb(bitmap.format.colorTable[i], colors[i])) << "entry " << i;
    }
    EXPECT_EQ(PixelAt(bitmap, 3, 3), 0) << "new pixels start at 0";
}

TEST_F(BitmapTest, RecreatingAtAnotherDepthCarriesWhatFits) {
    mBitmap bitmap(4, 4, 1);
    const ColorEntry two[2] = {Color(1, 2, 3), Color(4, 5, 6)};
    bitmap.SetColorTable(two, 0, 2);

    ASSERT_TRUE(bitmap.Create(4, 4, 8));
    EXPECT_TRUE(SameRgb(bitmap.format.colorTable[0], two[0]));
    EXPECT_TRUE(SameRgb(bitmap.format.colorTable[1], two[1]));
    const RgbTriple& d = kDefaultPalette[2];
    EXPECT_TRUE(SameRgb(bitmap.format.colorTable[2], Color(d.red, d.green, d.blue)));
}

// ---- Refused sizes and failing memory ---------------------------------------------------

struct RefusedCase {
    const char* name;
    int32_t width, height, bits;
    const char* text;
};

// Malformed requests give "Bitmap error", oversized ones "Out of memory". A side of 32769 is too
// long, INT32_MIN has no positive counterpart in 32 bits, and 32768 * 32768 pixels of 4 bytes make
// 2^32 bytes, one more than a 32-bit size can hold.
const RefusedCase kRefused[] = {
    {"zero_width", 0, 10, 8, "Bitmap error"},
    {"negative_width", -4, 10, 8, "Bitmap error"},
    {"zero_height", 10, 0, 8, "Bitmap error"},
    {"lowest_height", 10, INT32_MIN, 8, "Out of memory"},
    {"odd_depth", 10, 10, 3, "Bitmap error"},
    {"no_depth", 10, 10, 0, "Bitmap error"},
    {"too_wide", 32769, 1, 8, "Out of memory"},
    {"too_tall", 1, -32769, 8, "Out of memory"},
    {"widest_int", INT32_MAX, 1, 32, "Out of memory"},
    {"block_of_4_gib", 32768, 32768, 32, "Out of memory"},
};

class BitmapRefusedTest : public BitmapTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(BitmapRefusedTest, CreateReportsAndLeavesTheEmptyState) {
    const RefusedCase& c = GetParam();
    // Starts with real storage, so ending in the empty state also shows that the old bitmap was
    // dropped.
    mBitmap bitmap(8, 8, 8);
    // Taken after construction: an equal count later shows that the size check refused the
    // request, not a failed allocation.
    const int64_t allocations = headless::AllocationCount();
    EXPECT_FALSE(bitmap.Create(c.width, c.height, c.bits));
    ExpectOneReport(c.text);
    ExpectEmptyState(bitmap);
    EXPECT_EQ(headless::AllocationCount(), allocations) << "nothing is asked for";
}

TEST_P(BitmapRefusedTest, CreateSectionReportsAndLeavesTheEmptyState) {
    const RefusedCase& c = GetParam();
    mBitmap bitmap;
    // Create refuses this row, but here it succeeds, so the checks for a report are skipped.
    if (c.bits == 0) {  // selects 8 bits for a section
        EXPECT_TRUE(bitmap.CreateSection(c.width, c.height, c.bits));
        EXPECT_EQ(bitmap.format.bitsPerPixel, 8);
        return;
    }
    EXPECT_FALSE(bitmap.CreateSection(c.width, c.height, c.bits));
    ExpectOneReport(c.text);
    ExpectEmptyState(bitmap);
}

INSTANTIATE_TEST_SUITE_P(Table, BitmapRefusedTest, testing::ValuesIn(kRefused),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(BitmapTest, CreateOutOfMemoryReportsAndLeavesTheEmptyState) {
    // A failed Create does not bring the old bitmap back: this 16 by 16 one is gone afterwards,
    // and the empty state takes its place.
    mBitmap bitmap(16, 16, 8);
    headless::FailAllocation(1);
    EXPECT_FALSE(bitmap.Create(130, 130, 8));
    ExpectOneReport("Out of memory");
    ExpectEmptyState(bitmap);

    // The sized constructor goes the same way.
    headless::ClearReports();
    headless::FailAllocation(1);
    // A constructor has no result to return, so the report and the empty state are what tells the
    // caller of the failure.
    mBitmap sized(130, 130, 8);
    ExpectOneReport("Out of memory");
    ExpectEmptyState(sized);
}

TEST_F(BitmapTest, CreateLockFailureReportsOutOfMemory) {
    mBitmap bitmap;
    // The lock fails, not the allocation, so the block already granted must be freed again or
    // TearDown counts it.
    headless::FailNextLock();
    EXPECT_FALSE(bitmap.Create(10, 10, 8));
    ExpectOneReport("Out of memory");
    ExpectEmptyState(bitmap);
}

TEST_F(BitmapTest, DestroyingWhileInUseWarnsOnceUnderItsOwnName) {
    // On the heap so that the destructor runs before the report is checked. A use count of 2 still
    // gives one warning, and the block is freed all the same.
    auto* bitmap = new mBitmap(4, 4, 8);
    bitmap->useCount = 2;
    delete bitmap;
    ExpectOneReport("Still in use", platform::kIconExclamation);
}

// ---- Colour table -------------------------------------------------------------------------

struct SetColorCase {
    const char* name;
    int32_t first, count;
    int32_t changedFrom, changedTo;  // entries that take the new colour, [from, to)
    uint32_t versionRaise;
};

// The version does not count changed entries: a start of 256 or a negative count copies nothing
// and still raises it, while starts of -1 and 257 are ignored altogether. Ten entries from 250 are
// cut to the 6 that fit, 250 to 255.
const SetColorCase kSetColorCases[] = {
    {"whole_table", 0, 256, 0, 256, 1}, {"cut_at_the_end", 250, 10, 250, 256, 1},
    {"past_the_end", 257, 1, 0, 0, 0},  {"at_the_end", 256, 1, 0, 0, 1},
    {"negative_first", -1, 5, 0, 0, 0}, {"negative_count", 10, -5, 0, 0, 1},
    {"middle", 100, 3, 100, 103, 1},
};

class SetColorTableTest : public BitmapTest, public testing::WithParamInterface<SetColorCase> {};

TEST_P(SetColorTableTest, CopiesInsideTheTableAndRaisesTheVersion) {
    const SetColorCase& c = GetParam();
    mBitmap bitmap(4, 4, 8);
    std::vector<ColorEntry> before(bitmap.format.colorTable, bitmap.format.colorTable + 256);
    // Longer than the largest count in the table, so the source never runs out.
    std::vector<ColorEntry> entries(300, Color(1, 2, 3));

    bitmap.SetColorTable(entries.data(), c.first, c.count);
    for (int i = 0; i < 256; ++i) {
        const bool changed = i >= c.changedFrom && i < c.changedTo;
        ASSERT_TRUE(SameRgb(bitmap.format.colorTable[i], changed ? entries[0] : before[i]))
            << "entry " << i;
    }
    EXPECT_EQ(bitmap.format.paletteVersion, c.versionRaise);
}

INSTANTIATE_TEST_SUITE_P(Table, SetColorTableTest, testing::ValuesIn(kSetColorCases),
                         [](const auto& param) { return std::string(param.param.name); });

// When either side is missing, nothing is copied and the version stays 0: the empty and the 24-bit
// bitmap have no table, and the 8-bit one is given no entries.
TEST_F(BitmapTest, SetColorTableWithoutTableOrEntriesDoesNothing) {
    mBitmap empty;
    const ColorEntry one = Color(9, 9, 9);
    empty.SetColorTable(&one, 0, 1);
    EXPECT_EQ(empty.format.paletteVersion, 0u);

    mBitmap bitmap(2, 2, 8);
    bitmap.SetColorTable(nullptr, 0, 1);
    EXPECT_EQ(bitmap.format.paletteVersion, 0u);

    mBitmap trueColor(2, 2, 24);
    trueColor.SetColorTable(&one, 0, 1);
    EXPECT_EQ(trueColor.format.paletteVersion, 0u);
}

TEST_F(BitmapTest, DefaultPaletteHasItsFixedEntries) {
    struct Fixed {
        int index, red, green, blue;
    };
    const Fixed fixed[] = {
        {0, 0, 0, 0},         {1, 191, 0, 0},       {7, 192, 192, 192},   {8, 192, 220, 192},
        {9, 164, 200, 240},   {12, 71, 2, 25},      {13, 25, 13, 71},     {14, 0, 81, 0},
        {140, 53, 246, 4},    {218, 213, 251, 61},  {231, 0, 0, 1},       {245, 0, 0, 15},
        {246, 255, 251, 240}, {247, 160, 160, 164}, {248, 128, 128, 128}, {249, 255, 0, 0},
        {252, 0, 0, 255},     {255, 255, 255, 255},
    };
    // The two arrays run in parallel: entry 53 is the grey 87. The greys lie scattered among the
    // colours and get brighter as the index rises.
    const int greyIndex[] = {10,  11,  19,  34,  53,  77,  102, 127,
                             157, 178, 196, 212, 223, 227, 229, 230};
    const int greyValue[] = {2,   25,  46,  67,  87,  106, 123, 140,
                             156, 172, 186, 200, 213, 225, 237, 248};

    ColorEntry table[256];
    mBitmap::LoadDefaultPalette(table);
    for (const Fixed& f : fixed) {
        EXPECT_TRUE(SameRgb(table[f.index], Color(f.red, f.green, f.blue))) << "entry " << f.index;
    }
    for (int i = 0; i < 16; ++i) {
        const int v = greyValue[i];
        EXPECT_TRUE(SameRgb(table[greyIndex[i]], Color(v, v, v))) << "grey " << greyIndex[i];
    }
    // Entries 10-230 are 221 different colours, so nearest-colour searches can tell them apart.
    for (int i = 10; i <= 230; ++i) {
        for (int j = i + 1; j <= 230; ++j) {
            ASSERT_FALSE(SameRgb(table[i], table[j])) << i << " and " << j;
        }
    }
}

TEST_F(BitmapTest, NearestColorStopsWithinDistanceOneAndPrefersLowerIndices) {
    mBitmap bitmap(2, 2, 8);
    std::vector<ColorEntry> colors(256, Color(200, 200, 200));
    colors[3] = Color(10, 10, 11);
    colors[7] = Color(10, 10, 10);  // exact, but after an entry at distance 1
    colors[20] = Color(50, 60, 70);
    colors[21] = Color(50, 60, 70);  // a tie goes to 20
    colors[30] = Color(0, 100, 0);
    bitmap.SetColorTable(colors.data(), 0, 256);

    // The search goes up from index 0 and stops at the first entry within distance 1, so 3 is
    // returned although 7 matches exactly.
    EXPECT_EQ(bitmap.NearestColor(Color(10, 10, 10)), 3);
    // Red is off by 2 and green by 1 from both 20 and 21, too far to stop early. The lower index
    // stays because a later entry has to be strictly nearer to replace it.
    EXPECT_EQ(bitmap.NearestColor(Color(52, 61, 70)), 20);
    EXPECT_EQ(bitmap.NearestColor(Color(0, 90, 0)), 30);
    EXPECT_EQ(bitmap.NearestColor(Color(210, 200, 200)), 0) << "the first of the equal entries";

    mBitmap trueColor(2, 2, 24);
    EXPECT_EQ(trueColor.NearestColor(Color(10, 10, 10)), 0);
    mBitmap empty;
    EXPECT_EQ(empty.NearestColor(Color(10, 10, 10)), 0);
}

TEST_F(BitmapTest, BuildRemapMapsOwnColoursToTheTargets) {
    mBitmap source(2, 2, 8);
    mBitmap target(2, 2, 8);
    EXPECT_FALSE(source.BuildRemap(&target)) << "identical tables need no remap";
    // The table exists even when it maps each index to itself; remapNeeded tells whether using it
    // would change a pixel.
    ASSERT_NE(source.format.remapTable, nullptr);
    EXPECT_EQ(source.format.remapNeeded, 0u);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(source.format.remapTable[i], i) << "entry " << i;
    }

    // Swap two of the target's colours: each source index follows its colour.
    ColorEntry swapped[2] = {target.format.colorTable[41], target.format.colorTable[40]};
    target.SetColorTable(swapped, 40, 2);
    EXPECT_TRUE(source.BuildRemap(&target));
    EXPECT_EQ(source.format.remapNeeded, 1u);
    // The colour of source index 40 now sits at index 41 of the target, so a pixel of 40 is to be
    // drawn as 41.
    EXPECT_EQ(source.format.remapTable[40], 41);
    EXPECT_EQ(source.format.remapTable[41], 40);
    EXPECT_EQ(source.format.remapTable[42], 42);

    EXPECT_FALSE(source.BuildRemap(nullptr));
    EXPECT_EQ(source.format.remapTable, nullptr);
    EXPECT_EQ(source.format.remapNeeded, 0u);
    EXPECT_TRUE(headless::Reports().empty());
}

TEST_F(BitmapTest, BuildRemapWithoutColourTablesGivesNoRemap) {
    mBitmap source(2, 2, 8);
    mBitmap target(2, 2, 8);
    ColorEntry red = Color(255, 0, 0);
    // Makes the tables differ so that a remap is in force first; otherwise the 0 expected later
    // would prove nothing.
    target.SetColorTable(&red, 5, 1);
    ASSERT_TRUE(source.BuildRemap(&target));

    mBitmap noTable;
    EXPECT_FALSE(source.BuildRemap(&noTable));
    EXPECT_EQ(source.format.remapNeeded, 0u) << "the old table no longer applies";
    mBitmap trueColor(2, 2, 24);
    EXPECT_FALSE(trueColor.BuildRemap(&target));
}

TEST_F(BitmapTest, BuildRemapOutOfMemoryReports) {
    mBitmap source(2, 2, 8);
    mBitmap target(2, 2, 8);
    // Both bitmaps already have their blocks, so the failure hits the remap table.
    headless::FailAllocation(1);
    EXPECT_FALSE(source.BuildRemap(&target));
    ExpectOneReport("Out of memory");
    EXPECT_EQ(source.format.remapTable, nullptr);
    EXPECT_EQ(source.format.remapNeeded, 0u);
}

TEST_F(BitmapTest, SetColorTableAndRemapKeepsThePicture) {
    mBitmap bitmap(13, 7, 8);  // stride 16: filler bytes at every row end
    // Colours all more than distance 1 apart, so each finds only itself.
    std::vector<ColorEntry> before(256);
    for (int i = 0; i < 256; ++i) {
        before[i] = Color(i, (i * 7) % 256, (i * 13) % 256);
    }
    bitmap.SetColorTable(before.data(), 0, 256);
    Scribble(bitmap, 5);
    bitmap.SetTransparentColour(200);
    std::vector<uint8_t> stored(bitmap.format.pixels, bitmap.format.pixels + 16 * 7);

    // Reverse the palette: colour i moves to index 255 - i.
    ColorEntry reversed[256];
    for (int i = 0; i < 256; ++i) {
        reversed[i] = before[255 - i];
    }
    // Each stored value is pointed at the new place of its old colour: 200 becomes 55, and the
    // transparent value moves with it.
    bitmap.SetColorTableAndRemap(reversed, 0, 256);

    for (size_t i = 0; i < stored.size(); ++i) {
        // Compares the 16 * 7 = 112 stored bytes, so the filler at the row ends has to be
        // translated like the pixels.
        ASSERT_EQ(bitmap.format.pixels[i], 255 - stored[i]) << "byte " << i;
        ASSERT_TRUE(SameRgb(bitmap.format.colorTable[bitmap.format.pixels[i]], before[stored[i]]))
            << "byte " << i;
    }
    EXPECT_EQ(bitmap.format.transparentValue, 55u);
    // SetColorTable raised it once and SetColorTableAndRemap once more.
    EXPECT_EQ(bitmap.format.paletteVersion, 2u);
}

TEST_F(BitmapTest, SetColorTableAndRemapLeavesPixelsWhenNoColourMoves) {
    mBitmap bitmap(8, 8, 8);
    Scribble(bitmap, 9);
    std::vector<uint8_t> stored(bitmap.format.pixels, bitmap.format.pixels + 64);
    // Entries set to the colours they already have move no pixel.
    const ColorEntry same[3] = {bitmap.format.colorTable[10], bitmap.format.colorTable[11],
                                bitmap.format.colorTable[12]};
    bitmap.SetColorTableAndRemap(same, 10, 3);
    EXPECT_EQ(std::memcmp(bitmap.format.pixels, stored.data(), 64), 0);
}

TEST_F(BitmapTest, SetColorTableAndRemapTranslatesPackedPixels) {
    mBitmap bitmap(4, 1, 4);
    // Two 4-bit pixels share a byte, the left one in the high half. Swapping colours 1 and 2 turns
    // the pixels 1, 2, 2, 3 into 2, 1, 1, 3, so each half has to be translated on its own.
    bitmap.format.pixels[0] = 0x12;
    bitmap.format.pixels[1] = 0x23;
    const ColorEntry one = bitmap.format.colorTable[1];
    const ColorEntry two = bitmap.format.colorTable[2];
    const ColorEntry swapped[2] = {two, one};
    bitmap.SetColorTableAndRemap(swapped, 1, 2);
    EXPECT_EQ(bitmap.format.pixels[0], 0x21);
    EXPECT_EQ(bitmap.format.pixels[1], 0x13);
}

// ---- Row order, flags, fills --------------------------------------------------------------

TEST_F(BitmapTest, SetRowOrderKeepsThePictureAndFlipsTheStorage) {
    // One row has nothing to swap, 5 rows leave the middle one in place, and 2 and 6 rows swap in
    // full pairs.
    for (int32_t height : {1, 2, 5, 6}) {
        SCOPED_TRACE(testing::Message() << height << " rows");
        mBitmap bitmap(7, height, 8);
        Scribble(bitmap, static_cast<uint32_t>(height));
        std::vector<uint8_t> storage(bitmap.format.pixels,
                                     bitmap.format.pixels + bitmap.format.stride * height);
        std::vector<uint8_t> picture;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < 7; ++x) {
                picture.push_back(PixelAt(bitmap, x, y));
            }
        }
        // The repeated values check that asking for the order already in force changes nothing.
        for (bool topDown : {true, true, false, false, true}) {
            SCOPED_TRACE(topDown ? "made top-down" : "made bottom-up");
            bitmap.SetRowOrder(topDown);
            EXPECT_EQ(bitmap.format.topDown, topDown ? 1u : 0u);
            EXPECT_EQ(bitmap.format.rowStep, topDown ? 8 : -8);
            // The sign has to flip together with the rows, since it is what tells a reader of the
            // header their order.
            EXPECT_EQ(bitmap.format.header->height, topDown ? -height : height);
            size_t i = 0;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < 7; ++x) {
                    ASSERT_EQ(PixelAt(bitmap, x, y), picture[i++]) << height << " rows";
                }
            }
        }
        // The bitmap was created bottom-up, so this brings back the first layout, filler bytes
        // included.
        bitmap.SetRowOrder(false);
        EXPECT_EQ(std::memcmp(bitmap.format.pixels, storage.data(), storage.size()), 0)
            << "back to the same storage";
    }
}

TEST_F(BitmapTest, FlagSettersTouchOnlyTheirBits) {
    mBitmap bitmap;
    // 0x1F5 does not fit in a byte and is still kept whole. Giving a transparent colour also turns
    // transparency on.
    bitmap.SetTransparentColour(0x1F5);
    EXPECT_EQ(bitmap.format.transparentValue, 0x1F5u);
    EXPECT_EQ(bitmap.format.blitFlags, 1u);
    bitmap.SetRemap(true);
    EXPECT_EQ(bitmap.format.blitFlags, 3u);
    bitmap.SetTransparent(false);
    // Turning transparency off leaves the remap bit and the stored value, so turning it on again
    // needs no new colour.
    EXPECT_EQ(bitmap.format.blitFlags, 2u);
    EXPECT_EQ(bitmap.format.transparentValue, 0x1F5u);
    bitmap.SetTransparent(true);
    bitmap.SetRemap(false);
    EXPECT_EQ(bitmap.format.blitFlags, 1u);
}

struct FillCase {
    const char* name;
    int32_t height;  // negative: top-down
    Rect rect;
};

// Edges are left, top, right, bottom, the last two exclusive, so {20, 5, 21, 6} is one pixel.
// Several rows start or end off a 4-byte boundary. The clipped one shrinks to columns 0 to 22 of
// rows 0 and 1.
const FillCase kFillCases[] = {
    {"five_wide_aligned", 6, {0, 1, 5, 4}}, {"five_wide_from_odd_column", 6, {3, 0, 8, 6}},
    {"one_pixel", -6, {20, 5, 21, 6}},      {"whole_rows_top_down", -6, {0, 2, 23, 3}},
    {"long_unaligned", 6, {1, 1, 22, 5}},   {"clipped_to_the_bitmap", 6, {-3, -2, 30, 2}},
};

class FillRectsTest : public BitmapTest, public testing::WithParamInterface<FillCase> {};

TEST_P(FillRectsTest, FillsExactlyTheRectangle) {
    const FillCase& c = GetParam();
    mBitmap bitmap(23, c.height, 8);
    // Bytes stay below 100, so none can already equal the fill value 0xC8, which is 200.
    Scribble(bitmap, 3, 100);
    mBitmap original(23, c.height, 8);
    // The same height, sign included, gives both bitmaps the same layout, so raw bytes can be
    // copied; 23 columns take a 24-byte row.
    std::memcpy(original.format.pixels, bitmap.format.pixels, 24 * 6);

    // Only the low byte of the colour reaches an 8-bit pixel: 0x1C8 fills with 0xC8.
    bitmap.FillRects(0x1C8, &c.rect, 1);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 23; ++x) {
            const bool inside =
                x >= c.rect.left && x < c.rect.right && y >= c.rect.top && y < c.rect.bottom;
            ASSERT_EQ(PixelAt(bitmap, x, y), inside ? 0xC8 : PixelAt(original, x, y))
                << "(" << x << ", " << y << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FillRectsTest, testing::ValuesIn(kFillCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(BitmapTest, FillRectsFillsEveryRectangleOfTheList) {
    mBitmap bitmap(10, 10, 8);
    const Rect rects[] = {{0, 0, 2, 2}, {8, 8, 10, 10}, {5, 0, 6, 10}};
    bitmap.FillRects(4, rects, 3);
    int filled = 0;
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            filled += PixelAt(bitmap, x, y) == 4;
        }
    }
    // The rectangles do not overlap and the other pixels are still 0, so the areas simply add up
    // to 18.
    EXPECT_EQ(filled, 4 + 4 + 10);
    EXPECT_EQ(PixelAt(bitmap, 9, 9), 4);
    EXPECT_EQ(PixelAt(bitmap, 5, 9), 4);
}

}  // namespace
