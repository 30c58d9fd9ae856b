// orrelin-tool render: runs the screen saver's scene on the headless backend - the same
// set-up, step loop and presentation as the saver - and saves the window's final picture.

#include "tools/orrelin_tool/render.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "saver/scene.h"
#include "saver/settings_store.h"
#include "saver/sprite_motion.h"
#include "saver/stage_scale.h"
#include "tools/orrelin_tool/arguments.h"
#include "tools/orrelin_tool/image_file.h"
#include "tools/orrelin_tool/png_file.h"

namespace {

const char kUsage[] =
    "usage: orrelin-tool render --width W --height H --steps K --seed S [--large N] [--small M]\n"
    "       [--speed V] [--animate 0|1] [--shift 0|1] [--hue H] [--window-width WW]\n"
    "       [--window-height WH] [--scale 1|2] [--large-file FILE] [--small-file FILE]\n"
    "       [--palette8] [--trace] OUT.png\n";

const char kHelp[] =
    "\n"
    "Runs the screen saver's scene full screen on a W x H desktop of the headless backend: the\n"
    "settings go into the store and are read from it as the saver reads them (each held to its\n"
    "range; options left out keep the saver's defaults), SEED stands for\n"
    "the calendar time that seeds the sprite motion, and the step loop runs on a virtual clock,\n"
    "30 ms per step. After K steps the window's picture is written to OUT.png.\n"
    "\n"
    "--window-width, --window-height\n"
    "            a saver window of WW x WH (default: the desktop's size) inside a control\n"
    "            panel window; a window smaller than the desktop shows the scene through the\n"
    "            preview path, the whole stage scaled into it with its proportions kept\n"
    "            (black bars where the window's shape differs).\n"
    "--scale     the stage scale: 2 draws the sprites from the animations made at twice the\n"
    "            size and moves them twice as far per step. Without it the scale is chosen\n"
    "            as the saver chooses it: 2 on a desktop whose shorter side has at least\n"
    "            1800 pixels, else 1.\n"
    "--large-file, --small-file\n"
    "            the animation or picture the large or small sprites show instead of their own\n"
    "            (FLI/FLC, BMP, PCX, DCX, AVI or GIF), fitted into the sprite's box at the\n"
    "            scale; one that cannot be read leaves the built-in one and is said as a\n"
    "            warning.\n"
    "--palette8  an 8-bit palette display with 20 static colours instead of true colour.\n"
    "--trace     after each step one line per occupied slot, in slot order:\n"
    "              step slot kind x y dx dy\n"
    "            the format of orrelin-tool motion, which replays the same motion.\n";

// These values index Request::options, so the names here and the rows there must keep the same
// order. kOptionCount stays last because it gives the array its size.
enum {
    kWidth,
    kHeight,
    kSteps,
    kSeed,
    kLarge,
    kSmall,
    kSpeed,
    kAnimate,
    kShift,
    kHue,
    kWindowWidth,
    kWindowHeight,
    kScale,
    kOptionCount
};

enum { kTrace, kPalette8, kFlagCount };

enum { kLargeFile, kSmallFile, kTextCount };

// A row of options holds the name, the lowest and highest value, whether the option must be given,
// the starting value and the given mark. The saver's settings accept the whole int32 range here
// because they are held to their own ranges when the store is read; a narrower limit would keep a
// run from showing that.
struct Request {
    IntegerOption options[kOptionCount] = {
        {"width", 1, 8192, true, 0, false},
        {"height", 1, 8192, true, 0, false},
        {"steps", 0, 1000000, true, 0, false},
        {"seed", 0, UINT32_MAX, true, 0, false},
        {"large", INT32_MIN, INT32_MAX, false, 0, false},
        {"small", INT32_MIN, INT32_MAX, false, 0, false},
        {"speed", INT32_MIN, INT32_MAX, false, 0, false},
        {"animate", INT32_MIN, INT32_MAX, false, 0, false},
        {"shift", INT32_MIN, INT32_MAX, false, 0, false},
        {"hue", INT32_MIN, INT32_MAX, false, 0, false},
        {"window-width", 1, 8192, false, 0, false},
        {"window-height", 1, 8192, false, 0, false},
        {"scale", 1, kMaxStageScale, false, 0, false},
    };
    FlagOption flags[kFlagCount] = {{"trace", false}, {"palette8", false}};
    TextOption texts[kTextCount] = {{"large-file", "", false}, {"small-file", "", false}};
    std::string output;
};

// The store's value name for each setting option.
const char* SettingName(int option) {
    switch (option) {
        case kLarge:
            return kSettingLargeCount;
        case kSmall:
            return kSettingSmallCount;
        case kSpeed:
            return kSettingSpeed;
        case kAnimate:
            return kSettingAnimateColor;
        case kShift:
            return kSettingShiftColor;
        case kHue:
            return kSettingHue;
        // Null marks an option that is not a saver setting, such as the width or the seed;
        // RunRenderTo uses it to leave those out of the store.
        default:
            return nullptr;
    }
}

// Fills the request and returns true, or reports the mistake, puts the command's exit status in
// *status and returns false. What ParseOptions leaves over as positional must be exactly one name,
// the output file.
bool ParseRequest(const Arguments& arguments, Request* request, const CommandReport& report,
                  int* status) {
    std::vector<std::string> positional;
    if (!ParseOptions(arguments,
                      {request->options, kOptionCount, request->flags, kFlagCount, request->texts,
                       kTextCount},
                      &positional, report, status)) {
        return false;
    }
    if (positional.empty()) {
        *status = report.UsageError("missing the output file", "give OUT.png");
        return false;
    }
    if (positional.size() > 1) {
        *status = report.UsageError("more than one output file",
                                    "'" + positional[1] + "' after '" + positional[0] + "'");
        return false;
    }
    request->output = positional[0];
    return true;
}

// The saver window's procedure is the scene's, started at the create message with the
// settings read once, as in the saver; the host's default handling is the system's default
// here.
Scene* renderedScene = nullptr;
// A window procedure has no parameter for its owner, so it finds the scene and the module in these
// two globals. RunRenderTo sets both before it creates the window and clears them after the
// windows are destroyed, so only one render can run at a time.
platform::Module* renderedModule = nullptr;

intptr_t SaverWindowProcedure(platform::Window* window, uint32_t message, uintptr_t wParam,
                              intptr_t lParam) {
    if (renderedScene == nullptr) {
        return platform::DefaultWindowProcedure(window, message, wParam, lParam);
    }
    // The scene is started before the same create message is passed on to it, so SceneWindowProc
    // handles that message with the window, module and settings already in place.
    if (message == platform::kMsgCreate) {
        renderedScene->Start(window, renderedModule, SettingsStore::ReadAll());
    }
    return renderedScene->SceneWindowProc(window, message, wParam, lParam);
}

// Works the plan out again from the scene's sprite counts to learn which slots are in use and the
// kind of each; a planned slot without a sprite gets no line. A large sprite in slot 0 at (12.5,
// 40) moving by (1.5, -2) in step 5 prints "5 0 large 12.500000 40.000000 1.500000 -2.000000".
void PrintSlots(const Scene& scene, uint32_t step, std::FILE* out) {
    const SaverSettings settings = scene.Settings();
    const std::vector<PlannedSprite> plan = PlanSprites(settings.nLarge, settings.nSmall);
    for (const PlannedSprite& planned : plan) {
        const SpriteSlot& slot = scene.Slots()[planned.slot];
        if (slot.sprite == nullptr) {
            continue;
        }
        std::fprintf(out, "%u %d %s %.6f %.6f %.6f %.6f\n", step, planned.slot,
                     planned.kind == SpriteKind::Large ? "large" : "small", slot.x, slot.y, slot.dx,
                     slot.dy);
    }
}

// Runs the message loop one message at a time until the scene has made `steps` steps.
bool RunSteps(Scene& scene, uint32_t steps, bool trace, std::FILE* out) {
    // Each step takes two drive messages at most (one sleeps out the interval); anything
    // more means the loop has stopped.
    const uint64_t limit = 4 * uint64_t{steps} + 16;
    // The limit allows twice the expected messages and 16 more for others in the queue: 100 steps
    // may take 416 deliveries. With 0 steps the loop body never runs and the result is true, so
    // the picture shows the scene as it was set up.
    uint32_t done = 0;
    for (uint64_t delivered = 0; done < steps && delivered < limit; ++delivered) {
        // Messages are taken singly so that the trace sees the slots after each step; a larger
        // batch could run several steps before PrintSlots looks. The scene is asked after the
        // delivery, because the message itself may have stopped it.
        if (headless::PumpMessages(1) == 0 || !scene.IsRunning()) {
            break;
        }
        // The scene counts its steps separately for the full-screen and the preview path, so the
        // counter must match the path in use. A message that made no step leaves it unchanged and
        // prints nothing.
        const uint32_t counted =
            scene.IsFullScreen() ? scene.FullScreenSteps() : scene.PreviewSteps();
        if (counted > done) {
            done = counted;
            if (trace) {
                PrintSlots(scene, done, out);
            }
        }
    }
    return done == steps;
}

}  // namespace

// Prepares the backend, the store and the globals, creates the window, which starts the scene,
// then runs the steps and saves the picture. The display, the calendar time and the settings must
// all be set before the window exists, because the scene reads its settings while the create
// message is handled. From the window's creation on, a failure only sets status, so the teardown
// at the end is reached in each case.
int RunRenderTo(const Arguments& arguments, std::FILE* out, std::FILE* err,
                platform::Module* module) {
    if (AsksForHelp(arguments)) {
        std::fprintf(out, "%s%s", kUsage, kHelp);
        return 0;
    }
    const CommandReport report("render", kUsage, err);
    Request request;
    int status = 0;
    if (!ParseRequest(arguments, &request, report, &status)) {
        return status;
    }
    // A caller that passes its own module has prepared the backend already, and a reset here would
    // undo that work.
    if (module == nullptr) {
        headless::Reset();
        module = platform::ProgramModule();
    }
    const IntegerOption* options = request.options;
    const int width = static_cast<int>(options[kWidth].value);
    const int height = static_cast<int>(options[kHeight].value);
    headless::SetDisplay(request.flags[kPalette8].given ? headless::DisplayKind::Palette8Static20
                                                        : headless::DisplayKind::TrueColor,
                         width, height);
    headless::SetCalendarSeconds(static_cast<uint32_t>(options[kSeed].value));
    SettingsStore::SelectKey(kSettingsKeyPath, nullptr);
    // Only options given on the command line are written, so the others keep what the store yields
    // for them. The value is stored as typed, even outside the setting's range.
    for (int i = 0; i < kOptionCount; ++i) {
        if (SettingName(i) != nullptr && options[i].given) {
            SettingsStore::WriteInt(SettingName(i), static_cast<int32_t>(options[i].value));
        }
    }
    const TextOption* texts = request.texts;
    // Unlike the numbers, both file names are written even when the option is absent, so a name
    // already in the store does not carry over into this run.
    SettingsStore::WriteText(kSettingLargeFile, texts[kLargeFile].value);
    SettingsStore::WriteText(kSettingSmallFile, texts[kSmallFile].value);

    SceneHost host;
    // 0 stands for no choice made here and leaves the scale to the saver's rule, by which a 3840 x
    // 2160 desktop gets 2 and a 1920 x 1080 one gets 1.
    host.stageScale = options[kScale].given ? static_cast<int>(options[kScale].value) : 0;
    auto scene = std::make_unique<Scene>(host);
    // Both globals must be set before CreateAppWindow below, or the procedure would treat the
    // create message as one without a scene and never start it.
    renderedScene = scene.get();
    renderedModule = module;
    const char* className = "WindowsScreenSaverClass";
    platform::RegisterWindowClass(module, className, SaverWindowProcedure);
    platform::Window* panel = nullptr;
    platform::Window* window = nullptr;
    const int windowWidth =
        options[kWindowWidth].given ? static_cast<int>(options[kWindowWidth].value) : width;
    // Each window measure falls back to the desktop's on its own: on a 1920 x 1080 desktop,
    // --window-width 320 alone asks for a window of 320 x 1080.
    const int windowHeight =
        options[kWindowHeight].given ? static_cast<int>(options[kWindowHeight].value) : height;
    // The sizes decide the path, not the presence of the options: naming the desktop's own size
    // still gives the full-screen popup, while a difference in one measure is enough for the
    // preview.
    if (windowWidth == width && windowHeight == height) {
        window = platform::CreateAppWindow(module, className, "Screen Saver",
                                           platform::kStylePopup | platform::kStyleVisible,
                                           platform::kExStyleTopmost, 0, 0, width, height, nullptr);
    } else {
        // The control panel's preview monitor: the saver window is a child of its window.
        platform::RegisterWindowClass(module, "OrrelinToolPanel", platform::DefaultWindowProcedure);
        // The panel has exactly the child's size and lacks the visible style. It has to exist
        // first, as it is passed as the parent of the saver window.
        panel =
            platform::CreateAppWindow(module, "OrrelinToolPanel", "Display", platform::kStylePopup,
                                      0, 0, 0, windowWidth, windowHeight, nullptr);
        window = platform::CreateAppWindow(module, className, "Preview",
                                           platform::kStyleChild | platform::kStyleVisible, 0, 0, 0,
                                           windowWidth, windowHeight, panel);
    }

    // The tests run in order and the first failure decides the message, so a picture is written
    // only after all the steps were made. The pixels are taken while the window still exists.
    status = 0;
    if (window == nullptr || !scene->IsRunning()) {
        status = report.Failure("the scene could not be set up", "see the reports below");
    } else if (!RunSteps(*scene, static_cast<uint32_t>(options[kSteps].value),
                         request.flags[kTrace].given, out)) {
        status = report.Failure("the step loop stopped early", "the scene stopped running");
    } else if (!CanWritePng()) {
        // The steps (and the trace) still ran; only the picture cannot be saved.
        status = report.Failure("cannot write '" + request.output + "'",
                                "this build cannot write PNG files");
    } else if (!WriteFramebufferPng(request.output, headless::WindowPixels(window))) {
        status = report.SystemFailure("cannot write '" + request.output + "'", errno);
    }
    // Problems the scene reported are collected whatever happened above, and they turn a run into
    // a failure even when its picture has been written. After a failed set-up these are the
    // reports the earlier message points to.
    const std::string reasons = TakeReportReasons("");
    if (!reasons.empty()) {
        status = report.Failure("the scene reported a problem", reasons);
    }
    // The saver shows a file it cannot read as its built-in sprite, silently; the tool says so.
    for (const SpriteKind kind : {SpriteKind::Large, SpriteKind::Small}) {
        // An unreadable file is only a warning: the status stays as it is, since the run went on
        // with the built-in sprite.
        const std::string& problem = scene->Art().Problem(kind);
        if (!problem.empty()) {
            const TextOption& file = texts[kind == SpriteKind::Large ? kLargeFile : kSmallFile];
            report.Warning("'" + file.value + "' shows the built-in sprite", problem);
        }
    }
    // The scene is torn down while its window still exists, and the child window goes before the
    // panel that is its parent. The globals are cleared before the scene itself is freed at the
    // return, so the procedure cannot reach a dead scene.
    scene->TearDown();
    platform::DestroyAppWindow(window);
    platform::DestroyAppWindow(panel);
    renderedScene = nullptr;
    renderedModule = nullptr;
    // Trace lines may sit in the stream's buffer until now, so a failed write to a full disk or a
    // closed pipe can first be seen at this flush.
    if (std::fflush(out) != 0) {
        status = report.SystemFailure("cannot write the output", errno);
    }
    return status;
}

int RunRender(const Arguments& arguments) {
    return RunRenderTo(arguments, stdout, stderr);
}
