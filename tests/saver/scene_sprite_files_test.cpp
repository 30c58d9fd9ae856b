// The scene with sprite files the user chose: the chosen picture moves where the motion puts
// it, fitted into its kind's box at the stage's scale, each sprite at its own frame, in its own
// colours turned by the hue as the built-in ones
// are; a file that has gone or cannot be read shows the built-in sprite and no box at all; and
// the dialog's choice of a file is taken only when the file can be shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "saver/color_animation.h"
#include "tests/saver/scene_test_support.h"

namespace {

using scenetest::SceneFixture;

constexpr int kDesktopWidth = 160;
constexpr int kDesktopHeight = 120;
constexpr int kFittedWidth = scenetest::kLargeSide;  // 28 x 14 in a 14 x 14 box
constexpr int kFittedHeight = scenetest::kLargeSide / 2;

ColorEntry Entry(const giftest::Rgb& c) {
    return ColorEntry{c.blue, c.green, c.red, 0};
}

class SceneSpriteFiles : public SceneFixture {
  protected:
    void TearDown() override {
        for (const std::string& path : written) {
            std::remove(path.c_str());
        }
        SceneFixture::TearDown();
    }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        written.push_back(scenetest::WriteTemporary(name, bytes));
        return written.back();
    }

    // What the stage shows with the chosen picture for the large sprites: black, each small
    // sprite's square, each large one's picture (its corner transparent), higher slots on top;
    // every colour as the hue and mode of the scene turn it.
    std::vector<uint32_t> ExpectedWithChosenPicture() const {
        const ColorState& colors = scene->Colors();
        const auto turned = [&](const ColorEntry& c) {
            return scenetest::Rgb(HueShift(c, colors.hue, colors.shift));
        };
        const int w = scene->StageWidth();
        const int h = scene->StageHeight();
        std::vector<uint32_t> stage(static_cast<size_t>(w) * h, 0);
        for (const SpriteSlot& slot : scene->Slots()) {
            if (slot.sprite == nullptr) {
                continue;
            }
            const bool large = slot.sprite->GetImage()->frameInfo.width == kFittedWidth &&
                               slot.sprite->GetImage()->frameInfo.height == kFittedHeight;
            const int side = scenetest::kSmallSide;
            const int width = large ? kFittedWidth : side;
            const int height = large ? kFittedHeight : side;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const int sx = static_cast<int>(slot.x) + x;
                    const int sy = static_cast<int>(slot.y) + y;
                    if (sx < 0 || sy < 0 || sx >= w || sy >= h) {
                        continue;
                    }
                    uint32_t color = 0;
                    if (large && !(x < 2 && y < 2)) {
                        color = turned(Entry(x < kFittedWidth / 2 ? scenetest::kChosenRed
                                                                  : scenetest::kChosenGreen));
                    } else if (!large && x > 0 && y > 0 && x < side - 1 && y < side - 1) {
                        color = turned(scenetest::FixtureColor(scenetest::kSmallIndex));
                    } else {
                        continue;  // transparent: what lies below shows
                    }
                    stage[static_cast<size_t>(sy) * w + sx] = color;
                }
            }
        }
        return stage;
    }

    std::vector<std::string> written;
};

struct ChosenCase {
    const char* name;
    headless::DisplayKind display;
    int32_t shift;
    int32_t hue;
};

class SceneChosenPicture : public SceneSpriteFiles,
                           public testing::WithParamInterface<ChosenCase> {};

TEST_P(SceneChosenPicture, MovesInItsOwnColoursAsTheHueTurnsThem) {
    const ChosenCase& c = GetParam();
    SettingsStore::WriteText(kSettingLargeFile, Write("chosen.gif", scenetest::ChosenGif(3)));
    Store(kSettingLargeCount, 3);
    Store(kSettingSmallCount, 4);
    Store(kSettingSpeed, 3);
    Store(kSettingAnimateColor, 1);
    Store(kSettingShiftColor, c.shift);
    Store(kSettingHue, c.hue);
    headless::SetCalendarSeconds(1700000000u);
    platform::Window* window = OpenFullScreen(c.display, kDesktopWidth, kDesktopHeight);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(scene->IsRunning());
    ASSERT_TRUE(scene->Art().Problem(SpriteKind::Large).empty())
        << scene->Art().Problem(SpriteKind::Large);
    std::vector<uint32_t> before;
    for (uint32_t steps : {1u, 13u, 30u}) {
        RunSteps(steps);
        SCOPED_TRACE("after " + std::to_string(Steps()) + " steps, hue " +
                     std::to_string(scene->Colors().hue));
        const headless::Framebuffer frame = headless::WindowPixels(window);
        EXPECT_EQ(scenetest::Differences(frame, ExpectedWithChosenPicture()), 0);
        EXPECT_NE(frame.pixels, before) << "the sprites moved and the hue turned";
        before = frame.pixels;
    }
    EXPECT_EQ(scene->Settings().largeFile, written.front());
    EXPECT_TRUE(headless::Reports().empty());
}

const ChosenCase kChosenCases[] = {
    {"true_color_shift", headless::DisplayKind::TrueColor, 1, 0},
    {"true_color_colorize", headless::DisplayKind::TrueColor, 0, 120},
    {"palette8_shift", headless::DisplayKind::Palette8Static20, 1, 200},
};

INSTANTIATE_TEST_SUITE_P(Table, SceneChosenPicture, testing::ValuesIn(kChosenCases),
                         [](const testing::TestParamInfo<ChosenCase>& p) { return p.param.name; });

uint32_t SeedSeven() {
    return 7;
}

// On a stage at scale 2 a chosen file is fitted into its kind's box at that scale, twice the
// size of scale 1's, while the other kind keeps its twice-size built-in animation; the chosen
// frames are kept once and shared, each sprite starting at its own frame as the built-in
// ones do, so they never animate in step.
TEST_F(SceneSpriteFiles, ChosenFilesFitTheScaledBoxAndEachSpriteKeepsItsOwnFrame) {
    constexpr int kFrames = 5;
    SceneHost host;
    host.stageScale = 2;
    host.randomSeed = SeedSeven;
    UseScene(host);
    SettingsStore::WriteText(kSettingLargeFile, Write("five.gif", scenetest::ChosenGif(kFrames)));
    Store(kSettingLargeCount, 3);
    Store(kSettingSmallCount, 2);
    platform::Window* window =
        OpenFullScreen(headless::DisplayKind::TrueColor, 2 * kDesktopWidth, 2 * kDesktopHeight);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(scene->IsRunning());
    ASSERT_EQ(scene->StageScale(), 2);
    std::vector<int32_t> largeFrames;
    int index[2] = {0, 0};
    for (const PlannedSprite& planned : PlanSprites(3, 2)) {
        const mSpriteImage* sprite = scene->Slots()[planned.slot].sprite;
        ASSERT_NE(sprite, nullptr);
        const mImage* image = sprite->GetImage();
        const bool large = planned.kind == SpriteKind::Large;
        EXPECT_EQ(image->frameInfo.width, 2 * (large ? kFittedWidth : scenetest::kSmallSide));
        EXPECT_EQ(image->frameInfo.height, 2 * (large ? kFittedHeight : scenetest::kSmallSide));
        const int k = large ? 0 : 1;
        EXPECT_EQ(sprite->frame, StartingFrame(7, planned.kind, index[k]++, large ? 3 : 2,
                                               image->imageInfo.frameCount));
        if (large) {
            EXPECT_EQ(image->imageInfo.frameCount, kFrames);
            largeFrames.push_back(sprite->frame);
        }
    }
    std::sort(largeFrames.begin(), largeFrames.end());
    EXPECT_EQ(std::unique(largeFrames.begin(), largeFrames.end()), largeFrames.end())
        << "two large sprites start at the same frame";
    RunSteps(4);
    EXPECT_TRUE(headless::Reports().empty());
}

// A chosen file that has gone or cannot be read: that run shows the built-in sprites, in
// their own colours, and the full screen gets no box over it; the choice itself stays.
TEST_F(SceneSpriteFiles, FilesThatCannotBeShownGiveTheBuiltInSpritesAndNoBox) {
    const std::string gone = testing::TempDir() + "orrelin_gone.gif";
    std::remove(gone.c_str());
    const std::string unreadable = Write("unreadable.gif", {'G', 'I', 'F', '8', '9', 'a', 0, 0});
    SettingsStore::WriteText(kSettingLargeFile, gone);
    SettingsStore::WriteText(kSettingSmallFile, unreadable);
    Store(kSettingLargeCount, 3);
    Store(kSettingSmallCount, 5);
    Store(kSettingHue, 40);
    platform::Window* window =
        OpenFullScreen(headless::DisplayKind::TrueColor, kDesktopWidth, kDesktopHeight);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(scene->IsRunning());
    RunSteps(5);
    EXPECT_EQ(scenetest::Differences(headless::WindowPixels(window), ExpectedStage()), 0);
    EXPECT_TRUE(headless::Reports().empty()) << headless::Reports().front().text;
    EXPECT_NE(scene->Art().Problem(SpriteKind::Large), "");
    EXPECT_NE(scene->Art().Problem(SpriteKind::Small), "");
    EXPECT_EQ(scene->Settings().largeFile, gone);
    EXPECT_EQ(scene->Settings().smallFile, unreadable);
}

// The settings dialog's choice: a file that shows is read at once and the next build shows it,
// one that cannot is refused with its reason and changes nothing, and the empty choice is the
// built-in sprite again.
TEST_F(SceneSpriteFiles, ChoosingAFileTakesOnlyOneThatShows) {
    Store(kSettingLargeCount, 2);
    Store(kSettingSmallCount, 2);
    platform::Window* window = OpenPreview(80, 60);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(scene->IsRunning());
    const auto largeWidth = [&] {
        for (const SpriteSlot& slot : scene->Slots()) {
            if (slot.sprite != nullptr && slot.sprite->GetImage()->frameInfo.width != 8) {
                return slot.sprite->GetImage()->frameInfo.height;
            }
        }
        return 0;
    };
    EXPECT_EQ(largeWidth(), scenetest::kLargeSide);

    std::string reason;
    const std::string good = Write("good.gif", scenetest::ChosenGif());
    ASSERT_TRUE(scene->ChooseSpriteFile(SpriteKind::Large, good, &reason)) << reason;
    EXPECT_EQ(scene->Settings().largeFile, good);
    // Read already: the rebuild shows it even if the file went in between.
    std::remove(good.c_str());
    scene->SetUp(window, module, scene->Settings());
    ASSERT_TRUE(scene->IsRunning());
    EXPECT_EQ(largeWidth(), kFittedHeight);

    const std::string bad = Write("bad.gif", {'x'});
    EXPECT_FALSE(scene->ChooseSpriteFile(SpriteKind::Large, bad, &reason));
    EXPECT_NE(reason, "");
    EXPECT_EQ(scene->Settings().largeFile, good) << "the choice before stays";
    EXPECT_NE(scene->Art().Colors(), nullptr);
    scene->SetUp(window, module, scene->Settings());
    EXPECT_EQ(largeWidth(), kFittedHeight);

    ASSERT_TRUE(scene->ChooseSpriteFile(SpriteKind::Large, "", &reason));
    EXPECT_EQ(scene->Settings().largeFile, "");
    EXPECT_EQ(scene->Art().Colors(), nullptr);
    scene->SetUp(window, module, scene->Settings());
    EXPECT_EQ(largeWidth(), scenetest::kLargeSide);
    EXPECT_TRUE(headless::Reports().empty());
}

}  // namespace
