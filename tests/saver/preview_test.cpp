#include "saver/preview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "saver/scene.h"
#include "stage/director.h"
#include "tests/saver/scene_test_support.h"

namespace {

using scenetest::SceneFixture;

// The stage picture as a window of width x height shows it: the view (where the stage goes)
// samples the stage, every pixel the stage pixel under its centre, and the bars are black.
std::vector<uint32_t> Letterboxed(const std::vector<uint32_t>& stage, int stageWidth,
                                  int stageHeight, const Rect& view, int width, int height) {
    std::vector<uint32_t> out(static_cast<size_t>(width) * height, 0);
    const int64_t viewWidth = view.right - view.left;
    const int64_t viewHeight = view.bottom - view.top;
    for (int y = view.top; y < view.bottom; ++y) {
        const int64_t sy = (2 * int64_t{y - view.top} + 1) * stageHeight / (2 * viewHeight);
        for (int x = view.left; x < view.right; ++x) {
            const int64_t sx = (2 * int64_t{x - view.left} + 1) * stageWidth / (2 * viewWidth);
            out[static_cast<size_t>(y) * width + x] = stage[sy * stageWidth + sx];
        }
    }
    return out;
}

bool SameRect(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Text(const Rect& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
           std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

// The rooms a preview shows the desktop in: the control panel's monitor, and the settings
// dialog's large pane at 96 DPI (its client area under Wine).
constexpr int kMonitorWidth = 152;
constexpr int kMonitorHeight = 112;
constexpr int kPaneWidth = 348;
constexpr int kPaneHeight = 291;

// Where the stage lands: the largest rectangle of its shape, centred, rounded to the nearest
// pixel.
TEST(FitStageTest, KeepsTheStagesProportionsCentredInTheWindow) {
    struct Case {
        const char* what;
        int stageWidth, stageHeight, width, height;
        Rect expected;
    };
    const Case cases[] = {
        {"16:9 in the monitor: bars above and below", 1920, 1080, 152, 112, {0, 13, 152, 99}},
        {"16:10 in the monitor", 1920, 1200, 152, 112, {0, 8, 152, 103}},
        {"21:9 in the monitor", 2560, 1080, 152, 112, {0, 24, 152, 88}},
        {"two monitors side by side in the monitor", 3200, 1080, 152, 112, {0, 30, 152, 81}},
        {"16:9 in the pane", 1920, 1080, 348, 291, {0, 47, 348, 243}},
        {"16:10 in the pane", 1920, 1200, 348, 291, {0, 36, 348, 254}},
        {"21:9 in the pane", 2560, 1080, 348, 291, {0, 72, 348, 219}},
        {"two monitors in the pane", 3200, 1080, 348, 291, {0, 87, 348, 204}},
        {"4:3 in a wider window: bars at the sides", 1024, 768, 152, 112, {1, 0, 150, 112}},
        {"a portrait monitor", 1080, 1920, 152, 112, {44, 0, 107, 112}},
        {"the window's own shape: no bars", 1520, 1120, 152, 112, {0, 0, 152, 112}},
        {"a sliver still gets a row", 10000, 1, 152, 112, {0, 55, 152, 56}},
        {"no stage", 0, 1080, 152, 112, {0, 0, 0, 0}},
        {"no window", 1920, 1080, 152, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Rect fit = FitStage(c.stageWidth, c.stageHeight, c.width, c.height);
        EXPECT_TRUE(SameRect(fit, c.expected)) << c.what << ": " << Text(fit);
    }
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

    // A 1024 x 768 desktop in the monitor: bars of one and two columns at the sides.
    std::vector<uint32_t> SampledStage() const {
        return Letterboxed(ExpectedStage(), scene->StageWidth(), scene->StageHeight(),
                           Rect{1, 0, 150, 112}, kMonitorWidth, kMonitorHeight);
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
// nothing itself, and the next step presents the whole picture again, bars included.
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
    EXPECT_EQ(frame.At(0, 50), kCovered) << "a step presented the bars, which never change";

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
    EXPECT_EQ(scenetest::Differences(
                  frame, Letterboxed(ExpectedStage(), 640, 480, Rect{10, 0, 90, 60}, 100, 60)),
              0);
}

// ---- Proportions ------------------------------------------------------------------------------

// Which window shows the scene: the control panel's monitor (the saver's own child window,
// driven by itself) or the settings dialog's pane (driven by the dialog, which presents each
// step into the pane).
enum class Room { Monitor, Pane };

struct ProportionCase {
    const char* name;
    std::vector<Rect> monitors;
    Room room;
    Rect view;  // where the stage shows in the room
};

// The dialog of the pane room: its paint with the present lParam presents into the pane.
Scene* paneScene = nullptr;
platform::Window* paneWindow = nullptr;

intptr_t DialogProcedure(platform::Window* window, uint32_t message, uintptr_t wParam,
                         intptr_t lParam) {
    if (message == platform::kMsgPaint && lParam == kPresentLParam && paneScene != nullptr) {
        paneScene->PresentPreview(paneWindow);
        return 0;
    }
    return platform::DefaultWindowProcedure(window, message, wParam, lParam);
}

class PreviewProportions : public SceneFixture, public testing::WithParamInterface<ProportionCase> {
  protected:
    void SetUp() override {
        SceneFixture::SetUp();
        // One large sprite, big enough that its square's sides can be measured in the room.
        headless::AddResource(module, kLargeSpriteResource, "FLIC",
                              scenetest::SpriteFlic(kSquareSide, scenetest::kLargeIndex));
        Store(kSettingLargeCount, 1);
        Store(kSettingSmallCount, 0);
        Store(kSettingSpeed, 3);
        headless::SetCalendarSeconds(1700000000u);
        headless::SetMonitors(GetParam().monitors);
    }
    void TearDown() override {
        paneScene = nullptr;
        paneWindow = nullptr;
        SceneFixture::TearDown();
    }

    // The room's window, the scene shown in it.
    platform::Window* OpenRoom() {
        if (GetParam().room == Room::Monitor) {
            return OpenPreview(kMonitorWidth, kMonitorHeight);
        }
        RegisterRenderWindowClass(module);
        platform::RegisterWindowClass(module, "Dialog", DialogProcedure);
        dialog = platform::CreateAppWindow(module, "Dialog", "Settings", platform::kStylePopup, 0,
                                           0, 0, 600, 400, nullptr);
        platform::RegisterWindowClass(module, "Pane", platform::DefaultWindowProcedure);
        paneWindow = platform::CreateAppWindow(module, "Pane", "",
                                               platform::kStyleChild | platform::kStyleVisible, 0,
                                               10, 10, kPaneWidth, kPaneHeight, dialog);
        paneScene = scene.get();
        scene->SetUp(paneWindow, module, SettingsStore::ReadAll());
        scene->EnterDialogMode(nullptr, nullptr, HueDisplay());
        return paneWindow;
    }

    // One step as the room's driver makes it.
    void Step() {
        if (GetParam().room == Room::Monitor) {
            RunSteps(1);
        } else {
            headless::AdvanceClock(kStepInterval);
            scene->Tick(dialog);
        }
    }

    static constexpr int kSquareSide = 240;  // its ring transparent: 238 lit
    platform::Window* dialog = nullptr;
};

// A round figure stays round: the stage keeps its proportions, centred, with black bars where
// the room's shape differs.
TEST_P(PreviewProportions, TheRoomShowsTheDesktopInItsProportionsBetweenBlackBars) {
    const ProportionCase& c = GetParam();
    platform::Window* room = OpenRoom();
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(scene->IsRunning());
    ASSERT_FALSE(scene->IsFullScreen());
    const Rect desktop = platform::GetDesktopRect();
    ASSERT_EQ(scene->StageWidth(), desktop.right - desktop.left);
    EXPECT_TRUE(SameRect(scene->Preview().View(), c.view)) << Text(scene->Preview().View());

    const uint32_t lit = scenetest::Rgb(scene->Colors().workColors[scenetest::kLargeIndex]);
    for (int step = 1; step <= 6; ++step) {
        Step();
        SCOPED_TRACE("step " + std::to_string(step));
        const headless::Framebuffer shown = headless::WindowPixels(room);
        ASSERT_EQ(scenetest::Differences(
                      shown, Letterboxed(ExpectedStage(), scene->StageWidth(), scene->StageHeight(),
                                         c.view, shown.width, shown.height)),
                  0);
        // The square's extent in the room: as wide as it is high, to the pixel the sampling
        // rounds to.
        int left = shown.width;
        int top = shown.height;
        int right = -1;
        int bottom = -1;
        for (int y = 0; y < shown.height; ++y) {
            for (int x = 0; x < shown.width; ++x) {
                if (shown.At(x, y) == lit) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        ASSERT_GE(right, left) << "the square does not show";
        EXPECT_NEAR(right - left, bottom - top, 1) << "the square shows as a rectangle";
        EXPECT_GE(left, c.view.left);
        EXPECT_LT(right, c.view.right);
        EXPECT_GE(top, c.view.top);
        EXPECT_LT(bottom, c.view.bottom);
    }
}

const Rect kHd{0, 0, 1920, 1080};
const ProportionCase kProportionCases[] = {
    {"monitor_16_9", {kHd}, Room::Monitor, {0, 13, 152, 99}},
    {"monitor_16_10", {{0, 0, 1920, 1200}}, Room::Monitor, {0, 8, 152, 103}},
    {"monitor_21_9", {{0, 0, 2560, 1080}}, Room::Monitor, {0, 24, 152, 88}},
    {"monitor_two_monitors", {kHd, {1920, 0, 3200, 1024}}, Room::Monitor, {0, 30, 152, 81}},
    {"pane_16_9", {kHd}, Room::Pane, {0, 47, 348, 243}},
    {"pane_16_10", {{0, 0, 1920, 1200}}, Room::Pane, {0, 36, 348, 254}},
    {"pane_21_9", {{0, 0, 2560, 1080}}, Room::Pane, {0, 72, 348, 219}},
    {"pane_two_monitors", {kHd, {1920, 0, 3200, 1024}}, Room::Pane, {0, 87, 348, 204}},
};

INSTANTIATE_TEST_SUITE_P(Desktops, PreviewProportions, testing::ValuesIn(kProportionCases),
                         [](const testing::TestParamInfo<ProportionCase>& p) {
                             return p.param.name;
                         });

}  // namespace
