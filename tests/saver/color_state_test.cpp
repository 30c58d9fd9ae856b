/*
 * Tests that a hue change reaches each copy of the working colours: the ColorState's own table,
 * the stage, the off-screen bitmap and, in dialog mode, the two small stages. The fixture loads a
 * known palette into the stage, and Start then hands that table to InitColors, so Start must run
 * before HueStep or Recolor. Expected colours come from applying HueShift to the known palette,
 * while a callback records the hues sent to the display.
 */
#include "saver/color_state.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/bitmap.h"
#include "platform/headless/headless.h"
#include "saver/color_animation.h"
#include "stage/director.h"

namespace {

uint32_t Rgb(const ColorEntry& c) {
    return static_cast<uint32_t>(c.red) << 16 | static_cast<uint32_t>(c.green) << 8 | c.blue;
}

// ColorEntry starts with blue, then green and red. Blue equals the index, so no two entries are
// alike; entry 52 has blue 52, green 203 and red 260 & 0xFF = 4.
ColorEntry Picture(int i) {
    return ColorEntry{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                      static_cast<uint8_t>((i * 5) & 0xFF), 0};
}

std::vector<int32_t> shownHues;

// The owner the display was given is handed back with every hue.
void ShowHue(void* owner, int32_t hue) {
    // The cast is unchecked, so the owner must be the vector pointer that Start puts in
    // hueDisplay.
    static_cast<std::vector<int32_t>*>(owner)->push_back(hue);
}

// The scene's stage with the animations' palette, the off-screen bitmap, and the settings
// dialog's two small stages.
class ColorStateTest : public testing::Test {
  protected:
    void SetUp() override {
        headless::Reset();
        shownHues.clear();
        platform::Module* module = headless::TestModule();
        platform::RegisterWindowClass(module, "Stage", platform::DefaultWindowProcedure);
        for (platform::Window*& w : windows) {
            w = platform::CreateAppWindow(module, "Stage", "", platform::kStylePopup, 0, 0, 0, 16,
                                          16, nullptr);
        }
        stage = std::make_unique<mDirector>(windows[0], 50);
        small[0] = std::make_unique<mDirector>(windows[1], 50);
        small[1] = std::make_unique<mDirector>(windows[2], 50);
        std::vector<ColorEntry> palette(256);
        for (int i = 0; i < 256; ++i) {
            palette[i] = Picture(i);
        }
        // Must precede Start, which passes this stage's colour table to InitColors.
        stage->SetPaletteEntries(palette.data(), 0, 256);
        offscreen = std::make_unique<mBitmap>(16, 16, 8);
    }

    void TearDown() override {
        // The stages were built on headless windows, so they go before the platform is reset.
        stage.reset();
        small[0].reset();
        small[1].reset();
        offscreen.reset();
        headless::Reset();
    }

    // Connects the small stages and the hue display in every test, so an update that should not
    // happen is noticed.
    void Start(bool animate, bool shift, int32_t hue) {
        colors.InitColors(stage->GetColorTable(), animate, shift, hue, stage.get());
        colors.dialogStages[0] = small[0].get();
        colors.dialogStages[1] = small[1].get();
        colors.hueDisplay = HueDisplay{ShowHue, &shownHues};
    }

    // Every holder of the working colours shows them for entries 10 ... 245.
    void ExpectEverywhere(int32_t hue, bool shift, bool inDialogStages) {
        for (int i = kFirstPictureColor; i <= kLastPictureColor; ++i) {
            // Computed from the original palette, so a second step must not build on colours
            // already shifted.
            const uint32_t expected = Rgb(HueShift(Picture(i), hue, shift));
            ASSERT_EQ(Rgb(colors.workColors[i]), expected) << i;
            ASSERT_EQ(Rgb(stage->GetColorTable()[i]), expected) << i;
            ASSERT_EQ(Rgb(offscreen->GetColorTable()[i]), expected) << i;
            for (const auto& d : small) {
                // With inDialogStages false, each checked entry of both small stages must differ
                // from the expected colour.
                ASSERT_EQ(Rgb(d->GetColorTable()[i]) == expected, inDialogStages) << i;
            }
        }
    }

    platform::Window* windows[3] = {};
    std::unique_ptr<mDirector> stage;
    std::unique_ptr<mDirector> small[2];
    std::unique_ptr<mBitmap> offscreen;
    ColorState colors;
};

TEST_F(ColorStateTest, HueStepHandsTheNewColoursToEveryHolder) {
    // Starts at the top of the range: one step from 255 wraps to 0, and the next gives 1.
    Start(true, true, 255);
    colors.HueStep(stage.get(), offscreen.get(), false);
    EXPECT_EQ(colors.hue, 0);
    ExpectEverywhere(0, true, false);
    EXPECT_TRUE(shownHues.empty()) << "outside the dialog there is no scroll bar";

    colors.HueStep(stage.get(), offscreen.get(), true);
    EXPECT_EQ(colors.hue, 1);
    ExpectEverywhere(1, true, true);
    EXPECT_EQ(shownHues, std::vector<int32_t>{1});
}

TEST_F(ColorStateTest, HueStepWithAnimateOffChangesNothing) {
    Start(false, false, 77);
    const std::vector<ColorEntry> before(colors.workColors, colors.workColors + 256);
    // Passes true for the dialog, so only the animate setting can account for the missing hue
    // report.
    colors.HueStep(stage.get(), offscreen.get(), true);
    EXPECT_EQ(colors.hue, 77);
    EXPECT_EQ(std::vector<ColorEntry>(colors.workColors, colors.workColors + 256).size(), 256u);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(Rgb(colors.workColors[i]), Rgb(before[i]));
    }
    EXPECT_TRUE(shownHues.empty());
}

TEST_F(ColorStateTest, RecolorAppliesAChangedHueAndModeWithoutMovingOn) {
    Start(true, true, 10);
    // Hue and mode both differ from what Start applied, so colours left from hue 10 would fail the
    // check.
    colors.hue = 140;
    colors.shift = false;
    colors.Recolor(stage.get(), offscreen.get());
    EXPECT_EQ(colors.hue, 140);
    ExpectEverywhere(140, false, true);
    EXPECT_TRUE(shownHues.empty()) << "the dialog set the scroll bar itself";
}

}  // namespace
