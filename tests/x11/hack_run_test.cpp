// The Linux program's run in this process, on the test display, in a window another program
// made and resizes again and again: as the daemon's window (--root, the stage takes the
// window's size) and as another program's (--window-id, the stage stays the screen's and the
// picture takes the window's size). The same sprites go on through every size, nothing is
// built again and nothing reaches the settings file. A run's stage scale, and its sprite files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "images/image.h"
#include "platform/platform.h"
#include "platform/x11/x11.h"
#include "saver/scene.h"
#include "saver/settings_store.h"
#include "saver/stage_scale.h"
#include "saver/x11/hack.h"
#include "stage/director.h"
#include "stage/sprite_image.h"
#include "tests/images/gif_builder.h"
#include "x_test_support.h"

// After GoogleTest: Xlib's macros would break its names.
#include <X11/Xatom.h>

namespace {

// Runs HackRun inside the test process on a live display and looks at the scene it shows.
// ResizedRun hands it a window made on the test's own connection, resizes that window there and
// pumps the run until the scene has followed, comparing against what was noted before the first
// resize. RunScale sets the server's resources before the backend connects, and the last test
// gives the run one missing and one real picture file. Throughout, the run is destroyed before the
// backend disconnects. ModeCase pairs a mode with the name its test is listed under.
struct ModeCase {
    const char* name;
    HackMode mode;
};

class ResizedRun : public ::testing::TestWithParam<ModeCase> {
  protected:
    void SetUp() override {
        xtest::OpenServedDisplay(&display);
        // OpenServedDisplay may have skipped or failed the test, which returns only from that
        // call.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
        // X's.
        char pattern[] = "/tmp/orrelin-run-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home = pattern;
        // Points the settings at a fresh, empty directory, so a file found there later was written
        // by this test and the user's own settings stay out of it.
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        window = xtest::WhiteWindow(display, 480, 300);
        ASSERT_NE(window, 0u);
        std::string error;
        ASSERT_TRUE(x11::Connect(x11::ConnectOptions{}, &error)) << error;
    }
    void TearDown() override {
        // The run goes first, while its connection is still open. The desktop size and the
        // environment variables belong to the whole process, so they are put back for the tests
        // that follow; a size of 0 x 0 means the screen's own again.
        run.reset();
        x11::SetDesktopSize(0, 0);
        if (x11::Connected()) {
            x11::Disconnect();
        }
        unsetenv("XSCREENSAVER_WINDOW");
        unsetenv("XDG_CONFIG_HOME");
        if (display != nullptr) {
            XCloseDisplay(display);
        }
        // The name is empty when SetUp stopped before making the directory, and then there is
        // nothing to remove.
        if (!home.empty()) {
            std::system(("rm -rf '" + home + "'").c_str());
        }
    }

    // Dispatches the run's messages until done() holds; false when 20 seconds pass first.
    template <typename Condition>
    bool PumpUntil(Condition done) {
        const uint32_t start = platform::TickCount();
        int exitCode = 0;
        while (!done()) {
            // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to
            // 0x10 it gives 32. It also gives up as soon as Pump reports that the run has ended,
            // not only at the time limit.
            if (platform::TickCount() - start > 20000 || !run->Pump(&exitCode)) {
                return false;
            }
        }
        return true;
    }
    uint32_t Steps() const {
        // Adds both counters, so the tests needn't know which of the two advances in a given mode.
        return run->ShownScene().FullScreenSteps() + run->ShownScene().PreviewSteps();
    }
    bool SettingsFileExists() const {
        struct stat info {};
        // Any failure of stat counts as no file.
        return stat(x11::SettingsPath().c_str(), &info) == 0;
    }

    Display* display = nullptr;
    // Belongs to the display connection and goes away when TearDown closes it.
    Window window = 0;
    std::string home;
    std::unique_ptr<HackRun> run;
};

TEST_P(ResizedRun, TenResizesKeepTheSpritesRunningAndWriteNothing) {
    HackOptions options;
    options.mode = GetParam().mode;
    options.windowId = window;
    char id[32];
    // The window is named both in the options and in the environment, whatever the mode, so the
    // two cases differ in the mode alone.
    std::snprintf(id, sizeof id, "0x%lx", window);
    setenv("XSCREENSAVER_WINDOW", id, 1);
    SaverSettings settings;
    settings.nLarge = 4;
    settings.nSmall = 8;
    settings.animateColor = true;
    settings.hue = 30;
    run = std::make_unique<HackRun>(options, settings);
    ASSERT_TRUE(run->Open());
    const Scene& scene = run->ShownScene();
    ASSERT_TRUE(PumpUntil([&] { return Steps() >= 5; })) << "the scene never stepped";
    // Taken once the scene is stepping, so the first build is already counted and any later rise
    // means a rebuild.
    const uint32_t builds = scene.Builds();
    // Holds bare addresses for comparison; the sprites remain the scene's.
    std::vector<const mSpriteImage*> sprites;
    for (const SpriteSlot& slot : scene.Slots()) {
        sprites.push_back(slot.sprite);
    }
    // 4 large and 8 small sprites fill 12 slots, so the others must be empty. This also keeps the
    // comparison below from passing on a scene without sprites.
    ASSERT_EQ(std::count(sprites.begin(), sprites.end(), nullptr), kSlotCount - 12);
    int desktopWidth = 0;
    int desktopHeight = 0;
    platform::GetDesktopSize(&desktopWidth, &desktopHeight);
    const bool stageFollows = GetParam().mode == HackMode::Root;

    // Larger, smaller, tall, flat and odd sizes, ending at the starting one. Each differs from the
    // size before it, so the wait below can't be met by the old size.
    const int sizes[][2] = {{640, 400}, {300, 200}, {720, 420}, {200, 320}, {500, 140},
                            {481, 301}, {800, 600}, {260, 260}, {700, 300}, {480, 300}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1]);
        XResizeWindow(display, window, static_cast<unsigned>(size[0]),
                      static_cast<unsigned>(size[1]));
        // Makes sure the server has handled the resize before the run is pumped.
        XSync(display, False);
        ASSERT_TRUE(PumpUntil([&] {
            return scene.ClientWidth() == size[0] && scene.ClientHeight() == size[1];
        })) << "the scene never took the new size";
        // Counted only after the scene took the new size, so the three further steps happen at
        // that size.
        const uint32_t steps = Steps();
        ASSERT_TRUE(PumpUntil([&] { return Steps() >= steps + 3; })) << "the sprites stopped";

        ASSERT_TRUE(scene.IsRunning());
        EXPECT_EQ(scene.Builds(), builds) << "built again";
        EXPECT_FALSE(SettingsFileExists()) << "a resize wrote the settings file";
        // After the resize to 300 x 200 the stage must be 300 x 200 in root mode, but still the
        // desktop's size in window mode.
        const int stageWidth = stageFollows ? size[0] : desktopWidth;
        const int stageHeight = stageFollows ? size[1] : desktopHeight;
        ASSERT_EQ(scene.Stage()->format.width, stageWidth);
        ASSERT_EQ(scene.Stage()->format.height, stageHeight);
        for (int i = 0; i < kSlotCount; ++i) {
            const SpriteSlot& slot = scene.Slots()[i];
            ASSERT_EQ(slot.sprite, sprites[i]) << "slot " << i << " holds another sprite";
            if (slot.sprite == nullptr) {
                continue;
            }
            // The width serves for the height too, since the built-in sprites are square. A sprite
            // left outside by a shrinking stage must have been brought back in whole.
            const int side = slot.sprite->GetImage()->frameInfo.width;
            EXPECT_TRUE(slot.x >= 0 && slot.x + side <= stageWidth) << "slot " << i;
            EXPECT_TRUE(slot.y >= 0 && slot.y + side <= stageHeight) << "slot " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ResizedRun,
                         ::testing::Values(ModeCase{"root", HackMode::Root},
                                           ModeCase{"window_id", HackMode::WindowId}),
                         [](const ::testing::TestParamInfo<ModeCase>& p) { return p.param.name; });

// ---- The stage scale ------------------------------------------------------------------------

// A run's stage scale: --scale when given, else 2 on a screen of many small pixels, which
// here means the Xft.dpi the desktop put into the server's resources (the test screens are
// all below 1800 rows).
struct ScaleCase {
    const char* name;
    // The next two fields are input; dpi is what the platform must report and scale what the scene
    // must use.
    int asked;              // --scale; 0 for none
    const char* resources;  // the server's resources; null for none
    int dpi;
    int scale;
};

class RunScale : public ::testing::TestWithParam<ScaleCase> {
  protected:
    void SetUp() override {
        xtest::OpenServedDisplay(&display);
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // Has to come before Connect, because Xlib takes the resource string when a connection
        // opens. The cases without resources delete the property, so nothing left on the server
        // can decide them.
        SetResources(GetParam().resources);
        std::string error;
        ASSERT_TRUE(x11::Connect(x11::ConnectOptions{}, &error)) << error;
    }
    void TearDown() override {
        run.reset();
        if (x11::Connected()) {
            x11::Disconnect();
        }
        if (display != nullptr) {
            // The property lives on the server's root window and would outlast this connection,
            // changing the scale in later tests.
            SetResources(nullptr);
            XCloseDisplay(display);
        }
    }

    // What xrdb leaves on the root window, read by every connection opened after it.
    void SetResources(const char* text) {
        const Window root = DefaultRootWindow(display);
        if (text == nullptr) {
            XDeleteProperty(display, root, XA_RESOURCE_MANAGER);
        } else {
            // With 8-bit format the length is in bytes and leaves out the terminating zero.
            XChangeProperty(display, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text),
                            static_cast<int>(std::strlen(text)));
        }
        XSync(display, False);
    }

    Display* display = nullptr;
    std::unique_ptr<HackRun> run;
};

TEST_P(RunScale, TheRunsOptionOrTheScreenChoosesTheSprites) {
    const ScaleCase& c = GetParam();
    const platform::MonitorInfo primary = platform::GetPrimaryMonitor();
    // Expects the primary monitor to cover the whole X screen.
    EXPECT_EQ(primary.width, DisplayWidth(display, DefaultScreen(display)));
    EXPECT_EQ(primary.height, DisplayHeight(display, DefaultScreen(display)));
    EXPECT_EQ(primary.dpi, c.dpi);

    HackOptions options;
    options.scale = c.asked;
    // The first two values are the same 2 and 3 that PlanSprites gets below, so the plan names the
    // slots this run filled.
    run = std::make_unique<HackRun>(options, SaverSettings{2, 3, 1, false, true, 0, "", ""});
    ASSERT_TRUE(run->Open());
    const Scene& scene = run->ShownScene();
    const uint32_t start = platform::TickCount();
    int exitCode = 0;
    while (scene.FullScreenSteps() + scene.PreviewSteps() < 3) {
        ASSERT_LT(platform::TickCount() - start, 20000u) << "the scene never stepped";
        ASSERT_TRUE(run->Pump(&exitCode));
    }
    EXPECT_EQ(scene.StageScale(), c.scale);
    // The scale must have reached the sprites themselves, not only the number the scene reports.
    for (const PlannedSprite& planned : PlanSprites(2, 3)) {
        EXPECT_EQ(scene.Slots()[planned.slot].sprite->GetImage()->frameInfo.width,
                  SpriteSide(planned.kind, c.scale))
            << "slot " << planned.slot;
    }
}

// 168 dpi already gives scale 2 while 144 stays at 1, and 168.4 is reported as 168. A value that
// isn't a number counts as the default 96. An option of 1 wins over 192 dpi, though the reported
// dpi stays 192.
INSTANTIATE_TEST_SUITE_P(
    Screens, RunScale,
    ::testing::Values(ScaleCase{"screen", 0, nullptr, 96, 1},
                      ScaleCase{"asked_for_2", 2, nullptr, 96, 2},
                      ScaleCase{"xft_dpi_192", 0, "Xft.antialias:\t1\nXft.dpi:\t192\n", 192, 2},
                      ScaleCase{"xft_dpi_168_4", 0, "Xft.dpi: 168.4\n", 168, 2},
                      ScaleCase{"xft_dpi_144", 0, "Xft.dpi:\t144\n", 144, 1},
                      ScaleCase{"asked_for_1_at_192", 1, "Xft.dpi:\t192\n", 192, 1},
                      ScaleCase{"xft_dpi_unreadable", 0, "Xft.dpi:\tlarge\n", 96, 1}),
    [](const ::testing::TestParamInfo<ScaleCase>& p) { return p.param.name; });

// ---- Sprite files ---------------------------------------------------------------------------

// A chosen file that has gone gives its kind the built-in sprite for the run, said once on
// stderr with the file and why; the other kind's file shows.
TEST(RunSpriteFiles, AFileThatHasGoneGivesTheBuiltInSpriteAndALine) {
    Display* display = nullptr;
    xtest::OpenServedDisplay(&display);
    // The display was opened only to learn whether the screen can be served. It is closed before
    // the check below so that a skip doesn't leave it open.
    if (display != nullptr) {
        XCloseDisplay(display);
    }
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    std::string error;
    ASSERT_TRUE(x11::Connect(x11::ConnectOptions{}, &error)) << error;
    const std::string gone = testing::TempDir() + "orrelin_run_gone.gif";
    // Removes what an earlier run may have left, so the file is sure to be missing.
    std::remove(gone.c_str());
    // A picture of one frame, 20 x 10, for the small sprites.
    const std::string picture = testing::TempDir() + "orrelin_run_picture.gif";
    {
        const std::vector<uint8_t> bytes = giftest::SolidGif(20, 10, {0, 0, 255});
        FILE* file = std::fopen(picture.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    HackOptions options;
    options.scale = 1;
    // Begins before the run is constructed, so the line is caught whether the constructor or Open
    // prints it.
    testing::internal::CaptureStderr();
    auto run =
        std::make_unique<HackRun>(options, SaverSettings{2, 3, 1, false, true, 0, gone, picture});
    const bool opened = run->Open();
    // Ends the capture before the check on opened, so a failure there doesn't leave stderr
    // redirected.
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(opened);
    // Compares the whole output, so a second line, or a word about the small sprites' file, would
    // fail as well.
    EXPECT_EQ(said, "orrelin: the large sprites show the built-in animation: " + gone +
                        ": it cannot be opened\n");
    const Scene& scene = run->ShownScene();
    for (const PlannedSprite& planned : PlanSprites(2, 3)) {
        const mImage* image = scene.Slots()[planned.slot].sprite->GetImage();
        const bool large = planned.kind == SpriteKind::Large;
        // The 20 x 10 picture is scaled until its longer side fills the small sprite's side, which
        // leaves half of that for the height. The large kind keeps the built-in square.
        EXPECT_EQ(image->frameInfo.width,
                  large ? SpriteSide(SpriteKind::Large, 1) : SpriteSide(SpriteKind::Small, 1));
        EXPECT_EQ(image->frameInfo.height,
                  large ? SpriteSide(SpriteKind::Large, 1) : SpriteSide(SpriteKind::Small, 1) / 2);
    }
    run.reset();
    x11::Disconnect();
    std::remove(picture.c_str());
}

}  // namespace
