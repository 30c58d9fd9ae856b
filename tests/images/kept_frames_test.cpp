#include "images/kept_frames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "flic_builder.h"
#include "images/flic.h"
#include "images/image_bitmap.h"
#include "picture_builders.h"
#include "platform/headless/headless.h"
#include "tests/support/rect_text.h"

namespace {

using picturetest::ReportTexts;

bool SameRect(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

constexpr int kWidth = 6;
constexpr int kHeight = 5;
constexpr int kDelay = 40;

// The fixture's four frames (6 x 5, index 0 the background): a 2 x 2 block of 7 at (1, 1); the
// same with a 9 at (4, 3); frame 1 again; the block moved to (2, 2), the 9 kept.
std::vector<uint8_t> FixtureFrame(int f) {
    std::vector<uint8_t> pixels(kWidth * kHeight, 0);
    const int at = f == 3 ? 2 : 1;
    for (int y = at; y < at + 2; ++y) {
        for (int x = at; x < at + 2; ++x) {
            pixels[y * kWidth + x] = 7;
        }
    }
    if (f >= 1) {
        pixels[3 * kWidth + 4] = 9;
    }
    return pixels;
}

std::vector<uint8_t> FixtureColors() {
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 256; ++i) {
        rgb.insert(rgb.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 33});
    }
    return rgb;
}

// Every frame a whole picture; the ring frame turns the last back into the first. A frame
// index in `broken` gets a record the reader cannot take.
std::vector<uint8_t> FixtureFlic(int broken = -1) {
    flictest::FlicFile file;
    file.width = kWidth;
    file.height = kHeight;
    file.speed = kDelay;
    for (int f = 0; f <= 4; ++f) {
        flictest::Frame frame{flictest::RunLengthOf(FixtureFrame(f % 4), kWidth, kHeight)};
        if (f == 0) {
            frame.insert(frame.begin(), flictest::Color256(0, FixtureColors()));
        }
        file.frames.push_back(frame);
    }
    std::vector<uint8_t> bytes = flictest::Build(file);
    if (broken >= 0) {
        // The frame records follow the 128-byte header; each starts with its size.
        size_t at = 128;
        for (int f = 0; f < broken; ++f) {
            at += bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24;
        }
        bytes[at + 4] = 0x34;  // not the frame magic
        bytes[at + 5] = 0x12;
    }
    return bytes;
}

// What the image draws of its current frame onto a kWidth x kHeight target of 99s.
std::vector<uint8_t> Drawn(mImage& image) {
    mBitmap target(kWidth, -kHeight, 8);
    const Rect all{0, 0, kWidth, kHeight};
    target.FillRects(99, &all, 1);
    image.SetTarget(&target);
    image.Draw(0, 0, nullptr);
    image.SetTarget(nullptr);
    std::vector<uint8_t> pixels;
    for (int y = 0; y < kHeight; ++y) {
        const uint8_t* row = target.format.topRow + y * target.format.rowStep;
        pixels.insert(pixels.end(), row, row + kWidth);
    }
    return pixels;
}

class KeptFramesTest : public testing::Test {
  protected:
    void SetUp() override { headless::Reset(); }

    // The fixture's frames kept; the reader is gone before they are used.
    std::unique_ptr<mImageBitmap> Keep(const std::vector<uint8_t>& file) {
        mImageFlic flic;
        flic.OpenMemory(file.data(), static_cast<int32_t>(file.size()));
        return std::unique_ptr<mImageBitmap>(KeepFrames(flic));
    }

    std::vector<uint8_t> fixture = FixtureFlic();
};

TEST_F(KeptFramesTest, EveryFrameIsThereInAnyOrder) {
    std::unique_ptr<mImageBitmap> kept = Keep(fixture);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->imageInfo.frameCount, 4);
    EXPECT_EQ(kept->imageInfo.width, kWidth);
    EXPECT_EQ(kept->imageInfo.height, kHeight);
    ASSERT_TRUE(kept->Open());
    EXPECT_EQ(kept->frameInfo.paletteChanged, 1) << "a stage taking it up takes its colours";
    for (int f : {3, 0, 2, 1, 3, 3, 0}) {
        SCOPED_TRACE("frame " + std::to_string(f));
        EXPECT_EQ(kept->SeekFrame(f, 0), f);
        EXPECT_EQ(kept->frameInfo.delay, kDelay);
        EXPECT_EQ(Drawn(*kept), FixtureFrame(f));
    }
    const std::vector<uint8_t> rgb = FixtureColors();
    for (int i = 0; i < 256; ++i) {
        const ColorEntry& c = kept->frameInfo.palette[i];
        ASSERT_EQ(c.red, rgb[3 * i]) << i;
        ASSERT_EQ(c.green, rgb[3 * i + 1]) << i;
        ASSERT_EQ(c.blue, rgb[3 * i + 2]) << i;
    }
    EXPECT_TRUE(headless::Reports().empty());
}

// Stepping to the next frame reports what that frame changed over the one before, found in
// the pixels (the reader's run-length frames each claim the whole frame); any other move
// changes the whole frame.
TEST_F(KeptFramesTest, ASuccessorChangesWhatDiffersFromTheFrameBefore) {
    std::unique_ptr<mImageBitmap> kept = Keep(fixture);
    ASSERT_NE(kept, nullptr);
    kept->Open();
    const Rect whole{0, 0, kWidth, kHeight};
    struct Step {
        int frame;
        Rect changed;
    };
    const Step steps[] = {
        {1, {4, 3, 5, 4}},  // the 9 appears
        {2, whole},         // the same picture again: nothing to find, counted as whole
        {3, {1, 1, 4, 4}},  // the block moves by one
        {0, {1, 1, 5, 4}},  // round to the first: the block back, the 9 gone
        {2, whole},         // not the next frame
        {1, whole},         // backwards
    };
    for (const Step& s : steps) {
        kept->SeekFrame(s.frame, 0);
        EXPECT_TRUE(SameRect(kept->frameInfo.changedRect, s.changed))
            << "to frame " << s.frame << ": " << kept->frameInfo.changedRect;
    }
}

TEST_F(KeptFramesTest, DrawsWithTheTransparencyItIsGiven) {
    std::unique_ptr<mImageBitmap> kept = Keep(fixture);
    ASSERT_NE(kept, nullptr);
    kept->Open();
    kept->SeekFrame(3, 0);
    kept->SetTransparent(true);
    std::vector<uint8_t> expected = FixtureFrame(3);
    for (uint8_t& p : expected) {
        p = p == 0 ? 99 : p;  // the first frame's top-left index is the transparent one
    }
    EXPECT_EQ(Drawn(*kept), expected);
    kept->SetTransparent(false);
    EXPECT_EQ(Drawn(*kept), FixtureFrame(3));
}

// A frame the reader cannot decode ends the animation before it; the reader says why.
TEST_F(KeptFramesTest, ADamagedFrameEndsTheAnimationBeforeIt) {
    std::unique_ptr<mImageBitmap> kept = Keep(FixtureFlic(2));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->imageInfo.frameCount, 2);
    kept->Open();
    kept->SeekFrame(1, 0);
    EXPECT_EQ(Drawn(*kept), FixtureFrame(1));
    EXPECT_EQ(ReportTexts(), std::vector<std::string>{"mImageFlic|Bad frame header"});

    headless::ClearReports();
    EXPECT_EQ(Keep(FixtureFlic(0)), nullptr) << "no frame at all";
    EXPECT_FALSE(headless::Reports().empty());
}

// What cannot be kept is refused with a report, and nothing is left behind.
TEST_F(KeptFramesTest, RefusesWhatItCannotHold) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int failAllocation;  // 0: none
        std::string report;
    };
    flictest::FlicFile empty;
    empty.frames = {{flictest::Chunk{13, {}}}};  // one black frame, then nothing to play
    empty.frameCount = 0;
    flictest::FlicFile huge;
    huge.width = 4096;
    huge.height = 4096;
    huge.frames = {{flictest::Chunk{13, {}}}, {}, {}, {}, {}, {}};
    const Case cases[] = {
        {"no frames", flictest::Build(empty), 0, "mImageBitmap|Bad frame header:no frames to keep"},
        {"five frames of 4096 x 4096", flictest::Build(huge), 0,
         "mImageBitmap|Value out of range:5 frames of 4096 x 4096"},
        {"no memory for the sheet", fixture, 1, "mBitmap|Out of memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mImageFlic flic;
        flic.OpenMemory(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
        flic.Open();
        headless::ClearReports();
        const int64_t blocks = headless::LiveBlocks();
        headless::FailAllocation(c.failAllocation);
        mImageBitmap* kept = KeepFrames(flic);
        headless::FailAllocation(0);
        EXPECT_EQ(kept, nullptr);
        ASSERT_FALSE(headless::Reports().empty());
        EXPECT_EQ(ReportTexts()[0], c.report);
        EXPECT_EQ(headless::LiveBlocks(), blocks);
    }
}

// Any image serves as the source: an image set keeps each frame's own time and hot spot.
TEST_F(KeptFramesTest, KeepsEachFramesOwnTimeAndHotSpot) {
    mImageBitmap source;
    auto* picture = new mBitmap(kWidth, -3 * kHeight, 8);
    for (int f = 0; f < 3; ++f) {
        const Rect rows{0, f * kHeight, kWidth, (f + 1) * kHeight};
        picture->FillRects(static_cast<uint32_t>(f + 1), &rows, 1);
        ASSERT_TRUE(source.AddFrame(picture, &rows, f, 2 * f, 10 * (f + 1), nullptr));
    }
    source.Open();
    std::unique_ptr<mImageBitmap> kept(KeepFrames(source));
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->imageInfo.frameCount, 3);
    for (int f = 0; f < 3; ++f) {
        kept->SeekFrame(f, 0);
        EXPECT_EQ(kept->frameInfo.delay, 10 * (f + 1));
        EXPECT_EQ(kept->frameInfo.offsetX, f);
        EXPECT_EQ(kept->frameInfo.offsetY, 2 * f);
        EXPECT_EQ(Drawn(*kept), std::vector<uint8_t>(kWidth * kHeight, f + 1));
    }
}

// The shipped animations, every frame as the FLIC reader decodes it.
TEST_F(KeptFramesTest, TheShippedAnimationsKeepEveryFrame) {
    for (uint32_t id : {116u, 118u, 216u, 218u}) {
        SCOPED_TRACE("resource " + std::to_string(id));
        platform::ResourceBytes resource{};
        ASSERT_TRUE(platform::FindResourceById(platform::ProgramModule(), id, "FLIC", &resource));
        mImageFlic reference;
        reference.OpenMemory(resource.data, static_cast<int32_t>(resource.size));
        ASSERT_TRUE(reference.Open());
        std::unique_ptr<mImageBitmap> kept;
        {
            mImageFlic source;
            source.OpenMemory(resource.data, static_cast<int32_t>(resource.size));
            kept.reset(KeepFrames(source));
        }
        ASSERT_NE(kept, nullptr);
        ASSERT_EQ(kept->imageInfo.frameCount, reference.imageInfo.frameCount);
        const int w = reference.imageInfo.width;
        const int h = reference.imageInfo.height;
        mBitmap a(w, -h, 8);
        mBitmap b(w, -h, 8);
        kept->SetTarget(&a);
        reference.SetTarget(&b);
        for (int32_t f = 0; f < reference.imageInfo.frameCount; ++f) {
            reference.SeekFrame(f, 0);
            reference.Draw(0, 0, nullptr);
            kept->SeekFrame(f, 0);
            kept->Draw(0, 0, nullptr);
            EXPECT_EQ(kept->frameInfo.delay, reference.frameInfo.delay);
            for (int y = 0; y < h; ++y) {
                ASSERT_EQ(
                    0, std::memcmp(a.format.topRow + y * a.format.rowStep,
                                   b.format.topRow + y * b.format.rowStep, static_cast<size_t>(w)))
                    << "frame " << f << ", row " << y;
            }
        }
        kept->SetTarget(nullptr);
        reference.SetTarget(nullptr);
    }
    EXPECT_TRUE(headless::Reports().empty());
}

}  // namespace
