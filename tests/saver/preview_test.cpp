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
        const int64_t sy = (2 * int64_t{y} + 1) * stageHeight / (2 * int64_t{height});
        for (int x = 0; x < width; ++x) {
            const int64_t sx = (2 * int64_t{x} + 1) * stageWidth / (2 * int64_t{width});
            out[static_cast<size_t>(y) * width + x] = stage[sy * stageWidth + sx];
        }
    }
    return out;
}

class PreviewFixture : public SceneFixture {
  protected:
    // The control panel's preview monitor on a desktop of the given size.
    platform::Window* OpenMonitor(headless::DisplayKind kind, int desktopWidth, int desktopHeight) {
        headless::SetDisplay(kind, desktopWidth, desktopHeight);
        Store(kSettingLargeCount, 4);
        Store(kSettingSmallCount, 7);
        Store(kSettingSpeed, 3);
        Store(kSettingHue, 30);
        Store(kSettingAnimateColor, 1);  // every sixth step recolours the whole picture
        headless::SetCalendarSeconds(1234567u);
        return OpenPreview(kMonitorWidth, kMonitorHeight);
    }

    std::vector<uint32_t> SampledStage() const {
        return Sampled(ExpectedStage(), scene->StageWidth(), scene->StageHeight(), kMonitorWidth,
                       kMonitorHeight);
    }

    void ExpectPresented(platform::Window* window) {
        const headless::Framebuffer frame = headless::WindowPixels(window);
        ASSERT_EQ(frame.width, kMonitorWidth);
        ASSERT_EQ(frame.height, kMonitorHeight);
        EXPECT_EQ(scenetest::Differences(frame, SampledStage()), 0);
        // The stage was drawn (the director's frame buffer), but the hidden render window is
        // spared the copy: it shows nobody anything.
        const headless::Framebuffer hidden = headless::WindowPixels(scene->Preview().renderWindow);
        EXPECT_EQ(scenetest::Differences(
                      hidden, std::vector<uint32_t>(hidden.pixels.size(), hidden.pixels[0])),
                  0);
    }

    static constexpr int kMonitorWidth = 152;
    static constexpr int kMonitorHeight = 112;
};

class PreviewDisplays : public PreviewFixture,
                        public testing::WithParamInterface<headless::DisplayKind> {};

TEST_P(PreviewDisplays, TheWindowShowsTheWholeStageSampledAfterEveryStep) {
    platform::Window* window = OpenMonitor(GetParam(), 1024, 768);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(scene->IsRunning());
    ASSERT_FALSE(scene->IsFullScreen());

    // The stage is the desktop's size and lives in the hidden render window.
    platform::Window* render = scene->Preview().renderWindow;
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(scene->Stage()->GetWindow(), render);
    int w = 0;
    int h = 0;
    ASSERT_TRUE(platform::GetClientSize(render, &w, &h));
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    char className[16] = "";
    platform::WindowClassName(render, className, sizeof className);
    EXPECT_STREQ(className, kRenderWindowClass);

    // Step 7 turns the hue: every pixel's colour changes, not only where sprites moved.
    for (int step = 1; step <= 8; ++step) {
        RunSteps(1);
        SCOPED_TRACE("step " + std::to_string(step));
        ExpectPresented(window);
    }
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
    platform::Window* window =
        OpenFullScreen(headless::DisplayKind::TrueColor, kMonitorWidth, kMonitorHeight);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(scene->IsFullScreen());
    EXPECT_EQ(scene->Preview().renderWindow, nullptr);
    EXPECT_EQ(scene->Stage()->GetWindow(), window);
    EXPECT_FALSE(scene->Preview().HasPicture());
    EXPECT_EQ(headless::LiveWindows(), 1u);
}

// Fills the window with one colour, as something drawn over it would.
void Cover(platform::Window* window, uint32_t rgb) {
    BitmapInfoHeader header{};
    header.size = sizeof header;
    header.width = 1;
    header.height = 1;
    header.planes = 1;
    header.bitCount = 8;
    const std::vector<ColorEntry> colors(
        256, ColorEntry{static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
                        static_cast<uint8_t>(rgb >> 16), 0});
    const uint8_t pixel[4] = {};
    platform::DrawContext* dc = platform::GetWindowContext(window);
    int w = 0;
    int h = 0;
    platform::GetClientSize(window, &w, &h);
    platform::DrawDib(dc, 0, 0, w, h, 0, 0, 1, 1, &header, colors.data(), pixel);
    platform::ReleaseWindowContext(window, dc);
}

// A step copies only the window areas its changes cover; a system paint request presents
// nothing itself, and the next step presents the whole picture again.
TEST_F(PreviewFixture, AStepPresentsWhatChangedAndASystemPaintTheWholeAtTheNextStep) {
    platform::Window* window = OpenMonitor(headless::DisplayKind::TrueColor, 1024, 768);
    ASSERT_NE(window, nullptr);
    RunSteps(2);
    constexpr uint32_t kCovered = 0x123456;
    Cover(window, kCovered);

    RunSteps(1);  // step 3: sprites move, the colours stay
    const std::vector<uint32_t> sampled = SampledStage();
    headless::Framebuffer frame = headless::WindowPixels(window);
    size_t covered = 0;
    size_t wrong = 0;
    for (size_t i = 0; i < frame.pixels.size(); ++i) {
        covered += frame.pixels[i] == kCovered ? 1 : 0;
        wrong += frame.pixels[i] != kCovered && frame.pixels[i] != sampled[i] ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0u) << "what the step presented is the sampled stage";
    EXPECT_GT(covered, frame.pixels.size() / 2) << "the step presented far more than it changed";
    EXPECT_LT(covered, frame.pixels.size()) << "the step presented nothing";

    platform::InvalidateWindow(window);
    platform::SendWindowMessage(window, platform::kMsgPaint, 0, 0);
    EXPECT_EQ(headless::WindowPixels(window).pixels, frame.pixels);
    RunSteps(1);
    EXPECT_EQ(scenetest::Differences(headless::WindowPixels(window), SampledStage()), 0);
}

// The control panel resizes its monitor: the picture takes the new client size at once.
TEST_F(PreviewFixture, APreviewWindowOfANewSizeShowsTheStageAtThatSize) {
    platform::Window* window = OpenMonitor(headless::DisplayKind::TrueColor, 640, 480);
    ASSERT_NE(window, nullptr);
    RunSteps(1);
    headless::ResizeWindow(window, 100, 60);
    ASSERT_TRUE(scene->IsRunning());
    EXPECT_EQ(scene->StageWidth(), 640) << "the stage stays the desktop's";
    ASSERT_NE(scene->Picture(), nullptr);
    EXPECT_EQ(scene->Picture()->format.width, 100);
    EXPECT_EQ(scene->Picture()->format.height, 60);
    RunSteps(1);
    const headless::Framebuffer frame = headless::WindowPixels(window);
    ASSERT_EQ(frame.width, 100);
    EXPECT_EQ(scenetest::Differences(frame, Sampled(ExpectedStage(), 640, 480, 100, 60)), 0);
}

}  // namespace
