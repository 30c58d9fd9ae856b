/*
 * Exercises what a reader inherits from mImage: its initial state, switches, target handling,
 * frame bitmaps and default sound operations. StubImage stands in for a real reader, filling in
 * its header data without a file and counting the calls to Open and Draw. The tests read those
 * counters and the use counts of the bitmaps to see what the base class did on its own.
 */
#include "images/image.h"

#include <gtest/gtest.h>

#include "platform/headless/headless.h"

namespace {

// A reader of one 3 x 2 frame whose pixels are 5 except a 7 at the top left.
class StubImage : public mImage {
  public:
    // Counts failed attempts too, and on failure returns before any field changes, so the image
    // keeps its unopened state.
    bool Open() override {
        ++opens;
        if (failOpen) {
            return false;
        }
        imageInfo = ImageInfo{1, kTypeBmp, 3, 2};
        frameInfo.currentFrame = 0;
        frameInfo.width = 3;
        frameInfo.height = 2;
        frameInfo.bitsPerPixel = depth;
        frameInfo.planes = 1;
        frameInfo.palette = palette;
        palette[7] = ColorEntry{1, 2, 3, 0};
        return true;
    }
    int WriteHeader() override { return 0; }
    int Draw(int32_t x, int32_t y, const Rect*) override {
        ++draws;
        // Kept because CreateFrameBitmap puts the previous target back before it returns, when
        // target no longer shows where the drawing went.
        drawnInto = target;
        // Pixels are stored one byte each, so only an 8-bit target is painted; a draw into another
        // depth is just counted and recorded.
        if (target != nullptr && target->format.bitsPerPixel == 8) {
            for (int row = 0; row < 2; ++row) {
                uint8_t* p = target->format.topRow + (y + row) * target->format.rowStep + x;
                p[0] = row == 0 ? 7 : 5;
                p[1] = p[2] = 5;
            }
        }
        return 0;
    }
    int WriteFrame(int32_t, int32_t, int32_t) override { return 0; }
    int SeekFrame(int32_t, int32_t) override { return 0; }
    void MatchPalette() override {}

    int opens = 0;
    int draws = 0;
    bool failOpen = false;
    int32_t depth = 8;
    mBitmap* drawnInto = nullptr;
    ColorEntry palette[256] = {};
};

class ImageBase : public ::testing::Test {
  protected:
    void SetUp() override { headless::Reset(); }
};

TEST_F(ImageBase, FreshImageIsNotOpen) {
    StubImage image;
    EXPECT_EQ(image.GetImageInfo().typeTag, 0u);
    EXPECT_EQ(image.GetImageInfo().frameCount, 0);
    EXPECT_EQ(image.GetFrameInfo().currentFrame, -1);
    EXPECT_EQ(image.target, nullptr);
    EXPECT_EQ(image.workBuffer, nullptr);
}

TEST_F(ImageBase, SwitchesSetTheirFields) {
    StubImage image;
    image.SetTransparentColour(0);
    EXPECT_EQ(image.frameInfo.transparent, 1);
    EXPECT_EQ(image.frameInfo.transparentIndex, 0);
    image.SetTransparentColour(9);
    // Switching transparency off leaves the index at 9. The flag has to be separate because index
    // 0 is a valid transparent colour, as set above.
    image.SetTransparent(false);
    EXPECT_EQ(image.frameInfo.transparent, 0);
    EXPECT_EQ(image.frameInfo.transparentIndex, 9);
    image.SetRemap(true);
    image.SetAutoAdvance(true);
    EXPECT_EQ(image.frameInfo.remap, 1);
    EXPECT_EQ(image.frameInfo.autoAdvance, 1);
}

TEST_F(ImageBase, SetTargetHoldsOneUse) {
    mBitmap a(4, 4, 8);
    mBitmap b(4, 4, 8);
    StubImage image;
    EXPECT_TRUE(image.SetTarget(&a));
    EXPECT_EQ(image.targetFormat, &a.format);
    // Setting the same bitmap again must not add a use, so the count stays at 1.
    EXPECT_TRUE(image.SetTarget(&a));
    EXPECT_EQ(a.useCount, 1);
    image.SetTarget(&b);
    EXPECT_EQ(a.useCount, 0);
    EXPECT_EQ(b.useCount, 1);
    image.SetTarget(nullptr);
    EXPECT_EQ(b.useCount, 0);
    EXPECT_EQ(image.targetFormat, nullptr);
    image.SetTarget(&a);
}  // the image, destroyed first, lets go of a without destroying it

TEST_F(ImageBase, CreateFrameBitmapOpensDrawsAndRestoresTheTarget) {
    mBitmap stage(8, 8, 8);
    StubImage image;
    image.SetTarget(&stage);
    mBitmap* frame = image.CreateFrameBitmap(false);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(image.opens, 1);
    EXPECT_EQ(image.drawnInto, frame);
    EXPECT_EQ(frame->format.width, 3);
    EXPECT_EQ(frame->format.height, 2);
    // Entry 7 of the stub's palette is {1, 2, 3, 0}; its third value is the one expected as red.
    EXPECT_EQ(frame->format.colorTable[7].red, 3);
    EXPECT_EQ(frame->format.transparentValue, 7u);  // the top-left pixel
    EXPECT_EQ(frame->format.blitFlags & kBlitTransparent, kBlitTransparent);
    // The frame comes back with no uses held, and the caller deletes it.
    EXPECT_EQ(frame->useCount, 0);
    EXPECT_EQ(image.target, &stage);
    // Drawing into the frame must leave the stage with exactly the one use it had before.
    EXPECT_EQ(stage.useCount, 1);
    delete frame;

    // Already open: no second Open; the image's own depth on request.
    image.depth = 4;
    // Open copies depth into frameInfo, but it does not run again here, so the new depth is also
    // set directly.
    image.frameInfo.bitsPerPixel = 4;
    frame = image.CreateFrameBitmap(true);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(image.opens, 1);
    EXPECT_EQ(frame->format.bitsPerPixel, 4);
    delete frame;
    image.SetTarget(nullptr);
}

TEST_F(ImageBase, CreateFrameBitmapFailures) {
    StubImage closed;
    closed.failOpen = true;
    EXPECT_EQ(closed.CreateFrameBitmap(false), nullptr);
    EXPECT_EQ(closed.draws, 0);

    StubImage image;
    image.Open();
    // The image is already open, so the failure strikes while the frame bitmap is being made:
    // nothing is drawn and one report is left.
    headless::FailAllocation(1);
    EXPECT_EQ(image.CreateFrameBitmap(false), nullptr);
    EXPECT_EQ(image.draws, 0);
    ASSERT_EQ(headless::Reports().size(), 1u);
    EXPECT_EQ(headless::Reports()[0].text, "Out of memory");
}

// StubImage overrides none of these, so the results are the base class's own: WriteSamples gives 1
// even for no samples, and SelectTrack gives -1 for track 0.
TEST_F(ImageBase, SoundOperationsAreTheSilentDefaults) {
    StubImage image;
    EXPECT_EQ(image.Play(0, 0), 0);
    EXPECT_EQ(image.Pause(), 0);
    EXPECT_EQ(image.Stop(), 0);
    EXPECT_EQ(image.WriteSamples(nullptr, 0), 1);
    EXPECT_EQ(image.SelectTrack(0), -1);
}

}  // namespace
