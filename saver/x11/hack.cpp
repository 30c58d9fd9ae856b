#include "saver/x11/hack.h"

#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "platform/x11/x11.h"
#include "saver/count_edits.h"
#include "saver/scene.h"
#include "saver/settings_store.h"

namespace {

// The clean exit after a signal talks to the X server (the shared images are detached); a
// server that does not answer must not keep the program alive longer than this.
constexpr unsigned kCleanExitSeconds = 2;

volatile sig_atomic_t gTerminate = 0;

void EndAtOnce(const char* why) {
    // Only what is safe in a signal handler.
    const char prefix[] = "orrelin: ";
    const char suffix[] = "; ended without cleaning up\n";
    size_t length = 0;
    while (why[length] != '\0') {
        ++length;
    }
    (void)!::write(STDERR_FILENO, prefix, sizeof prefix - 1);
    (void)!::write(STDERR_FILENO, why, length);
    (void)!::write(STDERR_FILENO, suffix, sizeof suffix - 1);
    ::_exit(0);
}

void OnTerminate(int) {
    if (gTerminate) {
        EndAtOnce("a second signal");
    }
    gTerminate = 1;
    ::alarm(kCleanExitSeconds);
}

void OnCleanExitOverdue(int) {
    EndAtOnce("the display did not answer");
}

void CatchTermination() {
    struct sigaction action {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a sleep or a wait ends at once
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    action.sa_handler = OnCleanExitOverdue;
    sigaction(SIGALRM, &action, nullptr);
}

// Runs started together (one per monitor, the daemon's and a preview) must not move alike:
// the seed mixes the clock's nanoseconds with the process id, every input bit reaching every
// output bit.
uint32_t RunSeed() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t mixed = static_cast<uint64_t>(now.tv_sec) * 1000000000ull +
                     static_cast<uint64_t>(now.tv_nsec) + (static_cast<uint64_t>(::getpid()) << 40);
    mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9ull;
    mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>(mixed ^ (mixed >> 31));
}

uint64_t CpuMicroseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto micros = [](const timeval& t) {
        return static_cast<uint64_t>(t.tv_sec) * 1000000u + static_cast<uint64_t>(t.tv_usec);
    };
    return micros(usage.ru_utime) + micros(usage.ru_stime);
}

// Steps per second and the process's share of a core, measured over each second.
class FpsMeter {
  public:
    void Start(uint32_t now) {
        since = now;
        cpuSince = CpuMicroseconds();
        std::snprintf(text, sizeof text, "-- steps/s");
    }
    void Stepped(uint32_t now) {
        ++steps;
        const uint32_t elapsed = now - since;
        if (elapsed < 1000) {
            return;
        }
        const uint64_t cpu = CpuMicroseconds();
        std::snprintf(text, sizeof text, "%.1f steps/s  CPU %.1f%%", steps * 1000.0 / elapsed,
                      static_cast<double>(cpu - cpuSince) / (10.0 * elapsed));
        steps = 0;
        since = now;
        cpuSince = cpu;
    }
    const char* Text() const { return text; }

  private:
    uint32_t since = 0;
    uint64_t cpuSince = 0;
    int steps = 0;
    char text[64] = "";
};

struct HackState {
    HackMode mode = HackMode::Window;
    bool showFps = false;
    platform::Window* window = nullptr;
    int startX = 0;  // where pointer movement is measured from (full screen)
    int startY = 0;
    bool closing = false;
    FpsMeter fps;
};

HackState& Hack() {
    static HackState state;
    return state;
}

void RequestClose(platform::Window* window) {
    HackState& hack = Hack();
    if (!hack.closing) {
        hack.closing = true;
        platform::PostWindowMessage(window, platform::kMsgClose, 0, 0);
    }
}

bool MovedFar() {
    int x = 0;
    int y = 0;
    if (!x11::PointerPosition(&x, &y)) {
        return false;
    }
    const HackState& hack = Hack();
    return std::abs(x - hack.startX) + std::abs(y - hack.startY) > kExitMoveThreshold;
}

// The scene's default processing: only the full-screen window ends on input.
intptr_t HackDefault(platform::Window* window, uint32_t message, uintptr_t wParam,
                     intptr_t lParam) {
    if (Hack().mode == HackMode::FullScreen) {
        switch (message) {
            case platform::kMsgKeyDown:
            case platform::kMsgLeftButtonDown:
            case platform::kMsgRightButtonDown:
            case platform::kMsgMiddleButtonDown:
                RequestClose(window);
                break;
            case platform::kMsgMouseMove:
                if (MovedFar()) {
                    RequestClose(window);
                }
                break;
            default:
                break;
        }
    }
    return platform::DefaultWindowProcedure(window, message, wParam, lParam);
}

// A new size rebuilds the stage for it; the daemon's window is the whole stage.
void FollowResize(platform::Window* window) {
    Scene& scene = ProcessScene();
    int width = 0;
    int height = 0;
    if (!platform::GetClientSize(window, &width, &height) || width <= 0 || height <= 0) {
        return;
    }
    if (Hack().mode == HackMode::Root) {
        x11::SetDesktopSize(width, height);
    }
    if (scene.IsRunning() && (width != scene.clientWidth || height != scene.clientHeight)) {
        // The rebuilt stage continues the colour cycle where this one is.
        SettingsStore::WriteInt(kSettingHue, scene.colors.hue);
        scene.SetUp(window, scene.module);
    }
}

intptr_t HackWindowProc(platform::Window* window, uint32_t message, uintptr_t wParam,
                        intptr_t lParam) {
    Scene& scene = ProcessScene();
    switch (message) {
        case platform::kMsgSize:
            FollowResize(window);
            return 0;
        case platform::kMsgDestroy:
            scene.SceneWindowProc(window, message, wParam, lParam);
            platform::PostQuit(0);
            return 0;
        default:
            return scene.SceneWindowProc(window, message, wParam, lParam);
    }
}

void ApplyOverrides(const HackOptions& options) {
    if (!options.storedSettings) {
        x11::UseRunSettingsOnly();
    }
    for (const auto& [name, value] : options.overrides) {
        x11::OverrideSetting(name, value);
    }
}

// The counts a run shows, wherever they came from: each in its range, and the small count
// held to the slots the large ones leave, as the settings dialog holds them. A change is
// reported, so a count never changes unseen.
void HoldSpriteCounts() {
    SettingsStore::SelectKey(kSettingsKeyPath, nullptr);
    const int32_t large = SettingsStore::ReadInt(kSettingLargeCount, kDefaultLargeCount);
    const int32_t small = SettingsStore::ReadInt(kSettingSmallCount, kDefaultSmallCount);
    const SpriteCounts held = ResolveEditedCounts(large, small, EditedCount::Large);
    if (held.nLarge != large || held.nSmall != small) {
        std::fprintf(stderr,
                     "orrelin: %d large and %d small sprites cannot be shown (0 to %d large, 0 to "
                     "%d small, at most %d together); showing %d large and %d small\n",
                     large, small, kMaxLargeCount, kMaxSmallCount, kMaxSpriteCount, held.nLarge,
                     held.nSmall);
    }
    x11::OverrideSetting(kSettingLargeCount, held.nLarge);
    x11::OverrideSetting(kSettingSmallCount, held.nSmall);
}

int PrintSettings(const HackOptions& options) {
    SettingsStore::SelectKey(kSettingsKeyPath, nullptr);
    std::printf("settings file: %s%s\n", x11::SettingsPath().c_str(),
                options.storedSettings ? "" : " (not used by --root runs)");
    const struct {
        const char* name;
        int32_t defaultValue;
    } kValues[] = {
        {kSettingLargeCount, kDefaultLargeCount}, {kSettingSmallCount, kDefaultSmallCount},
        {kSettingSpeed, kDefaultSpeed},           {kSettingAnimateColor, kDefaultAnimateColor},
        {kSettingShiftColor, kDefaultShiftColor}, {kSettingHue, kDefaultHue},
    };
    for (const auto& value : kValues) {
        std::printf("%s = %d\n", value.name,
                    SettingsStore::ReadInt(value.name, value.defaultValue));
    }
    return 0;
}

platform::Window* OpenOwnWindow(bool fullScreen, platform::Module* module) {
    int width = 0;
    int height = 0;
    platform::GetDesktopSize(&width, &height);
    const uint32_t exStyle = fullScreen ? uint32_t{platform::kExStyleTopmost} : 0u;
    return platform::CreateAppWindow(module, kHackWindowClass, "Orrelin",
                                     platform::kStylePopup | platform::kStyleVisible, exStyle, 0, 0,
                                     width, height, nullptr);
}

// The daemon's window, or the root window when no daemon names one; 0 (reported) for a
// name that is not a window id.
unsigned long RootModeWindow() {
    const char* named = std::getenv("XSCREENSAVER_WINDOW");
    unsigned long id = x11::RootWindowId();
    if (named != nullptr && !ParseWindowId(named, &id)) {
        std::fprintf(stderr, "orrelin: XSCREENSAVER_WINDOW is not a window id: '%s'\n", named);
        return 0;
    }
    // Each monitor's window is a whole stage of its own: the stage takes the window's size
    // before the scene is built over it.
    int width = 0;
    int height = 0;
    if (x11::WindowSize(id, &width, &height)) {
        x11::SetDesktopSize(width, height);
    }
    return id;
}

platform::Window* AdoptTarget(unsigned long id, platform::Module* module) {
    std::string error;
    platform::Window* window = x11::AdoptWindow(module, kHackWindowClass, id, &error);
    if (window == nullptr) {
        std::fprintf(stderr, "orrelin: %s\n", error.c_str());
    }
    return window;
}

// The window the mode draws into; null (reported) when there is none.
platform::Window* OpenHackWindow(const HackOptions& options, platform::Module* module) {
    switch (options.mode) {
        case HackMode::Root: {
            const unsigned long id = RootModeWindow();
            return id != 0 ? AdoptTarget(id, module) : nullptr;
        }
        case HackMode::WindowId:
            return AdoptTarget(options.windowId, module);
        default:
            return OpenOwnWindow(options.mode == HackMode::FullScreen, module);
    }
}

int RunLoop() {
    HackState& hack = Hack();
    Scene& scene = ProcessScene();
    uint32_t steps = scene.fullTickCount + scene.previewTickCount;
    while (!gTerminate) {
        platform::Message message{};
        if (!platform::PeekWindowMessage(&message, nullptr, true)) {
            x11::WaitForEvents(static_cast<int>(kStepInterval));
            continue;
        }
        if (message.message == platform::kMsgQuit) {
            return static_cast<int>(message.wParam);
        }
        platform::DispatchWindowMessage(&message);
        const uint32_t now = scene.fullTickCount + scene.previewTickCount;
        if (hack.showFps && now != steps && platform::IsWindowAlive(hack.window)) {
            hack.fps.Stepped(platform::TickCount());
            int width = 0;
            int height = 0;
            platform::GetClientSize(hack.window, &width, &height);
            x11::DrawText(hack.window, 8, height - 8, hack.fps.Text());
        }
        steps = now;
    }
    // Terminated: close as the user would, so the hue is kept for the next run.
    if (platform::IsWindowAlive(hack.window)) {
        platform::SendWindowMessage(hack.window, platform::kMsgClose, 0, 0);
    }
    return 0;
}

}  // namespace

int RunHack(const HackOptions& options) {
    ApplyOverrides(options);
    HoldSpriteCounts();
    if (options.mode == HackMode::Settings) {
        return PrintSettings(options);
    }
    std::string error;
    if (!x11::Connect(x11::ConnectOptions{}, &error)) {
        std::fprintf(stderr, "orrelin: %s\n", error.c_str());
        return 1;
    }
    CatchTermination();
    HackState& hack = Hack();
    hack.mode = options.mode;
    hack.showFps = options.showFps;
    hack.fps.Start(platform::TickCount());
    x11::PointerPosition(&hack.startX, &hack.startY);

    platform::Module* module = platform::ProgramModule();
    Scene& scene = ProcessScene();
    scene.module = module;
    scene.defaultHandler = HackDefault;
    scene.randomSeed = RunSeed;
    platform::RegisterWindowClass(module, kHackWindowClass, HackWindowProc);
    hack.window = OpenHackWindow(options, module);
    const int exitCode = hack.window != nullptr ? RunLoop() : 1;
    x11::Disconnect();
    return exitCode;
}

int HackMain(int argc, const char* const* argv) {
    const ParsedCommandLine parsed = ParseHackCommandLine(argc, argv);
    if (!parsed.ok) {
        std::fprintf(stderr, "orrelin: %s\n%s", parsed.error.c_str(), HackUsage());
        return 2;
    }
    if (parsed.options.mode == HackMode::Help) {
        std::fputs(HackHelp(), stdout);
        return 0;
    }
    if (parsed.options.mode == HackMode::Version) {
        std::printf("orrelin %s\n", ORRELIN_VERSION_TEXT);
        return 0;
    }
    return RunHack(parsed.options);
}
