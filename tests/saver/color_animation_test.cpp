/*
 * Pins down the colour arithmetic behind the hue animation with fixed numbers. HueShift is checked
 * in its two modes: shifting turns the hue a colour already has, while colorizing puts the given
 * hue in its place. The conversions between RGB and HLS are tested alone and also used to build
 * expected values, and NextHue is tested as the step from one hue to the next. No state is shared,
 * so the tests can run in any order.
 */
#include "saver/color_animation.h"

#include <gtest/gtest.h>

namespace {

struct Rgb {
    int red, green, blue;
};

// ColorEntry is filled blue first, then green, red and the spare byte, the reverse of how the
// tables here are written. The casts are needed because an int can't narrow silently inside
// braces.
ColorEntry Entry(Rgb c) {
    return {static_cast<uint8_t>(c.blue), static_cast<uint8_t>(c.green),
            static_cast<uint8_t>(c.red), 0};
}

struct HueShiftCase {
    const char* name;
    bool shift;
    int32_t hue;
    Rgb in;
    Rgb out;
};

// Shifting by 0 is not an exact identity: the way through HLS turns white into 253, 252, 252, and
// grey gains a slight red tint. Colorizing by 0 makes both orange and grey pure red, at different
// strengths.
const HueShiftCase kHueShiftCases[] = {
    {"shift0_white", true, 0, {255, 255, 255}, {253, 252, 252}},
    {"shift0_red", true, 0, {255, 0, 0}, {252, 0, 0}},
    {"shift0_grey", true, 0, {128, 128, 128}, {136, 116, 116}},
    {"shift0_black", true, 0, {0, 0, 0}, {0, 0, 0}},
    {"shift64_red", true, 64, {255, 0, 0}, {126, 252, 0}},
    {"shift64_orange", true, 64, {200, 100, 50}, {75, 197, 49}},
    {"shift64_grey", true, 64, {128, 128, 128}, {126, 175, 77}},
    {"colorize0_orange", false, 0, {200, 100, 50}, {246, 0, 0}},
    {"colorize0_grey", false, 0, {128, 128, 128}, {125, 0, 0}},
    {"colorize128_red", false, 128, {255, 0, 0}, {0, 252, 252}},
    {"colorize128_grey", false, 128, {128, 128, 128}, {0, 125, 125}},
};

class HueShiftTest : public testing::TestWithParam<HueShiftCase> {};

TEST_P(HueShiftTest, GivesTheExpectedColour) {
    const HueShiftCase& c = GetParam();
    ColorEntry got = HueShift(Entry(c.in), c.hue, c.shift);
    EXPECT_EQ(got.red, c.out.red);
    EXPECT_EQ(got.green, c.out.green);
    EXPECT_EQ(got.blue, c.out.blue);
    EXPECT_EQ(got.spare, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, HueShiftTest, testing::ValuesIn(kHueShiftCases),
                         [](const testing::TestParamInfo<HueShiftCase>& param) {
                             // The name becomes part of the test's name, so it must be unique in
                             // the table and use just letters, digits and underscores.
                             return param.param.name;
                         });

TEST(RgbToHls, FirstPictureColour) {
    HlsColor hls = RgbToHls(Entry({6, 6, 14}));
    // Blue is the maximum, which puts the hue at two thirds of 255, or 170. The saturation is (14
    // - 6) / (14 + 6) = 0.4, and 0.4 of 255 is 102.
    EXPECT_EQ(hls.hue, 170);
    EXPECT_EQ(hls.saturation, 102);
    EXPECT_EQ(hls.lightness, 9);
}

TEST(RgbToHls, TiesGoToRedThenGreen) {
    // Yellow: red and green are both the maximum, so the red formula decides (hue 1/6).
    EXPECT_EQ(RgbToHls(Entry({255, 255, 0})).hue, 42);
    // Cyan: green and blue tie, green's formula decides (hue 1/2).
    EXPECT_EQ(RgbToHls(Entry({0, 255, 255})).hue, 127);
}

TEST(GreySaturationInShiftMode, FollowsTheHueWave) {
    // Greys gain saturation 93 at hue 16 and 240, 99 at 32 and 200, 100 from 64 to 160.
    struct {
        int32_t hue;
        int saturation;
    } cases[] = {{0, 20}, {16, 93}, {240, 93}, {32, 99}, {200, 99}, {64, 100}, {160, 100}};
    for (auto c : cases) {
        ColorEntry grey = Entry({128, 128, 128});
        HlsColor in = RgbToHls(grey);
        // The cast lets the sum of the hues wrap at 256, and the lightness is carried over
        // unchanged.
        HlsColor expected{static_cast<uint8_t>(in.hue + c.hue), static_cast<uint8_t>(c.saturation),
                          in.lightness};
        ColorEntry want = HlsToRgb(expected);
        ColorEntry got = HueShift(grey, c.hue, true);
        EXPECT_EQ(got.red, want.red) << "hue " << c.hue;
        EXPECT_EQ(got.green, want.green) << "hue " << c.hue;
        EXPECT_EQ(got.blue, want.blue) << "hue " << c.hue;
    }
}

TEST(HueShift, ColorizeTakesTheLowByteOfTheHue) {
    // 384 has the low byte 128, so it must give the same colour as 128 itself.
    ColorEntry wrapped = HueShift(Entry({200, 100, 50}), 256 + 128, false);
    ColorEntry plain = HueShift(Entry({200, 100, 50}), 128, false);
    EXPECT_EQ(wrapped.red, plain.red);
    EXPECT_EQ(wrapped.green, plain.green);
    EXPECT_EQ(wrapped.blue, plain.blue);
}

// A stored hue outside 0-255 turns colours, greys included, as its low byte does.
TEST(HueShift, AnyHueGivesTheColourOfItsLowByte) {
    const Rgb colours[] = {{128, 128, 128}, {40, 40, 40}, {200, 100, 50}, {6, 6, 14}};
    // As low bytes these are 255, 24, 44, 0, 0 and 255; the extremes also catch arithmetic that
    // overflows.
    for (int32_t hue : {-1, -1000, 300, 1 << 30, INT32_MIN, INT32_MAX}) {
        for (bool shift : {true, false}) {
            for (const Rgb& colour : colours) {
                const ColorEntry got = HueShift(Entry(colour), hue, shift);
                const ColorEntry want = HueShift(Entry(colour), hue & 0xFF, shift);
                EXPECT_EQ(got.red, want.red)
                    << hue << (shift ? " shift " : " colorize ") << colour.red;
                EXPECT_EQ(got.green, want.green)
                    << hue << (shift ? " shift " : " colorize ") << colour.red;
                EXPECT_EQ(got.blue, want.blue)
                    << hue << (shift ? " shift " : " colorize ") << colour.red;
                EXPECT_EQ(got.spare, 0);
            }
        }
    }
}

TEST(NextHue, WrapsPast255) {
    struct {
        // From 255 on, and for negative hues, the next one is 0. This isn't the low-byte rule used
        // for colouring: 300 colours as 44 but is followed by 0, not 45.
        int32_t hue, next;
    } cases[] = {{0, 1}, {254, 255}, {255, 0}, {300, 0}, {-1, 0}, {INT32_MAX, 0}};
    for (auto c : cases) {
        EXPECT_EQ(NextHue(c.hue), c.next) << c.hue;
    }
}

}  // namespace
