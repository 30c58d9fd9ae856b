// The stage scale and the sprites' own places in their animations: the saver's scene on a
// 1080p and on a 4K desktop, and sprites of one kind side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "saver/stage_scale.h"
#include "tests/saver/scene_test_support.h"

namespace {

using scenetest::SceneFixture;

// ---- Which scale --------------------------------------------------------------------------

TEST(StageScaleTest, TwoForManySmallPixelsOnThePrimaryMonitor) {
    // One row of the table; `what` is printed when the row fails, since the loop runs all rows in
    // a single test.
    struct Case {
        const char* what;
        platform::MonitorInfo primary;
        int scale;
    };
    // The rows sit on both sides of each limit. The shorter side of the monitor counts: 2880 x
    // 1799 gives 1 and 2880 x 1800 gives 2, while 1080 x 1920 stays at 1 although it is 1920 high.
    // The third number is the dpi, with 96 as 100 %, so 175 % is 96 * 1.75 = 168, which gives 2 on
    // a monitor that would otherwise be too small, and 167 does not. A monitor of no size falls
    // back to 1.
    const Case cases[] = {
        {"1080p", {1920, 1080, 96}, 1},
        {"1440p", {2560, 1440, 96}, 1},
        {"ultrawide 1440p", {3440, 1440, 96}, 1},
        {"4K", {3840, 2160, 96}, 2},
        {"4K at 150 %", {3840, 2160, 144}, 2},
        {"5K", {5120, 2880, 96}, 2},
        {"just 1800 high", {2880, 1800, 96}, 2},
        {"one row short", {2880, 1799, 96}, 1},
        {"portrait 1080p", {1080, 1920, 96}, 1},
        {"portrait 4K", {2160, 3840, 96}, 2},
        {"a laptop at 175 %", {2560, 1600, 168}, 2},
        {"a laptop just below 175 %", {2560, 1600, 167}, 1},
        {"1080p at 200 %", {1920, 1080, 192}, 2},
        {"no monitor", {0, 0, 96}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseStageScale(c.primary), c.scale) << c.what;
    }
}

// The scale a scene runs at: the run's choice, or else the primary monitor's, also for the
// preview path, which shows the stage the full screen would.
struct SceneScaleCase {
    // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores and no duplicates.
    const char* name;
    std::vector<Rect> monitors;
    int32_t dpi;
    // 0 asks for nothing, and a value out of range, such as the 7 in the table, counts as 0: the
    // monitor then decides.
    int asked;  // SceneHost::stageScale
    bool preview;
    int scale;
};

class SceneScaleChoice : public SceneFixture, public testing::WithParamInterface<SceneScaleCase> {};

TEST_P(SceneScaleChoice, SpritesTakeTheAnimationsOfTheScale) {
    const SceneScaleCase& c = GetParam();
    SceneHost host;
    // The asked scale travels in the host, so it is filled in before the scene is made from it.
    host.stageScale = c.asked;
    UseScene(host);
    Store(kSettingLargeCount, 2);
    Store(kSettingSmallCount, 3);
    // Monitors and dpi have to stand before the desktop is measured and the window opened, because
    // the scene picks its scale from them while it starts.
    headless::SetMonitors(c.monitors);
    headless::SetDpi(c.dpi);
    const Rect desktop = platform::GetDesktopRect();
    RegisterRenderWindowClass(module);
    // The preview window is only 152 x 112, yet on a 4K monitor the table expects scale 2 for it:
    // the window's own size has no say in the scale.
    platform::Window* window =
        c.preview ? OpenPreview(152, 112)
                  : platform::CreateAppWindow(
                        module, scenetest::kSaverClass, "Screen Saver",
                        platform::kStylePopup | platform::kStyleVisible, platform::kExStyleTopmost,
                        0, 0, desktop.right - desktop.left, desktop.bottom - desktop.top, nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(scene->IsRunning());
    EXPECT_EQ(scene->IsFullScreen(), !c.preview);
    EXPECT_EQ(scene->StageScale(), c.scale);
    const SaverSettings settings = scene->Settings();
    // The plan says which slot holds which kind, so each sprite can be checked against the side of
    // its own kind. A fixture square must come out exactly twice as wide at scale 2, which shows
    // that the frames of that scale were picked and not only the number.
    for (const PlannedSprite& planned : PlanSprites(settings.nLarge, settings.nSmall)) {
        const int side =
            planned.kind == SpriteKind::Large ? scenetest::kLargeSide : scenetest::kSmallSide;
        EXPECT_EQ(scene->Slots()[planned.slot].sprite->GetImage()->frameInfo.width, side * c.scale)
            << "slot " << planned.slot;
    }
    RunSteps(3);
    EXPECT_TRUE(headless::Reports().empty());
}

// Rectangles are left, top, right, bottom, so the second monitor in the table, from 1920 to 5760,
// is 3840 wide.
const Rect k1080p{0, 0, 1920, 1080};
const Rect k4K{0, 0, 3840, 2160};
const SceneScaleCase kSceneScaleCases[] = {
    {"hd", {k1080p}, 96, 0, false, 1},
    {"uhd", {k4K}, 96, 0, false, 2},
    {"hd_at_200_percent", {k1080p}, 192, 0, false, 2},
    {"uhd_asked_for_1", {k4K}, 96, 1, false, 1},
    {"hd_asked_for_2", {k1080p}, 96, 2, false, 2},
    {"out_of_range_asks_nothing", {k4K}, 96, 7, false, 2},
    // The primary monitor decides, not the desktop around both.
    {"hd_primary_beside_a_uhd", {k1080p, {1920, 0, 5760, 2160}}, 96, 0, false, 1},
    {"uhd_preview", {k4K}, 96, 0, true, 2},
};

INSTANTIATE_TEST_SUITE_P(Table, SceneScaleChoice, testing::ValuesIn(kSceneScaleCases),
                         [](const testing::TestParamInfo<SceneScaleCase>& p) {
                             return p.param.name;
                         });

// ---- 1080p and 4K with the shipped animations ------------------------------------------------

struct Shot {
    // Stays 0 when Run finds no scene, so the test's check of the scale stops it before it uses
    // the empty boxes and picture.
    int scale = 0;
    std::vector<Rect> boxes;  // each sprite's frame on the stage, in slot order
    headless::Framebuffer picture;
};

// Scenes drawn with the program's own animations instead of the fixture's squares, for tests that
// compare real pictures, edges and frames.
class ShippedScene : public SceneFixture {
  protected:
    void UseShippedAnimations() {
        // The module comes first, since the window class is registered under it.
        module = platform::ProgramModule();
        platform::RegisterWindowClass(module, scenetest::kSaverClass, scenetest::SaverProcedure);
        // A host left at its defaults asks for no scale, so the desktop decides: 1 at 1920 x 1080
        // and 2 at 3840 x 2160.
        UseScene(SceneHost());
    }

    // The full-screen scene on a width x height desktop, after `steps` steps.
    Shot Run(int width, int height, uint32_t steps) {
        // A new scene for each run, so that a second run in the same test starts from the
        // beginning and not where the first one stopped.
        UseShippedAnimations();
        Shot shot;
        platform::Window* window = OpenFullScreen(headless::DisplayKind::TrueColor, width, height);
        if (window == nullptr || !scene->IsRunning()) {
            // The ASSERT macros return nothing and cannot be used in a function that returns a
            // Shot, so the failure is recorded here and an unfilled Shot handed back. The message
            // carries the first report box, or "-" if there was none.
            ADD_FAILURE() << "no scene at " << width << " x " << height << " "
                          << (headless::Reports().empty() ? std::string("-")
                                                          : headless::Reports()[0].caption + ": " +
                                                                headless::Reports()[0].text);
            return shot;
        }
        RunSteps(steps);
        shot.scale = scene->StageScale();
        // Empty slots are skipped, so an index into the boxes counts sprites and is not a slot
        // number.
        for (const SpriteSlot& slot : scene->Slots()) {
            if (slot.sprite != nullptr) {
                shot.boxes.push_back(slot.sprite->bounds);
            }
        }
        // Boxes and picture are copied out before the scene and its window go.
        shot.picture = headless::WindowPixels(window);
        scene->TearDown();
        platform::DestroyAppWindow(window);
        return shot;
    }
};

// Right and bottom lie just outside a rectangle, so two that only share an edge, one ending at 100
// and the other starting at 100, do not overlap.
bool Overlap(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// One 8-bit part of a packed pixel: 0x804020 with shift 8 gives 0x40.
int Channel(uint32_t rgb, int shift) {
    return static_cast<int>((rgb >> shift) & 0xFF);
}

// The sprites of 4K are those of 1080p at twice the size, drawn from frames made at that size:
// reduced back, each box shows what its 1080p box shows, and its 2 x 2 blocks are not the
// repeated pixels of a doubled picture.
TEST_F(ShippedScene, At4KSpritesAreTwiceTheSizeAndRenderedSharper) {
    Store(kSettingLargeCount, 3);
    Store(kSettingSmallCount, 5);
    // The calendar time seeds the motion. With the same seed in both runs, box i is the same
    // sprite at the matching place on both desktops.
    headless::SetCalendarSeconds(1700000000u);
    const Shot hd = Run(1920, 1080, 8);
    const Shot uhd = Run(3840, 2160, 8);
    ASSERT_EQ(hd.scale, 1);
    ASSERT_EQ(uhd.scale, 2);
    ASSERT_EQ(uhd.boxes.size(), hd.boxes.size());

    int compared = 0;
    int64_t blocks = 0;
    int64_t mixedBlocks = 0;
    for (size_t i = 0; i < hd.boxes.size(); ++i) {
        const Rect& small = hd.boxes[i];
        const Rect& large = uhd.boxes[i];
        EXPECT_EQ(large.right - large.left, 2 * (small.right - small.left)) << "sprite " << i;
        EXPECT_EQ(large.bottom - large.top, 2 * (small.bottom - small.top)) << "sprite " << i;
        // Only boxes no other sprite covers, inside the stage, show their own frame alone.
        bool alone =
            small.left >= 0 && small.top >= 0 && small.right <= 1920 && small.bottom <= 1080;
        // The boxes must be apart at both sizes, as a neighbour in either picture would put
        // foreign pixels into the comparison.
        for (size_t j = 0; j < hd.boxes.size(); ++j) {
            alone = alone &&
                    (i == j || (!Overlap(small, hd.boxes[j]) && !Overlap(large, uhd.boxes[j])));
        }
        if (!alone) {
            continue;
        }
        ++compared;
        int64_t error = 0;
        int64_t samples = 0;
        for (int y = 0; y < small.bottom - small.top; ++y) {
            for (int x = 0; x < small.right - small.left; ++x) {
                // Pixel (x, y) of the small box corresponds to the 2 x 2 block that starts at
                // twice that offset in the large one.
                const int ux = large.left + 2 * x;
                const int uy = large.top + 2 * y;
                const uint32_t p[4] = {uhd.picture.At(ux, uy), uhd.picture.At(ux + 1, uy),
                                       uhd.picture.At(ux, uy + 1), uhd.picture.At(ux + 1, uy + 1)};
                const uint32_t shown = hd.picture.At(small.left + x, small.top + y);
                for (int shift : {0, 8, 16}) {
                    // Adding 2 before dividing by 4 rounds to the nearest value: 10, 10, 11 and 11
                    // sum to 42 and give 11, where plain division would give 10.
                    const int mean = (Channel(p[0], shift) + Channel(p[1], shift) +
                                      Channel(p[2], shift) + Channel(p[3], shift) + 2) /
                                     4;
                    error += std::abs(mean - Channel(shown, shift));
                    ++samples;
                }
                // Blocks with a black pixel are left out, so a sprite's outline against the black
                // stage is not counted as finer detail.
                if (p[0] != 0 && p[1] != 0 && p[2] != 0 && p[3] != 0) {
                    ++blocks;
                    // The conditional covers the whole chain of comparisons, so a block adds 1 if
                    // any pixel differs from the first. In a merely doubled picture all four are
                    // equal and the share would be 0.
                    mixedBlocks += p[0] != p[1] || p[0] != p[2] || p[0] != p[3] ? 1 : 0;
                }
            }
        }
        // The mean difference per colour channel, out of 255. It leaves room for the finer drawing
        // but not for another frame or a shifted box.
        EXPECT_LT(static_cast<double>(error) / static_cast<double>(samples), 8.0)
            << "sprite " << i << " shows another picture at 4K";
    }
    // Without these two checks the test could pass having compared nothing, and the share below
    // could divide by zero.
    ASSERT_GE(compared, 2) << "too few sprites stand alone to compare";
    ASSERT_GT(blocks, 1000);
    EXPECT_GT(static_cast<double>(mixedBlocks) / static_cast<double>(blocks), 0.3)
        << "the 4K sprites look like doubled pixels";
}

// Steps at which the slot touched a side of the stage: x, then y.
struct Touches {
    std::vector<uint32_t> x;
    std::vector<uint32_t> y;
};

// A sprite needs as many steps to cross a 4K desktop as a 1080p one: it touches the edges at
// the same steps.
TEST_F(ShippedScene, ASpriteCrossesA4KDesktopInTheStepsItTakesAt1080p) {
    // One large sprite and no small ones: it is the sprite in slot 0, and nothing else needs to be
    // followed.
    Store(kSettingLargeCount, 1);
    Store(kSettingSmallCount, 0);
    Store(kSettingSpeed, 3);
    const auto touches = [this](int width, int height) {
        // Set again for each desktop, so both runs start from the same seed.
        headless::SetCalendarSeconds(1700000000u);
        UseShippedAnimations();
        Touches found;
        if (OpenFullScreen(headless::DisplayKind::TrueColor, width, height) == nullptr) {
            ADD_FAILURE() << "no window";
            return found;
        }
        // The slot holds the sprite's top left corner, so the far edges are reached at width -
        // side and height - side. The side is read from the running scene because it doubles with
        // the scale.
        const int side = scene->Slots()[0].sprite->GetImage()->frameInfo.width;
        for (uint32_t step = 1; step <= 700; ++step) {
            RunSteps(1);
            const SpriteSlot& slot = scene->Slots()[0];
            if (slot.x <= 0 || slot.x >= width - side) {
                found.x.push_back(step);
            }
            if (slot.y <= 0 || slot.y >= height - side) {
                found.y.push_back(step);
            }
        }
        scene->TearDown();
        return found;
    };
    const Touches hd = touches(1920, 1080);
    const Touches uhd = touches(3840, 2160);
    ASSERT_GE(hd.x.size() + hd.y.size(), 3u) << "the sprite should cross the stage in 700 steps";
    // Equal counts are required first, as the loops below index both lists together.
    ASSERT_EQ(uhd.x.size(), hd.x.size());
    ASSERT_EQ(uhd.y.size(), hd.y.size());
    for (size_t i = 0; i < hd.x.size(); ++i) {
        // Positions may round differently at the two sizes, so a touch at step 120 may come at 119
        // or 121 on the other desktop.
        EXPECT_NEAR(uhd.x[i], hd.x[i], 1) << "touch " << i << " of a side";
    }
    for (size_t i = 0; i < hd.y.size(); ++i) {
        EXPECT_NEAR(uhd.y[i], hd.y[i], 1) << "touch " << i << " of the top or bottom";
    }
}

// ---- No lockstep ----------------------------------------------------------------------------

// Sprites of one kind each show a frame of their own, and each shows it where it stands.
TEST_F(ShippedScene, SpritesOfOneKindShowDifferentFrames) {
    Store(kSettingLargeCount, 10);
    Store(kSettingSmallCount, 20);
    headless::SetCalendarSeconds(1700000000u);
    UseShippedAnimations();
    platform::Window* window = OpenFullScreen(headless::DisplayKind::TrueColor, 1920, 1080);
    ASSERT_NE(window, nullptr);
    RunSteps(12);
    // Index 0 is for the large sprites and 1 for the small ones, here and in the images below.
    std::vector<int32_t> frames[2];
    const mImage* images[2] = {nullptr, nullptr};
    const SaverSettings settings = scene->Settings();
    for (const PlannedSprite& planned : PlanSprites(settings.nLarge, settings.nSmall)) {
        const int k = planned.kind == SpriteKind::Large ? 0 : 1;
        const mSpriteImage* sprite = scene->Slots()[planned.slot].sprite;
        frames[k].push_back(sprite->frame);
        images[k] = sprite->GetImage();
        EXPECT_EQ(sprite->GetImage(), images[k]) << "the sprites of a kind share their frames";
    }
    // Sorting brings equal frame numbers together, so looking at neighbours finds any repeat.
    for (auto& kind : frames) {
        std::sort(kind.begin(), kind.end());
        EXPECT_EQ(std::adjacent_find(kind.begin(), kind.end()), kind.end())
            << "two sprites of a kind show the same frame";
    }

    // Two large sprites apart from every other: their boxes show different pictures.
    const headless::Framebuffer shown = headless::WindowPixels(window);
    std::vector<std::vector<uint32_t>> alone;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const mSpriteImage* sprite = scene->Slots()[slot].sprite;
        // The shared image tells the kind: a sprite with another image is not a large one.
        if (sprite == nullptr || sprite->GetImage() != images[0]) {
            continue;
        }
        const Rect box = sprite->bounds;
        bool free = box.left >= 0 && box.top >= 0 && box.right <= 1920 && box.bottom <= 1080;
        for (const SpriteSlot& other : scene->Slots()) {
            // Small sprites count as well, since anything lying over the box would change its
            // pixels and make two boxes differ for the wrong reason.
            free = free && (other.sprite == nullptr || other.sprite == sprite ||
                            !Overlap(box, other.sprite->bounds));
        }
        if (!free) {
            continue;
        }
        std::vector<uint32_t> pixels;
        for (int y = box.top; y < box.bottom; ++y) {
            for (int x = box.left; x < box.right; ++x) {
                pixels.push_back(shown.At(x, y));
            }
        }
        alone.push_back(std::move(pixels));
    }
    // Must hold before the first two entries are read.
    ASSERT_GE(alone.size(), 2u) << "this seed should leave two large sprites apart";
    EXPECT_NE(alone[0], alone[1]);
}

}  // namespace
