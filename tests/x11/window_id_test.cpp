// orrelin --window-id draws into a window another program made: moving sprites on black, over
// the whole window, also after that window is resized (which stores nothing; the end stores
// the hue), and in the window's own visual (depth 32 as compositing toolkits make it);
// visuals it cannot draw are refused; runs started together move differently; SIGTERM ends
// it cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "x_test_support.h"

namespace {

// Pixels that are neither black nor the test window's own white background.
int Drawn(const xtest::Picture& picture) {
    int count = 0;
    for (uint32_t pixel : picture.pixels) {
        count += pixel != 0 && pixel != 0xFFFFFFu ? 1 : 0;
    }
    return count;
}

int White(const xtest::Picture& picture) {
    int count = 0;
    for (uint32_t pixel : picture.pixels) {
        count += pixel == 0xFFFFFFu ? 1 : 0;
    }
    return count;
}

int Black(const xtest::Picture& picture) {
    int count = 0;
    for (uint32_t pixel : picture.pixels) {
        count += pixel == 0 ? 1 : 0;
    }
    return count;
}

class ForeignWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        xtest::OpenServedDisplay(&display);
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        window = xtest::WhiteWindow(display, 480, 300);
        ASSERT_NE(window, 0u);
        char pattern[] = "/tmp/orrelin-home-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home = pattern;
    }
    void TearDown() override {
        if (child > 0) {
            xtest::Stop(child);
        }
        if (display != nullptr) {
            XCloseDisplay(display);
        }
        if (!home.empty()) {
            std::system(("rm -rf '" + home + "'").c_str());
        }
    }
    pid_t StartOn(Window target, const std::vector<std::string>& extra) {
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", target);
        std::vector<std::string> arguments = {ORRELIN_HACK_PATH, "--window-id", id};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return xtest::Spawn(arguments, {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config"},
                            home + "/stderr");
    }
    void Start(const std::vector<std::string>& extra) {
        child = StartOn(window, extra);
        ASSERT_GT(child, 0);
    }
    std::string Reported() {
        std::ifstream file(home + "/stderr");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // A mapped 480 x 300 window of the visual at (x, 0), white and opaque.
    Window MakeWindow(const XVisualInfo& visual, int x) {
        const Window root = RootWindow(display, DefaultScreen(display));
        XSetWindowAttributes attributes{};
        attributes.colormap = XCreateColormap(display, root, visual.visual, AllocNone);
        attributes.border_pixel = 0;
        attributes.background_pixel = 0xFFFFFFFFul & ((1ull << visual.depth) - 1);
        const Window made =
            XCreateWindow(display, root, x, 0, 480, 300, 0, visual.depth, InputOutput,
                          visual.visual, CWColormap | CWBorderPixel | CWBackPixel, &attributes);
        XMapWindow(display, made);
        EXPECT_TRUE(xtest::WaitViewable(display, made));
        return made;
    }

    Display* display = nullptr;
    Window window = 0;
    std::string home;
    // Set to 0 once a test has waited for the exit; a positive value tells TearDown to stop a
    // program left running by an early return.
    pid_t child = 0;
};

TEST_F(ForeignWindow, SpritesMoveOnBlackAndFollowAResize) {
    Start({"--large", "4", "--small", "8", "--animate"});
    xtest::Sleep(1500);
    const xtest::Picture first = xtest::Capture(display, window);
    xtest::Sleep(400);
    const xtest::Picture second = xtest::Capture(display, window);
    ASSERT_EQ(first.width, 480);
    EXPECT_FALSE(first == second) << "nothing moved";
    EXPECT_GT(Drawn(second), 0) << "no sprite shows";
    EXPECT_EQ(White(second), 0) << "part of the window was never drawn";
    EXPECT_GT(Black(second), second.width * second.height * 3 / 4) << "the background is not black";

    XResizeWindow(display, window, 720, 420);
    XSync(display, False);
    xtest::Sleep(1500);
    const xtest::Picture third = xtest::Capture(display, window);
    xtest::Sleep(400);
    const xtest::Picture fourth = xtest::Capture(display, window);
    ASSERT_EQ(third.width, 720);
    ASSERT_EQ(third.height, 420);
    EXPECT_FALSE(third == fourth) << "nothing moved after the resize";
    EXPECT_EQ(White(fourth), 0) << "the new part of the window was never drawn";
    EXPECT_GT(Drawn(fourth), 0);
    // The same scene goes on over the new size: nothing is stored for the resize.
    const std::string settingsPath = home + "/config/orrelin/settings";
    EXPECT_FALSE(std::ifstream(settingsPath).good()) << "the resize wrote the settings file";

    kill(child, SIGTERM);
    EXPECT_EQ(xtest::WaitExit(child, 1000), 0) << "not ended cleanly within a second";
    EXPECT_EQ(xtest::SegmentsOf(child), 0);
    child = 0;
    // The clean end kept the hue the animation had reached, so the next run goes on from it.
    std::ifstream settings(settingsPath);
    std::stringstream text;
    text << settings.rdbuf();
    const size_t hue = text.str().find("hue = ");
    ASSERT_NE(hue, std::string::npos) << "the hue was not kept at the end";
    EXPECT_GT(std::atoi(text.str().c_str() + hue + 6), 0);
}

// --root takes the window the daemon names in its environment, as it writes it.
TEST_F(ForeignWindow, RootModeDrawsIntoTheDaemonsWindow) {
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", window);
    child = xtest::Spawn({ORRELIN_HACK_PATH, "--root"}, {"HOME=" + home, "XDG_CONFIG_HOME=" + home,
                                                         "XSCREENSAVER_WINDOW=" + std::string(id)});
    xtest::Sleep(1500);
    const xtest::Picture shown = xtest::Capture(display, window);
    EXPECT_EQ(White(shown), 0);
    EXPECT_GT(Drawn(shown), 0);
    kill(child, SIGTERM);
    EXPECT_EQ(xtest::WaitExit(child, 1000), 0);
    child = 0;

    // The variable holds no number this time. The expected status 1 differs from the 127 that
    // Spawn's child returns when the program cannot be executed.
    child =
        xtest::Spawn({ORRELIN_HACK_PATH, "--root"}, {"HOME=" + home, "XSCREENSAVER_WINDOW=window"});
    EXPECT_EQ(xtest::WaitExit(child, 5000), 1);
    child = 0;
}

// The daemon stops a hack with SIGTERM; a terminal with SIGINT. Either ends it at once with
// status 0, its shared memory released and the hue kept for the next run.
TEST_F(ForeignWindow, SignalsEndItCleanly) {
    for (int signal : {SIGTERM, SIGINT}) {
        Start({"--animate"});
        xtest::Sleep(1200);
        const auto sent = std::chrono::steady_clock::now();
        kill(child, signal);
        EXPECT_EQ(xtest::WaitExit(child, 1000), 0) << "signal " << signal;
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - sent);
        // WaitExit adds up its 5 ms sleeps rather than real time, so the clock gives the stricter
        // limit.
        EXPECT_LT(took.count(), 1000);
        EXPECT_EQ(xtest::SegmentsOf(child), 0);
        child = 0;
        std::ifstream settings(home + "/config/orrelin/settings");
        std::stringstream text;
        text << settings.rdbuf();
        EXPECT_NE(text.str().find("hue = "), std::string::npos) << "signal " << signal;
    }
}

// The window's own visual is drawn in: a depth-32 window gets opaque pixels (alpha 0xFF), not
// nothing, and moving sprites over all of it.
TEST_F(ForeignWindow, DepthThirtyTwoWindowsAreDrawnOpaque) {
    XVisualInfo deep{};
    if (!XMatchVisualInfo(display, DefaultScreen(display), 32, TrueColor, &deep)) {
        GTEST_SKIP() << "no depth-32 visual on this screen";
    }
    window = MakeWindow(deep, 0);
    Start({"--large", "4", "--small", "8"});
    xtest::Sleep(1500);
    const auto raw = [&] {
        std::vector<unsigned long> pixels;
        XSync(display, False);
        XImage* image = XGetImage(display, window, 0, 0, 480, 300, AllPlanes, ZPixmap);
        for (int y = 0; image != nullptr && y < 300; ++y) {
            for (int x = 0; x < 480; ++x) {
                pixels.push_back(XGetPixel(image, x, y));
            }
        }
        if (image != nullptr) {
            XDestroyImage(image);
        }
        return pixels;
    };
    const std::vector<unsigned long> first = raw();
    xtest::Sleep(400);
    const std::vector<unsigned long> second = raw();
    ASSERT_EQ(second.size(), 480u * 300u);
    int opaque = 0, white = 0, drawn = 0;
    for (unsigned long pixel : second) {
        opaque += (pixel >> 24) == 0xFF ? 1 : 0;
        white += (pixel & 0xFFFFFF) == 0xFFFFFF ? 1 : 0;
        drawn += (pixel & 0xFFFFFF) != 0 ? 1 : 0;
    }
    EXPECT_EQ(opaque, 480 * 300) << "pixels without an opaque alpha byte";
    EXPECT_EQ(white, 0) << "part of the window was never drawn";
    EXPECT_GT(drawn, 0) << "no sprite shows";
    EXPECT_NE(first, second) << "nothing moved";
    kill(child, SIGTERM);
    EXPECT_EQ(xtest::WaitExit(child, 1000), 0);
    child = 0;
}

// A window whose visual the program cannot draw (here a DirectColor one, whose colours would
// be whatever its colour maps hold) is refused with a message that names it.
TEST_F(ForeignWindow, VisualsItCannotDrawAreRefused) {
    XVisualInfo direct{};
    if (!XMatchVisualInfo(display, DefaultScreen(display), DefaultDepth(display, 0), DirectColor,
                          &direct)) {
        GTEST_SKIP() << "no DirectColor visual on this screen";
    }
    window = MakeWindow(direct, 0);
    Start({});
    EXPECT_EQ(xtest::WaitExit(child, 5000), 1);
    child = 0;
    char expected[128];
    std::snprintf(expected, sizeof expected,
                  "orrelin: window 0x%lx cannot be drawn: its visual is DirectColor of depth %d",
                  window, direct.depth);
    EXPECT_NE(Reported().find(expected), std::string::npos) << Reported();
}

// Two screens (or two heads) started at the same moment show different choreographies.
TEST_F(ForeignWindow, RunsStartedTogetherMoveApart) {
    XVisualInfo own{};
    ASSERT_TRUE(XMatchVisualInfo(display, DefaultScreen(display), DefaultDepth(display, 0),
                                 TrueColor, &own));
    const Window other = MakeWindow(own, 500);
    Start({"--large", "4", "--small", "8"});
    const pid_t second = StartOn(other, {"--large", "4", "--small", "8"});
    xtest::Sleep(1500);
    const xtest::Picture a = xtest::Capture(display, window);
    const xtest::Picture b = xtest::Capture(display, other);
    xtest::Stop(second);
    ASSERT_EQ(a.pixels.size(), b.pixels.size());
    int litA = 0, litB = 0, both = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const bool inA = a.pixels[i] != 0 && a.pixels[i] != 0xFFFFFFu;
        const bool inB = b.pixels[i] != 0 && b.pixels[i] != 0xFFFFFFu;
        litA += inA ? 1 : 0;
        litB += inB ? 1 : 0;
        both += inA && inB ? 1 : 0;
    }
    ASSERT_GT(litA, 0);
    ASSERT_GT(litB, 0);
    // Alike, the sprites would cover each other nearly everywhere; apart, by chance only.
    EXPECT_LT(both, std::min(litA, litB) / 2) << litA << " " << litB << " " << both;
}

TEST(ProgramScreen, ScreensItCannotServeAreRefused) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const int depth = DefaultDepth(display, DefaultScreen(display));
    const int visualClass = DefaultVisual(display, DefaultScreen(display))->c_class;
    XCloseDisplay(display);
    if (depth == 24 || depth == 16) {
        GTEST_SKIP() << "this screen is served";
    }
    char errors[] = "/tmp/orrelin-refusal-XXXXXX";
    const int fd = mkstemp(errors);
    ASSERT_GE(fd, 0);
    close(fd);
    const pid_t child =
        xtest::Spawn({ORRELIN_HACK_PATH, "--window"}, {"HOME=/nonexistent"}, errors);
    EXPECT_EQ(xtest::WaitExit(child, 5000), 1);
    xtest::Stop(child);
    std::ifstream file(errors);
    std::stringstream text;
    text << file.rdbuf();
    std::remove(errors);
    // The 8-bit test screen's visual is PseudoColor: the message says so.
    ASSERT_EQ(visualClass, PseudoColor);
    EXPECT_NE(text.str().find("the display's visual is PseudoColor of depth 8; a TrueColor visual "
                              "of depth 24 or 16 is needed"),
              std::string::npos)
        << text.str();
}

TEST_F(ForeignWindow, UnknownWindowIsReported) {
    // Replaces just the id that Start passes on; the real window still goes away with the
    // connection.
    window = 0x3fffffe;  // no such window
    Start({});
    EXPECT_EQ(xtest::WaitExit(child, 5000), 1);
    child = 0;
}

}  // namespace
