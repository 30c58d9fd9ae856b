/*
 * Runs the scene in a window smaller than the desktop and compares pixels at both ends of the
 * presentation. The fixture sets the display, the stored settings and the calendar time, then
 * opens the window, whose creation starts the scene. After a step the hidden render window must
 * hold the stage pixel for pixel, and the visible window the same stage sampled down to its own
 * size. The remaining tests mark the limits of that path: a window as large as the desktop gets no
 * render window, and new stage contents reach the visible window only through the scene's own
 * paint request.
 */
#include "saver/preview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "saver/scene.h"
#include "stage/director.h"
#include "tests/saver/scene_test_support.h"

namespace {

using scenetest::SceneFixture;

// The stage picture sampled down to width x height: every window pixel shows the stage pixel
// under its centre.
std::vector<uint32_t> Sampled(const std::vector<uint32_t>& stage, int stageWidth, int stageHeight,
                              int width, int height) {
    std::vector<uint32_t> out(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        // The centre of row y lies at (2y + 1) / 2, so doubling both sides keeps the scaling in
        // whole numbers, rounded down. From 768 rows to 112, row 0 reads stage row 768 / 224 = 3
        // and row 111 reads 223 * 768 / 224 = 764, so the index stays inside the stage.
        const int64_t sy = (2 * int64_t{y} + 1) * stageHeight / (2 * int64_t{height});
        for (int x = 0; x < width; ++x) {
            const int64_t sx = (2 * int64_t{x} + 1) * stageWidth / (2 * int64_t{width});
            out[static_cast<size_t>(y) * width + x] = stage[sy * stageWidth + sx];
        }
    }
    return out;
}

// Adds a preview of fixed size and the two-sided pixel check to the scene fixture.
class PreviewFixture : public SceneFixture {
  protected:
    // The control panel's preview monitor on a desktop of the given size.
    platform::Window* OpenMonitor(headless::DisplayKind kind, int desktopWidth, int desktopHeight) {
        // Display, settings and time all have to be in place before the window opens, because the
        // set-up that runs during its creation reads them. The fixed time makes the motion
        // repeatable.
        headless::SetDisplay(kind, desktopWidth, desktopHeight);
        Store(kSettingLargeCount, 4);
        Store(kSettingSmallCount, 7);
        Store(kSettingSpeed, 9);
        Store(kSettingHue, 30);
        headless::SetCalendarSeconds(1234567u);
        return OpenPreview(kMonitorWidth, kMonitorHeight);
    }

    // The sizes are asserted first, since the pixel comparison means something only for frames of
    // equal dimensions. A failed assertion leaves this helper but not the calling test.
    void ExpectPresented(platform::Window* window) {
        const std::vector<uint32_t> stage = ExpectedStage();
        const headless::Framebuffer frame = headless::WindowPixels(window);
        ASSERT_EQ(frame.width, kMonitorWidth);
        ASSERT_EQ(frame.height, kMonitorHeight);
        EXPECT_EQ(
            scenetest::Differences(frame, Sampled(stage, scene->desktopWidth, scene->desktopHeight,
                                                  kMonitorWidth, kMonitorHeight)),
            0);
        // The stage itself went to the hidden render window 1:1.
        EXPECT_EQ(
            scenetest::Differences(headless::WindowPixels(scene->preview.renderWindow), stage), 0);
    }

    // Against a 1024 x 768 desktop the scale is about 6.74 across and 6.86 down, so neither axis
    // divides evenly and a rounding error in the stretch would show.
    static constexpr int kMonitorWidth = 152;
    static constexpr int kMonitorHeight = 112;
};

class PreviewDisplays : public PreviewFixture,
                        public testing::WithParamInterface<headless::DisplayKind> {};

TEST_P(PreviewDisplays, TheWholeStageIsStretchedIntoTheWindowEveryStep) {
    platform::Window* window = OpenMonitor(GetParam(), 1024, 768);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(scene->IsRunning());
    ASSERT_FALSE(scene->fullScreen);

    // The stage is the desktop's size and lives in the hidden render window.
    platform::Window* render = scene->preview.renderWindow;
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(scene->director->GetWindow(), render);
    int w = 0;
    int h = 0;
    ASSERT_TRUE(platform::GetClientSize(render, &w, &h));
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    char className[16] = "";
    platform::WindowClassName(render, className, sizeof className);
    EXPECT_STREQ(className, kRenderWindowClass);

    // Comparing after each single step catches a stale area at the step that left it, before a
    // later step could paint over it.
    for (int step = 1; step <= 6; ++step) {
        RunSteps(1);
        SCOPED_TRACE("step " + std::to_string(step));
        ExpectPresented(window);
    }
    // A window context that was fetched for drawing and not released would still be counted here.
    EXPECT_EQ(headless::LiveDisplayObjects().windowContexts, 0);
    EXPECT_TRUE(headless::Reports().empty());
}

INSTANTIATE_TEST_SUITE_P(Displays, PreviewDisplays,
                         testing::Values(headless::DisplayKind::TrueColor,
                                         headless::DisplayKind::Palette8Static20),
                         [](const testing::TestParamInfo<headless::DisplayKind>& p) {
                             return p.param == headless::DisplayKind::TrueColor ? "true_color"
                                                                                : "palette8";
                         });

TEST_F(PreviewFixture, AWindowOfTheDesktopsSizeIsNoPreview) {
    Store(kSettingSmallCount, 2);
    // The desktop itself is given the preview's 152 x 112 size, so a small window alone cannot
    // make a preview; what counts is its size relative to the desktop.
    platform::Window* window =
        OpenFullScreen(headless::DisplayKind::TrueColor, kMonitorWidth, kMonitorHeight);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(scene->fullScreen);
    EXPECT_EQ(scene->preview.renderWindow, nullptr);
    EXPECT_EQ(scene->director->GetWindow(), window);
    EXPECT_FALSE(scene->preview.HasPicture());
    // The count of one rules out a control panel window as well as a render window.
    EXPECT_EQ(headless::LiveWindows(), 1u);
}

TEST_F(PreviewFixture, SystemPaintRequestsPresentNothing) {
    platform::Window* window = OpenMonitor(headless::DisplayKind::TrueColor, 608, 448);
    ASSERT_NE(window, nullptr);
    RunSteps(2);
    const headless::Framebuffer shown = headless::WindowPixels(window);

    // Something new on the stage: only the scene's own request shows it.
    const Rect all{0, 0, scene->desktopWidth, scene->desktopHeight};
    // Changes the stage behind the scene's back, without a step, so that the window and the stage
    // now differ.
    scene->director->FillRects(kLastPictureColor, &all, 1);
    platform::InvalidateWindow(window);
    platform::SendWindowMessage(window, platform::kMsgPaint, 0, 0);
    EXPECT_EQ(headless::WindowPixels(window).pixels, shown.pixels);

    // The same message with the scene's own lParam does present. The stage is one flat colour by
    // now, so the expected window is that colour whichever stage pixels the stretch picks.
    platform::SendWindowMessage(window, platform::kMsgPaint, 0, kPresentLParam);
    const uint32_t filled = scenetest::Rgb(scene->colors.workColors[kLastPictureColor]);
    const headless::Framebuffer now = headless::WindowPixels(window);
    EXPECT_EQ(scenetest::Differences(now, std::vector<uint32_t>(now.pixels.size(), filled)), 0);
}

}  // namespace
