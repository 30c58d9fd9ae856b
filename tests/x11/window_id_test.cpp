// orrelin --window-id draws into a window another program made: moving sprites on black, over
// the whole window, also after that window is resized; SIGTERM ends it cleanly.
#include <gtest/gtest.h>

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

// The fixture plays the other program: it owns the connection and the window, and the tested
// program runs as a child that learns the window's id from its arguments or environment.
class ForeignWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "the test needs a display";
        const int screen = DefaultScreen(display);
        if (DefaultDepth(display, screen) != 24 && DefaultDepth(display, screen) != 16) {
            GTEST_SKIP() << "the program serves 24 and 16-bit screens only";
        }
        // White, so that whatever the program leaves undrawn shows.
        window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 480, 300, 0,
                                     BlackPixel(display, screen), WhitePixel(display, screen));
        XMapWindow(display, window);
        // XGetImage fails on a window that is not viewable, so mapping has to finish before a test
        // captures. WaitViewable polls 200 times, 10 ms apart.
        ASSERT_TRUE(xtest::WaitViewable(display, window));
        char pattern[] = "/tmp/orrelin-home-XXXXXX";
        // mkdtemp replaces the X's in place, hence the writable array. home is set after it
        // succeeds, so TearDown deletes nothing when SetUp stopped earlier.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home = pattern;
    }
    // Runs also after SetUp failed or skipped, so what may not exist yet is checked first. Closing
    // the connection also destroys the window made on it.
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
    void Start(const std::vector<std::string>& extra) {
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", window);
        std::vector<std::string> arguments = {ORRELIN_HACK_PATH, "--window-id", id};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        // Both variables point into the test's own directory, so the settings land in
        // home/config/orrelin/settings, where the tests read them back.
        child = xtest::Spawn(arguments, {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config"});
        ASSERT_GT(child, 0);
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
    // Capture returns a 0 x 0 picture when it cannot read the window, so this also catches a
    // failed capture.
    ASSERT_EQ(first.width, 480);
    EXPECT_FALSE(first == second) << "nothing moved";
    EXPECT_GT(Drawn(second), 0) << "no sprite shows";
    EXPECT_EQ(White(second), 0) << "part of the window was never drawn";
    // For 480 x 300 the limit is 108000 of 144000 pixels, which leaves a quarter for the sprites.
    EXPECT_GT(Black(second), second.width * second.height * 3 / 4) << "the background is not black";

    XResizeWindow(display, window, 720, 420);
    // Sends the buffered resize now. Otherwise it would wait for the XSync in Capture, and the
    // sleep would pass at the old size.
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
    // The rebuild kept the hue it had reached, so the colours go on from there.
    std::ifstream settings(home + "/config/orrelin/settings");
    std::stringstream text;
    text << settings.rdbuf();
    // Read while the program still runs, so the hue must have been written before the exit.
    const size_t hue = text.str().find("hue = ");
    ASSERT_NE(hue, std::string::npos) << "the hue was not kept at the resize";
    // "hue = " is 6 characters long, so "hue = 42" yields 42. atoi gives 0 where no number
    // follows, which fails too.
    EXPECT_GT(std::atoi(text.str().c_str() + hue + 6), 0);

    kill(child, SIGTERM);
    EXPECT_EQ(xtest::WaitExit(child, 1000), 0) << "not ended cleanly within a second";
    // Segments are matched by the pid of their creator, so this still works after the process has
    // ended.
    EXPECT_EQ(xtest::SegmentsOf(child), 0);
    child = 0;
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

// Not a ForeignWindow test, because that fixture skips on the very depths this one needs.
TEST(ProgramScreen, ScreensItCannotServeAreRefused) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const int depth = DefaultDepth(display, DefaultScreen(display));
    XCloseDisplay(display);
    if (depth == 24 || depth == 16) {
        GTEST_SKIP() << "this screen is served";
    }
    const pid_t child = xtest::Spawn({ORRELIN_HACK_PATH, "--window"}, {"HOME=/nonexistent"});
    EXPECT_EQ(xtest::WaitExit(child, 5000), 1);
    xtest::Stop(child);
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
