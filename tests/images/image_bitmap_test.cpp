/*
 * Checks how a set of frames is built from a text definition and then sought, drawn and shown by a
 * sprite. Small BMP, PCX, FLIC and AVI files are generated from pixel formulas and written to the
 * temp directory before each test. A test reads a definition that names them, then compares frame
 * records and drawn pixels with the same formulas, so no stored reference pictures are needed. The
 * list of reported errors is compared too, and it grows within a test, so loops over cases clear
 * it first. Drawing needs a target attached, and the tests detach it again before its bitmap goes
 * away.
 */
#include "images/image_bitmap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/file.h"
#include "flic_builder.h"
#include "flic_rows.h"
#include "picture_builders.h"
#include "platform/headless/headless.h"
#include "stage/director.h"
#include "stage/script.h"
#include "stage/sprite_image.h"
#include "tests/stage/stage_test_support.h"
#include "tests/support/byte_writers.h"
#include "tests/support/rect_text.h"

namespace {

using picturetest::Bytes;
using picturetest::ReportTexts;

bool SameRect(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// The commas of Rect{...} sit inside the call's parentheses, so the preprocessor doesn't take them
// for separators of EXPECT_TRUE. A failure prints only the expression, not the four numbers, which
// is why loops around it add a SCOPED_TRACE.
#define EXPECT_RECT(r, l, t, rr, b) EXPECT_TRUE(SameRect((r), Rect{l, t, rr, b}))

using PixelRule = std::function<uint8_t(int32_t x, int32_t y)>;

// The 64 x 32 BMP picture: every pixel different from its neighbours, none 0.
uint8_t BmpPixel(int32_t x, int32_t y) {
    // Gives 1 to 250. A step right adds 7 and a step down 13, modulo 250: (0, 0) is 1, (1, 0) is
    // 8, (2, 0) is 15 and (0, 1) is 14. A cut that is off by one pixel therefore shows up as wrong
    // values.
    return static_cast<uint8_t>(1 + (x * 7 + y * 13) % 250);
}
// The 12 x 10 PCX picture.
uint8_t PcxPixel(int32_t x, int32_t y) {
    // Runs from 100 at (0, 0) to 201 at (11, 9). The last row reaches 192 and more, values that
    // PCX run-length coding can't store as plain bytes because they would read as run counts, so
    // the escape is covered as well.
    return static_cast<uint8_t>(100 + x + 10 * y);
}
// Frame f of the 4 x 3 animation. Frame 2 repeats frame 1: its record has no chunks.
uint8_t FlicPixel(int32_t frame, int32_t x, int32_t y) {
    // Frame f holds 10 * shown + 1 to 10 * shown + 12, so the same pixel differs by 10 between
    // neighbouring distinct frames. The largest value is 52, in frame 4, which stays inside the 64
    // colours that the fixture defines.
    const int32_t shown = frame == 2 ? 1 : frame;
    return static_cast<uint8_t>(10 * shown + x + 4 * y + 1);
}

// Counts the frames to be shown. The file holds one record more, the ring frame, and a reader that
// counted it would give 6.
constexpr int32_t kFlicFrames = 5;
// Goes into the file's speed field and comes back unchanged as the time of each frame record.
constexpr int32_t kFlicDelay = 40;

// Lists the frame row by row from the top, the order the run-length chunk builder is handed
// together with the 4 x 3 size. Frame 0 gives 1 to 12.
std::vector<uint8_t> FlicPicture(int32_t frame) {
    std::vector<uint8_t> pixels;
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            pixels.push_back(FlicPixel(frame, x, y));
        }
    }
    return pixels;
}

Bytes BmpFixture() {
    picturetest::BmpFile b;
    b.width = 64;
    b.height = 32;
    for (int i = 0; i < 256; ++i) {
        // The first member alone already differs for each i, so no two of the 256 colours are
        // equal. The remapping test relies on this: with duplicates, a colour could match more
        // than one index.
        b.colors.push_back(ColorEntry{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                      static_cast<uint8_t>(i / 2), 0});
    }
    for (int32_t y = 0; y < 32; ++y) {
        Bytes row;
        for (int32_t x = 0; x < 64; ++x) {
            row.push_back(BmpPixel(x, y));
        }
        b.rows.push_back(row);
    }
    return picturetest::BuildBmp(b);
}

Bytes PcxFixture() {
    picturetest::PcxFile p;
    // The PCX limits are inclusive: 11 and 9 mean 12 columns and 10 rows. Twelve bytes per line is
    // exactly the width, so the decoded lines carry no padding.
    p.xMax = 11;
    p.yMax = 9;
    p.bytesPerLine = 12;
    for (int32_t y = 0; y < 10; ++y) {
        Bytes line;
        for (int32_t x = 0; x < 12; ++x) {
            line.push_back(PcxPixel(x, y));
        }
        // Each line is coded on its own, so no run reaches over the end of a line.
        const Bytes coded = picturetest::Encode(line);
        p.encoded.insert(p.encoded.end(), coded.begin(), coded.end());
    }
    p.endPalette = true;
    for (int i = 0; i < 256; ++i) {
        // The first member is blue, as the test that expects blue 248 for entry 7 shows: 255 - 7 =
        // 248. The colours also differ from those of the BMP, so a palette taken from the wrong
        // picture is noticed.
        p.endColors.push_back(
            ColorEntry{static_cast<uint8_t>(255 - i), 0, static_cast<uint8_t>(i), 0});
    }
    return picturetest::BuildPcx(p);
}

Bytes FlicFixture() {
    flictest::FlicFile f;
    f.width = 4;
    f.height = 3;
    f.speed = kFlicDelay;
    // Three bytes per colour in the order red, green, blue, unlike ColorEntry, which starts with
    // blue. Entry 5 becomes 20, 10, 250.
    std::vector<uint8_t> colors;
    for (int i = 0; i < 64; ++i) {
        colors.insert(colors.end(), {static_cast<uint8_t>(i * 4), static_cast<uint8_t>(i * 2),
                                     static_cast<uint8_t>(255 - i)});
    }
    // Only this first record carries colours. The later frames must inherit them, which the check
    // on frame 3's colour table confirms.
    f.frames.push_back(
        {flictest::Color256(0, colors), flictest::RunLengthOf(FlicPicture(0), 4, 3)});
    // Each later record repaints the whole picture, except record 2, which is empty. A reader must
    // still count it as a frame and show frame 1's pixels for it.
    for (int32_t frame = 1; frame < kFlicFrames; ++frame) {
        if (frame == 2) {
            f.frames.push_back({});  // nothing changes
        } else {
            f.frames.push_back({flictest::RunLengthOf(FlicPicture(frame), 4, 3)});
        }
    }
    // Takes the animation from its last frame back to frame 0 when it is played in a loop. It
    // isn't a picture of its own and must not turn up in the set.
    f.frames.push_back({flictest::RunLengthOf(FlicPicture(0), 4, 3)});  // the ring frame
    return flictest::Build(f);
}

// A movie of kMovieFrames frames of 4 x 3 run-length pictures, each one colour all over, no
// index and no sound.
constexpr int32_t kMovieFrames = 3;
// In milliseconds: the header gets 50 * 1000 microseconds per frame, and the stream's rate of 20
// over a scale of 1 gives the same 1000 / 20 = 50.
constexpr int32_t kMovieDelay = 50;

// Gives 5, 6 and 7, all below the 16 colours of the movie's colour table.
uint8_t MoviePixel(int32_t frame) {
    return static_cast<uint8_t>(5 + frame);
}

// Builds the RIFF tree from the inside out: header structures first, then the lists that wrap
// them, because each chunk's size is known only once its contents are complete. The fields follow
// the standard AVI layout, so their order and widths must not change.
Bytes AviFixture() {
    testbytes::Writer avih;
    avih.U32(kMovieDelay * 1000).U32(0).U32(0).U32(0);  // no index
    // Total frames, initial frames, one stream, buffer size, then the picture size of 4 x 3 and
    // the reserved bytes.
    avih.U32(kMovieFrames).U32(0).U32(1).U32(0).U32(4).U32(3).Zeros(16);
    testbytes::Writer strh;
    strh.Tag("vids").Tag("MRLE").U32(0).U32(0).U32(0);
    // Scale 1 and rate 20 make 20 frames a second. The length counts frames, so it must equal
    // kMovieFrames just as the main header's total does.
    strh.U32(1).U32(20).U32(0).U32(kMovieFrames).U32(0).U32(0xFFFFFFFF).U32(0);
    strh.U16(0).U16(0).U16(4).U16(3);
    testbytes::Writer strf;
    // A 40-byte bitmap header for 4 x 3 at 8 bits with compression 1, the run-length form. The 16
    // near the end is the number of colours used and must match the entries that the loop below
    // appends.
    strf.U32(40).U32(4).U32(3).U16(1).U16(8).U32(1).Zeros(12).U32(16).U32(0);
    for (int i = 0; i < 16; ++i) {
        strf.U8(static_cast<uint32_t>(i * 16)).U8(static_cast<uint32_t>(i)).U8(255 - i).U8(0);
    }
    using testbytes::Chunk;
    using testbytes::Join;
    using testbytes::List;
    const Bytes strl = Join({Chunk("strh", strh.bytes), Chunk("strf", strf.bytes)});
    const Bytes hdrl = Join({Chunk("avih", avih.bytes), List("strl", strl)});
    testbytes::Writer movi;
    for (int32_t f = 0; f < kMovieFrames; ++f) {
        testbytes::Writer rle;
        for (int line = 0; line < 3; ++line) {
            // All the rows of a frame are alike, so the expected picture is simply twelve equal
            // bytes, and the bottom-up row order of the format doesn't matter here. Each frame
            // takes 3 * 4 + 2 = 14 bytes.
            rle.U8(4).U8(MoviePixel(f)).U8(0).U8(0);  // a run of four, then the line's end
        }
        rle.U8(0).U8(1);  // the picture's end
        movi.Raw(Chunk("00dc", rle.bytes));
    }
    return testbytes::Riff("AVI ", Join({List("hdrl", hdrl), List("movi", movi.bytes)}));
}

// Supplies fresh picture files for each test, plus helpers to read a definition, draw a frame and
// compute the pixels it should have. The four path members are spliced into definition texts as
// the argument of FILE.
class ImageSetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Comes first so that reports and other headless state left by an earlier test don't leak
        // into this one. Many tests compare the complete list of reports, where a single leftover
        // would fail them.
        headless::Reset();
        bmp = Write("imageset_picture.bmp", BmpFixture());
        pcx = Write("imageset_page.pcx", PcxFixture());
        flc = Write("imageset_movie.flc", FlicFixture());
        avi = Write("imageset_clip.avi", AviFixture());
    }

    // Writes the bytes to a file in the temp directory, replacing one of the same name, and
    // returns its path. Binary mode keeps line ends and picture bytes unaltered. The path is
    // returned even when the file couldn't be opened: the failure is recorded, but the test runs
    // on.
    static std::string Write(const std::string& name, const Bytes& bytes) {
        const std::string path = ::testing::TempDir() + name;
        FILE* out = std::fopen(path.c_str(), "wb");
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so can't be used
        // in a function that returns a string.
        EXPECT_NE(out, nullptr);
        if (out != nullptr) {
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
        return path;
    }
    // Uses one fixed name, so each call overwrites the previous definition. A path from an earlier
    // call then leads to the newer text.
    static std::string WriteText(const std::string& text) {
        return Write("imageset_definition.txt", Bytes(text.begin(), text.end()));
    }

    // Reads the definition from a disk file.
    static bool Read(mImageBitmap& set, const std::string& text) {
        // The definition is closed before returning, as the next call writes to the same file. The
        // result is that of ReadImageSet. Failing to open the definition is recorded separately
        // and doesn't end the test.
        mFile definition;
        EXPECT_TRUE(definition.OpenFile(WriteText(text).c_str()));
        const bool result = set.ReadImageSet(&definition);
        definition.Close();
        return result;
    }

    // Frame `frame` drawn at (0, 0) into a bitmap of its size that starts out all 0xEE.
    static Bytes Drawn(mImageBitmap& set, int32_t frame) {
        // Seeking comes before the canvas is made, because the canvas takes its size from
        // frameInfo, which describes the current frame. The set is left on this frame, so a caller
        // that cares about the position must seek again.
        set.SeekFrame(frame, 0);
        mBitmap canvas(set.frameInfo.width, set.frameInfo.height, 8);
        picturetest::Fill(canvas, 0xEE);
        set.SetTarget(&canvas);
        set.Draw(0, 0, nullptr);
        // The canvas is local. Detaching it keeps the set from holding a pointer to a bitmap that
        // no longer exists.
        set.SetTarget(nullptr);
        return picturetest::Pixels(canvas);
    }

    // The pixels of rect under rule, row by row.
    static Bytes Cut(const PixelRule& rule, const Rect& rect) {
        // Right and bottom are exclusive, as in all the rectangles here: {10, 4, 18, 9} gives 8 *
        // 5 = 40 bytes. The order matches that of the pixels Drawn returns, so the two can be
        // compared directly.
        Bytes out;
        for (int32_t y = rect.top; y < rect.bottom; ++y) {
            for (int32_t x = rect.left; x < rect.right; ++x) {
                out.push_back(rule(x, y));
            }
        }
        return out;
    }

    static std::vector<Rect> SourceRects(const mImageBitmap& set) {
        std::vector<Rect> out;
        for (int32_t i = 0; i < set.imageInfo.frameCount; ++i) {
            out.push_back(set.FrameRecord(i)->sourceRect);
        }
        return out;
    }

    std::string bmp;
    std::string pcx;
    std::string flc;
    std::string avi;
};

void ExpectRects(const std::vector<Rect>& actual, const std::vector<Rect>& expected) {
    // Must be fatal, since the loop indexes expected with actual's size. It leaves only this
    // helper: a caller that loops over cases goes on with the next one.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_TRUE(SameRect(actual[i], expected[i]))
            << "frame " << i << ": " << actual[i].left << "," << actual[i].top << ","
            << actual[i].right << "," << actual[i].bottom;
    }
}

// ---- The set before any definition -------------------------------------------------------

TEST_F(ImageSetTest, NewSetIsTaggedButEmpty) {
    mImageBitmap set;
    EXPECT_EQ(set.imageInfo.typeTag, kTypeBitmapSet);
    EXPECT_EQ(set.imageInfo.frameCount, 0);
    EXPECT_EQ(set.frameInfo.currentFrame, -1);
    EXPECT_TRUE(set.Open());
    // With a target attached, the -1 from Draw can only come from the set having no frames. A
    // missing target gives -1 as well and would hide that.
    mBitmap canvas(4, 4, 8);
    set.SetTarget(&canvas);
    EXPECT_EQ(set.Draw(0, 0, nullptr), -1);
    EXPECT_EQ(set.SeekFrame(0, 0), -1);
    set.SetTarget(nullptr);
    EXPECT_EQ(set.WriteHeader(), 0);
    EXPECT_EQ(set.WriteFrame(0, 0, 0), 0);
    EXPECT_EQ(ReportTexts(),
              (std::vector<std::string>{"mImageBitmap|Not implemented:WriteHeader()",
                                        "mImageBitmap|Not implemented:WriteFrame()"}));
}

// ---- FILE and END ----------------------------------------------------------------------

TEST_F(ImageSetTest, FileOfAnAnimationAddsEveryFrameWhole) {
    // With no RECT, TILE or SOURCEFRAME after it, FILE adds the frames of its source whole once
    // END is reached: five records here, although the file holds six with the ring frame.
    mImageBitmap set;
    ASSERT_TRUE(Read(set, "FILE " + flc + "\nEND\n"));
    ASSERT_EQ(set.imageInfo.frameCount, kFlicFrames);
    EXPECT_EQ(set.imageInfo.width, 4);
    EXPECT_EQ(set.imageInfo.height, 3);
    for (int32_t f = 0; f < kFlicFrames; ++f) {
        SCOPED_TRACE(testing::Message() << "frame " << f);
        const ImageSetFrame* record = set.FrameRecord(f);
        EXPECT_RECT(record->sourceRect, 0, 0, 4, 3);
        EXPECT_EQ(record->time, static_cast<uint32_t>(kFlicDelay)) << f;
        EXPECT_EQ(record->originX, 0);
        // The unchanged frame 2 keeps its place, counted as wholly changed.
        EXPECT_RECT(record->deltaRect, 0, 0, 4, 3);
        EXPECT_EQ(Drawn(set, f),
                  Cut([f](int32_t x, int32_t y) { return FlicPixel(f, x, y); }, Rect{0, 0, 4, 3}))
            << "frame " << f;
    }
    // Each frame has its own bitmap, with the animation's colours.
    EXPECT_NE(set.FrameRecord(0)->bitmap, set.FrameRecord(1)->bitmap);
    // A count of 1 means the record is the only holder. Tiles cut from one picture share a bitmap
    // instead and raise its count.
    EXPECT_EQ(set.FrameRecord(1)->bitmap->useCount, 1);
    // Entry 5 was written as 5 * 4, 5 * 2 and 255 - 5. Frame 3 has no colour chunk of its own, so
    // these values were carried over from frame 0.
    const ColorEntry c = set.FrameRecord(3)->bitmap->GetColorTable()[5];
    EXPECT_EQ(c.red, 20);
    EXPECT_EQ(c.green, 10);
    EXPECT_EQ(c.blue, 250);
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{});
}

TEST_F(ImageSetTest, FilePathsUpToThePathLimitLoadAndLongerOnesAreReported) {
    // A name that takes the path to 220 characters, well past a short line's worth.
    const size_t room = 220 - ::testing::TempDir().size() - 4;
    const std::string longPath = Write(std::string(room, 'n') + ".bmp", BmpFixture());
    ASSERT_EQ(longPath.size(), 220u);
    mImageBitmap set;
    ASSERT_TRUE(Read(set, "FILE " + longPath + "\nEND\n"));
    EXPECT_EQ(set.imageInfo.frameCount, 1);
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{});

    // Past the limit nothing is cut and opened: the line is reported and the set reads on.
    const std::string tooLong = ::testing::TempDir() + std::string(300, 'n') + ".bmp";
    mImageBitmap refused;
    // The overlong path is never created on disk. The single frame comes from the second FILE
    // line, and the only report is about the length, not about a failed opening.
    ASSERT_TRUE(Read(refused, "FILE " + tooLong + "\nFILE " + bmp + "\nEND\n"));
    EXPECT_EQ(refused.imageInfo.frameCount, 1);
    // The first 25 characters are "mFile|Value out of range:", and the report then quotes the
    // first 40 characters of the line: "FILE " and 35 characters of the path.
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{
                                 ("mFile|Value out of range:FILE " + tooLong).substr(0, 25 + 40)});
}

TEST_F(ImageSetTest, FileOfAMovieAddsEveryFrameWithTheMoviesDelay) {
    mImageBitmap set;
    // The definition has no TIME line, so the 50 checked below comes from the movie's own headers.
    ASSERT_TRUE(Read(set, "FILE " + avi + "\nEND\n"));
    ASSERT_EQ(set.imageInfo.frameCount, kMovieFrames);
    for (int32_t f = 0; f < kMovieFrames; ++f) {
        EXPECT_EQ(set.FrameRecord(f)->time, static_cast<uint32_t>(kMovieDelay)) << f;
        EXPECT_EQ(Drawn(set, f), Bytes(12, MoviePixel(f))) << "frame " << f;
    }
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{});
}

TEST_F(ImageSetTest, EndOfTextCountsAsEndAndLaterLinesAreNotRead) {
    mImageBitmap atEnd;
    // The whole picture is added when the text runs out, just as END would add it.
    EXPECT_TRUE(Read(atEnd, "FILE " + bmp));  // no line end at all
    EXPECT_EQ(atEnd.imageInfo.frameCount, 1);

    mImageBitmap stopped;
    EXPECT_TRUE(Read(stopped, "FILE " + bmp + "\nEND\nRECT 0,0,4,4\n"));
    EXPECT_EQ(stopped.imageInfo.frameCount, 1);
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{});
}

TEST_F(ImageSetTest, ValuesWrittenAfterFileApplyToItsFirstFrameOnly) {
    // The later frames take time, origin and delta from the animation itself.
    mImageBitmap set;
    // FILE leaves its frames pending, so lines that follow can still change the first of them. The
    // delta lies within the 4 x 3 frame and is therefore kept as written, without clipping.
    ASSERT_TRUE(Read(set, "FILE " + flc + "\nTIME 100\nORIGIN 2,1\nDELTA 1,1,3,2\nEND\n"));
    ASSERT_EQ(set.imageInfo.frameCount, kFlicFrames);
    EXPECT_EQ(set.FrameRecord(0)->time, 100u);
    EXPECT_EQ(set.FrameRecord(0)->originX, 2);
    EXPECT_EQ(set.FrameRecord(0)->originY, 1);
    EXPECT_RECT(set.FrameRecord(0)->deltaRect, 1, 1, 3, 2);
    EXPECT_EQ(set.FrameRecord(1)->time, static_cast<uint32_t>(kFlicDelay));
    EXPECT_EQ(set.FrameRecord(1)->originX, 0);
    EXPECT_RECT(set.FrameRecord(1)->deltaRect, 0, 0, 4, 3);
}

TEST_F(ImageSetTest, FramesCutFromSeveralPicturesDrawTheirOwnPixels) {
    mImageBitmap set;
    // Each FILE is followed by a different way to cut it, and each cut replaces the whole frame
    // that FILE alone would add. The leading comment holds a RECT on purpose: taken as a keyword
    // it would stop the reading, as no source is open yet.
    ASSERT_TRUE(Read(set,
                     "// a comment line: RECT 9,9,9,9\n"
                     "FILE " +
                         bmp +
                         "\n"
                         "RECT 10,4,18,9\n"
                         "FILE " +
                         pcx +
                         "\n"
                         "TILE 6,5\n"
                         "FILE " +
                         flc +
                         "\n"
                         "SOURCEFRAME 3\n"
                         "END\n"));
    // 1 rectangle, 4 tiles, 1 animation frame.
    ASSERT_EQ(set.imageInfo.frameCount, 6);
    // The set's size is the largest width and the largest height among its frames, here 8 x 5, 6 x
    // 5 and 4 x 3.
    EXPECT_EQ(set.imageInfo.width, 8);
    EXPECT_EQ(set.imageInfo.height, 5);
    EXPECT_EQ(Drawn(set, 0), Cut(BmpPixel, Rect{10, 4, 18, 9}));
    // Tiles run left to right, then down. 12 / 6 = 2 columns and 10 / 5 = 2 rows make the four
    // that occupy frames 1 to 4.
    const Rect tiles[] = {{0, 0, 6, 5}, {6, 0, 12, 5}, {0, 5, 6, 10}, {6, 5, 12, 10}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Drawn(set, 1 + i), Cut(PcxPixel, tiles[i])) << "tile " << i;
    }
    EXPECT_EQ(Drawn(set, 5),
              Cut([](int32_t x, int32_t y) { return FlicPixel(3, x, y); }, Rect{0, 0, 4, 3}));
    // The palette shown is that of the current frame's picture.
    set.SeekFrame(1, 0);
    EXPECT_EQ(set.frameInfo.palette, set.FrameRecord(1)->bitmap->GetColorTable());
    // Entry 7 of the PCX palette has blue 255 - 7 = 248. The BMP has 7 there, so a palette still
    // belonging to frame 0's picture would fail.
    EXPECT_EQ(set.frameInfo.palette[7].blue, 248);
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{});
}

// ---- TILE -------------------------------------------------------------------------------

TEST_F(ImageSetTest, TilesCoverThePictureInRowOrderWithoutCrossingItsEdges) {
    struct Case {
        const char* tile;
        std::vector<Rect> frames;
    };
    // Only complete tiles count: 64 / 16 = 4 by 32 / 16 = 2 gives eight, while 20 x 20 gives three
    // columns up to 60 and a single row. A tile larger than the picture in either direction gives
    // no frame at all, not even the whole picture, and it isn't reported as an error.
    const std::vector<Case> cases = {
        {"16,16",
         {{0, 0, 16, 16},
          {16, 0, 32, 16},
          {32, 0, 48, 16},
          {48, 0, 64, 16},
          {0, 16, 16, 32},
          {16, 16, 32, 32},
          {32, 16, 48, 32},
          {48, 16, 64, 32}}},
        // The second row would end at 40, below the picture's 32 rows.
        {"20,20", {{0, 0, 20, 20}, {20, 0, 40, 20}, {40, 0, 60, 20}}},
        {"64,32", {{0, 0, 64, 32}}},
        {"65,1", {}},
        {"30, 40", {}},
    };
    for (const Case& c : cases) {
        mImageBitmap set;
        EXPECT_TRUE(Read(set, "FILE " + bmp + "\nTILE " + c.tile + "\n")) << c.tile;
        ExpectRects(SourceRects(set), c.frames);
    }
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{});
}

TEST_F(ImageSetTest, TilesTakeTheCurrentOriginAndTimeAndAWholeDelta) {
    mImageBitmap set;
    // The DELTA line is there to be ignored: tiles record themselves as wholly changed, in
    // coordinates of the tile and not of the picture, hence 0,0,32,32 for both.
    ASSERT_TRUE(Read(set, "FILE " + bmp + "\nORIGIN 8,-8\nTIME 70\nDELTA 1,1,2,2\nTILE 32,32\n"));
    ASSERT_EQ(set.imageInfo.frameCount, 2);
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        const ImageSetFrame* record = set.FrameRecord(i);
        EXPECT_EQ(record->originX, 8);
        EXPECT_EQ(record->originY, -8);
        EXPECT_EQ(record->time, 70u);
        EXPECT_RECT(record->deltaRect, 0, 0, 32, 32);
    }
    // One picture, one bitmap, shared by both tiles.
    EXPECT_EQ(set.FrameRecord(0)->bitmap, set.FrameRecord(1)->bitmap);
    EXPECT_EQ(set.FrameRecord(0)->bitmap->useCount, 2);
    EXPECT_EQ(Drawn(set, 1), Cut(BmpPixel, Rect{32, 0, 64, 32}));
}

TEST_F(ImageSetTest, TileSizesBelowOneAreReportedAndAddNothing) {
    struct Case {
        const char* tile;
        const char* report;
    };
    // A lone width counts as missing only because no TILE line has set a height before it. Zero
    // and negative sizes are told apart from missing ones by their report.
    const std::vector<Case> cases = {
        {"", "mImageBitmap|Missing parameter:TILE"},
        {"16", "mImageBitmap|Missing parameter:TILE"},
        {"0,16", "mImageBitmap|Value out of range:TILE"},
        {"16,-4", "mImageBitmap|Value out of range:TILE"},
    };
    for (const Case& c : cases) {
        headless::ClearReports();
        mImageBitmap set;
        // Reading goes on: the RECT after the bad line is still added.
        EXPECT_TRUE(Read(set, "FILE " + bmp + "\nTILE " + c.tile + "\nRECT 0,0,4,4\n")) << c.tile;
        // The one frame is the RECT's. The refused TILE line adds neither tiles nor the whole
        // picture.
        EXPECT_EQ(set.imageInfo.frameCount, 1) << c.tile;
        EXPECT_EQ(ReportTexts(), std::vector<std::string>{c.report}) << c.tile;
    }
    // A missing height keeps the one of the previous TILE line.
    headless::ClearReports();
    mImageBitmap set;
    // The second TILE gives just the width 32 and takes the height 32 from the line before, so it
    // cuts two tiles after the first line's one.
    EXPECT_TRUE(Read(set, "FILE " + bmp + "\nTILE 64,32\nTILE 32\n"));
    ExpectRects(SourceRects(set), {{0, 0, 64, 32}, {0, 0, 32, 32}, {32, 0, 64, 32}});
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{});
}

// ---- RECT -------------------------------------------------------------------------------

TEST_F(ImageSetTest, RectanglesAreClippedToThePictureAndKeepUnwrittenSides) {
    struct Case {
        const char* lines;  // RECT lines after the FILE line
        std::vector<Rect> frames;
        std::vector<std::string> reports;
    };
    const std::string bad = "mImageBitmap|Bad rectangle";
    // Clipping comes before the check for emptiness: 70..80 is cut at 64 and leaves nothing, as
    // does a rectangle with equal sides. Numbers are taken until one can't be read. In "1, 2 ,3,4"
    // the blank before the comma ends the line after 2, so right and bottom keep 64 and 32.
    // Unwritten sides come from the previous RECT of the same source, or from the whole picture.
    const std::vector<Case> cases = {
        {"RECT -5,-5,10,10\n", {{0, 0, 10, 10}}, {}},
        {"RECT 60,30,99,99\n", {{60, 30, 64, 32}}, {}},
        {"RECT 70,0,80,10\n", {}, {bad}},
        {"RECT 8,8,8,20\n", {}, {bad}},
        // Only left and top are given: right and bottom stay the whole picture's.
        {"RECT 10,10\n", {{10, 10, 64, 32}}, {}},
        {"RECT 0,0,8,8\nRECT 4,4\n", {{0, 0, 8, 8}, {4, 4, 8, 8}}, {}},
        // Blanks may precede a number, not a comma.
        {"RECT 1, 2 ,3,4\n", {{1, 2, 64, 32}}, {}},
        {"RECT x\n", {{0, 0, 64, 32}}, {}},
        // A bad rectangle leaves the frame out and reading goes on.
        {"RECT 70,0,80,10\nRECT 0,0,2,2\n", {{0, 0, 2, 2}}, {bad}},
    };
    for (const Case& c : cases) {
        headless::ClearReports();
        mImageBitmap set;
        EXPECT_TRUE(Read(set, "FILE " + bmp + "\n" + c.lines)) << c.lines;
        // For a rejected rectangle the expected list is empty: the whole picture isn't added in
        // its place.
        ExpectRects(SourceRects(set), c.frames);
        EXPECT_EQ(ReportTexts(), c.reports) << c.lines;
    }
}

TEST_F(ImageSetTest, DeltaRectanglesAreClippedToTheFrame) {
    struct Case {
        const char* delta;
        Rect expected;
        bool added;
    };
    // The frame cut below is 8 x 6, and delta rectangles count from its corner, not the picture's.
    // "2,2" keeps the picture's 64 and 32 as right and bottom, which are then clipped to 8 and 6.
    // A delta starting at 8 lies just past the frame and is empty, so the frame itself is left out
    // with a report.
    const std::vector<Case> cases = {
        {"1,2,3,4", {1, 2, 3, 4}, true},  {"-3,-3,100,100", {0, 0, 8, 6}, true},
        {"2,2", {2, 2, 8, 6}, true},  // right and bottom from the FILE: the whole picture
        {"8,0,9,6", {0, 0, 0, 0}, false}, {"3,3,3,5", {0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "DELTA " << c.delta);
        headless::ClearReports();
        mImageBitmap set;
        EXPECT_TRUE(Read(set, "FILE " + bmp + "\nDELTA " + c.delta + "\nRECT 10,10,18,16\n"));
        ASSERT_EQ(set.imageInfo.frameCount, c.added ? 1 : 0);
        if (c.added) {
            EXPECT_RECT(set.FrameRecord(0)->deltaRect, c.expected.left, c.expected.top,
                        c.expected.right, c.expected.bottom);
            EXPECT_EQ(ReportTexts(), std::vector<std::string>{}) << c.delta;
        } else {
            EXPECT_EQ(ReportTexts(), std::vector<std::string>{"mImageBitmap|Bad rectangle"})
                << c.delta;
        }
    }
}

TEST_F(ImageSetTest, TimeOriginAndDeltaApplyToTheFramesAddedAfterThem) {
    mImageBitmap set;
    // Values persist from line to line. ORIGIN 7 changes only the x offset and leaves y at 4, TIME
    // x has no number and changes nothing, and an equals sign after TIME is accepted. Origins too
    // large for 32 bits stop at the nearest limit instead of wrapping round.
    ASSERT_TRUE(Read(set, "TIME 25\nFILE " + bmp +
                              "\nRECT 0,0,4,4\nTIME 250\nORIGIN 3,4\n"
                              "RECT 4,0,8,4\nTIME = -1\nORIGIN 7\nRECT 8,0,12,4\nTIME x\n"
                              "ORIGIN 99999999999,-99999999999\nRECT 12,0,16,4\n"));
    ASSERT_EQ(set.imageInfo.frameCount, 4);
    // A BMP has no delay of its own, so the time before the FILE line stays.
    EXPECT_EQ(set.FrameRecord(0)->time, 25u);
    EXPECT_EQ(set.FrameRecord(1)->time, 250u);
    EXPECT_EQ(set.FrameRecord(1)->originX, 3);
    EXPECT_EQ(set.FrameRecord(1)->originY, 4);
    // As the C library reads "%lu": a minus sign counts modulo 2^32.
    EXPECT_EQ(set.FrameRecord(2)->time, 4294967295u);
    EXPECT_EQ(set.FrameRecord(2)->originX, 7);
    EXPECT_EQ(set.FrameRecord(2)->originY, 4);
    EXPECT_EQ(set.FrameRecord(3)->time, 4294967295u);
    EXPECT_EQ(set.FrameRecord(3)->originX, INT32_MAX);
    EXPECT_EQ(set.FrameRecord(3)->originY, INT32_MIN);
    // The origin is the frame's offset within the image; the delay is held in 31 bits.
    set.SeekFrame(1, 0);
    EXPECT_EQ(set.frameInfo.offsetX, 3);
    EXPECT_EQ(set.frameInfo.offsetY, 4);
    EXPECT_EQ(set.frameInfo.delay, 250);
    set.SeekFrame(2, 0);
    EXPECT_EQ(set.frameInfo.delay, INT32_MAX);
}

// ---- SOURCEFRAME ------------------------------------------------------------------------

TEST_F(ImageSetTest, SourceFramesPickSingleFramesOfTheSource) {
    mImageBitmap set;
    // Frames are picked out of order, so the reader has to go back from 3 to 1. The line without a
    // number adds another frame, it doesn't merely repeat the selection.
    ASSERT_TRUE(Read(set, "FILE " + flc +
                              "\nSOURCEFRAME 3\nSOURCEFRAME 1\nTIME 9\n"
                              "SOURCEFRAME\nEND\n"));
    // Frames 3 and 1, then 1 again: without a number the last one is taken again.
    ASSERT_EQ(set.imageInfo.frameCount, 3);
    const int32_t picked[] = {3, 1, 1};
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t f = picked[i];
        EXPECT_EQ(Drawn(set, i),
                  Cut([f](int32_t x, int32_t y) { return FlicPixel(f, x, y); }, Rect{0, 0, 4, 3}))
            << "frame " << i;
    }
    // The delay of the source frame wins over the TIME line before it.
    EXPECT_EQ(set.FrameRecord(2)->time, static_cast<uint32_t>(kFlicDelay));
}

// A 4 x 3 animation whose frames 1, 2 and 3 each repaint one row (0, 1, 2) with 50 + the
// frame number: frame n differs from frame n - 1 in one row only.
Bytes RowByRowFlic() {
    flictest::FlicFile f;
    f.width = 4;
    f.height = 3;
    f.speed = kFlicDelay;
    // The first picture uses values 1 to 12, so a row filled with 51, 52 or 53 differs from it in
    // every pixel. The last record is the ring frame, which leaves frames 0 to 3 to pick from.
    f.frames = {{flictest::RunLengthOf(FlicPicture(0), 4, 3)},
                {flictest::FillRow(0, 51, 4)},
                {flictest::FillRow(1, 52, 4)},
                {flictest::FillRow(2, 53, 4)},
                {flictest::RunLengthOf(FlicPicture(0), 4, 3)}};
    return flictest::Build(f);
}

// Played in a loop, each frame's changed rectangle covers every pixel that differs from the
// frame shown before it, also on the way round to the first frame.
TEST_F(ImageSetTest, SourceFramesReportWhatChangedFromTheSetsPreviousFrame) {
    const std::string rows = Write("imageset_rows.flc", RowByRowFlic());
    // The first list skips frame 2: from 1 to 3 both row 1 and row 2 change, though the file's
    // record for frame 3 touches row 2 only. The second runs backwards, so rows return to their
    // earlier content. The third follows the file, but on the way round from 3 to 1 rows 1 and 2
    // both change back. Copying the file's own changes would miss pixels in such steps.
    const char* const definitions[] = {
        "SOURCEFRAME 1\nSOURCEFRAME 3\nEND\n",
        "SOURCEFRAME 3\nSOURCEFRAME 2\nSOURCEFRAME 1\nEND\n",
        "SOURCEFRAME 1\nSOURCEFRAME 2\nSOURCEFRAME 3\nEND\n",
    };
    for (const char* definition : definitions) {
        SCOPED_TRACE(definition);
        mImageBitmap set;
        ASSERT_TRUE(Read(set, "FILE " + rows + "\n" + definition));
        const int32_t count = set.imageInfo.frameCount;
        ASSERT_GE(count, 2);
        std::vector<Bytes> pictures;
        for (int32_t f = 0; f < count; ++f) {
            // The pictures are collected first, since Drawn moves the current frame and would
            // disturb the walk below.
            pictures.push_back(Drawn(set, f));
        }
        set.SeekFrame(0, 0);
        // Two full rounds from frame 0. With three frames, step 3 goes from 2 to 0, and so does
        // step 6, so the way round is checked twice.
        for (int32_t step = 1; step <= 2 * count; ++step) {
            const int32_t shown = (step - 1) % count;
            const int32_t next = step % count;
            // Although the position is absolute, moving to the following frame, or from the last
            // to the first, counts as a step on by one, and changedRect is then the recorded
            // delta.
            set.SeekFrame(next, 0);
            const Rect changed = set.frameInfo.changedRect;
            for (int32_t y = 0; y < 3; ++y) {
                for (int32_t x = 0; x < 4; ++x) {
                    const size_t i = static_cast<size_t>(y) * 4 + x;
                    const bool inside = x >= changed.left && x < changed.right &&
                                        y >= changed.top && y < changed.bottom;
                    // Checks one direction only: a pixel that differs must lie inside the
                    // rectangle. A rectangle larger than necessary passes.
                    EXPECT_TRUE(inside || pictures[shown][i] == pictures[next][i])
                        << "frame " << shown << " to " << next << ": (" << x << ", " << y
                        << ") changed outside the changed rectangle";
                }
            }
        }
    }
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{});
}

TEST_F(ImageSetTest, SourceFrameThenRectCutsFromThatFrame) {
    mImageBitmap set;
    // Two frames, not three: SOURCEFRAME 4 makes a whole frame that the RECT then replaces, and
    // SOURCEFRAME 9 adds frame 4 whole.
    ASSERT_TRUE(Read(set, "FILE " + flc + "\nSOURCEFRAME 4\nRECT 1,1,3,3\nSOURCEFRAME 9\nEND\n"));
    // The RECT replaces the whole frame; frame 9 does not exist, so the source stays on 4.
    ASSERT_EQ(set.imageInfo.frameCount, 2);
    EXPECT_EQ(Drawn(set, 0),
              Cut([](int32_t x, int32_t y) { return FlicPixel(4, x, y); }, Rect{1, 1, 3, 3}));
    EXPECT_EQ(Drawn(set, 1),
              Cut([](int32_t x, int32_t y) { return FlicPixel(4, x, y); }, Rect{0, 0, 4, 3}));
}

// ---- Errors -----------------------------------------------------------------------------

TEST_F(ImageSetTest, KeywordsNeedingASourceStopTheReading) {
    struct Case {
        std::string text;
        bool result;
        int32_t frames;
        std::vector<std::string> reports;
    };
    const std::string missing = ::testing::TempDir() + "imageset_missing.bmp";
    // A BMP file must begin with the letters BM. This one exists and opens, so it fails later than
    // the missing file does and is reported by a different class.
    const std::string broken = Write("imageset_broken.bmp", Bytes{'N', 'O', 0, 0});
    // An unusable FILE doesn't fail the reading by itself, as the last case shows. What ends it
    // with false is a RECT, TILE or SOURCEFRAME while no source is open. In the case with two RECT
    // lines after x.png, the single RECT report shows that nothing is read past the first of them.
    const std::vector<Case> cases = {
        {"RECT 0,0,4,4\n", false, 0, {"mImageBitmap|File type error:RECT"}},
        {"TILE 4,4\n", false, 0, {"mImageBitmap|File type error:TILE"}},
        {"SOURCEFRAME 1\n", false, 0, {"mImageBitmap|File type error:SOURCEFRAME"}},
        {"FILE picture.png\nRECT 0,0,4,4\n",
         false,
         0,
         {"mImageBitmap|File type error:PNG", "mImageBitmap|File type error:RECT"}},
        {"FILE " + missing + "\nTILE 4,4\n",
         false,
         0,
         {"mFile|File open error:" + missing, "mImageBitmap|File type error:TILE"}},
        {"FILE " + broken + "\nRECT 0,0,4,4\n",
         false,
         0,
         {"mImageBMP|File type error:not a BM file", "mImageBitmap|File type error:RECT"}},
        // Frames added so far stay; the unusable FILE ended the earlier source.
        {"FILE " + bmp + "\nRECT 0,0,4,4\nFILE x.png\nRECT 0,0,4,4\nRECT 0,0,2,2\n",
         false,
         1,
         {"mImageBitmap|File type error:PNG", "mImageBitmap|File type error:RECT"}},
        // An unusable FILE line is skipped: the next one is used.
        {"FILE x.tga\nFILE " + bmp + "\nEND\n", true, 1, {"mImageBitmap|File type error:TGA"}},
    };
    for (const Case& c : cases) {
        headless::ClearReports();
        mImageBitmap set;
        EXPECT_EQ(Read(set, c.text), c.result) << c.text;
        EXPECT_EQ(set.imageInfo.frameCount, c.frames) << c.text;
        EXPECT_EQ(ReportTexts(), c.reports) << c.text;
    }
}

TEST_F(ImageSetTest, ClosedDefinitionFileIsRefused) {
    mImageBitmap set;
    mFile closed;
    // Both a file that was never opened and a null pointer give false without any report.
    EXPECT_FALSE(set.ReadImageSet(&closed));
    EXPECT_FALSE(set.ReadImageSet(nullptr));
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{});
}

TEST_F(ImageSetTest, RecordThatCannotBeAllocatedIsOutOfMemory) {
    mImageBitmap set;
    mBitmap* picture = new mBitmap(8, 8, 8);
    // The picture is handed over here: its use count of 1 is the set's, so the test doesn't delete
    // it.
    ASSERT_TRUE(set.AddFrame(picture, nullptr, 0, 0, 10, nullptr));
    // Set up after the picture and the first record exist, so that the failure hits the second
    // AddFrame.
    headless::FailAllocation(1);
    EXPECT_FALSE(set.AddFrame(picture, nullptr, 0, 0, 10, nullptr));
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{"mImageBitmap|Out of memory"});
    // The failed call leaves all as it was: one record, one use of the picture, and frame 0 still
    // current.
    EXPECT_EQ(set.imageInfo.frameCount, 1);
    EXPECT_EQ(picture->useCount, 1);
    EXPECT_EQ(set.frameInfo.currentFrame, 0);
}

TEST_F(ImageSetTest, ReadingKeepsNoStorageBeyondTheFramesAndTheSetFreesThem) {
    // Taken before the inner scope, whose end destroys both sets. The comparison after the scope
    // then covers what they held as well as what the reading used.
    const int64_t before = headless::LiveBlocks();
    {
        mImageBitmap set;
        // The FILE frame 0 bitmap no frame takes, the bitmaps of the SOURCEFRAME lines, the
        // bitmap of a FILE whose frames are left out: none may outlive the reading.
        ASSERT_TRUE(Read(set, "FILE " + flc +
                                  "\nSOURCEFRAME 1\nSOURCEFRAME 2\nRECT 0,0,2,2\n"
                                  "FILE " +
                                  bmp + "\nRECT 90,90,99,99\nFILE " + pcx + "\nEND\n"));
        // One whole animation frame, the RECT cut from source frame 2, and the whole PCX. The BMP
        // adds nothing, because its only RECT lies outside the picture.
        ASSERT_EQ(set.imageInfo.frameCount, 3);
        EXPECT_EQ(set.FrameRecord(0)->bitmap->useCount, 1);
        EXPECT_EQ(set.FrameRecord(1)->bitmap->useCount, 1);
        mImageBitmap empty;
        ASSERT_TRUE(Read(empty, "FILE " + flc + "\nSOURCEFRAME 1\nRECT 9,9,9,9\nEND\n"));
        EXPECT_EQ(empty.imageInfo.frameCount, 0);
        // What is still allocated belongs to the three frames: emptying the set frees all.
        const int64_t held = headless::LiveBlocks() - before;
        EXPECT_GT(held, 0);
    }
    EXPECT_EQ(headless::LiveBlocks(), before);
}

// ---- Drawing and frame selection --------------------------------------------------------

TEST_F(ImageSetTest, DrawPlacesTheFrameClippedToClipAndTarget) {
    mImageBitmap set;
    // The frame is 6 x 4 and comes from (20, 10) of the picture, away from the corner, so a
    // mistake between source and target coordinates shows in the values.
    ASSERT_TRUE(Read(set, "FILE " + bmp + "\nRECT 20,10,26,14\n"));
    mBitmap stage(10, -8, 8);  // top-down rows
    struct Case {
        int32_t x, y;
        Rect clip;
    };
    // The inverted clip 6,6,2,2 must act as empty. At INT32_MAX - 2 the frame's right edge, six
    // further on, is beyond int32_t. A sum that wrapped would put it on the wrong side of the
    // stage, and the expected result is an untouched stage.
    const std::vector<Case> cases = {
        {2, 3, {0, 0, 10, 8}},    // inside
        {-3, -2, {0, 0, 10, 8}},  // across the top-left corner
        {7, 6, {0, 0, 10, 8}},    // across the bottom-right corner
        {2, 2, {3, 3, 6, 5}},     // clip inside the frame
        {2, 2, {-5, -5, 50, 50}},
        {2, 2, {6, 6, 2, 2}},  // empty clip
        {INT32_MAX - 2, 1, {0, 0, 10, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.x << "," << c.y << ", clip " << c.clip);
        picturetest::Fill(stage, 0xEE);
        set.SetTarget(&stage);
        // Draw returns the index of the frame drawn, here 0, even if clipping leaves no pixel.
        // Only the lack of a target or of frames gives -1.
        EXPECT_EQ(set.Draw(c.x, c.y, &c.clip), 0);
        set.SetTarget(nullptr);
        for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 10; ++x) {
                const int64_t fx = int64_t{x} - c.x;
                const int64_t fy = int64_t{y} - c.y;
                const bool inFrame = fx >= 0 && fx < 6 && fy >= 0 && fy < 4;
                const bool inClip =
                    x >= c.clip.left && x < c.clip.right && y >= c.clip.top && y < c.clip.bottom;
                const uint8_t expected = inFrame && inClip ? BmpPixel(static_cast<int32_t>(20 + fx),
                                                                      static_cast<int32_t>(10 + fy))
                                                           : 0xEE;
                ASSERT_EQ(picturetest::PixelAt(stage, x, y), expected)
                    << "draw at " << c.x << "," << c.y << ", pixel " << x << "," << y;
            }
        }
    }
    // Without a target nothing is drawn.
    EXPECT_EQ(set.Draw(0, 0, nullptr), -1);
}

TEST_F(ImageSetTest, SeekFrameModesAndTheChangedRectangle) {
    mImageBitmap set;
    ASSERT_TRUE(Read(set, "FILE " + bmp + "\nDELTA 1,1,2,2\nTILE 16,16\n"));
    ASSERT_EQ(set.imageInfo.frameCount, 8);
    // While building, each frame added became current.
    EXPECT_EQ(set.frameInfo.currentFrame, 7);
    struct Case {
        int32_t frame, mode, expected;
    };
    // Order matters, since mode 1 counts from the frame the previous case reached: 2 + 3 = 5, then
    // 5 - 5 = 0. Mode 2 counts back from the frame count, so 1 gives 8 - 1 = 7 and 8 gives 0.
    // Positions out of range don't wrap round: -1 gives 0, not 7. Frame 0 is already current in
    // each of those cases.
    const std::vector<Case> cases = {
        {2, 0, 2},
        {3, 1, 5},
        {-5, 1, 0},
        {1, 2, 7},
        {8, 2, 0},
        {8, 0, 0},
        {-1, 0, 0},
        {9, 1, 0},
        {0, 2, 0},
        // Modes other than 1 and 2 count from the start, as mode 0.
        {3, 7, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "frame " << c.frame << " mode " << c.mode);
        EXPECT_EQ(set.SeekFrame(c.frame, c.mode), c.expected);
        EXPECT_EQ(set.frameInfo.currentFrame, c.expected);
    }
    // Stepping on by one shows only what changed; any other move the whole frame. The tiles
    // have no delta of their own.
    set.SeekFrame(4, 0);
    EXPECT_RECT(set.frameInfo.changedRect, 0, 0, 16, 16);
    mImageBitmap rects;
    ASSERT_TRUE(Read(rects, "FILE " + bmp +
                                "\nDELTA 1,2,3,4\nRECT 0,0,8,8\nRECT 8,0,16,8\n"
                                "RECT 16,0,24,8\n"));
    // Frame 2, the last one added, is current. The seek below therefore goes from the last frame
    // to the first, which counts as one step on.
    EXPECT_EQ(rects.frameInfo.currentFrame, 2);
    rects.SeekFrame(0, 0);  // round the circle: frame 0 follows the last
    EXPECT_RECT(rects.frameInfo.changedRect, 1, 2, 3, 4);
    rects.SeekFrame(1, 1);
    EXPECT_RECT(rects.frameInfo.changedRect, 1, 2, 3, 4);
    // A step back from 1 to 0 shows the whole 8 x 8 frame, as does the jump from 0 to 2 after it.
    // The delta only describes the change from the frame before.
    rects.SeekFrame(-1, 1);
    EXPECT_RECT(rects.frameInfo.changedRect, 0, 0, 8, 8);
    rects.SeekFrame(2, 0);
    EXPECT_RECT(rects.frameInfo.changedRect, 0, 0, 8, 8);
}

TEST_F(ImageSetTest, AutoAdvanceMovesOnAfterEachDrawUpToTheLastFrame) {
    mImageBitmap set;
    // Two tiles and one rectangle, so the frames are 0 to 2.
    ASSERT_TRUE(Read(set, "FILE " + bmp + "\nTILE 32,32\nRECT 0,0,1,1\n"));
    set.SeekFrame(0, 0);
    set.SetAutoAdvance(true);
    mBitmap stage(40, 40, 8);
    set.SetTarget(&stage);
    // Draw returns the frame it has just drawn, not the one it moves on to. After the last frame
    // it stays there and returns 2 again, without starting over.
    EXPECT_EQ(set.Draw(0, 0, nullptr), 0);
    EXPECT_EQ(set.Draw(0, 0, nullptr), 1);
    EXPECT_EQ(set.Draw(0, 0, nullptr), 2);
    EXPECT_EQ(set.Draw(0, 0, nullptr), 2);
    set.SetTarget(nullptr);
}

TEST_F(ImageSetTest, SwitchesReachEveryFrameBitmapAndTransparencySkipsTheKey) {
    mImageBitmap set;
    // Set while the set is still empty, so the switch has to be remembered and given to the frames
    // added later. SetRemap below covers the other direction, frames that already exist.
    set.SetTransparent(true);
    ASSERT_TRUE(Read(set, "FILE " + bmp + "\nRECT 0,0,4,4\nFILE " + pcx + "\nRECT 0,0,4,4\n"));
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(set.FrameRecord(i)->bitmap->format.blitFlags, kBlitTransparent) << i;
    }
    set.SetRemap(true);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(set.FrameRecord(i)->bitmap->format.blitFlags, kBlitTransparent | kBlitRemap)
            << "frame " << i;
    }
    // Off again before drawing, so the values on the stage are the picture's own indices and can
    // be compared with BmpPixel.
    set.SetRemap(false);
    // A chosen key replaces the top-left pixel that each frame bitmap starts with.
    const uint8_t key = BmpPixel(1, 0);
    // The key is 8, the value at (1, 0). Its neighbours 1 and 15 are painted, and only that pixel
    // keeps the 0xEE. Pixel (0, 0) being painted shows that the initial key no longer counts.
    set.SetTransparentColour(key);
    mBitmap stage(4, 4, 8);
    set.SetTarget(&stage);
    picturetest::Fill(stage, 0xEE);
    set.SeekFrame(0, 0);
    set.Draw(0, 0, nullptr);
    EXPECT_EQ(picturetest::PixelAt(stage, 0, 0), BmpPixel(0, 0));
    EXPECT_EQ(picturetest::PixelAt(stage, 1, 0), 0xEE);
    EXPECT_EQ(picturetest::PixelAt(stage, 2, 0), BmpPixel(2, 0));
    set.SetTransparent(false);
    // The stage isn't refilled, so (1, 0) still holds 0xEE until this draw paints the 8 over it.
    set.Draw(0, 0, nullptr);
    EXPECT_EQ(picturetest::PixelAt(stage, 1, 0), key);
    set.SetTarget(nullptr);
}

TEST_F(ImageSetTest, RemappedFramesTakeTheTargetsColours) {
    mImageBitmap set;
    ASSERT_TRUE(Read(set, "FILE " + bmp + "\nRECT 0,0,4,1\n"));
    set.SetRemap(true);
    mBitmap stage(4, 1, 8);
    // The stage's colours are the picture's, turned round: index i there is 255 - i here.
    ColorEntry table[256];
    const ColorEntry* own = set.frameInfo.palette;
    for (int i = 0; i < 256; ++i) {
        // Since the picture's colours are all different, each has exactly one place in the turned
        // table. The first four pixels 1, 8, 15 and 22 must therefore arrive as 254, 247, 240 and
        // 233.
        table[i] = own[255 - i];
    }
    stage.SetColorTable(table, 0, 256);
    set.SetTarget(&stage);
    // Takes no argument and works against the attached target, so the stage needs its colour table
    // and must be the target before this call.
    set.MatchPalette();
    set.Draw(0, 0, nullptr);
    for (int32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(picturetest::PixelAt(stage, x, 0), 255 - BmpPixel(x, 0)) << x;
    }
    set.SetTarget(nullptr);
}

TEST_F(ImageSetTest, FrameBitmapOfTheSetHoldsTheCurrentFrame) {
    mImageBitmap set;
    ASSERT_TRUE(Read(set, "FILE " + pcx + "\nRECT 2,3,7,5\n"));
    // The caller owns the returned bitmap and deletes it. Its size is the frame's, 7 - 2 = 5 by 5
    // - 3 = 2, and making it leaves the set without a target, as before.
    mBitmap* copy = set.CreateFrameBitmap(false);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->format.width, 5);
    EXPECT_EQ(copy->format.height, 2);
    EXPECT_EQ(picturetest::Pixels(*copy), Cut(PcxPixel, Rect{2, 3, 7, 5}));
    EXPECT_EQ(set.target, nullptr);
    delete copy;
}

TEST_F(ImageSetTest, OpenStartsAtFrameZeroAndOffersItsColours) {
    mImageBitmap set;
    ASSERT_TRUE(Read(set, "FILE " + bmp + "\nTILE 32,32\n"));
    // The second tile shares the first one's bitmap: no new colours.
    EXPECT_EQ(set.frameInfo.paletteChanged, 0);
    // Open reports the colours as changed even though both tiles share one bitmap, because whoever
    // starts showing the set hasn't taken them up yet. The changed rectangle is likewise the whole
    // frame.
    EXPECT_TRUE(set.Open());
    EXPECT_EQ(set.frameInfo.paletteChanged, 1);
    EXPECT_EQ(set.frameInfo.currentFrame, 0);
    EXPECT_RECT(set.frameInfo.changedRect, 0, 0, 32, 32);
}

// ---- Definitions in memory and in sprite files ---------------------------------------------

TEST_F(ImageSetTest, DefinitionInAMemoryBlockWithoutAFinalLineEnd) {
    std::string text = "FILE " + bmp + "\nRECT 0,0,3,3";
    mFile definition;
    // The size excludes the string's terminator, so the last RECT line stops exactly at the end of
    // the block. The text is declared before the file and outlives its use.
    ASSERT_TRUE(definition.OpenMemory(text.data(), static_cast<int32_t>(text.size())));
    mImageBitmap set;
    EXPECT_TRUE(set.ReadImageSet(&definition));
    ExpectRects(SourceRects(set), {{0, 0, 3, 3}});
    definition.Close();
}

TEST_F(ImageSetTest, SpriteLoadReadsScriptAndImageSetFromOneText) {
    const std::string path =
        WriteText("FILE " + bmp + "\nFRAME 2\nTILE 32,16\nDELAY 5\nEND\nRECT 0,0,1,1\n");
    mFile file;
    ASSERT_TRUE(file.OpenFile(path.c_str()));
    mSpriteImage sprite;
    // The sprite takes over the set, so the test doesn't delete it and uses the pointer only while
    // the sprite lives.
    auto* set = new mImageBitmap();
    sprite.SetImage(set);
    EXPECT_TRUE(sprite.Load(&file));
    file.Close();
    EXPECT_EQ(set->imageInfo.frameCount, 4);
    // Taken up afresh once read: at frame 0, not at the last frame added.
    EXPECT_EQ(set->frameInfo.currentFrame, 0);
    ASSERT_NE(sprite.script, nullptr);
    ASSERT_EQ(sprite.script->instructionCount, 2);
    EXPECT_EQ(sprite.script->instructions[0].opcode, kOpFrame);
    EXPECT_EQ(sprite.script->instructions[1].opcode, kOpDelay);
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{});
}

TEST_F(ImageSetTest, SpriteShowsTheFramesAtTheirOriginsForTheirTimes) {
    const std::string path =
        WriteText("FILE " + bmp + "\nORIGIN 2,3\nTIME 50\nRECT 0,0,8,8\nTIME 30\nRECT 8,0,12,4\n");
    mFile file;
    ASSERT_TRUE(file.OpenFile(path.c_str()));
    // Declared outside the inner scope so that it outlives the sprite. The sprite is taken out of
    // the director before the scope ends, since the director was given its address.
    mDirector director(stage_test::MakeWindow(40, 30), 16);
    {
        mSpriteImage sprite;
        auto* set = new mImageBitmap();
        sprite.SetImage(set);
        ASSERT_TRUE(sprite.Load(&file));
        file.Close();
        sprite.SetPosition(20, 15, 1);
        director.AddRenderer(&sprite);
        // The picture's colours became the stage's, and the first frame's time the period.
        const ColorEntry* palette = set->FrameRecord(0)->bitmap->GetColorTable();
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(stage_test::Rgb(director.GetColorTable()[i]), stage_test::Rgb(palette[i]))
                << i;
        }
        EXPECT_EQ(sprite.period, 50u);
        // The origin moves the frame up and left of the sprite's position.
        auto onStage = [&director](const Rect& place) {
            Bytes out;
            for (int32_t y = place.top; y < place.bottom; ++y) {
                for (int32_t x = place.left; x < place.right; ++x) {
                    out.push_back(stage_test::StagePixel(director, x, y));
                }
            }
            return out;
        };
        director.Update();
        // Position (20, 15) less origin (2, 3) gives the corner (18, 12), and the 8 x 8 frame
        // reaches to (26, 20). The second frame keeps the origin, so its 4 x 4 pixels start at the
        // same corner and end at (22, 16).
        EXPECT_RECT(sprite.bounds, 18, 12, 26, 20);
        EXPECT_EQ(onStage(sprite.bounds), Cut(BmpPixel, Rect{0, 0, 8, 8}));
        // Exactly the first frame's 50: once that time has passed, the next update moves on to
        // frame 1 and takes over its time of 30 as the new period.
        headless::AdvanceClock(50);
        director.Update();
        EXPECT_EQ(sprite.frame, 1);
        EXPECT_EQ(sprite.period, 30u);
        EXPECT_RECT(sprite.bounds, 18, 12, 22, 16);
        EXPECT_EQ(onStage(sprite.bounds), Cut(BmpPixel, Rect{8, 0, 12, 4}));
        director.RemoveRenderer(&sprite);
    }
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{});
}

}  // namespace
