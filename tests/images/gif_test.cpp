/*
 * Builds small GIF files in memory, opens them through mImageGIF and checks the composed screens,
 * palettes, return codes and reports. A test describes a file as a GifFile of Frames, BuildGif
 * turns it into bytes, and the fixture keeps those bytes while the image reads them. Seeking or
 * drawing then composes a frame into frameBitmap, which Screen turns into letters that can be
 * compared with a literal picture. Reports gather in the headless platform, which is reset before
 * each test, so tests that loop over cases and expect reports clear them between cases. Frames
 * build on one another, so the order of seeks and draws within a test matters.
 */
#include "images/gif.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "tests/images/gif_builder.h"
#include "tests/images/picture_builders.h"

namespace {

using giftest::BuildGif;
using giftest::Bytes;
using giftest::Frame;
using giftest::GifFile;
using giftest::LzwOptions;
using giftest::Rgb;
using giftest::SubBlocks;
using picturetest::ReportTexts;

// Letter looks these colours up by exact value, so a colour used in a screen string needs an entry
// in its table as well.
const Rgb kRed{255, 0, 0};
const Rgb kGreen{0, 255, 0};
const Rgb kBlue{0, 0, 255};
const Rgb kWhite{255, 255, 255};
const Rgb kBlack{0, 0, 0};
const Rgb kYellow{255, 255, 0};
// The order fixes the letters of a frame using the global table: value 0 shows as R, 1 as G, 2 as
// B and 3 as W.
const std::vector<Rgb> kFour = {kRed, kGreen, kBlue, kWhite};

// Report texts have the form class, bar, message, and some messages add a colon and details. Tests
// compare them whole, so a change of wording in the image class shows up here.
const std::string kOutOfRange = "mImageGIF|Value out of range";

// A frame of one colour value over a rectangle.
Frame Solid(int left, int top, int width, int height, int value) {
    // The control field is left at its default, so a plain Solid frame says nothing itself about
    // disposal or transparency; WithControl adds that.
    Frame f;
    f.left = left;
    f.top = top;
    f.width = width;
    f.height = height;
    // A width or height of 0 gives an empty pixel list, which the placement test uses for a frame
    // without pixels.
    f.pixels.assign(static_cast<size_t>(width * height), value);
    return f;
}

// Takes the frame by value and returns the changed copy, so calls can be nested around Solid
// inside a frame list. A transparent value of -1 means that no value is transparent, and the delay
// is in hundredths of a second, the unit GIF stores.
Frame WithControl(Frame f, int disposal, int transparent = -1, int delay = 0) {
    f.control = true;
    f.disposal = disposal;
    f.transparent = transparent;
    f.delay = delay;
    return f;
}

// A 4 x 2 screen with the four colours, the frames given.
GifFile FourColorScreen(std::vector<Frame> frames) {
    // The screen is kept this small so that a whole composition fits in a string such as
    // RGGR/RRRB. Tests that need another size, background or height change the returned file
    // before building it.
    GifFile g;
    g.width = 4;
    g.height = 2;
    g.colors = kFour;
    g.frames = std::move(frames);
    return g;
}

// Values that repeat rarely, so the LZW table fills.
std::vector<int> Noise(size_t count, int colors, uint32_t seed) {
    // The result depends only on count, colors and seed, so a failing case can be repeated
    // exactly.
    std::vector<int> out(count);
    for (int& v : out) {
        // A linear congruential step in unsigned arithmetic, where overflow wraps by definition.
        // The value is taken from the upper 16 bits because the low bits of such a generator
        // repeat after very few steps.
        seed = seed * 1103515245u + 12345u;
        v = static_cast<int>((seed >> 16) % static_cast<uint32_t>(colors));
    }
    return out;
}

// Colour i is (i, 255 - i, seed), so a pixel's red part tells which table entry it came from and
// its blue part which table. For example, entry 170 of Ramp(256, 2) is (170, 85, 2). Neighbouring
// entries differ by 1 in red and in green, a squared distance of 2, which the nearest-colour tests
// count on. The count must stay within 256, as the parts are bytes.
std::vector<Rgb> Ramp(int count, int seed) {
    std::vector<Rgb> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                          static_cast<uint8_t>(seed)});
    }
    return out;
}

// A colour outside the six named ones gives '?', so an unexpected colour spoils the compared
// string instead of passing for a near one.
char Letter(const ColorEntry& c) {
    const struct {
        Rgb rgb;
        char letter;
    } names[] = {{kRed, 'R'},   {kGreen, 'G'}, {kBlue, 'B'},
                 {kWhite, 'W'}, {kBlack, 'K'}, {kYellow, 'Y'}};
    for (const auto& n : names) {
        if (c.red == n.rgb.red && c.green == n.rgb.green && c.blue == n.rgb.blue) {
            return n.letter;
        }
    }
    return '?';
}

// Returns the raw palette index, not a colour. Rows lie rowStep elements apart starting from
// topRow, so the step must be used instead of the width, which may be smaller. Nothing checks x
// and y; callers stay inside the bitmap.
int32_t PixelAt(const mBitmap& bitmap, int x, int y) {
    const BitmapFormat& f = bitmap.format;
    return f.topRow[static_cast<ptrdiff_t>(y) * f.rowStep + x];
}

// The composed screen, rows joined by '/': a letter per colour, '.' for transparent pixels.
std::string Screen(const mImageGIF& image) {
    // Reads frameBitmap, the image's own composed screen, so it works without a target and shows
    // the frame that was composed last.
    const BitmapFormat& f = image.frameBitmap->format;
    std::string out;
    for (int y = 0; y < f.height; ++y) {
        out += y > 0 ? "/" : "";
        for (int x = 0; x < f.width; ++x) {
            const int32_t value = PixelAt(*image.frameBitmap, x, y);
            // The slot is compared before the colour is looked up, because the transparent entry
            // has a palette colour too and would otherwise show as a letter. With a slot of -1 no
            // pixel matches and all are looked up.
            out += value == image.transparentSlot ? '.' : Letter(f.colorTable[value]);
        }
    }
    return out;
}

// Compares the edges one by one. The tests use rectangles whose right and bottom lie just outside
// the area: the single pixel at (1, 0) is {1, 0, 2, 1}.
bool SameRect(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class GifTest : public ::testing::Test {
  protected:
    void SetUp() override { headless::Reset(); }

    void Load(mImageGIF& image, const Bytes& bytes) {
        // The argument is often a temporary, while the image is given only a pointer and a size.
        // The copy in data_ lives as long as the fixture, and so outlasts an image declared in a
        // test body.
        data_.push_back(bytes);
        image.OpenMemory(data_.back().data(), static_cast<int32_t>(data_.back().size()));
    }
    bool LoadAndOpen(mImageGIF& image, const GifFile& g) {
        Load(image, BuildGif(g));
        return image.Open();
    }
    // Every frame's screen, sought in order.
    std::vector<std::string> Screens(mImageGIF& image) {
        std::vector<std::string> out;
        // Going upwards from 0 composes the frames one after another, without replay. The seek
        // tests use the result as the reference for jumps in other orders.
        for (int32_t k = 0; k < image.GetImageInfo().frameCount; ++k) {
            image.SeekFrame(k, 0);
            out.push_back(Screen(image));
        }
        return out;
    }
    std::vector<std::string> ScreensOf(const GifFile& g) {
        mImageGIF image;
        // ASSERT_TRUE cannot be used in a function that returns a value, so a failed open is only
        // recorded here and the test goes on.
        EXPECT_TRUE(LoadAndOpen(image, g));
        return Screens(image);
    }
    std::string WriteTemp(const Bytes& bytes) {
        // The name is the same each time, so a second call overwrites the first file. An image
        // reading from the earlier one must be finished by then, as it is when it goes out of
        // scope at the end of a loop pass.
        const std::string path = testing::TempDir() + "o_gif.gif";
        FILE* out = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        return path;
    }

    // Holds one entry for each Load call, kept until the test ends. Entries are never removed,
    // since an open image may still point into them.
    std::vector<Bytes> data_;
};

// ---- Opening -------------------------------------------------------------------------------

TEST_F(GifTest, OpenReadsTheScreenAndCountsTheFrames) {
    struct Case {
        const char* name;
        const char* version;
        int loopCount;
        int frames;
    };
    const Case cases[] = {
        {"87a, one frame", "GIF87a", -1, 1},
        {"89a looping for ever", "GIF89a", 0, 3},
        {"89a looping three times", "GIF89a", 3, 2},
    };
    for (const Case& c : cases) {
        // The check at the end of the pass expects an empty list, so reports left by an earlier
        // case would be blamed on this one.
        headless::ClearReports();
        GifFile g;
        g.version = c.version;
        g.width = 5;
        g.height = 3;
        g.colors = kFour;
        g.loopCount = c.loopCount;
        for (int k = 0; k < c.frames; ++k) {
            // Values cycle through the four colours, so frame 0 is always red, and the check after
            // Open can tell it from the later frames.
            g.frames.push_back(Solid(0, 0, 5, 3, k % 4));
        }
        mImageGIF image;
        ASSERT_TRUE(LoadAndOpen(image, g)) << c.name;
        const ImageInfo& info = image.GetImageInfo();
        const FrameInfo& frame = image.GetFrameInfo();
        EXPECT_EQ(info.typeTag, kTypeGif) << c.name;
        EXPECT_EQ(info.frameCount, c.frames) << c.name;
        EXPECT_EQ(info.width, 5) << c.name;
        EXPECT_EQ(info.height, 3) << c.name;
        EXPECT_EQ(frame.width, 5) << c.name;
        EXPECT_EQ(frame.height, 3) << c.name;
        EXPECT_EQ(frame.bitsPerPixel, 8) << c.name;
        EXPECT_EQ(frame.planes, 1) << c.name;
        EXPECT_EQ(frame.currentFrame, 0) << c.name;
        EXPECT_EQ(frame.paletteChanged, 1) << c.name;
        ASSERT_NE(frame.palette, nullptr) << c.name;
        // The count must come back as it was given to the builder, including the -1 of the case
        // that is not named as looping.
        EXPECT_EQ(image.loopCount, c.loopCount) << c.name;
        // Frame 0 is composed by Open: colours and delay are there at once.
        EXPECT_EQ(Screen(image), "RRRRR/RRRRR/RRRRR") << c.name;
        EXPECT_EQ(ReportTexts(), std::vector<std::string>{}) << c.name;
    }
}

TEST_F(GifTest, DelaysOfZeroOrOneHundredthAreShownAsTen) {
    struct Case {
        bool control;
        int hundredths;
        int32_t milliseconds;
    };
    // Entry k describes frame k, and the checking loop relies on this by using the frame number as
    // index. The delay of 2 hundredths is the smallest one kept, as 20 ms; a frame without a
    // control block gets the same 100 ms as one with a delay of 0.
    const Case cases[] = {{false, 0, 100}, {true, 0, 100}, {true, 1, 100},
                          {true, 2, 20},   {true, 7, 70},  {true, 500, 5000}};
    GifFile g = FourColorScreen({});
    for (const Case& c : cases) {
        Frame f = Solid(0, 0, 4, 2, 0);
        f.control = c.control;
        f.delay = c.hundredths;
        g.frames.push_back(f);
    }
    mImageGIF image;
    ASSERT_TRUE(LoadAndOpen(image, g));
    for (int32_t k = 0; k < image.GetImageInfo().frameCount; ++k) {
        // FrameInfo describes the current frame only, so each delay can be read only after seeking
        // to its frame.
        image.SeekFrame(k, 0);
        EXPECT_EQ(image.GetFrameInfo().delay, cases[k].milliseconds) << "frame " << k;
    }
}

TEST_F(GifTest, FilesThatAreNoPictureAreRefused) {
    GifFile good = FourColorScreen({Solid(0, 0, 4, 2, 0)});
    const Bytes goodBytes = BuildGif(good);
    GifFile wrongVersion = good;
    wrongVersion.version = "GIF88a";
    GifFile noWidth = good;
    noWidth.width = 0;
    GifFile noHeight = good;
    noHeight.height = 0;
    GifFile tooLarge = good;
    tooLarge.width = 8193;  // 8193 x 8193 pixels are just past the frame limit
    tooLarge.height = 8193;
    GifFile noFrames = good;
    noFrames.frames.clear();
    noFrames.comment = "only a comment";
    // A GIF's signature takes 6 bytes and its screen descriptor 7, so the global table starts at
    // byte 13. Four colours need 12 bytes there, and only 5 are kept.
    Bytes cutTable(goodBytes.begin(), goodBytes.begin() + 13 + 5);
    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        {"another signature", BuildGif(wrongVersion), {"mImageGIF|File type error"}},
        {"a PNG",
         Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 0, 0},
         {"mImageGIF|File type error"}},
        {"cut in the screen descriptor",
         Bytes(goodBytes.begin(), goodBytes.begin() + 9),
         {"mImageGIF|File type error"}},
        {"empty", Bytes{}, {"mImageGIF|File type error"}},
        {"no width", BuildGif(noWidth), {"mImageGIF|File type error"}},
        {"no height", BuildGif(noHeight), {"mImageGIF|File type error"}},
        {"too large", BuildGif(tooLarge), {"mImageGIF|Value out of range:8193 x 8193"}},
        {"global table cut", cutTable, {"mImageGIF|File type error"}},
        {"no frames", BuildGif(noFrames), {"mImageGIF|Bad frame header"}},
    };
    for (const Case& c : cases) {
        headless::ClearReports();
        mImageGIF image;
        Load(image, c.bytes);
        EXPECT_FALSE(image.Open()) << c.name;
        // A refused file must leave the image in its unopened state: no type tag, and -1 from Draw
        // even though a target is set. Draw otherwise returns a frame number, so -1 cannot be
        // mistaken for one.
        EXPECT_EQ(image.GetImageInfo().typeTag, 0u) << c.name;
        EXPECT_EQ(ReportTexts(), c.reports) << c.name;
        mBitmap target(4, 4, 8);
        image.SetTarget(&target);
        EXPECT_EQ(image.Draw(0, 0, nullptr), -1) << c.name;
        // The bitmap is declared after the image and is therefore destroyed first. Taking it out
        // of the image here keeps the image from holding a pointer to a dead bitmap; the other
        // tests with a target end the same way.
        image.SetTarget(nullptr);
    }
}

// ---- LZW -----------------------------------------------------------------------------------

// With one colour table, the composed screen keeps the file's own indices.
TEST_F(GifTest, EveryCodeSizeAndClearPatternDecodes) {
    struct Case {
        const char* name;
        int minimumCodeSize;
        int width, height;
        LzwOptions lzw;
        size_t blockSize;
    };
    // The arguments are, in order: minimum code size, clear code at the start, a clear after so
    // many codes (0 for none), a clear when the table is full, and an end code after the last
    // pixel.
    auto lzw = [](int minimum, bool clearFirst, int clearEvery, bool clearWhenFull, bool end) {
        LzwOptions o;
        o.minimumCodeSize = minimum;
        o.clearFirst = clearFirst;
        o.clearEvery = clearEvery;
        o.clearWhenFull = clearWhenFull;
        o.endCode = end;
        return o;
    };
    // The small 19 x 7 pictures try each code size, and the large ones fill the table of 4096
    // codes. Code size 8 starts adding at 258, so 3838 additions fill it, well within 24000 noisy
    // pixels. With only four colours a code soon covers several pixels, hence the 30000 pixels
    // there. Once the table is full and no clear follows, codes stay 12 bits wide and nothing more
    // is added.
    const Case cases[] = {
        {"code size 2", 2, 19, 7, lzw(2, true, 0, true, true), 255},
        {"code size 3", 3, 19, 7, lzw(3, true, 0, true, true), 255},
        {"code size 4", 4, 19, 7, lzw(4, true, 0, true, true), 255},
        {"code size 5", 5, 19, 7, lzw(5, true, 0, true, true), 255},
        {"code size 6", 6, 19, 7, lzw(6, true, 0, true, true), 255},
        {"code size 7", 7, 19, 7, lzw(7, true, 0, true, true), 255},
        {"code size 8", 8, 19, 7, lzw(8, true, 0, true, true), 255},
        {"growth to 12 bits and a clear when full", 8, 200, 120, lzw(8, true, 0, true, true), 255},
        {"full table without a clear", 8, 200, 120, lzw(8, true, 0, false, true), 255},
        {"full table without a clear, code size 2", 2, 300, 100, lzw(2, true, 0, false, true), 255},
        {"clear codes every few codes", 4, 30, 20, lzw(4, true, 5, true, true), 255},
        {"no clear first", 3, 19, 7, lzw(3, false, 0, true, true), 255},
        {"no end code", 5, 19, 7, lzw(5, true, 0, true, false), 255},
        {"one-byte sub-blocks", 6, 19, 7, lzw(6, true, 9, true, true), 1},
    };
    for (const Case& c : cases) {
        headless::ClearReports();
        // The table has as many colours as the code size can express, so each possible value has
        // its own entry and none is out of range.
        const int colors = 1 << c.minimumCodeSize;
        GifFile g;
        g.width = c.width;
        g.height = c.height;
        g.colors = Ramp(colors, 9);
        Frame f = Solid(0, 0, c.width, c.height, 0);
        f.pixels = Noise(static_cast<size_t>(c.width * c.height), colors, 77);
        f.lzw = c.lzw;
        // The image data is put together by hand: the minimum code size byte, then the codes cut
        // into sub-blocks of the size the case asks for. The pixels stay in the frame as the
        // values the decoder has to give back.
        f.data = Bytes{static_cast<uint8_t>(c.minimumCodeSize)};
        testbytes::Append(f.data, SubBlocks(giftest::EncodeLzw(f.pixels, c.lzw), c.blockSize));
        g.frames = {f};
        mImageGIF image;
        ASSERT_TRUE(LoadAndOpen(image, g)) << c.name;
        image.SeekFrame(0, 0);
        std::vector<int> decoded;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                decoded.push_back(PixelAt(*image.frameBitmap, x, y));
            }
        }
        EXPECT_EQ(decoded, f.pixels) << c.name;
        // The composed palette must hold the file's table in its own order, at its start; this is
        // what allows the raw indices to be compared with the pixels above.
        for (int i = 0; i < colors; ++i) {
            const ColorEntry& entry = image.GetFrameInfo().palette[i];
            EXPECT_TRUE(entry.red == g.colors[i].red && entry.green == g.colors[i].green)
                << c.name << " entry " << i;
        }
        EXPECT_EQ(ReportTexts(), std::vector<std::string>{}) << c.name;
    }
}

TEST_F(GifTest, InterlacedFramesShowTheirRowsInPlace) {
    // GIF stores interlaced rows in four passes: every 8th row from 0, every 8th from 4, every 4th
    // from 2 and every 2nd from 1. Five rows are thus stored as 0, 4, 2, 1, 3. Heights below 5
    // leave some passes without rows, and 17 is the first height with a third row, row 16, in the
    // first pass.
    for (int height = 1; height <= 17; ++height) {
        GifFile g;
        g.width = 3;
        g.height = height;
        g.colors = kFour;
        Frame f = Solid(0, 0, 3, height, 0);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < 3; ++x) {
                f.pixels[static_cast<size_t>(y * 3 + x)] = (y + x) % 4;
            }
        }
        // Both files get the pixels in the order they are shown, and only the flag differs. Equal
        // screens therefore mean that the decoder undid the order of the passes.
        Frame interlaced = f;
        interlaced.interlaced = true;
        g.frames = {f};
        GifFile h = g;
        h.frames = {interlaced};
        EXPECT_EQ(ScreensOf(h), ScreensOf(g)) << height << " rows";
    }
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{});
}

// ---- Composition ---------------------------------------------------------------------------

TEST_F(GifTest, EveryDisposalMethodComposesAsABrowserShows) {
    struct Case {
        const char* name;
        int firstDisposal;
        int secondDisposal;
        std::vector<std::string> screens;
    };
    // Frame 0 paints the screen red, frame 1 two green pixels, frame 2 one blue pixel.
    const Case cases[] = {
        {"none", 0, 0, {"RRRR/RRRR", "RGGR/RRRR", "RGGR/RRRB"}},
        {"leave", 1, 1, {"RRRR/RRRR", "RGGR/RRRR", "RGGR/RRRB"}},
        {"background", 1, 2, {"RRRR/RRRR", "RGGR/RRRR", "R..R/RRRB"}},
        {"previous", 1, 3, {"RRRR/RRRR", "RGGR/RRRR", "RRRR/RRRB"}},
        {"first frame to background", 2, 1, {"RRRR/RRRR", ".GG./....", ".GG./...B"}},
        {"first frame to the empty screen", 3, 1, {"RRRR/RRRR", ".GG./....", ".GG./...B"}},
        {"values 4 to 7 as none", 5, 7, {"RRRR/RRRR", "RGGR/RRRR", "RGGR/RRRB"}},
    };
    // A frame's disposal takes effect just before the next frame is drawn, so its own screen never
    // shows it. In the background case, frame 1's screen is still RGGR/RRRR; its two pixels then
    // turn transparent and frame 2 adds the blue one, giving R..R/RRRB. Method 3 on the first
    // frame goes back to what was there before it, a screen of transparent pixels only.
    for (const Case& c : cases) {
        const GifFile g = FourColorScreen({WithControl(Solid(0, 0, 4, 2, 0), c.firstDisposal),
                                           WithControl(Solid(1, 0, 2, 1, 1), c.secondDisposal),
                                           Solid(3, 1, 1, 1, 2)});
        EXPECT_EQ(ScreensOf(g), c.screens) << c.name;
    }
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{});
}

TEST_F(GifTest, FramesArePlacedOnTheScreenAndClipped) {
    struct Case {
        const char* name;
        Frame frame;
        std::string screen;
    };
    // Parts of the screen that no frame covers stay transparent. A frame that is partly or wholly
    // outside is no damage: the 5 pixels wide one at column 2 shows its first two columns, and the
    // frames outside or without pixels still count as frames. None of them may cause a report.
    const Case cases[] = {
        {"inside", Solid(1, 1, 2, 1, 1), "..../.GG."},
        {"past the right edge", Solid(2, 0, 5, 1, 2), "..BB/...."},
        {"past the bottom", Solid(0, 1, 1, 9, 3), "..../W..."},
        {"wholly outside", Solid(4, 0, 3, 3, 1), "..../...."},
        {"no pixels", Solid(1, 1, 0, 0, 1), "..../...."},
        {"larger than the screen", Solid(0, 0, 9, 9, 2), "BBBB/BBBB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScreensOf(FourColorScreen({c.frame})), std::vector<std::string>{c.screen})
            << c.name;
    }
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{});
}

TEST_F(GifTest, TransparentValuesLeaveWhatIsBelow) {
    // The two frames use different transparent values, 3 and 2. In the second frame, value 2 is
    // plain blue although index 2 is the screen's transparent entry, so the blue pixel at (0, 1)
    // has to get another index. Copying the file's values straight to the screen would show a hole
    // there instead of B.
    Frame second = WithControl(Solid(0, 0, 4, 2, 3), 1, 3);
    second.pixels = {3, 1, 3, 1, 2, 3, 3, 3};
    Frame first = WithControl(Solid(0, 0, 4, 2, 0), 1, 2);
    first.pixels = {0, 2, 0, 2, 0, 0, 0, 0};
    mImageGIF image;
    ASSERT_TRUE(LoadAndOpen(image, FourColorScreen({first, second})));
    // The file's first transparent value keeps its index: it is the screen's transparent one.
    EXPECT_EQ(image.transparentSlot, 2);
    EXPECT_EQ(image.GetFrameInfo().transparentIndex, 2);
    EXPECT_EQ(Screens(image), (std::vector<std::string>{"R.R./RRRR", "RGRG/BRRR"}));
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{});
}

// A local table applies to its own frame only. The pixels drawn before must keep their colours, so
// the composed palette has to hold the colours of the global table and of both local ones at the
// same time.
TEST_F(GifTest, LocalColorTablesShowTheirOwnColors) {
    Frame second = Solid(0, 0, 2, 2, 0);
    second.colors = {kYellow, kBlue, kBlack, kRed};
    second.pixels = {0, 1, 2, 3};
    Frame third = Solid(2, 0, 2, 2, 1);
    third.colors = {kBlack, kWhite};
    // GIF's smallest code size is 2, even for a table of two colours.
    third.lzw.minimumCodeSize = 2;
    mImageGIF image;
    ASSERT_TRUE(LoadAndOpen(image, FourColorScreen({Solid(0, 0, 4, 2, 1), second, third})));
    EXPECT_EQ(Screens(image), (std::vector<std::string>{"GGGG/GGGG", "YBGG/KRGG", "YBWW/KRWW"}));
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{});
}

// 256 colours fill the palette: the transparent entry goes to a colour while no pixel is
// transparent, and is taken back when one is again: an unused entry, or the least used
// colour, whose pixels are then drawn in the colour nearest to it.
TEST_F(GifTest, FullPalettesStayExactAroundTransparency) {
    struct Case {
        const char* name;
        int redrawn;  // the value frame 2 draws at (1, 0), before it goes to the background
        int32_t transparentSlot;
        Rgb at15x15;  // after frame 3
    };
    const Case cases[] = {
        // (1, 0) takes (0, 0)'s colour: the entry of its own colour (254) is left unused.
        {"an entry left unused", 255, 254, Rgb{0, 255, 2}},
        // (1, 0) keeps its colour: every entry is in use; the least used, entry 0 (the pixel
        // at (15, 15)), goes over to its nearest colour, entry 1's.
        {"every entry in use", 254, 0, Rgb{1, 254, 2}},
    };
    for (const Case& c : cases) {
        GifFile g;
        g.width = 16;
        g.height = 16;
        g.colors = Ramp(256, 1);
        // Draws each of the 256 colours exactly once, backwards: pixel i, at (i % 16, i / 16),
        // gets value 255 - i. That leaves no palette entry for transparency, and (15, 15) is the
        // only user of entry 0.
        Frame opaque = WithControl(Solid(0, 0, 16, 16, 0), 1);
        opaque.lzw.minimumCodeSize = 8;
        opaque.colors = Ramp(256, 2);
        for (int i = 0; i < 256; ++i) {
            opaque.pixels[static_cast<size_t>(i)] = 255 - i;
        }
        // Draws one pixel, and its disposal to the background makes that pixel transparent before
        // the last frame. At that moment the full palette has to give up an entry. The redrawn
        // value decides whether one is free: value 255 takes entry 254's only pixel away, while
        // value 254 changes nothing.
        Frame cleared = WithControl(Solid(1, 0, 1, 1, c.redrawn), 2);
        cleared.colors = Ramp(256, 2);
        cleared.lzw.minimumCodeSize = 8;
        // Pixel (5, 5) is number 85, and 255 - 85 is 170. The frame therefore brings no new
        // colour, and it only serves to make the disposal of the frame before it take effect.
        Frame dot = Solid(5, 5, 1, 1, 170);  // the colour already at (5, 5)
        dot.colors = Ramp(256, 2);
        dot.lzw.minimumCodeSize = 8;
        // Frame 0 declares value 7 transparent, so an index is set aside for transparency at
        // first. Frame 1 needs all 256 colours and must take it over.
        g.frames = {WithControl(Solid(0, 0, 16, 16, 0), 1, 7), opaque, cleared, dot};
        mImageGIF image;
        ASSERT_TRUE(LoadAndOpen(image, g)) << c.name;
        const auto colorAt = [&](int x, int y) {
            const ColorEntry e = image.GetFrameInfo().palette[PixelAt(*image.frameBitmap, x, y)];
            return Rgb{e.red, e.green, e.blue};
        };
        image.SeekFrame(1, 0);
        // A slot of -1 says that the palette has no transparent entry at present, which is right
        // only while no pixel of the screen is transparent.
        EXPECT_EQ(image.transparentSlot, -1) << c.name;
        EXPECT_EQ(image.GetFrameInfo().transparentIndex, -1) << c.name;
        for (int i = 0; i < 256; ++i) {
            // Each colour also keeps its own index.
            EXPECT_EQ(PixelAt(*image.frameBitmap, i % 16, i / 16), 255 - i) << c.name;
            EXPECT_EQ(colorAt(i % 16, i / 16).red, 255 - i) << c.name;
            EXPECT_EQ(colorAt(i % 16, i / 16).blue, 2) << c.name;
        }
        image.SeekFrame(3, 0);
        EXPECT_EQ(image.transparentSlot, c.transparentSlot) << c.name;
        EXPECT_EQ(image.GetFrameInfo().transparentIndex, c.transparentSlot) << c.name;
        EXPECT_EQ(PixelAt(*image.frameBitmap, 1, 0), c.transparentSlot) << c.name;
        // Each entry is used once, so the tie for the least used goes to entry 0 when all are in
        // use. Its pixel moves from (0, 255, 2) to (1, 254, 2), a squared distance of 2. With a
        // free entry at hand the corner keeps its exact colour.
        const Rgb corner = colorAt(15, 15);
        EXPECT_TRUE(corner.red == c.at15x15.red && corner.green == c.at15x15.green &&
                    corner.blue == c.at15x15.blue)
            << c.name;
        EXPECT_EQ(colorAt(5, 5).red, 170) << c.name;
        EXPECT_EQ(ReportTexts(), std::vector<std::string>{}) << c.name;
    }
}

// Two tables of 256 colours side by side: with the transparent right half, the first frame
// shows 257 colours, and then 512; what the palette cannot hold is drawn in the nearest colour
// it has.
TEST_F(GifTest, MoreColorsThanThePaletteHoldsShowTheNearest) {
    GifFile g;
    g.width = 32;
    g.height = 16;
    Frame left = Solid(0, 0, 16, 16, 0);
    Frame right = Solid(16, 0, 16, 16, 0);
    for (Frame* f : {&left, &right}) {
        f->lzw.minimumCodeSize = 8;
        for (int i = 0; i < 256; ++i) {
            f->pixels[static_cast<size_t>(i)] = i;
        }
    }
    // The two tables differ only in blue, 0 against 3, so each colour of the right half has a twin
    // on the left at a squared distance of 9.
    left.colors = Ramp(256, 0);
    right.colors = Ramp(256, 3);
    g.frames = {left, right};
    mImageGIF image;
    ASSERT_TRUE(LoadAndOpen(image, g));
    image.SeekFrame(1, 0);
    const ColorEntry* palette = image.GetFrameInfo().palette;
    // Squared distance between the colour shown at a pixel and the one the file asked for; 0 means
    // exact. The colour parts are bytes and are promoted to int, so negative differences cause no
    // trouble.
    const auto distance = [&](int x, int y, int red, int green, int blue) {
        const ColorEntry e = palette[PixelAt(*image.frameBitmap, x, y)];
        return (e.red - red) * (e.red - red) + (e.green - green) * (e.green - green) +
               (e.blue - blue) * (e.blue - blue);
    };
    for (int i = 0; i < 256; ++i) {
        // The nearest colour to (0, 255, 0) in the left table is (1, 254, 0), which is 1 + 1 = 2
        // away.
        const int want = i == 0 ? 2 : 0;  // colour 0 had no room beside the transparent pixels
        EXPECT_EQ(distance(i % 16, i / 16, i, 255 - i, 0), want) << "left " << i;
        // The twin on the left limits the error to 9. The right half's colour 0 has no exact twin
        // on the screen, and the neighbour (1, 254, 0) would be 1 + 1 + 9 = 11 away, so that pixel
        // passes only with a closer entry.
        EXPECT_LE(distance(16 + i % 16, i / 16, i, 255 - i, 3), 9) << "right " << i;
    }
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{});
}

// ---- Damaged data --------------------------------------------------------------------------

TEST_F(GifTest, DamagedFramesShowWhatCanBeDecoded) {
    const LzwOptions plain;
    const Bytes codes = giftest::EncodeLzw({0, 1, 2, 3, 0, 1, 2, 3}, plain);
    // Three-bit codes from the lowest bit: clear (4), 1, then 7, which the table (next 6)
    // does not hold yet.
    Bytes badCode = {2};
    testbytes::Append(badCode, SubBlocks(Bytes{0xCC, 0x01}));
    Bytes earlyEnd = {2};
    testbytes::Append(earlyEnd, SubBlocks(giftest::EncodeLzw({0, 1, 2}, plain)));
    Bytes extra = {2};
    // Eleven values for a frame of eight pixels: the last three must be dropped without a report.
    testbytes::Append(extra,
                      SubBlocks(giftest::EncodeLzw({0, 1, 2, 3, 0, 1, 2, 3, 3, 3, 3}, plain)));
    Bytes codeSize0 = {0};
    testbytes::Append(codeSize0, SubBlocks(codes));
    // Codes start one bit wider than the minimum code size, and GIF allows at most 12 bits, so a
    // size of 12 can never be right.
    Bytes codeSize12 = {12};
    testbytes::Append(codeSize12, SubBlocks(codes));
    Bytes pastTable = {3};
    LzwOptions three;
    three.minimumCodeSize = 3;
    // Code size 3 can express values up to 7, while the screen's table has only four colours.
    // Values 6 and 7, at (2, 0) and (1, 1), show as black; the rest of the frame is drawn as
    // usual, and the two together cause one report.
    testbytes::Append(pastTable, SubBlocks(giftest::EncodeLzw({0, 1, 6, 3, 0, 7, 2, 3}, three)));
    struct Case {
        const char* name;
        Bytes data;
        std::string screen;
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        {"a code not in the table", badCode, "G.../....", {kOutOfRange}},
        {"the end code before the last pixel",
         earlyEnd,
         "RGB./....",
         {"mImageGIF|Value out of range"}},
        {"pixels past the frame", extra, "RGBW/RGBW", {}},
        {"code size 0", codeSize0, "..../....", {"mImageGIF|Bad frame header"}},
        {"code size 12", codeSize12, "..../....", {"mImageGIF|Bad frame header"}},
        {"values past the table", pastTable, "RGKW/RKBW", {"mImageGIF|Value out of range"}},
    };
    for (const Case& c : cases) {
        headless::ClearReports();
        Frame f = Solid(0, 0, 4, 2, 0);
        f.data = c.data;
        mImageGIF image;
        ASSERT_TRUE(LoadAndOpen(image, FourColorScreen({f}))) << c.name;
        // Frame 0's damage is said where the frame is first drawn, not by Open.
        EXPECT_EQ(ReportTexts(), std::vector<std::string>{}) << c.name;
        // Draw works without a target: it returns the frame number, and it is the call that brings
        // out what was found wrong in frame 0.
        EXPECT_EQ(image.Draw(0, 0, nullptr), 0) << c.name;
        EXPECT_EQ(Screen(image), c.screen) << c.name;
        EXPECT_EQ(ReportTexts(), c.reports) << c.name;
    }
}

TEST_F(GifTest, DataEndingInsideAFrameIsDamageOfThatFrame) {
    const GifFile g = FourColorScreen({Solid(0, 0, 4, 2, 0), Solid(0, 0, 4, 2, 1)});
    const Bytes whole = BuildGif(g);
    // Both files begin with the same header and first frame, so the shorter one without its
    // trailer byte ends exactly where the second frame begins in the longer one.
    const size_t secondStart = BuildGif(FourColorScreen({Solid(0, 0, 4, 2, 0)})).size() - 1;
    struct Case {
        const char* name;
        size_t cut;  // bytes kept
        int frames;
        std::vector<std::string> openReports;
        std::vector<std::string> secondReports;
    };
    // A file that ends where a block could begin counts as complete. Cutting 4 bytes takes the
    // trailer, the block terminator and the last two bytes of codes: the frame still counts, and
    // the damage is reported when it is composed. Keeping 5 of the image descriptor's 10 bytes
    // leaves no usable frame, so Open reports it and counts one frame.
    const Case cases[] = {
        {"no trailer", whole.size() - 1, 2, {}, {}},
        {"inside the second frame's pixels",
         whole.size() - 4,
         2,
         {},
         {"mImageGIF|File read error"}},
        {"inside the second frame's descriptor",
         secondStart + 5,
         1,
         {"mImageGIF|File read error"},
         {}},
        {"after the first frame", secondStart, 1, {}, {}},
    };
    for (const Case& c : cases) {
        headless::ClearReports();
        mImageGIF image;
        Load(image, Bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(c.cut)));
        ASSERT_TRUE(image.Open()) << c.name;
        EXPECT_EQ(image.GetImageInfo().frameCount, c.frames) << c.name;
        EXPECT_EQ(ReportTexts(), c.openReports) << c.name;
        // Separates what Open reported from what composing the last counted frame reports.
        headless::ClearReports();
        image.SeekFrame(c.frames - 1, 0);
        EXPECT_EQ(ReportTexts(), c.frames == 2 ? c.secondReports : std::vector<std::string>{})
            << c.name;
    }
}

TEST_F(GifTest, AnUnknownBlockEndsTheFile) {
    Bytes bytes = BuildGif(FourColorScreen({Solid(0, 0, 4, 2, 0), Solid(0, 0, 4, 2, 1)}));
    const Bytes first = BuildGif(FourColorScreen({Solid(0, 0, 4, 2, 0)}));
    // Puts the byte between the two frames, where a block type is expected. Zero is none of GIF's
    // block types, so the reader stops there: the intact second frame is not counted, but Open
    // still succeeds with the first.
    bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(first.size() - 1), 0x00);
    mImageGIF image;
    Load(image, bytes);
    ASSERT_TRUE(image.Open());
    EXPECT_EQ(image.GetImageInfo().frameCount, 1);
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{"mImageGIF|Bad chunk type"});
}

TEST_F(GifTest, DamageIsReportedOnceNotAgainWhenSeekingReplaysIt) {
    Frame damaged = Solid(0, 0, 4, 2, 1);
    damaged.data = {2};
    // Three values for eight pixels, so the codes end early. The five pixels left over keep the
    // red of the frame before, which gives GGGR/RRRR.
    testbytes::Append(damaged.data, SubBlocks(giftest::EncodeLzw({1, 1, 1}, LzwOptions{})));
    mImageGIF image;
    ASSERT_TRUE(
        LoadAndOpen(image, FourColorScreen({Solid(0, 0, 4, 2, 0), damaged, Solid(0, 0, 1, 1, 2)})));
    image.SeekFrame(1, 0);
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{kOutOfRange});
    headless::ClearReports();
    image.SeekFrame(0, 0);
    // Going from frame 0 to frame 2 decodes the damaged frame again, and so does the step back to
    // 1 after it. Neither may repeat the report.
    image.SeekFrame(2, 0);
    image.SeekFrame(1, 0);
    EXPECT_EQ(Screen(image), "GGGR/RRRR");
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{});
}

// ---- Seeking -------------------------------------------------------------------------------

TEST_F(GifTest, SeekingBackwardsReplaysFromTheFirstFrame) {
    const GifFile g =
        FourColorScreen({WithControl(Solid(0, 0, 4, 2, 0), 1), WithControl(Solid(1, 0, 2, 2, 1), 3),
                         WithControl(Solid(0, 1, 2, 1, 2), 2), Solid(3, 0, 1, 2, 3)});
    const std::vector<std::string> inOrder = ScreensOf(g);
    // Frame 1 is undone to the red screen before frame 2 draws its blue pair. That pair turns
    // transparent before frame 3 draws the white column, hence RRRW/..RW. A frame wrongly kept, or
    // undone twice, during a replay would change one of these strings.
    ASSERT_EQ(inOrder,
              (std::vector<std::string>{"RRRR/RRRR", "RGGR/RGGR", "RRRR/BBRR", "RRRW/..RW"}));
    mImageGIF image;
    ASSERT_TRUE(LoadAndOpen(image, g));
    // The order mixes jumps forward, jumps back, single steps and a seek to the frame already
    // shown. Going back needs a replay from frame 0, since the screen no longer holds the pixels
    // that later frames painted over or cleared.
    for (int32_t k : {3, 1, 2, 0, 3, 2, 2, 1}) {
        EXPECT_EQ(image.SeekFrame(k, 0), k);
        EXPECT_EQ(Screen(image), inOrder[static_cast<size_t>(k)]) << "frame " << k;
        EXPECT_EQ(image.lastDecoded, k);
    }
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{});
}

TEST_F(GifTest, SeekModesAndWhatChanged) {
    const GifFile g = FourColorScreen({WithControl(Solid(0, 0, 4, 2, 0), 1),
                                       WithControl(Solid(1, 0, 1, 1, 1), 2), Solid(3, 1, 1, 1, 2)});
    mImageGIF image;
    ASSERT_TRUE(LoadAndOpen(image, g));
    const Rect whole{0, 0, 4, 2};
    EXPECT_TRUE(SameRect(image.GetFrameInfo().changedRect, whole));
    // The second argument chooses the starting point: 0 counts from the first frame, 1 from the
    // current one and 2 back from the frame count. SeekFrame(1, 2) with three frames is thus frame
    // 3 - 1 = 2.
    EXPECT_EQ(image.SeekFrame(1, 1), 1);
    EXPECT_TRUE(SameRect(image.GetFrameInfo().changedRect, (Rect{1, 0, 2, 1})));
    // The frame before went back to the background: its place changed too.
    EXPECT_EQ(image.SeekFrame(1, 2), 2);
    // The rectangle joins the cleared pixel {1, 0, 2, 1} and the new one {3, 1, 4, 2} into {1, 0,
    // 4, 2}.
    EXPECT_TRUE(SameRect(image.GetFrameInfo().changedRect, (Rect{1, 0, 4, 2})));
    EXPECT_EQ(image.SeekFrame(0, 0), 0);
    EXPECT_TRUE(SameRect(image.GetFrameInfo().changedRect, whole));
    // Jumping over frame 1 gives the whole screen, not just the places that frames 1 and 2 touch.
    EXPECT_EQ(image.SeekFrame(2, 0), 2);
    EXPECT_TRUE(SameRect(image.GetFrameInfo().changedRect, whole));
    // Outside the animation nothing changes.
    for (const auto& request : {std::pair<int, int>{3, 0}, {-1, 0}, {5, 1}, {0, 2}, {4, 2}}) {
        EXPECT_EQ(image.SeekFrame(request.first, request.second), 2);
        EXPECT_EQ(image.lastDecoded, 2);
    }
}

TEST_F(GifTest, AutoAdvanceStepsAndStopsAtTheLastFrame) {
    mImageGIF image;
    ASSERT_TRUE(LoadAndOpen(image, FourColorScreen({Solid(0, 0, 4, 2, 0), Solid(0, 0, 4, 2, 1),
                                                    Solid(0, 0, 4, 2, 2)})));
    image.SetAutoAdvance(true);
    mBitmap target(4, 2, 8);
    image.SetTarget(&target);
    // The first Draw shows frame 0 and does not step past it; each later one moves on by one
    // frame. At the last frame it stays there and does not start over.
    EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
    EXPECT_EQ(image.Draw(0, 0, nullptr), 1);
    EXPECT_EQ(image.Draw(0, 0, nullptr), 2);
    EXPECT_EQ(image.Draw(0, 0, nullptr), 2);
    image.SetTarget(nullptr);
}

// ---- Drawing -------------------------------------------------------------------------------

TEST_F(GifTest, DrawingKeepsTheTargetUnderTransparentPixelsWhenAsked) {
    GifFile g = FourColorScreen({Solid(1, 0, 2, 2, 1)});
    g.background = 2;  // blue: what transparent pixels show when drawn opaque
    mImageGIF image;
    ASSERT_TRUE(LoadAndOpen(image, g));
    const int32_t key = image.transparentSlot;
    // The slot is used as a palette index on the next line, so a slot of -1 must stop the test
    // here.
    ASSERT_GE(key, 0);
    EXPECT_EQ(Letter(image.GetFrameInfo().palette[key]), 'B');
    struct Case {
        const char* name;
        bool transparent;
        int32_t x, y;
        const Rect* clip;
        std::vector<int32_t> row0, row1;
    };
    const Rect clip{0, 0, 3, 3};
    // The target holds 9 wherever nothing is drawn, and its fifth column lies outside the 4 pixels
    // wide screen. In the last case the green pixels land in columns 2 and 3 of row 1. The clip is
    // in target coordinates and ends before column 3, so only column 2 is drawn, and the screen's
    // second row falls below the target.
    const Case cases[] = {
        {"opaque", false, 0, 0, nullptr, {key, 1, 1, key, 9}, {key, 1, 1, key, 9}},
        {"transparent", true, 0, 0, nullptr, {9, 1, 1, 9, 9}, {9, 1, 1, 9, 9}},
        {"placed and clipped", true, 1, 1, &clip, {9, 9, 9, 9, 9}, {9, 9, 1, 9, 9}},
    };
    for (const Case& c : cases) {
        mBitmap target(5, 2, 8);
        const Rect all{0, 0, 5, 2};
        target.FillRects(9, &all, 1);
        image.SetTransparent(c.transparent);
        image.SetTarget(&target);
        EXPECT_EQ(image.Draw(c.x, c.y, c.clip), 0) << c.name;
        std::vector<int32_t> row0, row1;
        for (int x = 0; x < 5; ++x) {
            row0.push_back(PixelAt(target, x, 0));
            row1.push_back(PixelAt(target, x, 1));
        }
        EXPECT_EQ(row0, c.row0) << c.name;
        EXPECT_EQ(row1, c.row1) << c.name;
        image.SetTarget(nullptr);
    }
}

TEST_F(GifTest, AnOpaqueAnimationIsDrawnWholeAndAChosenKeyIsHonoured) {
    mImageGIF image;
    ASSERT_TRUE(LoadAndOpen(image, FourColorScreen({Solid(0, 0, 4, 2, 3)})));
    // The file's four colours take indices 0 to 3, and the transparent entry is the next one.
    EXPECT_EQ(image.transparentSlot, 4);  // kept for transparent pixels, none shown
    image.SetTransparent(true);
    mBitmap target(4, 2, 8);
    const Rect all{0, 0, 4, 2};
    target.FillRects(9, &all, 1);
    image.SetTarget(&target);
    image.Draw(0, 0, nullptr);
    EXPECT_EQ(PixelAt(target, 2, 1), 3);
    // A key chosen by the user is used instead, whatever the file says.
    target.FillRects(9, &all, 1);
    // The screen is filled with value 3, so making 3 the key leaves the target untouched and its 9
    // stays.
    image.SetTransparentColour(3);
    image.Draw(0, 0, nullptr);
    EXPECT_EQ(PixelAt(target, 2, 1), 9);
    EXPECT_EQ(image.GetFrameInfo().transparentIndex, 3);
    image.SetTarget(nullptr);
}

TEST_F(GifTest, RemappedDrawsTranslateIntoTheTargetPalette) {
    mImageGIF image;
    Frame f = Solid(0, 0, 4, 1, 0);
    // One pixel for each colour of the global table, so the drawn row shows directly where each
    // index was mapped to.
    f.pixels = {0, 1, 2, 3};
    GifFile g = FourColorScreen({f});
    g.height = 1;
    ASSERT_TRUE(LoadAndOpen(image, g));
    mBitmap target(4, 1, 8);
    picturetest::SetPrimaryColors(target);  // black, red, green, blue, white
    image.SetTarget(&target);
    image.SetRemap(true);
    EXPECT_EQ(image.GetFrameInfo().paletteChanged, 0);
    // The translation is built from the target's palette, so the target and its colours have to be
    // set before this call, and the drawing has to come after it. Red is index 0 in the file and 1
    // in the target, and so on up to white, 3 to 4.
    image.MatchPalette();
    image.Draw(0, 0, nullptr);
    EXPECT_EQ((std::vector<int32_t>{PixelAt(target, 0, 0), PixelAt(target, 1, 0),
                                    PixelAt(target, 2, 0), PixelAt(target, 3, 0)}),
              (std::vector<int32_t>{1, 2, 3, 4}));
    image.SetTarget(nullptr);
}

TEST_F(GifTest, FrameBitmapsCarryTheComposedPaletteAndTheirTransparency) {
    struct Case {
        const char* name;
        GifFile file;
        bool transparent;
    };
    const Case cases[] = {
        {"with transparent pixels", FourColorScreen({Solid(1, 0, 2, 2, 1)}), true},
        {"opaque", FourColorScreen({Solid(0, 0, 4, 2, 2)}), false},
    };
    for (const Case& c : cases) {
        mImageGIF image;
        ASSERT_TRUE(LoadAndOpen(image, c.file)) << c.name;
        mBitmap stage(8, 8, 8);
        image.SetTarget(&stage);
        image.SetTransparent(true);
        // The caller owns the returned bitmap and deletes it below; its use count of 0 shows that
        // the image keeps no hold on it. The call must also leave the image's own target and that
        // target's single use as they were.
        mBitmap* frame = image.CreateFrameBitmap(false);
        ASSERT_NE(frame, nullptr) << c.name;
        EXPECT_EQ(frame->useCount, 0) << c.name;
        EXPECT_EQ(image.target, &stage) << c.name;
        EXPECT_EQ(stage.useCount, 1) << c.name;
        EXPECT_EQ(frame->format.width, 4) << c.name;
        EXPECT_EQ(frame->format.height, 2) << c.name;
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 4; ++x) {
                EXPECT_EQ(PixelAt(*frame, x, y), PixelAt(*image.frameBitmap, x, y)) << c.name;
            }
        }
        for (int i = 0; i < 256; ++i) {
            EXPECT_EQ(Letter(frame->format.colorTable[i]), Letter(image.GetFrameInfo().palette[i]))
                << c.name << " entry " << i;
        }
        // Transparent drawing is switched on in both cases, so the flag has to depend on whether
        // the frame really shows transparent pixels.
        EXPECT_EQ((frame->format.blitFlags & kBlitTransparent) != 0, c.transparent) << c.name;
        if (c.transparent) {
            // Pixels are 8 bits deep, so only the low byte of the transparent value is compared
            // with the slot.
            EXPECT_EQ(static_cast<int32_t>(frame->format.transparentValue & 0xFF),
                      image.transparentSlot)
                << c.name;
        }
        delete frame;
        image.SetTarget(nullptr);
    }
}

TEST_F(GifTest, PaletteChangesAreSignalledWhenFramesBringColors) {
    Frame local = Solid(0, 0, 1, 1, 0);
    // Neither colour is in the global table, so drawing the frame's yellow pixel needs a new
    // palette entry.
    local.colors = {kYellow, kBlack};
    mImageGIF image;
    ASSERT_TRUE(
        LoadAndOpen(image, FourColorScreen({Solid(0, 0, 4, 2, 0), Solid(0, 0, 2, 1, 1), local})));
    mBitmap target(4, 2, 8);
    image.SetTarget(&target);
    // Open leaves paletteChanged at 1, and drawing to a target clears it. Without this Draw the
    // checks below could not tell a new signal from the first one.
    image.Draw(0, 0, nullptr);
    EXPECT_EQ(image.GetFrameInfo().paletteChanged, 0);
    image.SeekFrame(1, 0);  // the global table's colours: nothing new
    EXPECT_EQ(image.GetFrameInfo().paletteChanged, 0);
    image.SeekFrame(2, 0);
    EXPECT_EQ(image.GetFrameInfo().paletteChanged, 1);
    image.Draw(0, 0, nullptr);
    EXPECT_EQ(image.GetFrameInfo().paletteChanged, 0);
    image.SetTarget(nullptr);
}

TEST_F(GifTest, SetTargetRefusesOtherDepths) {
    mImageGIF image;
    ASSERT_TRUE(LoadAndOpen(image, FourColorScreen({Solid(0, 0, 4, 2, 0)})));
    mBitmap deep(4, 2, 24);
    // The composed screen is 8 bits deep, and a 24-bit target is refused with a report. The image
    // stays usable: the Draw below still returns frame 0.
    EXPECT_FALSE(image.SetTarget(&deep));
    EXPECT_EQ(ReportTexts(),
              std::vector<std::string>{"mImageGIF|Bitmap error:Bitmap wrong format"});
    EXPECT_EQ(image.Draw(0, 0, nullptr), 0);  // composed, drawn nowhere
    image.SetTarget(nullptr);
    EXPECT_EQ(image.WriteHeader(), 0);
    EXPECT_EQ(image.WriteFrame(0, 0, 0), 0);
}

// A refill brings the bytes one buffer further on to where a block's size byte lay: with
// zeros there, a size looked at again after the refill would end the block early. Every
// alignment of the blocks to the buffer is tried.
TEST_F(GifTest, BlocksStraddlingARefillReadAsInMemory) {
    GifFile g;
    g.width = 30;
    g.height = 30;
    g.colors = Ramp(256, 4);
    Frame noisy = Solid(0, 0, 30, 30, 0);
    noisy.lzw.minimumCodeSize = 8;
    noisy.pixels = Noise(900, 256, 5);
    Bytes zeros;  // an application extension of zero bytes, after the frame
    // The extension introducer, the application label and the length of the identifier, which must
    // be 11 bytes long, as the text below is. A reader skips an application extension it does not
    // know, so the picture stays the same.
    testbytes::Append(zeros, Bytes{0x21, 0xFF, 11});
    for (char c : std::string("ORRELINTEST")) {
        zeros.push_back(static_cast<uint8_t>(c));
    }
    testbytes::Append(zeros, SubBlocks(Bytes(1200, 0)));
    // The comment comes before the frames, so its length shifts all that follows. Steps of 7 over
    // a little more than 512 bytes move the blocks through the buffer in 75 positions.
    for (int pad = 1; pad < 520; pad += 7) {
        g.comment = std::string(static_cast<size_t>(pad), 'p');
        g.frames = {noisy, Solid(3, 3, 2, 2, 1)};
        Bytes bytes = BuildGif(g);
        // Counts back from the end over the trailer byte and the second frame, which gives the
        // place between the two frames. It is worked out anew in each pass because the comment
        // moves it.
        const size_t second = bytes.size() - 1 - giftest::FrameBytes(g.frames[1]).size();
        bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(second), zeros.begin(), zeros.end());
        mImageGIF fromMemory;
        Load(fromMemory, bytes);
        ASSERT_TRUE(fromMemory.Open());
        mImageGIF fromDisk;
        // Set before the file is opened, so that all reading, the header included, goes through
        // the small buffers.
        fromDisk.SetBufferSizes(512, 256);
        const std::string path = WriteTemp(bytes);
        ASSERT_TRUE(fromDisk.OpenFile(path.c_str()));
        ASSERT_TRUE(fromDisk.Open()) << "pad " << pad;
        EXPECT_EQ(fromDisk.GetImageInfo().frameCount, 2) << "pad " << pad;
        EXPECT_EQ(Screens(fromDisk), Screens(fromMemory)) << "pad " << pad;
    }
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{});
}

// From a disk file read through the smallest buffers, blocks and sub-blocks straddle refills.
TEST_F(GifTest, DiskFileWithSmallBuffersReadsLikeMemory) {
    GifFile g;
    g.width = 40;
    g.height = 30;
    g.colors = Ramp(256, 5);
    g.loopCount = 0;
    // A sub-block holds at most 255 bytes, so this text needs three: 255, 255 and 190.
    g.comment = std::string(700, 'c');
    for (int k = 0; k < 4; ++k) {
        // The four frames differ in place, size and disposal method (0 to 3). Frame 2 also has a
        // transparent value and frame 1 is interlaced, so these paths are all read through the
        // small buffers as well.
        Frame f = WithControl(Solid(k, k, 40 - k, 30 - k, 0), k % 4, k == 2 ? 5 : -1, 3);
        f.lzw.minimumCodeSize = 8;
        f.pixels = Noise(static_cast<size_t>(f.width * f.height), 256, 11u + k);
        f.interlaced = k == 1;
        g.frames.push_back(f);
    }
    const std::vector<std::string> fromMemory = ScreensOf(g);
    mImageGIF fromDisk;
    fromDisk.SetBufferSizes(512, 256);
    const std::string path = WriteTemp(BuildGif(g));
    ASSERT_TRUE(fromDisk.OpenFile(path.c_str()));
    ASSERT_TRUE(fromDisk.Open());
    EXPECT_EQ(fromDisk.GetImageInfo().frameCount, 4);
    EXPECT_EQ(Screens(fromDisk), fromMemory);
    // After the last frame the read position is near the end of the file, so this seek has to go
    // back in the file and read the first two frames again.
    fromDisk.SeekFrame(1, 0);
    EXPECT_EQ(Screen(fromDisk), fromMemory[1]);
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{});
}

}  // namespace
