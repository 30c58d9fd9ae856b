/*
 * Checks the 8-bit drawing routines of mBitmap and the raw byte routines by comparing the pixels
 * left in the target with expected ones. The blitters and the rectangle fill run once per kernel
 * set, chosen through a selection that outlives a test, so the fixtures put it back to Best
 * afterwards. Random blits are judged against a slow model that works pixel by pixel, while the
 * remaining tests use small pictures worked out by hand. Pixels are mostly read and written
 * through one accessor that counts rows from the top, so expectations hold for both storage
 * orders. The headless platform collects error reports, and the bitmap tests must end with none
 * left.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "core/bitmap.h"
#include "core/blit_kernels.h"
#include "core/bytes.h"
#include "platform/headless/headless.h"

namespace {

// The entry stores blue first and red third, so the arguments are swapped into place here; passing
// them straight through would exchange red and blue.
ColorEntry Color(int red, int green, int blue) {
    return ColorEntry{static_cast<uint8_t>(blue), static_cast<uint8_t>(green),
                      static_cast<uint8_t>(red), 0};
}

// Row y counts down from the top of the picture in both storage orders, because topRow and rowStep
// carry the direction. The product is formed in ptrdiff_t so that it stays signed: in a bottom-up
// bitmap the next row down lies at a lower address. Neither x nor y is checked.
uint8_t& PixelAt(mBitmap& bitmap, int x, int y) {
    return bitmap.format.topRow[static_cast<ptrdiff_t>(y) * bitmap.format.rowStep + x];
}

// Collects width times height bytes from the top row down and leaves out row padding, so bitmaps
// with opposite storage orders give equal vectors when they look the same.
std::vector<uint8_t> Picture(mBitmap& bitmap) {
    std::vector<uint8_t> picture;
    for (int y = 0; y < bitmap.format.height; ++y) {
        for (int x = 0; x < bitmap.format.width; ++x) {
            picture.push_back(PixelAt(bitmap, x, y));
        }
    }
    return picture;
}

// Writes from column 0 and takes the length from the values, so the caller must not pass more than
// the bitmap is wide.
void SetRow(mBitmap& bitmap, int y, const std::vector<uint8_t>& values) {
    for (size_t x = 0; x < values.size(); ++x) {
        PixelAt(bitmap, static_cast<int>(x), y) = values[x];
    }
}

using Blitter = void (mBitmap::*)(mBitmap*, const Rect&, int32_t, int32_t);

// In flags, bit 1 means that source pixels equal to the key are skipped, and bit 2 that indices
// are translated to the target's colours. Reference reads the bits in this way, and the values 0
// to 3 are also what blitFlags takes to choose the same blitters.
struct BlitterCase {
    const char* name;
    Blitter blit;
    uint32_t flags;  // the rule it follows
};

const BlitterCase kBlitters[] = {
    {"opaque", &mBitmap::BlitOpaque, 0},
    {"transparent", &mBitmap::BlitTransparent, 1},
    {"remapped", &mBitmap::BlitRemapped, 2},
    {"remapped_transparent", &mBitmap::BlitRemappedTransparent, 3},
};

// The rule of each blitter, pixel by pixel: what the target must hold afterwards.
std::vector<uint8_t> Reference(mBitmap& source, mBitmap& target, const Rect& rect, int sx, int sy,
                               uint32_t flags) {
    // Translation from source index to target index, worked out afresh on each call so that it
    // shares no cached state with the blitters it judges.
    std::vector<uint8_t> remap(256);
    for (int i = 0; i < 256; ++i) {
        const ColorEntry& own = source.format.colorTable[i];
        const ColorEntry& theirs = target.format.colorTable[i];
        // An index whose colour is the same in both tables maps to itself before a nearest match
        // is tried. If the target held that colour twice, the search alone might name the other
        // entry.
        const bool same =
            own.red == theirs.red && own.green == theirs.green && own.blue == theirs.blue;
        remap[i] = static_cast<uint8_t>(same ? i : target.NearestColor(own));
    }
    const uint8_t key = static_cast<uint8_t>(source.format.transparentValue);
    // Starts from the target as it stands, so skipped pixels and those outside the rectangle are
    // expected unchanged. Reference must therefore run before the blit.
    std::vector<uint8_t> expected = Picture(target);
    for (int y = rect.top; y < rect.bottom; ++y) {
        for (int x = rect.left; x < rect.right; ++x) {
            // (sx, sy) is the source pixel that lands on the rectangle's top left corner. With
            // rect.left 4 and sx 2, target column 5 reads source column 2 + 5 - 4 = 3.
            const uint8_t s = PixelAt(source, sx + x - rect.left, sy + y - rect.top);
            // The key is compared with the untranslated source index, so with flags 3 a key pixel
            // is skipped whatever its colour would map to.
            if ((flags & 1) && s == key) {
                continue;
            }
            expected[static_cast<size_t>(y) * target.format.width + x] = (flags & 2) ? remap[s] : s;
        }
    }
    return expected;
}

class BlitterTest : public testing::Test {
  protected:
    void SetUp() override { headless::Reset(); }
    // A report left over fails the test, so a test that provokes one on purpose has to check it
    // and clear it before it ends.
    void TearDown() override { EXPECT_TRUE(headless::Reports().empty()); }
};

// Every blitter with each kernel set: the widest the processor has, the 128-bit one (which
// falls back to portable without SSE2), and the portable one that runs everywhere else.
class EachBlitterTest : public BlitterTest,
                        public testing::WithParamInterface<std::tuple<BlitterCase, BlitKernelSet>> {
  protected:
    void SetUp() override {
        BlitterTest::SetUp();
        SelectBlitKernels(std::get<1>(GetParam()));
    }
    void TearDown() override {
        // The selection is not tied to this object, so without this step the next test would run
        // with whichever kernels were chosen last.
        SelectBlitKernels(BlitKernelSet::Best);
        BlitterTest::TearDown();
    }
    const BlitterCase& Case() const { return std::get<0>(GetParam()); }
};

// A source whose colours are the target's in reverse, so remapping changes every index.
void GiveReversedColours(mBitmap& source, const mBitmap& target) {
    ColorEntry reversed[256];
    for (int i = 0; i < 256; ++i) {
        // Source index i gets the colour of target index 255 - i, so index 9 is expected to arrive
        // as 246. As 255 is odd, i and 255 - i are never the same number.
        reversed[i] = target.format.colorTable[255 - i];
    }
    source.SetColorTable(reversed, 0, 256);
}

TEST_P(EachBlitterTest, MatchesThePixelRuleOverRandomRectangles) {
    const BlitterCase& c = Case();
    // The fixed seed yields the same sequence of numbers on each run, so a failing round can be
    // run again.
    std::mt19937 random(1234);
    for (int round = 0; round < 300; ++round) {
        const int sw = 1 + random() % 90;
        const int sh = 1 + random() % 12;
        const int tw = 1 + random() % 90;
        const int th = 1 + random() % 12;
        // A negative height asks for top-down storage. The two bitmaps draw their order
        // separately, so all four pairings can occur.
        mBitmap source(sw, (random() & 1) ? sh : -sh, 8);
        mBitmap target(tw, (random() & 1) ? th : -th, 8);
        // Rounds 0, 3, 6 and so on keep the tables both bitmaps were created with, which are
        // equal, so the remapping blitters are also tried where indices must stay as they are.
        if (round % 3 != 0) {
            GiveReversedColours(source, target);
        }
        const uint8_t key = static_cast<uint8_t>(random());
        source.SetTransparentColour(0x300 | key);  // only the low byte is the key

        // Runs of key pixels of every length, some long enough to be passed over whole.
        for (int y = 0; y < sh; ++y) {
            int x = 0;
            while (x < sw) {
                // About one run in four may be up to 70 pixels long and the others stop at 5,
                // which mixes long stretches with frequent changes between key and other pixels.
                const int run = 1 + random() % ((random() & 3) == 0 ? 70 : 5);
                const bool keys = random() & 1;
                for (int i = 0; i < run && x < sw; ++i, ++x) {
                    // A run of ordinary pixels can still hit the key by chance. That does no harm,
                    // since the model decides by value and not by run.
                    PixelAt(source, x, y) = keys ? key : static_cast<uint8_t>(random());
                }
            }
        }
        for (int y = 0; y < th; ++y) {
            for (int x = 0; x < tw; ++x) {
                PixelAt(target, x, y) = static_cast<uint8_t>(random());
            }
        }

        // The size is at most that of the smaller bitmap, and the offsets below keep the rectangle
        // inside both. With sw 10 and w 4, sx lies between 0 and 6. A rectangle reaching outside
        // would draw nothing and so differ from the model.
        const int w = 1 + random() % std::min(sw, tw);
        const int h = 1 + random() % std::min(sh, th);
        const int sx = random() % (sw - w + 1);
        const int sy = random() % (sh - h + 1);
        const int tx = random() % (tw - w + 1);
        const int ty = random() % (th - h + 1);
        const Rect rect = {tx, ty, tx + w, ty + h};

        const std::vector<uint8_t> expected = Reference(source, target, rect, sx, sy, c.flags);
        (source.*c.blit)(&target, rect, sx, sy);
        // Compares the whole target, so a write outside the rectangle fails as well as a wrong
        // pixel inside it.
        ASSERT_EQ(Picture(target), expected)
            << "round " << round << ": " << sw << "x" << sh << " -> " << tw << "x" << th << " rect "
            << w << "x" << h << " from (" << sx << ", " << sy << ") to (" << tx << ", " << ty
            << ")";
    }
}

// The smallest blit, into the middle of a 3 by 3 target, with first a key pixel and then an
// ordinary one.
TEST_P(EachBlitterTest, OnePixel) {
    const BlitterCase& c = Case();
    mBitmap source(1, 1, 8);
    mBitmap target(3, 3, 8);
    GiveReversedColours(source, target);
    source.SetTransparentColour(9);
    PixelAt(target, 1, 1) = 77;

    PixelAt(source, 0, 0) = 9;
    (source.*c.blit)(&target, Rect{1, 1, 2, 2}, 0, 0);
    // For key 9 the skipping blitters leave 77, plain remapping gives 246 and the opaque copy
    // gives 9. The key bit is tested first because with flags 3 skipping wins over translation.
    EXPECT_EQ(PixelAt(target, 1, 1), (c.flags & 1) ? 77 : (c.flags & 2) ? 255 - 9 : 9);

    PixelAt(source, 0, 0) = 4;
    (source.*c.blit)(&target, Rect{1, 1, 2, 2}, 0, 0);
    EXPECT_EQ(PixelAt(target, 1, 1), (c.flags & 2) ? 255 - 4 : 4);
    // Two corners next to the drawn pixel must still hold the zero of a new bitmap.
    EXPECT_EQ(PixelAt(target, 0, 0), 0);
    EXPECT_EQ(PixelAt(target, 2, 2), 0);
}

TEST_P(EachBlitterTest, RectanglesOutsideEitherBitmapDrawNothing) {
    const BlitterCase& c = Case();
    mBitmap source(4, 4, 8);
    mBitmap target(4, 4, 8);
    // A source full of 5 makes a stray pixel show up against the target's zeros.
    std::memset(source.format.pixels, 5, 16);
    // In order: starts left of the target, ends past its right edge, reads source columns 3 and 4
    // of a bitmap 4 wide, starts above the source, has no width, and has an sx to which adding the
    // width would overflow 32 bits. These blitters refuse a rectangle that is partly outside as a
    // whole; they do not clip it.
    const struct {
        Rect rect;
        int sx, sy;
    } outside[] = {
        {{-1, 0, 2, 2}, 0, 0}, {{3, 3, 5, 4}, 0, 0}, {{0, 0, 2, 2}, 3, 0},
        {{0, 0, 2, 2}, 0, -1}, {{2, 2, 2, 3}, 0, 0}, {{0, 0, 1, 1}, INT32_MAX, 0},
    };
    for (const auto& o : outside) {
        (source.*c.blit)(&target, o.rect, o.sx, o.sy);
    }
    (source.*c.blit)(nullptr, Rect{0, 0, 1, 1}, 0, 0);
    // Like the null target above, a 24-bit target is only required to be survived without a
    // report; its pixels are not read back.
    mBitmap trueColor(4, 4, 24);
    (source.*c.blit)(&trueColor, Rect{0, 0, 1, 1}, 0, 0);
    EXPECT_EQ(Picture(target), std::vector<uint8_t>(16, 0));
}

// Joins both parameters into a name such as opaque_sse2. Names must differ within the suite, so a
// new kernel set needs a suffix of its own here instead of falling through to _portable.
std::string CaseName(const testing::TestParamInfo<std::tuple<BlitterCase, BlitKernelSet>>& info) {
    const BlitKernelSet set = std::get<1>(info.param);
    const char* suffix = set == BlitKernelSet::Best   ? "_best"
                         : set == BlitKernelSet::Sse2 ? "_sse2"
                                                      : "_portable";
    return std::string(std::get<0>(info.param).name) + suffix;
}

// Combines the four blitters with the three kernel sets, so each EachBlitterTest body runs twelve
// times.
INSTANTIATE_TEST_SUITE_P(Table, EachBlitterTest,
                         testing::Combine(testing::ValuesIn(kBlitters),
                                          testing::Values(BlitKernelSet::Best, BlitKernelSet::Sse2,
                                                          BlitKernelSet::Portable)),
                         CaseName);

// Fills with each kernel set, at widths around the 16- and 32-pixel steps, in both row orders
// and at odd offsets: exactly the rectangle changes.
class EachFillTest : public BlitterTest, public testing::WithParamInterface<BlitKernelSet> {
  protected:
    void SetUp() override {
        BlitterTest::SetUp();
        SelectBlitKernels(GetParam());
    }
    void TearDown() override {
        SelectBlitKernels(BlitKernelSet::Best);
        BlitterTest::TearDown();
    }
};

TEST_P(EachFillTest, FillsExactlyTheRectangle) {
    for (int height : {5, -5}) {
        for (int left : {0, 3}) {
            for (int width : {0, 1, 15, 16, 17, 31, 32, 33, 63, 130}) {
                mBitmap bitmap(140, height, 8);
                // Rows 1 to 3 are filled, leaving rows 0 and 4 as guards. The widest fill ends at
                // column 3 + 130 = 133, short of the 140 available, and width 0 must change
                // nothing.
                const Rect rect = {left, 1, left + width, 4};
                bitmap.FillRects(0x1A7, &rect, 1);  // only the low byte is the value
                for (int y = 0; y < 5; ++y) {
                    for (int x = 0; x < 140; ++x) {
                        const bool inside = x >= left && x < left + width && y >= 1 && y < 4;
                        ASSERT_EQ(PixelAt(bitmap, x, y), inside ? 0xA7 : 0)
                            << "width " << width << " at " << left << ", height " << height
                            << ": pixel " << x << "," << y;
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, EachFillTest,
                         testing::Values(BlitKernelSet::Best, BlitKernelSet::Sse2,
                                         BlitKernelSet::Portable),
                         [](const testing::TestParamInfo<BlitKernelSet>& set) {
                             return set.param == BlitKernelSet::Best   ? "best"
                                    : set.param == BlitKernelSet::Sse2 ? "sse2"
                                                                       : "portable";
                         });

TEST_F(BlitterTest, TransparentLeavesKeyPixelsAndWritesTheRest) {
    const uint8_t k = 0, a = 0x41, b = 0x42, t = 0xEE;
    mBitmap source(7, 1, 8);
    mBitmap target(7, 1, 8);
    // Key pixels stand at the start, singly between opaque ones and at the end, so each kind of
    // change between skipping and copying occurs in one short row.
    SetRow(source, 0, {k, k, a, k, b, b, k});
    SetRow(target, 0, {t, t, t, t, t, t, t});
    source.SetTransparentColour(k);
    source.BlitTransparent(&target, Rect{0, 0, 7, 1}, 0, 0);
    EXPECT_EQ(Picture(target), (std::vector<uint8_t>{t, t, a, t, b, b, t}));
}

TEST_F(BlitterTest, RemappedTransparentTranslatesAnOpaqueLastPixelAfterKeys) {
    mBitmap target(41, 1, 8);
    mBitmap source(41, 1, 8);
    GiveReversedColours(source, target);
    source.SetTransparentColour(3);
    std::vector<uint8_t> row(41, 3);  // one pass-over stretch, then key pixels, then the last
    row[40] = 100;
    SetRow(source, 0, row);
    std::memset(target.format.pixels, 0x77, 41);

    source.BlitRemappedTransparent(&target, Rect{0, 0, 41, 1}, 0, 0);
    std::vector<uint8_t> expected(41, 0x77);
    // Only the last pixel is written, as 255 - 100 = 155. A stretch passed over one pixel too far
    // would leave 0x77 here.
    expected[40] = 255 - 100;
    EXPECT_EQ(Picture(target), expected);
}

TEST_F(BlitterTest, IdenticalColourTablesCopyUnchangedBytes) {
    mBitmap source(9, 3, 8);
    mBitmap target(9, 3, 8);
    for (int i = 0; i < 27; ++i) {
        // The values run from 0 to 26 * 9 = 234, so they fit a byte and are all different; a
        // misplaced pixel cannot go unnoticed.
        PixelAt(source, i % 9, i / 9) = static_cast<uint8_t>(i * 9);
    }
    // Remapping is requested even though the two new bitmaps have equal tables. The blit must
    // still copy the bytes as they are, and remapNeeded must read 0 afterwards.
    source.SetRemap(true);
    source.Blit(&target, Rect{0, 0, 9, 3}, 0, 0);
    EXPECT_EQ(Picture(target), Picture(source));
    EXPECT_EQ(source.format.remapNeeded, 0u);
}

TEST_F(BlitterTest, TargetPaletteChangeRebuildsTheRemapTable) {
    mBitmap source(1, 1, 8);
    mBitmap target(1, 1, 8);
    PixelAt(source, 0, 0) = 50;
    // The first blit runs while the tables agree, so index 50 stays 50. It comes before the
    // palette change so that a table kept from it would be out of date.
    source.BlitRemapped(&target, Rect{0, 0, 1, 1}, 0, 0);
    EXPECT_EQ(PixelAt(target, 0, 0), 50);

    // Entry 50 of the target moves to entry 60; the next blit follows it.
    const ColorEntry colour = target.format.colorTable[50];
    // Entry 50 must get a clearly different colour; otherwise it would still match the source's
    // entry and the move to 60 would not show.
    const ColorEntry far = Color(1, 254, 1);
    target.SetColorTable(&colour, 60, 1);
    target.SetColorTable(&far, 50, 1);
    source.BlitRemapped(&target, Rect{0, 0, 1, 1}, 0, 0);
    EXPECT_EQ(PixelAt(target, 0, 0), 60);

    // Another target of the same version is another table too.
    mBitmap other(1, 1, 8);
    // With the versions made equal, only the target itself tells the two apart. The new bitmap
    // still has its first colours, so 50 is right, and reusing the previous target's table would
    // give 60.
    other.format.paletteVersion = target.format.paletteVersion;
    source.BlitRemapped(&other, Rect{0, 0, 1, 1}, 0, 0);
    EXPECT_EQ(PixelAt(other, 0, 0), 50);
}

TEST_F(BlitterTest, RemapTableOutOfMemoryFallsBackToAPlainCopy) {
    mBitmap source(2, 1, 8);
    mBitmap target(2, 1, 8);
    GiveReversedColours(source, target);
    SetRow(source, 0, {1, 2});
    // Set only after the bitmaps and their pixels exist, so that the failure falls into the blit
    // that needs a remap table.
    headless::FailAllocation(1);
    source.BlitRemapped(&target, Rect{0, 0, 2, 1}, 0, 0);
    // With a table the reversed colours would give 254 and 253; the raw 1 and 2 show that the
    // indices were copied untranslated.
    EXPECT_EQ(Picture(target), (std::vector<uint8_t>{1, 2}));
    // Asserted, not just expected, because the next lines index the first report.
    ASSERT_EQ(headless::Reports().size(), 1u);
    EXPECT_EQ(headless::Reports()[0].caption, "mBitmap");
    EXPECT_EQ(headless::Reports()[0].text, "Out of memory");
    // The report was wanted, and TearDown would fail if it were still there.
    headless::ClearReports();
}

TEST_F(BlitterTest, BlitChoosesFromBlitFlagsAndIgnoresUnknownValues) {
    mBitmap target(3, 1, 8);
    mBitmap source(3, 1, 8);
    GiveReversedColours(source, target);
    SetRow(source, 0, {7, 8, 7});
    // With reversed colours 7 becomes 248 and 8 becomes 247, and 7 is also the key. The last two
    // values draw nothing although 0xFFFFFFFF has both low bits set, so the flags count as a whole
    // number and not bit by bit.
    const struct {
        uint32_t flags;
        std::vector<uint8_t> row;
    } cases[] = {
        {0, {7, 8, 7}},   {1, {0, 8, 0}}, {2, {248, 247, 248}},
        {3, {0, 247, 0}}, {4, {0, 0, 0}}, {0xFFFFFFFF, {0, 0, 0}},
    };
    source.format.transparentValue = 7;
    for (const auto& c : cases) {
        // Clears what the previous case drew, since skipped pixels and unknown flags leave the
        // target as it was.
        std::memset(target.format.pixels, 0, 4);
        source.format.blitFlags = c.flags;
        source.Blit(&target, Rect{0, 0, 3, 1}, 0, 0);
        EXPECT_EQ(Picture(target), c.row) << "flags " << c.flags;
    }
}

TEST_F(BlitterTest, MixedRowOrdersArriveUpright) {
    for (bool sourceTopDown : {false, true}) {
        SCOPED_TRACE(sourceTopDown ? "top-down source" : "bottom-up source");
        mBitmap source(5, sourceTopDown ? -4 : 4, 8);
        // The target takes the opposite order to the source, so a copy in stored order would
        // arrive upside down in both rounds.
        mBitmap target(5, sourceTopDown ? 4 : -4, 8);
        for (int y = 0; y < 4; ++y) {
            SetRow(source, y, std::vector<uint8_t>(5, static_cast<uint8_t>(10 + y)));
        }
        source.BlitOpaque(&target, Rect{0, 0, 5, 4}, 0, 0);
        for (int y = 0; y < 4; ++y) {
            EXPECT_EQ(PixelAt(target, 2, y), 10 + y) << "row " << y;
        }
        // Stored order is the target's own: its first stored row is its top only top-down.
        EXPECT_EQ(target.format.pixels[0], target.format.topDown ? 10 : 13);
    }
}

// ---- Byte routines ---------------------------------------------------------------------------

TEST(ByteRoutines, FillWordsKeepsLowHighOrderAtAnyAddress) {
    for (int offset : {0, 1, 2, 3}) {
        std::vector<uint8_t> buffer(16, 0xAA);
        // The count is in words, so 2 writes four bytes, low byte first. Odd offsets make the
        // words unaligned, and the bytes around them must keep 0xAA.
        FillWords(buffer.data() + offset, 0x1234, 2);
        std::vector<uint8_t> expected(16, 0xAA);
        const uint8_t written[] = {0x34, 0x12, 0x34, 0x12};
        std::memcpy(expected.data() + offset, written, 4);
        EXPECT_EQ(buffer, expected) << "offset " << offset;
    }
}

TEST(ByteRoutines, CountsOfZeroOrLessWriteNothing) {
    std::vector<uint8_t> buffer(8, 0xAA);
    const uint8_t source[4] = {1, 2, 3, 4};
    // INT32_MIN has no positive counterpart in 32 bits, so it catches a routine that negates the
    // count or takes it as unsigned.
    for (int32_t count : {0, -1, INT32_MIN}) {
        CopyBytes(buffer.data() + 1, source, count);
        FillBytes(buffer.data() + 1, 7, count);
        FillWords(buffer.data() + 1, 0x0707, count);
    }
    EXPECT_EQ(buffer, std::vector<uint8_t>(8, 0xAA));
}

TEST(ByteRoutines, CopyAndFillWriteExactlyTheirBytes) {
    for (int offset : {0, 1}) {
        for (int32_t count : {1, 2, 3, 17}) {
            SCOPED_TRACE(testing::Message() << count << " bytes at offset " << offset);
            std::vector<uint8_t> buffer(24, 0xAA);
            // The bytes count up from 1 to at most 17, so none equals the 0xAA background, and a
            // missing or shifted byte is visible.
            std::vector<uint8_t> source(count);
            for (int i = 0; i < count; ++i) {
                source[i] = static_cast<uint8_t>(i + 1);
            }
            CopyBytes(buffer.data() + offset, source.data(), count);
            std::vector<uint8_t> expected(24, 0xAA);
            std::copy(source.begin(), source.end(), expected.begin() + offset);
            EXPECT_EQ(buffer, expected);

            // Only the low byte of 0x305 is used, giving 5. The fill covers the bytes just copied,
            // so the untouched surroundings are checked a second time.
            FillBytes(buffer.data() + offset, 0x305, count);
            std::fill(expected.begin() + offset, expected.begin() + offset + count, 5);
            EXPECT_EQ(buffer, expected);
        }
    }
}

// The sampling scaler: each target pixel of the place shows the source pixel under its centre,
// whichever way either bitmap stores its rows; only the pixels inside both the rectangle and
// the place are drawn.
TEST_F(BlitterTest, BlitSampledTakesThePixelUnderEachCentre) {
    constexpr Rect kWhole{0, 0, 1000, 1000};  // the place or rectangle cut to the target
    struct Case {
        const char* what;
        int width, height;  // of the target
        Rect place;
        Rect rect;
        std::vector<uint8_t> expected;  // 99: left as it was
    };
    // A pixel d columns into a place of width W shows source column floor((d + 0.5) * 4 / W), and
    // rows work alike. For W = 3 the centres fall at 0.67, 2 and 3.33, giving columns 0, 2 and 3.
    // When halved they fall on the borders 1 and 3 and take the pixel to the right. Unlike the
    // plain blitters, a rectangle reaching outside the target is clipped and not refused.
    const Case cases[] = {
        {"halved", 2, 1, {0, 0, 2, 1}, kWhole, {5, 7}},
        {"by two thirds", 3, 2, {0, 0, 3, 2}, kWhole, {0, 2, 3, 4, 6, 7}},
        {"doubled across",
         8,
         2,
         {0, 0, 8, 2},
         kWhole,
         {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7}},
        {"one pixel only", 3, 2, {0, 0, 3, 2}, {1, 1, 2, 2}, {99, 99, 99, 99, 6, 99}},
        {"clipped to the target", 3, 2, {0, 0, 3, 2}, {-5, 1, 40, 9}, {99, 99, 99, 4, 6, 7}},
        {"empty", 3, 2, {0, 0, 3, 2}, {2, 0, 2, 2}, {99, 99, 99, 99, 99, 99}},
        // A place inside the target: the source keeps its proportions, bars stay as they were.
        {"placed between bars at the sides",
         6,
         2,
         {1, 0, 5, 2},
         kWhole,
         {99, 0, 1, 2, 3, 99, 99, 4, 5, 6, 7, 99}},
        {"placed between bars above and below", 2, 3, {0, 1, 2, 2}, kWhole, {99, 99, 5, 7, 99, 99}},
        {"placed, only the rectangle drawn",
         6,
         2,
         {1, 0, 5, 2},
         {0, 1, 3, 2},
         {99, 99, 99, 99, 99, 99, 99, 4, 5, 99, 99, 99}},
        // A place reaching past the target samples as if the target went on.
        {"placed partly outside", 2, 2, {-2, 0, 2, 2}, kWhole, {2, 3, 6, 7}},
        {"empty place", 2, 2, {1, 0, 1, 2}, kWhole, {99, 99, 99, 99}},
    };
    for (bool sourceTopDown : {true, false}) {
        mBitmap source(4, sourceTopDown ? -2 : 2, 8);
        // Each value is row * 4 + column, so an expected 6 means row 1, column 2, and 99 cannot
        // come from the source.
        SetRow(source, 0, {0, 1, 2, 3});
        SetRow(source, 1, {4, 5, 6, 7});
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (sourceTopDown ? ", top-down" : ", bottom-up"));
            // The target is stored in the opposite order to the source, in both passes of the
            // outer loop.
            mBitmap target(c.width, sourceTopDown ? c.height : -c.height, 8);
            for (int y = 0; y < c.height; ++y) {
                SetRow(target, y, std::vector<uint8_t>(static_cast<size_t>(c.width), 99));
            }
            source.BlitSampled(&target, c.place, c.rect);
            EXPECT_EQ(Picture(target), c.expected);
        }
    }
}

}  // namespace
