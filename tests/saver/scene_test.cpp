#include "saver/scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "audio/wav.h"
#include "core/object.h"
#include "saver/color_animation.h"
#include "saver/sprite_motion.h"
#include "stage/director.h"
#include "stage/render_solid.h"
#include "stage/sprite_image.h"
#include "tests/saver/scene_test_support.h"

namespace {

using scenetest::SceneFixture;

constexpr int kDesktopWidth = 160;
constexpr int kDesktopHeight = 120;

// ---- Set-up order and layering --------------------------------------------------------------

struct LayeringCase {
    const char* name;
    int32_t nLarge;
    int32_t nSmall;
};

// The counts stay within the limits of 10 large and 30 in all, so the scene uses them as stored
// and the test can plan with the same numbers.
const LayeringCase kLayeringCases[] = {
    {"one_small_beneath", 2, 1},  {"five_small_three_beneath", 1, 5},
    {"all_thirty_slots", 10, 20}, {"defaults", 3, 5},
    {"large_only", 4, 0},
};

class SceneLayering : public SceneFixture, public testing::WithParamInterface<LayeringCase> {};

TEST_P(SceneLayering, SlotsFollowThePlanAndDepthsStackThem) {
    const LayeringCase& c = GetParam();
    Store(kSettingLargeCount, c.nLarge);
    Store(kSettingSmallCount, c.nSmall);
    ASSERT_NE(OpenFullScreen(headless::DisplayKind::TrueColor, kDesktopWidth, kDesktopHeight),
              nullptr);
    ASSERT_TRUE(scene->IsRunning());
    ASSERT_TRUE(scene->IsFullScreen());

    const std::vector<PlannedSprite> plan = PlanSprites(c.nLarge, c.nSmall);
    ASSERT_EQ(plan.size(), static_cast<size_t>(c.nLarge + c.nSmall));
    for (int slot = 0; slot < kSlotCount; ++slot) {
        mSpriteImage* sprite = scene->Slots()[slot].sprite;
        if (slot >= static_cast<int>(plan.size())) {
            EXPECT_EQ(sprite, nullptr) << "slot " << slot;
            continue;
        }
        ASSERT_NE(sprite, nullptr) << "slot " << slot;
        EXPECT_EQ(sprite->depth, slot);
        const int side =
            plan[slot].kind == SpriteKind::Large ? scenetest::kLargeSide : scenetest::kSmallSide;
        EXPECT_EQ(sprite->GetImage()->frameInfo.width, side) << "slot " << slot;
        EXPECT_EQ(sprite->originX, side / 2);
        EXPECT_EQ(sprite->originY, side / 2);
        EXPECT_EQ(sprite->director, scene->Stage());
    }

    // The display list: the background first, then the sprites bottom to top in slot order.
    std::vector<mRenderer*> list;
    mRenderer* r = scene->Stage()->Head();
    do {
        list.push_back(r);
        r = r->next;
    } while (r != scene->Stage()->Head());
    ASSERT_EQ(list.size(), plan.size() + 1);
    EXPECT_EQ(list[0], scene->Stage()->GetBackground());
    for (size_t i = 0; i < plan.size(); ++i) {
        EXPECT_EQ(list[i + 1], scene->Slots()[i].sprite) << "position " << i + 1;
    }
    // Sprites sharing a kind share one image.
    for (size_t i = 1; i < plan.size(); ++i) {
        if (plan[i].kind == plan[0].kind) {
            EXPECT_EQ(scene->Slots()[i].sprite->GetImage(), scene->Slots()[0].sprite->GetImage());
        }
    }
    EXPECT_TRUE(headless::Reports().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, SceneLayering, testing::ValuesIn(kLayeringCases),
                         [](const testing::TestParamInfo<LayeringCase>& p) {
                             return p.param.name;
                         });

TEST_F(SceneFixture, StoredCountsAreLimitedAtCreation) {
    Store(kSettingLargeCount, 11);  // above 10: clamped
    Store(kSettingSmallCount, 25);  // 10 + 25 > 30: both fall back to the defaults
    ASSERT_NE(OpenFullScreen(headless::DisplayKind::TrueColor, kDesktopWidth, kDesktopHeight),
              nullptr);
    EXPECT_EQ(scene->Settings().nLarge, kDefaultLargeCount);
    EXPECT_EQ(scene->Settings().nSmall, kDefaultSmallCount);
    int occupied = 0;
    for (const SpriteSlot& slot : scene->Slots()) {
        occupied += slot.sprite != nullptr ? 1 : 0;
    }
    EXPECT_EQ(occupied, kDefaultLargeCount + kDefaultSmallCount);
}

TEST_F(SceneFixture, SetUpHandsTheProgramModuleToTheFramework) {
    resourceModule = nullptr;
    windowModule = nullptr;
    ASSERT_NE(OpenFullScreen(headless::DisplayKind::TrueColor, kDesktopWidth, kDesktopHeight),
              nullptr);
    EXPECT_EQ(resourceModule, module);
    EXPECT_EQ(windowModule, module);
}

TEST_F(SceneFixture, NoSpritesShowOnlyTheBlackBackground) {
    // A module without any animation: loading one would be reported.
    headless::Reset();
    module = headless::TestModule();
    UseScene(SceneHost());
    platform::RegisterWindowClass(module, scenetest::kSaverClass, scenetest::SaverProcedure);
    SettingsStore::SelectKey(kSettingsKeyPath, nullptr);
    Store(kSettingLargeCount, 0);
    Store(kSettingSmallCount, 0);
    platform::Window* window =
        OpenFullScreen(headless::DisplayKind::TrueColor, kDesktopWidth, kDesktopHeight);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(scene->IsRunning());
    RunSteps(3);

    EXPECT_TRUE(headless::Reports().empty());
    EXPECT_EQ(scene->Stage()->Head(), scene->Stage()->GetBackground());
    EXPECT_EQ(scene->Stage()->Head()->next, scene->Stage()->Head());
    const headless::Framebuffer frame = headless::WindowPixels(window);
    EXPECT_EQ(scenetest::Differences(frame, std::vector<uint32_t>(frame.pixels.size(), 0)), 0);
}

// ---- Speed ----------------------------------------------------------------------------------

struct SpeedCase {
    int32_t stored;
    int32_t speed;
};

class SceneSpeed : public SceneFixture, public testing::WithParamInterface<SpeedCase> {};

TEST_P(SceneSpeed, StoredSpeedIsHeldToOneToThree) {
    Store(kSettingSpeed, GetParam().stored);
    Store(kSettingLargeCount, 0);
    Store(kSettingSmallCount, 1);
    headless::SetCalendarSeconds(4242);
    ASSERT_NE(OpenFullScreen(headless::DisplayKind::TrueColor, 640, 480), nullptr);
    EXPECT_EQ(scene->Settings().speed, GetParam().speed);

    // One step moves the sprite by speed along each axis it moves on, unless it bounces.
    const SpriteSlot before = scene->Slots()[0];
    RunSteps(1);
    const SpriteSlot& after = scene->Slots()[0];
    const double maxX = 640 - scenetest::kSmallSide;
    const double maxY = 480 - scenetest::kSmallSide;
    const double x = before.x + before.dx * GetParam().speed;
    const double y = before.y + before.dy * GetParam().speed;
    int checked = 0;
    if (x > 0 && x < maxX) {
        EXPECT_DOUBLE_EQ(after.x, x);
        ++checked;
    }
    if (y > 0 && y < maxY) {
        EXPECT_DOUBLE_EQ(after.y, y);
        ++checked;
    }
    EXPECT_GT(checked, 0) << "this seed should place the sprite away from the edges";
}

INSTANTIATE_TEST_SUITE_P(Table, SceneSpeed,
                         testing::Values(SpeedCase{0, 1}, SpeedCase{-7, 1}, SpeedCase{1, 1},
                                         SpeedCase{3, 3}, SpeedCase{5, 3}, SpeedCase{1000, 3},
                                         SpeedCase{50, 3}));

// ---- Colours --------------------------------------------------------------------------------

struct ColorCase {
    const char* name;
    int32_t animate;
    int32_t shift;
    int32_t hue;
    int32_t heldHue;  // what the scene starts from
};

const ColorCase kColorCases[] = {
    {"shift_hue0", 0, 1, 0, 0},
    {"colorize_hue128", 0, 0, 128, 128},
    {"animated_hue_above_range", 1, 1, 300, 255},
    {"negative_hue", 2, 5, -1, 0},
};

class SceneColors : public SceneFixture, public testing::WithParamInterface<ColorCase> {};

TEST_P(SceneColors, TablesAfterSetUpComeFromTheAnimationsPalette) {
    const ColorCase& c = GetParam();
    Store(kSettingAnimateColor, c.animate);
    Store(kSettingShiftColor, c.shift);
    Store(kSettingHue, c.hue);
    ASSERT_NE(OpenFullScreen(headless::DisplayKind::TrueColor, kDesktopWidth, kDesktopHeight),
              nullptr);
    const ColorState& colors = scene->Colors();
    EXPECT_EQ(colors.animate, c.animate > 0);
    EXPECT_EQ(colors.shift, c.shift > 0);
    EXPECT_EQ(colors.hue, c.heldHue);

    const ColorEntry* stage = scene->Stage()->GetColorTable();
    for (int i = 0; i < 256; ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        if (i < kFirstPictureColor || i > kLastPictureColor) {
            EXPECT_EQ(scenetest::Rgb(colors.baseColors[i]), 0xFFFFFFu);
            EXPECT_EQ(colors.baseColors[i].spare, 0xFF);
            EXPECT_EQ(scenetest::Rgb(colors.workColors[i]), 0xFFFFFFu);
            continue;
        }
        const ColorEntry expected = HueShift(scenetest::FixtureColor(i), c.heldHue, c.shift > 0);
        EXPECT_EQ(scenetest::Rgb(colors.baseColors[i]), scenetest::Rgb(scenetest::FixtureColor(i)));
        EXPECT_EQ(scenetest::Rgb(colors.workColors[i]), scenetest::Rgb(expected));
        EXPECT_EQ(scenetest::Rgb(stage[i]), scenetest::Rgb(expected));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SceneColors, testing::ValuesIn(kColorCases),
                         [](const testing::TestParamInfo<ColorCase>& p) { return p.param.name; });

// The picture colours do not depend on which sprites there are: a scene without sprites still
// colours the still pictures and the About box (which take its working colours), and a scene
// built from it, as the settings dialog does after a count change, keeps them.
TEST_F(SceneFixture, PictureColoursComeFromTheAnimationsWhateverTheCounts) {
    Store(kSettingShiftColor, 0);
    Store(kSettingHue, 90);
    const SpriteCounts counts[] = {{0, 0}, {0, 3}, {2, 0}, {3, 5}};
    platform::Window* window =
        OpenFullScreen(headless::DisplayKind::TrueColor, kDesktopWidth, kDesktopHeight);
    ASSERT_NE(window, nullptr);
    for (const SpriteCounts& c : counts) {
        SCOPED_TRACE(testing::Message() << c.nLarge << " + " << c.nSmall);
        SaverSettings settings = scene->Settings();
        settings.nLarge = c.nLarge;
        settings.nSmall = c.nSmall;
        scene->SetUp(window, module, settings);
        ASSERT_TRUE(scene->IsRunning());
        for (int i = kFirstPictureColor; i <= kLastPictureColor; ++i) {
            const ColorEntry expected = HueShift(scenetest::FixtureColor(i), 90, false);
            ASSERT_EQ(scenetest::Rgb(scene->Colors().baseColors[i]),
                      scenetest::Rgb(scenetest::FixtureColor(i)))
                << i;
            ASSERT_EQ(scenetest::Rgb(scene->Colors().workColors[i]), scenetest::Rgb(expected)) << i;
        }
    }
}

TEST_F(SceneFixture, HueMovesEverySixthStepCountedPerPath) {
    Store(kSettingAnimateColor, 1);
    Store(kSettingHue, 254);
    platform::Window* window =
        OpenFullScreen(headless::DisplayKind::TrueColor, kDesktopWidth, kDesktopHeight);
    ASSERT_NE(window, nullptr);
    // Steps 1, 7 and 13 turn the hue (the counter is tested before it counts the step).
    const int32_t expected[] = {255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 1, 1};
    for (size_t step = 0; step < std::size(expected); ++step) {
        RunSteps(1);
        EXPECT_EQ(scene->Colors().hue, expected[step]) << "after step " << step + 1;
    }
    EXPECT_EQ(scene->FullScreenSteps(), 14u);
    // The working table went to the stage; the full screen has no second, off-screen bitmap.
    const ColorEntry turned = HueShift(scenetest::FixtureColor(100), 1, true);
    EXPECT_EQ(scenetest::Rgb(scene->Stage()->GetColorTable()[100]), scenetest::Rgb(turned));
    EXPECT_EQ(scene->Picture(), nullptr);

    // A rebuild over a preview window counts on its own counter, from 0: its first step turns.
    RegisterRenderWindowClass(module);
    platform::Window* small = OpenPreview(40, 30);
    ASSERT_NE(small, nullptr);
    ASSERT_FALSE(scene->IsFullScreen());
    EXPECT_EQ(scene->Colors().hue, 254);  // re-read from the store
    RunSteps(1);
    EXPECT_EQ(scene->Colors().hue, 255);
    // The preview samples into the off-screen bitmap, which follows the stage's colours.
    ASSERT_NE(scene->Picture(), nullptr);
    EXPECT_EQ(scenetest::Rgb(scene->Picture()->GetColorTable()[100]),
              scenetest::Rgb(HueShift(scenetest::FixtureColor(100), 255, true)));
    EXPECT_EQ(scene->PreviewSteps(), 1u);
    EXPECT_EQ(scene->FullScreenSteps(), 14u);

    // Back on the full screen the old counter continues: 14 -> the next turn is at 18.
    scene->SetUp(window, module, SettingsStore::ReadAll());
    ASSERT_TRUE(scene->IsFullScreen());
    for (int step = 15; step <= 19; ++step) {
        RunSteps(1);
        EXPECT_EQ(scene->Colors().hue, step <= 18 ? 254 : 255) << "full-screen step " << step;
    }
}

TEST_F(SceneFixture, HueStandsStillWithAnimateOff) {
    Store(kSettingAnimateColor, 0);
    Store(kSettingHue, 17);
    ASSERT_NE(OpenFullScreen(headless::DisplayKind::TrueColor, kDesktopWidth, kDesktopHeight),
              nullptr);
    const std::vector<ColorEntry> before(scene->Colors().workColors,
                                         scene->Colors().workColors + 256);
    RunSteps(8);
    EXPECT_EQ(scene->Colors().hue, 17);
    EXPECT_EQ(std::memcmp(before.data(), scene->Colors().workColors, sizeof(ColorEntry) * 256), 0);
}

// ---- Window and display changes ------------------------------------------------------------

// A window manager shrinks the full-screen window, then the monitors change: the stage follows
// the client area each time, every sprite stays inside it and the picture shows them all, and
// the scene keeps running with its settings (the colours do not jump back to the stored ones).
TEST_F(SceneFixture, TheFullScreenStageFollowsItsWindowsSize) {
    Store(kSettingLargeCount, 4);
    Store(kSettingSmallCount, 6);
    Store(kSettingAnimateColor, 1);
    SceneHost followsWindow;
    followsWindow.stageFollowsWindow = true;
    UseScene(followsWindow);
    platform::Window* window =
        OpenFullScreen(headless::DisplayKind::TrueColor, kDesktopWidth, kDesktopHeight);
    ASSERT_NE(window, nullptr);
    RunSteps(13);  // the hue moved on to 3
    ASSERT_EQ(scene->Colors().hue, 3);

    struct Change {
        const char* what;
        int width, height;
        bool display;  // the monitors changed (the desktop with them), not only the window
    };
    const Change changes[] = {
        {"a window manager's panel takes a strip", kDesktopWidth, kDesktopHeight - 40, false},
        {"shrunk to a corner", 90, 70, false},
        {"a larger monitor plugged in", 400, 300, true},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        const int32_t hue = scene->Colors().hue;
        if (c.display) {
            headless::SetDisplay(headless::DisplayKind::TrueColor, c.width, c.height);
            platform::SendWindowMessage(window, platform::kMsgDisplayChange, 8, 0);
        }
        headless::ResizeWindow(window, c.width, c.height);
        ASSERT_TRUE(scene->IsRunning());
        EXPECT_TRUE(scene->IsFullScreen());
        EXPECT_EQ(scene->Stage()->format.width, c.width);
        EXPECT_EQ(scene->Stage()->format.height, c.height);
        EXPECT_EQ(scene->Colors().hue, hue);
        EXPECT_TRUE(scene->Colors().animate);
        for (int step = 0; step < 40; ++step) {
            RunSteps(1);
            for (const SpriteSlot& slot : scene->Slots()) {
                if (slot.sprite == nullptr) {
                    continue;
                }
                const int side = slot.sprite->GetImage()->frameInfo.width;
                ASSERT_GE(slot.x, 0);
                ASSERT_GE(slot.y, 0);
                ASSERT_LE(slot.x + side, c.width);
                ASSERT_LE(slot.y + side, c.height);
            }
        }
        EXPECT_EQ(scenetest::Differences(headless::WindowPixels(window), ExpectedStage()), 0);
    }
}

// A window resized over and over (as a user drags the Linux program's window, or a window
// manager fits the saver's): the same sprites go on over the new bounds from where they were,
// in their frames and colours, nothing is built again, nothing is drawn at random, nothing is
// stored and nothing sleeps.
TEST_F(SceneFixture, TenResizesKeepTheSpritesRunningAndWriteAndSleepNothing) {
    struct Path {
        const char* name;
        bool stageFollowsWindow;  // else a preview: the stage stays the desktop's
    };
    const int sizes[][2] = {{150, 110}, {60, 40},  {320, 200}, {100, 100}, {30, 30},
                            {160, 120}, {90, 150}, {200, 50},  {41, 33},   {140, 96}};
    for (const Path& path : {Path{"full screen", true}, Path{"preview", false}}) {
        SCOPED_TRACE(path.name);
        headless::Reset();
        module = headless::TestModule();
        headless::AddResource(module, kLargeSpriteResource, "FLIC",
                              scenetest::SpriteFlic(scenetest::kLargeSide, scenetest::kLargeIndex));
        headless::AddResource(module, kSmallSpriteResource, "FLIC",
                              scenetest::SpriteFlic(scenetest::kSmallSide, scenetest::kSmallIndex));
        platform::RegisterWindowClass(module, scenetest::kSaverClass, scenetest::SaverProcedure);
        SettingsStore::SelectKey(kSettingsKeyPath, nullptr);
        Store(kSettingLargeCount, 4);
        Store(kSettingSmallCount, 6);
        Store(kSettingAnimateColor, 1);
        SceneHost host;
        host.stageFollowsWindow = path.stageFollowsWindow;
        UseScene(host);
        headless::SetDisplay(headless::DisplayKind::TrueColor, kDesktopWidth, kDesktopHeight);
        RegisterRenderWindowClass(module);
        platform::Window* window =
            path.stageFollowsWindow
                ? OpenFullScreen(headless::DisplayKind::TrueColor, kDesktopWidth, kDesktopHeight)
                : OpenPreview(50, 40);
        ASSERT_NE(window, nullptr);
        RunSteps(8);

        const uint32_t builds = scene->Builds();
        std::vector<const mSpriteImage*> sprites;
        for (const SpriteSlot& slot : scene->Slots()) {
            sprites.push_back(slot.sprite);
        }
        for (const auto& size : sizes) {
            SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1]);
            std::vector<int32_t> frames;
            for (const SpriteSlot& slot : scene->Slots()) {
                frames.push_back(slot.sprite != nullptr ? slot.sprite->frame : -1);
            }
            const uint32_t random = RandomState();
            const uint32_t clock = platform::TickCount();
            const int32_t hue = scene->Colors().hue;

            headless::ResizeWindow(window, size[0], size[1]);
            ASSERT_TRUE(scene->IsRunning());
            EXPECT_EQ(scene->Builds(), builds) << "built again";
            EXPECT_EQ(platform::TickCount(), clock) << "slept";
            EXPECT_EQ(RandomState(), random) << "drew at random";
            EXPECT_EQ(scene->Colors().hue, hue);
            const int stageWidth = path.stageFollowsWindow ? size[0] : kDesktopWidth;
            const int stageHeight = path.stageFollowsWindow ? size[1] : kDesktopHeight;
            ASSERT_EQ(scene->Stage()->format.width, stageWidth);
            ASSERT_EQ(scene->Stage()->format.height, stageHeight);
            // A preview window as large as the desktop shows the stage itself.
            const bool wholeStage = size[0] == stageWidth && size[1] == stageHeight;
            ASSERT_EQ(scene->IsFullScreen(), wholeStage);
            if (!wholeStage) {
                ASSERT_NE(scene->Picture(), nullptr);
                EXPECT_EQ(scene->Picture()->format.width, size[0]);
                EXPECT_EQ(scene->Picture()->format.height, size[1]);
            }
            for (int i = 0; i < kSlotCount; ++i) {
                const SpriteSlot& slot = scene->Slots()[i];
                ASSERT_EQ(slot.sprite, sprites[i]) << "slot " << i;
                if (slot.sprite == nullptr) {
                    continue;
                }
                EXPECT_EQ(slot.sprite->frame, frames[i]) << "slot " << i;
                EXPECT_EQ(slot.sprite->director, scene->Stage()) << "slot " << i;
                const int side = slot.sprite->GetImage()->frameInfo.width;
                EXPECT_GE(slot.x, 0) << "slot " << i;
                EXPECT_GE(slot.y, 0) << "slot " << i;
                EXPECT_LE(slot.x + side, std::max(stageWidth, side)) << "slot " << i;
                EXPECT_LE(slot.y + side, std::max(stageHeight, side)) << "slot " << i;
            }
            const uint32_t steps = Steps();
            RunSteps(3);
            EXPECT_EQ(Steps(), steps + 3) << "the sprites stopped";
            if (wholeStage) {
                EXPECT_EQ(scenetest::Differences(headless::WindowPixels(window), ExpectedStage()),
                          0);
            }
        }
        std::vector<uint8_t> stored;
        EXPECT_FALSE(headless::StoreValue(platform::StoreRoot::CurrentUser, kSettingsKeyPath,
                                          kSettingHue, &stored))
            << "a resize stored the hue";
        scene->TearDown();
        platform::DestroyAppWindow(window);
        platform::DestroyAppWindow(panel);
        panel = nullptr;
    }
}

// Outside the full-screen saver (the control panel's preview) the stage is the desktop's: a
// display change builds it at the new desktop size.
TEST_F(SceneFixture, APreviewsStageFollowsADisplayChange) {
    headless::SetDisplay(headless::DisplayKind::TrueColor, kDesktopWidth, kDesktopHeight);
    RegisterRenderWindowClass(module);
    platform::Window* window = OpenPreview(40, 30);
    ASSERT_NE(window, nullptr);
    RunSteps(1);
    headless::SetDisplay(headless::DisplayKind::TrueColor, 320, 200);
    platform::SendWindowMessage(window, platform::kMsgDisplayChange, 8, 0);
    ASSERT_TRUE(scene->IsRunning());
    EXPECT_FALSE(scene->IsFullScreen());
    EXPECT_EQ(scene->Stage()->format.width, 320);
    EXPECT_EQ(scene->Stage()->format.height, 200);
    RunSteps(2);
}

// ---- Pacing ---------------------------------------------------------------------------------

TEST_F(SceneFixture, FirstDriveStepsAtOnceThenOneStepPerThirtyMilliseconds) {
    platform::Window* window =
        OpenFullScreen(headless::DisplayKind::TrueColor, kDesktopWidth, kDesktopHeight);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(platform::TickCount(), 0u);       // a set-up sleeps nothing
    EXPECT_EQ(headless::QueuedMessages(), 1u);  // the drive message

    struct Expect {
        uint32_t steps;
        uint32_t clock;
    };
    // Each drive message either steps (the clock stands) or sleeps out the rest of 30 ms.
    const Expect after[] = {{1, 0}, {1, 30}, {2, 30}, {2, 60}, {3, 60}};
    for (const Expect& e : after) {
        ASSERT_EQ(headless::PumpMessages(1), 1);
        EXPECT_EQ(Steps(), e.steps);
        EXPECT_EQ(platform::TickCount(), e.clock);
        EXPECT_EQ(headless::QueuedMessages(), 1u) << "the drive message is always re-posted";
    }
}

TEST_F(SceneFixture, PacingSurvivesTheTickCountWrapping) {
    // Built just before the tick count wraps: its first step is due at once.
    headless::SetClock(0xFFFFFFF0u);
    ASSERT_NE(OpenFullScreen(headless::DisplayKind::TrueColor, kDesktopWidth, kDesktopHeight),
              nullptr);
    scene->Pace(scene->Window());
    EXPECT_EQ(Steps(), 1u);
    EXPECT_EQ(platform::TickCount(), 0xFFFFFFF0u) << "a due step sleeps nothing";

    headless::AdvanceClock(20);  // wraps to 4: 20 ms since the step
    scene->Pace(scene->Window());
    EXPECT_EQ(Steps(), 1u);
    EXPECT_EQ(platform::TickCount(), 14u) << "the remaining 10 ms are slept";
    scene->Pace(scene->Window());
    EXPECT_EQ(Steps(), 2u);
    // That step was taken at 14: the next one is 30 ms later.
    scene->Pace(scene->Window());
    EXPECT_EQ(Steps(), 2u);
    EXPECT_EQ(platform::TickCount(), 44u);
}

TEST_F(SceneFixture, NestedDriveMessagesDoNothing) {
    platform::Window* window =
        OpenFullScreen(headless::DisplayKind::TrueColor, kDesktopWidth, kDesktopHeight);
    ASSERT_NE(window, nullptr);
    {
        const Scene::DriveGuard held(*scene);  // as while the settings dialog's drive handler pumps
        ASSERT_TRUE(held.Held());
        platform::SendWindowMessage(window, kDriveMessage, kDriveWParam, kDriveLParam);
        EXPECT_EQ(Steps(), 0u);
        EXPECT_EQ(headless::QueuedMessages(), 1u);
    }
    // Released, the same message steps.
    platform::SendWindowMessage(window, kDriveMessage, kDriveWParam, kDriveLParam);
    EXPECT_EQ(Steps(), 1u);
}

// What reached the host's default handling, with the steps made by then.
struct Delivered {
    uint32_t message;
    uint32_t steps;
};
std::vector<Delivered> delivered;
// The handler below is a plain function and cannot carry a pointer to the fixture, so the scene is
// handed over here. It must be set before the window is opened, as the handler reads it on each
// message.
Scene* recordingScene = nullptr;

intptr_t RecordingDefault(platform::Window* window, uint32_t message, uintptr_t wParam,
                          intptr_t lParam) {
    delivered.push_back({message, recordingScene->FullScreenSteps()});
    return platform::DefaultWindowProcedure(window, message, wParam, lParam);
}

TEST_F(SceneFixture, DriveHandlerPumpsTheWindowsMessagesBeforeItSteps) {
    SceneHost recording;
    recording.defaultHandler = RecordingDefault;
    UseScene(recording);
    recordingScene = scene.get();
    delivered.clear();
    platform::Window* window =
        OpenFullScreen(headless::DisplayKind::TrueColor, kDesktopWidth, kDesktopHeight);
    ASSERT_NE(window, nullptr);
    const uint32_t kNote = platform::kMsgUser + 5;
    platform::PostWindowMessage(window, kNote, 0, 0);  // queued behind the drive message

    ASSERT_EQ(headless::PumpMessages(1), 1);  // the drive message, which pumps the note
    EXPECT_EQ(Steps(), 1u);
    ASSERT_FALSE(delivered.empty());
    const auto note = std::find_if(delivered.begin(), delivered.end(),
                                   [&](const Delivered& d) { return d.message == kNote; });
    ASSERT_NE(note, delivered.end());
    EXPECT_EQ(note->steps, 0u) << "pumped before the step";
    EXPECT_EQ(delivered.back().message, kDriveMessage) << "every message ends in the default";

    // A stopped scene drops what it takes and ends the loop.
    scene->TearDown();
    platform::PostWindowMessage(window, kNote, 0, 0);
    delivered.clear();
    ASSERT_EQ(headless::PumpMessages(1), 1);
    EXPECT_TRUE(std::none_of(delivered.begin(), delivered.end(),
                             [&](const Delivered& d) { return d.message == kNote; }));
    EXPECT_TRUE(headless::QuitPosted(nullptr));
    EXPECT_EQ(headless::QueuedMessages(), 0u);
    recordingScene = nullptr;
}

// ---- Lifecycle ------------------------------------------------------------------------------

TEST_F(SceneFixture, TearDownIsSafeToRepeatAndFreesEverything) {
    const int64_t blocks = headless::LiveBlocks();
    scene->TearDown();  // never built
    EXPECT_FALSE(scene->IsRunning());

    RegisterRenderWindowClass(module);
    platform::Window* window = OpenPreview(60, 40);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(scene->IsRunning());
    ASSERT_NE(scene->Preview().renderWindow, nullptr);
    EXPECT_EQ(headless::LiveWindows(), 3u);  // panel, saver window, render window
    RunSteps(2);

    scene->TearDown();
    scene->TearDown();
    EXPECT_FALSE(scene->IsRunning());
    EXPECT_EQ(scene->Stage(), nullptr);
    EXPECT_EQ(scene->Picture(), nullptr);
    EXPECT_EQ(scene->Preview().renderWindow, nullptr);
    for (const SpriteSlot& slot : scene->Slots()) {
        EXPECT_EQ(slot.sprite, nullptr);
    }
    EXPECT_EQ(headless::LiveBlocks(), blocks);
    EXPECT_EQ(headless::LiveWindows(), 2u);
    const headless::DisplayObjects objects = headless::LiveDisplayObjects();
    EXPECT_EQ(objects.sections, 0);
    EXPECT_EQ(objects.palettes, 0);
    EXPECT_EQ(objects.windowContexts, 0);
    EXPECT_TRUE(headless::Reports().empty());

    // The stopped scene's next drive message ends the message loop instead of re-posting.
    int exitCode = -1;
    EXPECT_EQ(headless::PumpMessages(5), 1);
    EXPECT_TRUE(headless::QuitPosted(&exitCode));
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(headless::QueuedMessages(), 0u);
}

TEST_F(SceneFixture, GrantedCloseTearsDownAndStoresTheHue) {
    Store(kSettingAnimateColor, 1);
    Store(kSettingHue, 40);
    platform::Window* window =
        OpenFullScreen(headless::DisplayKind::TrueColor, kDesktopWidth, kDesktopHeight);
    ASSERT_NE(window, nullptr);
    RunSteps(7);  // two turns
    scene->EnterDialogMode(nullptr, nullptr, HueDisplay());
    ASSERT_TRUE(scene->InDialogMode());
    platform::SendWindowMessage(window, platform::kMsgClose, 0, 0);
    EXPECT_FALSE(scene->InDialogMode()) << "every message clears the dialog mode";
    EXPECT_FALSE(scene->IsRunning());
    EXPECT_FALSE(platform::IsWindowAlive(window)) << "the default handling destroys it";
    EXPECT_EQ(SettingsStore::ReadInt(kSettingHue, 0), 42);
}

TEST_F(SceneFixture, RenderWindowFailureReportsAndStaysStopped) {
    // A render window class whose windows refuse to be created.
    platform::RegisterWindowClass(
        module, kRenderWindowClass,
        [](platform::Window* w, uint32_t message, uintptr_t wParam, intptr_t lParam) -> intptr_t {
            return message == platform::kMsgCreate ? -1 : 0;
        });
    const int64_t blocks = headless::LiveBlocks();
    platform::Window* window = OpenPreview(50, 40);
    ASSERT_NE(window, nullptr);

    ASSERT_EQ(headless::Reports().size(), 1u);
    const headless::ReportRecord& box = headless::Reports()[0];
    EXPECT_EQ(box.text, kRenderWindowErrorText);
    EXPECT_EQ(box.caption, kRenderWindowErrorCaption);
    EXPECT_EQ(box.icon, platform::kBoxOk);
    EXPECT_FALSE(scene->IsRunning());
    EXPECT_EQ(scene->Stage(), nullptr);
    EXPECT_EQ(scene->Picture(), nullptr);
    EXPECT_EQ(headless::LiveBlocks(), blocks);

    // The first drive message ends the preview.
    int exitCode = -1;
    headless::PumpMessages(5);
    EXPECT_TRUE(headless::QuitPosted(&exitCode));
    EXPECT_EQ(exitCode, 0);
}

// Every allocation of the set-up failing in turn: the scene either runs with a complete
// stage or stays stopped, and nothing leaks either way.
class SceneAllocation : public SceneFixture, public testing::WithParamInterface<bool> {
  protected:
    bool PreviewPath() const { return GetParam(); }

    // The saver window of the path: a 40 x 30 preview, or a hidden one over the desktop.
    platform::Window* OpenSaverWindow() {
        return PreviewPath()
                   ? OpenPreview(40, 30)
                   : platform::CreateAppWindow(module, scenetest::kSaverClass, "Screen Saver",
                                               platform::kStylePopup, 0, 0, 0, kDesktopWidth,
                                               kDesktopHeight, nullptr);
    }

    // A running scene has a complete stage of width x height (one that fell back to an empty
    // 1 x 1 bitmap counts as missing) and steps; a stopped one has none and said why.
    void ExpectCompleteOrStopped(int width, int height) {
        if (!scene->IsRunning()) {
            EXPECT_EQ(scene->Stage(), nullptr);
            EXPECT_FALSE(headless::Reports().empty()) << "a failure that stops is reported";
            return;
        }
        ASSERT_NE(scene->Stage(), nullptr);
        EXPECT_EQ(scene->Stage()->format.width, width);
        EXPECT_EQ(scene->Stage()->format.height, height);
        // Only the preview path keeps a second, off-screen bitmap, of the window's size.
        if (PreviewPath()) {
            ASSERT_NE(scene->Picture(), nullptr);
            EXPECT_EQ(scene->Picture()->format.width, 40);
            EXPECT_EQ(scene->Picture()->format.height, 30);
        } else {
            EXPECT_EQ(scene->Picture(), nullptr);
        }
        EXPECT_GE(scene->Stage()->RectCapacity(), kStageRectCapacity);
        RunSteps(3);
    }

    // The window (and its panel) gone, the scene is stopped and every block it took is back.
    void CloseAndExpectNothingLeft(platform::Window* window, int64_t blocks) {
        platform::DestroyAppWindow(window);
        if (panel != nullptr) {
            platform::DestroyAppWindow(panel);
            panel = nullptr;
        }
        while (headless::PumpMessages(100) > 0) {
        }
        EXPECT_FALSE(scene->IsRunning());
        EXPECT_EQ(headless::LiveBlocks(), blocks);
    }
};

TEST_P(SceneAllocation, NoFailureLeavesARunningSceneWithoutItsStage) {
    RegisterRenderWindowClass(module);
    headless::SetDisplay(headless::DisplayKind::TrueColor, kDesktopWidth, kDesktopHeight);
    bool reachedEnd = false;
    for (int n = 1; n <= 400 && !reachedEnd; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        const int64_t blocks = headless::LiveBlocks();
        const int64_t attempted = headless::AllocationCount();
        headless::ClearReports();
        headless::FailAllocation(n);
        platform::Window* window = OpenSaverWindow();
        headless::FailAllocation(0);
        reachedEnd = headless::AllocationCount() - attempted < n;
        ASSERT_NE(window, nullptr);
        ExpectCompleteOrStopped(kDesktopWidth, kDesktopHeight);
        CloseAndExpectNothingLeft(window, blocks);
    }
    EXPECT_TRUE(reachedEnd) << "the set-up makes more allocations than the sweep covers";
}

// The same for a resize that needs a stage of another size: the full screen's window shrunk,
// a preview's desktop grown. Whatever allocation fails, the scene goes on with its sprites on
// a complete stage or stops, and nothing leaks or is used after it went.
TEST_P(SceneAllocation, NoFailureInAResizeLeavesARunningSceneWithoutItsStage) {
    RegisterRenderWindowClass(module);
    SceneHost host;
    host.stageFollowsWindow = !PreviewPath();
    UseScene(host);
    bool reachedEnd = false;
    for (int n = 1; n <= 400 && !reachedEnd; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        headless::SetDisplay(headless::DisplayKind::TrueColor, kDesktopWidth, kDesktopHeight);
        const int64_t blocks = headless::LiveBlocks();
        platform::Window* window = OpenSaverWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(scene->IsRunning());
        RunSteps(2);
        const int64_t attempted = headless::AllocationCount();
        headless::ClearReports();
        headless::FailAllocation(n);
        if (PreviewPath()) {
            headless::SetDisplay(headless::DisplayKind::TrueColor, 200, 150);
            platform::SendWindowMessage(window, platform::kMsgDisplayChange, 8, 0);
        } else {
            headless::ResizeWindow(window, 100, 70);
        }
        headless::FailAllocation(0);
        reachedEnd = headless::AllocationCount() - attempted < n;
        ExpectCompleteOrStopped(PreviewPath() ? 200 : 100, PreviewPath() ? 150 : 70);
        CloseAndExpectNothingLeft(window, blocks);
    }
    EXPECT_TRUE(reachedEnd) << "the resize makes more allocations than the sweep covers";
}

INSTANTIATE_TEST_SUITE_P(Paths, SceneAllocation, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) {
                             return p.param ? "preview" : "full_screen";
                         });

// ---- What the window shows ------------------------------------------------------------------

class SceneFramebuffer : public SceneFixture,
                         public testing::WithParamInterface<headless::DisplayKind> {};

// Compares the whole window with a picture built from the scene's current state, on a true-colour
// and on a palette display. The fixed calendar time makes the motion the same in both.
TEST_P(SceneFramebuffer, ShowsTheSpritesWhereTheMotionPutsThem) {
    Store(kSettingLargeCount, 3);
    Store(kSettingSmallCount, 5);
    Store(kSettingSpeed, 3);
    Store(kSettingHue, 90);
    headless::SetCalendarSeconds(1700000000u);
    platform::Window* window = OpenFullScreen(GetParam(), kDesktopWidth, kDesktopHeight);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(scene->IsRunning());
    // The counts add up, so the window is compared after 1, 5 and 40 steps: right after the first
    // drawing, and again when sprites have moved over each other's old places.
    for (uint32_t steps : {1u, 4u, 35u}) {
        RunSteps(steps);
        SCOPED_TRACE("after " + std::to_string(Steps()) + " steps");
        const headless::Framebuffer frame = headless::WindowPixels(window);
        ASSERT_EQ(frame.width, kDesktopWidth);
        ASSERT_EQ(frame.height, kDesktopHeight);
        EXPECT_EQ(scenetest::Differences(frame, ExpectedStage()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Displays, SceneFramebuffer,
                         testing::Values(headless::DisplayKind::TrueColor,
                                         headless::DisplayKind::Palette8Static20),
                         [](const testing::TestParamInfo<headless::DisplayKind>& p) {
                             return p.param == headless::DisplayKind::TrueColor ? "true_color"
                                                                                : "palette8";
                         });

}  // namespace
