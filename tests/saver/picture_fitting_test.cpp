#include "saver/picture_fitting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The size a picture takes in a sprite's box: one side the box's, proportions kept.
TEST(PictureFitting, SizesKeepTheProportions) {
    struct Case {
        int32_t width, height;
        BoxSize box;
        BoxSize expected;
    };
    const Case cases[] = {
        {1920, 1080, {130, 130}, {130, 73}},  // 73.1
        {1080, 1920, {130, 130}, {73, 130}},
        {500, 500, {70, 70}, {70, 70}},
        {16, 16, {130, 130}, {130, 130}},  // grows
        {3, 2, {130, 130}, {130, 87}},     // 86.7
        {260, 260, {260, 260}, {260, 260}},
        {100000, 1, {130, 130}, {130, 1}},  // never below a pixel
        {1, 100000, {70, 70}, {1, 70}},
        {1920, 1080, {260, 260}, {260, 146}},  // the box at scale 2
        {0, 10, {130, 130}, {0, 0}},
        {10, 10, {0, 130}, {0, 0}},
    };
    for (const Case& c : cases) {
        const BoxSize fitted = FittedSize(c.width, c.height, c.box);
        EXPECT_EQ(fitted.width, c.expected.width) << c.width << " x " << c.height;
        EXPECT_EQ(fitted.height, c.expected.height) << c.width << " x " << c.height;
    }
}

struct Indexed {
    int32_t width;
    int32_t height;
    std::vector<uint8_t> pixels;
    ColorEntry colors[256] = {};

    IndexedPicture Picture(int32_t key) const {
        return IndexedPicture{pixels.data(), width, width, height, colors, key};
    }
};

uint32_t Shown(uint8_t red, uint8_t green, uint8_t blue) {
    return kOpaque | static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 | blue;
}

// Shrinking averages the pixels each new one covers, counting only those that show, and
// leaves a pixel transparent where most of its pixels were.
TEST(PictureFitting, ShrinkingAveragesAndKeepsTransparency) {
    Indexed picture{4, 4, {}};
    picture.colors[1] = ColorEntry{0, 0, 200, 0};   // red 200
    picture.colors[2] = ColorEntry{100, 50, 0, 0};  // green 50, blue 100
    picture.colors[3] = ColorEntry{255, 255, 255, 0};
    // Four 2 x 2 blocks: two colours mixed; one of four transparent; three of four
    // transparent; half transparent (which shows).
    picture.pixels = {1, 2, 0, 3,  //
                      2, 1, 0, 0,  //
                      3, 3, 0, 3,  //
                      3, 0, 3, 0};
    const TruePicture fitted = FitPicture(picture.Picture(0), BoxSize{2, 2});
    ASSERT_EQ(fitted.width, 2);
    ASSERT_EQ(fitted.height, 2);
    EXPECT_EQ(fitted.At(0, 0), Shown(100, 25, 50));
    EXPECT_EQ(fitted.At(1, 0), 0u) << "three of four transparent";
    EXPECT_EQ(fitted.At(0, 1), Shown(255, 255, 255)) << "the shown ones only";
    EXPECT_EQ(fitted.At(1, 1), Shown(255, 255, 255)) << "half shows: it shows";

    // Without a key nothing is transparent; index 0 is a colour then.
    const TruePicture opaque = FitPicture(picture.Picture(-1), BoxSize{2, 2});
    EXPECT_EQ(opaque.At(1, 0), Shown(64, 64, 64));
}

// Growing repeats pixels: a small picture stays crisp, every new pixel one of its own.
TEST(PictureFitting, GrowingRepeatsPixelsAndTheSameSizeIsTheSame) {
    Indexed picture{3, 2, {1, 0, 2, 2, 1, 0}};
    picture.colors[1] = ColorEntry{10, 20, 30, 0};
    picture.colors[2] = ColorEntry{200, 100, 50, 0};
    const uint32_t one = Shown(30, 20, 10);
    const uint32_t two = Shown(50, 100, 200);
    const TruePicture grown = FitPicture(picture.Picture(0), BoxSize{130, 130});
    ASSERT_EQ(grown.width, 130);
    ASSERT_EQ(grown.height, 87);
    for (int32_t y = 0; y < grown.height; ++y) {
        for (int32_t x = 0; x < grown.width; ++x) {
            const int sx = x * 3 / 130;
            const int sy = y * 2 / 87;
            const uint8_t index = picture.pixels[static_cast<size_t>(sy) * 3 + sx];
            const uint32_t expected = index == 0 ? 0 : (index == 1 ? one : two);
            ASSERT_EQ(grown.At(x, y), expected) << x << ", " << y;
        }
    }
    const TruePicture same = FitPicture(picture.Picture(0), BoxSize{3, 2});
    EXPECT_EQ(same.pixels, (std::vector<uint32_t>{one, 0, two, two, one, 0}));
}

// A picture read from rows stored bottom-up (a negative row step) is the same picture.
TEST(PictureFitting, RowsAreReadThroughTheRowStep) {
    Indexed picture{2, 2, {2, 2, 1, 1}};  // stored bottom row first
    picture.colors[1] = ColorEntry{0, 0, 255, 0};
    picture.colors[2] = ColorEntry{255, 0, 0, 0};
    const IndexedPicture upward{picture.pixels.data() + 2, -2, 2, 2, picture.colors, 0};
    const TruePicture fitted = FitPicture(upward, BoxSize{2, 2});
    EXPECT_EQ(fitted.pixels, (std::vector<uint32_t>{Shown(255, 0, 0), Shown(255, 0, 0),
                                                    Shown(0, 0, 255), Shown(0, 0, 255)}));
}

TEST(PictureFitting, CentringFillsTheRestWithTransparency) {
    TruePicture picture;
    picture.width = 2;
    picture.height = 1;
    picture.delay = 40;
    picture.pixels = {Shown(1, 2, 3), Shown(4, 5, 6)};
    const TruePicture centred = CentreInBox(picture, BoxSize{4, 3});
    EXPECT_EQ(centred.delay, 40u);
    EXPECT_EQ(centred.pixels, (std::vector<uint32_t>{0, 0, 0, 0,                            //
                                                     0, Shown(1, 2, 3), Shown(4, 5, 6), 0,  //
                                                     0, 0, 0, 0}));
}

}  // namespace
