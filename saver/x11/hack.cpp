#include "saver/x11/hack.h"

#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/x11/x11.h"
#include "saver/count_edits.h"
#include "saver/scene.h"
#include "saver/settings_store.h"

namespace {

// The clean exit after a signal talks to the X server (the shared images are detached); a
// server that does not answer must not keep the program alive longer than this.
constexpr unsigned kCleanExitSeconds = 2;

// Written by the signal handler and polled by RunLoop; volatile sig_atomic_t is the type a handler
// may portably write.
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
    // User plus system time of the whole process: 2.5 s and 0.5 s give 3000000.
    return micros(usage.ru_utime) + micros(usage.ru_stime);
}

// Platform windows carry no data of their own, so the runs note their windows here: a run
// takes the messages of the window it is opening (the create message comes before the window
// is handed back), and the window stays bound to that run until the run ends.
struct WindowOwner {
    platform::Window* window;
    HackRun* run;
};
std::vector<WindowOwner> windowOwners;
HackRun* openingRun = nullptr;

void ApplyOverrides(const HackOptions& options) {
    if (!options.storedSettings) {
        x11::UseRunSettingsOnly();
    }
    for (const auto& [name, value] : options.overrides) {
        x11::OverrideSetting(name, value);
    }
    for (const auto& [name, text] : options.textOverrides) {
        x11::OverrideTextSetting(name, text);
    }
}

int PrintSettings(const HackOptions& options, const SaverSettings& settings) {
    std::printf("settings file: %s%s\n", x11::SettingsPath().c_str(),
                options.storedSettings ? "" : " (not used by --root runs)");
    const struct {
        const char* name;
        int32_t value;
    } kValues[] = {
        {kSettingLargeCount, settings.nLarge},
        {kSettingSmallCount, settings.nSmall},
        {kSettingSpeed, settings.speed},
        {kSettingAnimateColor, settings.animateColor ? 1 : 0},
        {kSettingShiftColor, settings.shiftColor ? 1 : 0},
        {kSettingHue, settings.hue},
    };
    for (const auto& value : kValues) {
        std::printf("%s = %d\n", value.name, value.value);
    }
    std::printf("%s = \"%s\"\n", kSettingLargeFile, settings.largeFile.c_str());
    std::printf("%s = \"%s\"\n", kSettingSmallFile, settings.smallFile.c_str());
    return 0;
}

platform::Window* OpenOwnWindow(bool fullScreen, platform::Module* module) {
    int width = 0;
    int height = 0;
    platform::GetDesktopSize(&width, &height);
    // The two own-window modes differ here only in this style; both cover the whole desktop.
    const uint32_t exStyle = fullScreen ? uint32_t{platform::kExStyleTopmost} : 0u;
    return platform::CreateAppWindow(module, kHackWindowClass, "Orrelin",
                                     platform::kStylePopup | platform::kStyleVisible, exStyle, 0, 0,
                                     width, height, nullptr);
}

// The daemon's window, or the root window when no daemon names one; 0 (reported) for a
// name that is not a window id.
unsigned long RootModeWindow() {
    const char* named = std::getenv("XSCREENSAVER_WINDOW");
    // The root window is the preset, and ParseWindowId overwrites it only on success. An unset
    // variable therefore means the root window, while a variable set to empty text is reported as
    // an error.
    unsigned long id = x11::RootWindowId();
    if (named != nullptr && !ParseWindowId(named, &id)) {
        std::fprintf(stderr, "orrelin: XSCREENSAVER_WINDOW is not a window id: '%s'\n", named);
        return 0;
    }
    // Each monitor's window is a whole stage of its own: the stage takes the window's size
    // before the scene is built over it.
    int width = 0;
    int height = 0;
    // If the size cannot be read, the stage size stays as it was and the window is still tried by
    // AdoptTarget.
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
        // Covers the own window and the full-screen window; Settings and Help have returned before
        // this point.
        default:
            return OpenOwnWindow(options.mode == HackMode::FullScreen, module);
    }
}

int RunLoop(HackRun& run) {
    int exitCode = 0;
    while (!gTerminate) {
        if (!run.Pump(&exitCode)) {
            return exitCode;
        }
    }
    // Terminated: close as the user would, so the hue is kept for the next run.
    run.Close();
    return 0;
}

SceneHost HackSceneHost(intptr_t (*defaultHandler)(platform::Window*, uint32_t, uintptr_t,
                                                   intptr_t),
                        int scale) {
    SceneHost host;
    host.defaultHandler = defaultHandler;
    host.randomSeed = RunSeed;
    host.stageScale = scale;
    return host;
}

// A chosen file the scene cannot show gives the built-in sprite for the run; the run says so
// once, on stderr (the daemon keeps it in its log).
void ReportUnshownFiles(const Scene& scene, const SaverSettings& settings) {
    const struct {
        SpriteKind kind;
        const std::string& file;
        const char* name;
    } kinds[] = {{SpriteKind::Large, settings.largeFile, "large"},
                 {SpriteKind::Small, settings.smallFile, "small"}};
    for (const auto& kind : kinds) {
        const std::string& problem = scene.Art().Problem(kind.kind);
        if (!problem.empty()) {
            std::fprintf(stderr, "orrelin: the %s sprites show the built-in animation: %s: %s\n",
                         kind.name, kind.file.c_str(), problem.c_str());
        }
    }
}

}  // namespace

SaverSettings ReadRunSettings() {
    SettingsStore::SelectKey(kSettingsKeyPath, nullptr);
    SaverSettings settings = SettingsStore::ReadAsStored();
    const SpriteCounts held =
        ResolveEditedCounts(settings.nLarge, settings.nSmall, EditedCount::Large);
    if (held.nLarge != settings.nLarge || held.nSmall != settings.nSmall) {
        std::fprintf(stderr,
                     "orrelin: %d large and %d small sprites cannot be shown (0 to %d large, 0 to "
                     "%d small, at most %d together); showing %d large and %d small\n",
                     settings.nLarge, settings.nSmall, kMaxLargeCount, kMaxSmallCount,
                     kMaxSpriteCount, held.nLarge, held.nSmall);
    }
    settings.nLarge = held.nLarge;
    settings.nSmall = held.nSmall;
    return HeldToRanges(settings);
}

// ---- One run ----------------------------------------------------------------------------

HackRun::HackRun(const HackOptions& runOptions, const SaverSettings& runSettings)
    : options(runOptions),
      settings(runSettings),
      module(platform::ProgramModule()),
      scene(HackSceneHost(DefaultProc, runOptions.scale)) {}

HackRun::~HackRun() {
    windowOwners.erase(std::remove_if(windowOwners.begin(), windowOwners.end(),
                                      [this](const WindowOwner& o) { return o.run == this; }),
                       windowOwners.end());
}

bool HackRun::Open() {
    fps.Start(platform::TickCount());
    x11::PointerPosition(&startX, &startY);
    platform::RegisterWindowClass(module, kHackWindowClass, WindowProc);
    openingRun = this;
    window = OpenHackWindow(options, module);
    openingRun = nullptr;
    return window != nullptr;
}

bool HackRun::Pump(int* exitCode) {
    platform::Message message{};
    if (!platform::PeekWindowMessage(&message, nullptr, true)) {
        x11::WaitForEvents(static_cast<int>(kStepInterval));
        return true;
    }
    if (message.message == platform::kMsgQuit) {
        *exitCode = static_cast<int>(message.wParam);
        return false;
    }
    const uint32_t steps = Steps();
    platform::DispatchWindowMessage(&message);
    if (options.showFps && Steps() != steps && platform::IsWindowAlive(window)) {
        ShowFps();
    }
    return true;
}

void HackRun::Close() {
    if (platform::IsWindowAlive(window)) {
        platform::SendWindowMessage(window, platform::kMsgClose, 0, 0);
    }
}

uint32_t HackRun::Steps() const {
    return scene.FullScreenSteps() + scene.PreviewSteps();
}

void HackRun::ShowFps() {
    fps.Stepped(platform::TickCount());
    int width = 0;
    int height = 0;
    platform::GetClientSize(window, &width, &height);
    x11::DrawText(window, 8, height - 8, fps.Text());
}

HackRun* HackRun::RunOf(platform::Window* window) {
    for (const WindowOwner& owner : windowOwners) {
        if (owner.window == window) {
            return owner.run;
        }
    }
    if (openingRun == nullptr) {
        return nullptr;
    }
    windowOwners.push_back({window, openingRun});
    return openingRun;
}

intptr_t HackRun::WindowProc(platform::Window* window, uint32_t message, uintptr_t wParam,
                             intptr_t lParam) {
    HackRun* run = RunOf(window);
    if (run == nullptr) {
        return platform::DefaultWindowProcedure(window, message, wParam, lParam);
    }
    return run->OnMessage(window, message, wParam, lParam);
}

intptr_t HackRun::OnMessage(platform::Window* shown, uint32_t message, uintptr_t wParam,
                            intptr_t lParam) {
    switch (message) {
        case platform::kMsgCreate:
            window = shown;
            scene.Start(shown, module, settings);
            ReportUnshownFiles(scene, settings);
            break;
        case platform::kMsgSize: {
            // The daemon's window is the whole stage, whatever size it takes.
            int width = 0;
            int height = 0;
            if (options.mode == HackMode::Root && platform::GetClientSize(shown, &width, &height) &&
                width > 0 && height > 0) {
                x11::SetDesktopSize(width, height);
            }
            break;
        }
        case platform::kMsgDestroy:
            scene.SceneWindowProc(shown, message, wParam, lParam);
            platform::PostQuit(0);
            return 0;
        default:
            break;
    }
    return scene.SceneWindowProc(shown, message, wParam, lParam);
}

// The scene's default processing: only the full-screen window ends on input.
intptr_t HackRun::DefaultProc(platform::Window* window, uint32_t message, uintptr_t wParam,
                              intptr_t lParam) {
    HackRun* run = RunOf(window);
    if (run != nullptr && run->options.mode == HackMode::FullScreen) {
        run->EndOnInput(message);
    }
    return platform::DefaultWindowProcedure(window, message, wParam, lParam);
}

void HackRun::EndOnInput(uint32_t message) {
    switch (message) {
        case platform::kMsgKeyDown:
        case platform::kMsgLeftButtonDown:
        case platform::kMsgRightButtonDown:
        case platform::kMsgMiddleButtonDown:
            RequestClose();
            break;
        case platform::kMsgMouseMove:
            if (MovedFar()) {
                RequestClose();
            }
            break;
        default:
            break;
    }
}

void HackRun::RequestClose() {
    if (!closing) {
        closing = true;
        platform::PostWindowMessage(window, platform::kMsgClose, 0, 0);
    }
}

bool HackRun::MovedFar() const {
    int x = 0;
    int y = 0;
    if (!x11::PointerPosition(&x, &y)) {
        return false;
    }
    return std::abs(x - startX) + std::abs(y - startY) > kExitMoveThreshold;
}

// Steps per second and the process's share of a core, measured over each second.
void HackRun::FpsMeter::Start(uint32_t now) {
    since = now;
    cpuSince = CpuMicroseconds();
    std::snprintf(text, sizeof text, "-- steps/s");
}

void HackRun::FpsMeter::Stepped(uint32_t now) {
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

// ---- The program ------------------------------------------------------------------------

int RunHack(const HackOptions& options) {
    ApplyOverrides(options);
    const SaverSettings settings = ReadRunSettings();
    if (options.mode == HackMode::Settings) {
        return PrintSettings(options, settings);
    }
    std::string error;
    if (!x11::Connect(x11::ConnectOptions{}, &error)) {
        std::fprintf(stderr, "orrelin: %s\n", error.c_str());
        return 1;
    }
    CatchTermination();
    int exitCode = 1;
    {
        HackRun run(options, settings);
        if (run.Open()) {
            exitCode = RunLoop(run);
        }
    }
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
