#include "saver/color_chooser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

int Distance(Rgb a, Rgb b) {
    int sum = 0;
    for (int shift : {16, 8, 0}) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        sum += d * d;
    }
    return sum;
}

int NearestDistance(Rgb color, const std::vector<Rgb>& chosen) {
    int best = INT32_MAX;
    for (Rgb c : chosen) {
        best = std::min(best, Distance(color, c));
    }
    return best;
}

// Pictures with no more colours than the stage has are shown exactly, whatever the weights.
TEST(ColorChooser, FewColoursAreChosenExactly) {
    struct Case {
        const char* what;
        std::vector<Rgb> colors;
        int count;
    };
    std::vector<Rgb> many;
    for (int i = 0; i < 235; ++i) {
        many.push_back(MakeRgb(static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7));
    }
    const Case cases[] = {
        {"one colour", {MakeRgb(200, 10, 30)}, 235},
        {"black and white", {0, 0xFFFFFF}, 2},
        {"as many as there is room for", many, 235},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ColorChooser chooser;
        for (size_t i = 0; i < c.colors.size(); ++i) {
            // Some colours much rarer than others, and one added twice.
            chooser.Add(c.colors[i], i % 7 == 0 ? 1e-6 : 3.0);
        }
        chooser.Add(c.colors[0], 1.0);
        std::vector<Rgb> expected = c.colors;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(chooser.Choose(c.count), expected);
    }
    ColorChooser none;
    EXPECT_TRUE(none.Choose(235).empty());
    none.Add(0x123456, 0);
    EXPECT_TRUE(none.Choose(235).empty()) << "a weight of 0 counts nothing";
}

// More colours than room: every colour lies near a chosen one, the colours that cover most of
// the picture nearest, and the same colours in another order give the same choice.
TEST(ColorChooser, ManyColoursAreStoodForByNearColours) {
    std::vector<Rgb> cube;  // 16 levels a channel: 4096 colours, 17 apart
    for (int r = 0; r < 16; ++r) {
        for (int g = 0; g < 16; ++g) {
            for (int b = 0; b < 16; ++b) {
                cube.push_back(MakeRgb(static_cast<uint8_t>(r * 17), static_cast<uint8_t>(g * 17),
                                       static_cast<uint8_t>(b * 17)));
            }
        }
    }
    const Rgb heavy = MakeRgb(17 * 5, 17 * 11, 17 * 2);
    ColorChooser forward;
    ColorChooser backward;
    for (size_t i = 0; i < cube.size(); ++i) {
        forward.Add(cube[i], 1.0);
        backward.Add(cube[cube.size() - 1 - i], 1.0);
    }
    forward.Add(heavy, 5000.0);
    backward.Add(heavy, 5000.0);
    const std::vector<Rgb> chosen = forward.Choose(235);
    ASSERT_EQ(chosen.size(), 235u);
    EXPECT_EQ(backward.Choose(235), chosen);
    // 235 colours for a cube of 4096 spaced 17 apart: each within about a cell of 40 levels.
    int worst = 0;
    for (Rgb c : cube) {
        worst = std::max(worst, NearestDistance(c, chosen));
    }
    EXPECT_LE(worst, 3 * 40 * 40);
    EXPECT_LE(NearestDistance(heavy, chosen), 3) << "the colour most of the picture shows";
}

// Two pictures side by side, each weighing alike: a picture of few pixels keeps its colour even
// against a picture of a great many colours.
TEST(ColorChooser, ALightlyWeighedColourStillGetsItsOwnWhenFarFromTheRest) {
    ColorChooser chooser;
    for (int i = 0; i < 2000; ++i) {
        chooser.Add(MakeRgb(static_cast<uint8_t>(i % 200), static_cast<uint8_t>(i / 10), 0),
                    1.0 / 2000);
    }
    const Rgb alone = MakeRgb(20, 40, 250);  // far from all the others
    chooser.Add(alone, 0.01);
    const std::vector<Rgb> chosen = chooser.Choose(235);
    EXPECT_LE(NearestDistance(alone, chosen), 3);
}

TEST(NearestColors, FindsTheNearestEntryInItsRangeTiesToTheLower) {
    ColorEntry table[256] = {};
    for (int i = 0; i < 256; ++i) {
        table[i] = EntryOf(MakeRgb(static_cast<uint8_t>(i), 0, 0));
    }
    table[20] = EntryOf(MakeRgb(100, 0, 0));  // the same as entry 100
    NearestColors nearest(table, 10, 200);
    EXPECT_EQ(nearest.Find(MakeRgb(100, 0, 0)), 20);
    EXPECT_EQ(nearest.Find(MakeRgb(100, 0, 0)), 20) << "asked again";
    EXPECT_EQ(nearest.Find(MakeRgb(0, 0, 0)), 10) << "entries below the range are not used";
    EXPECT_EQ(nearest.Find(MakeRgb(255, 0, 0)), 200) << "nor those above it";
    EXPECT_EQ(nearest.Find(MakeRgb(150, 3, 4)), 150);
}

}  // namespace
