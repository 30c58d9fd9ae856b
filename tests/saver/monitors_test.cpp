// The full-screen scene on a desktop of two monitors, the second one left of and above the
// primary (negative origin): the stage spans the whole desktop, both monitors show it edge to
// edge, and sprites bounce at the desktop's edges, which lie on different monitors.
#include <gtest/gtest.h>

#include <vector>

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "tests/saver/scene_test_support.h"

namespace {

constexpr Rect kPrimary{0, 0, 1920, 1080};
constexpr Rect kLeftAbove{-1280, -300, 0, 724};  // 1280 x 1024
constexpr int kDesktopWidth = 3200;              // -1280 ... 1920
constexpr int kDesktopHeight = 1380;             // -300 ... 1080

class TwoMonitorScene : public scenetest::SceneFixture {
  protected:
    // The saver window as the host makes it: over the desktop, from its (negative) origin.
    platform::Window* OpenOverDesktop() {
        headless::SetMonitors({kPrimary, kLeftAbove});
        const Rect desktop = platform::GetDesktopRect();
        return platform::CreateAppWindow(module, scenetest::kSaverClass, "Screen Saver",
                                         platform::kStylePopup | platform::kStyleVisible,
                                         platform::kExStyleTopmost, desktop.left, desktop.top,
                                         desktop.right - desktop.left, desktop.bottom - desktop.top,
                                         nullptr);
    }

    // Pixels of monitor `index` that differ from the part of the stage model it shows.
    int MonitorDifferences(size_t index, const std::vector<uint32_t>& stage) const {
        const Rect monitor = headless::Monitors()[index];
        const headless::Framebuffer shown = headless::MonitorPixels(index);
        int count = 0;
        for (int y = 0; y < shown.height; ++y) {
            for (int x = 0; x < shown.width; ++x) {
                const int stageX = monitor.left - kLeftAbove.left + x;
                const int stageY = monitor.top - kLeftAbove.top + y;
                count +=
                    shown.At(x, y) != stage[static_cast<size_t>(stageY) * kDesktopWidth + stageX]
                        ? 1
                        : 0;
            }
        }
        return count;
    }

    // Puts the slot's sprite at (x, y) of the stage, heading (dx, dy).
    void Aim(int slotIndex, double x, double y, double dx, double dy) {
        SpriteSlot& slot = SceneSlots::Of(*scene, slotIndex);
        slot.x = x;
        slot.y = y;
        slot.dx = dx;
        slot.dy = dy;
    }
};

TEST_F(TwoMonitorScene, StageSpansTheDesktopAndBothMonitorsShowItEdgeToEdge) {
    ASSERT_NE(OpenOverDesktop(), nullptr);
    ASSERT_TRUE(scene->IsRunning());
    EXPECT_TRUE(scene->IsFullScreen());
    EXPECT_EQ(scene->StageWidth(), kDesktopWidth);
    EXPECT_EQ(scene->StageHeight(), kDesktopHeight);
    ASSERT_NO_FATAL_FAILURE(RunSteps(3));

    const std::vector<uint32_t> stage = ExpectedStage();
    for (size_t monitor = 0; monitor < 2; ++monitor) {
        EXPECT_EQ(MonitorDifferences(monitor, stage), 0) << "monitor " << monitor;
    }
}

// Sprite-coloured pixels in one column (or row) of a monitor.
int LitInColumn(const headless::Framebuffer& frame, int x, uint32_t color) {
    int count = 0;
    for (int y = 0; y < frame.height; ++y) {
        count += frame.At(x, y) == color ? 1 : 0;
    }
    return count;
}
int LitInRow(const headless::Framebuffer& frame, int y, uint32_t color) {
    int count = 0;
    for (int x = 0; x < frame.width; ++x) {
        count += frame.At(x, y) == color ? 1 : 0;
    }
    return count;
}

TEST_F(TwoMonitorScene, SpritesBounceAtTheDesktopEdgesAndCrossBetweenMonitors) {
    Store(kSettingLargeCount, 5);
    Store(kSettingSmallCount, 0);
    Store(kSettingSpeed, 1);
    ASSERT_NE(OpenOverDesktop(), nullptr);
    ASSERT_TRUE(scene->IsRunning());
    const double maxX = kDesktopWidth - scenetest::kLargeSide;
    const double maxY = kDesktopHeight - scenetest::kLargeSide;
    const double crossingX = -kLeftAbove.left + 0.5;  // just right of the primary's left edge
    struct Case {
        const char* name;
        double x, y, dx, dy;
        double wantX, wantY;  // after one step; -1: not checked (a bounce draws a new dy)
    };
    const Case cases[] = {
        {"left edge, on the left monitor", 0.5, 500, -1, 1, 0, -1},
        {"top edge, on the left monitor", 600, 0.5, 0, -1, 600, 0},
        {"right edge, on the primary", maxX - 0.5, 900, 1, 0, maxX, -1},
        {"bottom edge, on the primary", 2500, maxY - 0.5, 0, 1, 2500, maxY},
        {"over the primary's left edge", crossingX, 700, -1, 1, crossingX - 1, 701},
    };
    for (int i = 0; i < 5; ++i) {
        Aim(i, cases[i].x, cases[i].y, cases[i].dx, cases[i].dy);
    }
    ASSERT_NO_FATAL_FAILURE(RunSteps(1));

    for (int i = 0; i < 5; ++i) {
        const Case& c = cases[i];
        const SpriteSlot& slot = scene->Slots()[i];
        if (c.wantX >= 0) {
            EXPECT_EQ(slot.x, c.wantX) << c.name;
        }
        if (c.wantY >= 0) {
            EXPECT_EQ(slot.y, c.wantY) << c.name;
        }
    }
    EXPECT_GE(scene->Slots()[0].dx, 0) << cases[0].name;
    EXPECT_GE(scene->Slots()[1].dy, 0) << cases[1].name;
    EXPECT_LE(scene->Slots()[2].dx, 0) << cases[2].name;
    EXPECT_LE(scene->Slots()[3].dy, 0) << cases[3].name;
    EXPECT_EQ(scene->Slots()[4].dx, -1) << "a monitor's edge inside the desktop is no wall";

    // What the user sees: each sprite where its slot says, on the monitor it is over, right
    // against that monitor's outer edge (inside the sprite's transparent one-pixel ring).
    const std::vector<uint32_t> stage = ExpectedStage();
    for (size_t monitor = 0; monitor < 2; ++monitor) {
        EXPECT_EQ(MonitorDifferences(monitor, stage), 0) << "monitor " << monitor;
    }
    const uint32_t sprite = scenetest::Rgb(scene->Colors().workColors[scenetest::kLargeIndex]);
    ASSERT_NE(sprite, 0u);
    const int inner = scenetest::kLargeSide - 2;
    const headless::Framebuffer left = headless::MonitorPixels(1);
    const headless::Framebuffer primary = headless::MonitorPixels(0);
    EXPECT_EQ(LitInColumn(left, 1, sprite), inner) << "the left monitor's left edge";
    EXPECT_EQ(LitInRow(left, 1, sprite), inner) << "the left monitor's top edge";
    EXPECT_EQ(LitInColumn(primary, primary.width - 2, sprite), inner) << "the primary's right";
    EXPECT_EQ(LitInRow(primary, primary.height - 2, sprite), inner) << "the primary's bottom";
}

}  // namespace
