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
#include "tools/orrelin_tool/arguments.h"
#include "tools/orrelin_tool/png_file.h"

namespace {

const char kUsage[] =
    "usage: orrelin-tool render --width W --height H --steps K --seed S [--large N] [--small M]\n"
    "       [--speed V] [--animate 0|1] [--shift 0|1] [--hue H] [--window-width WW]\n"
    "       [--window-height WH] [--palette8] [--trace] OUT.png\n";

const char kHelp[] =
    "\n"
    "Runs the screen saver's scene full screen on a W x H desktop of the headless backend: the\n"
    "settings go into the store as the saver reads them (counts, speed and colour settings are\n"
    "limited by the scene itself; options left out keep the saver's defaults), SEED stands for\n"
    "the calendar time that seeds the sprite motion, and the step loop runs on a virtual clock,\n"
    "30 ms per step. After K steps the window's picture is written to OUT.png.\n"
    "\n"
    "--window-width, --window-height\n"
    "            a saver window of WW x WH (default: the desktop's size) inside a control\n"
    "            panel window; a window smaller than the desktop shows the scene through the\n"
    "            preview path, the whole stage stretched into it.\n"
    "--palette8  an 8-bit palette display with 20 static colours instead of true colour.\n"
    "--trace     after each step one line per occupied slot, in slot order:\n"
    "              step slot kind x y dx dy\n"
    "            the format of orrelin-tool motion, which replays the same motion.\n";

struct Option {
    const char* name;
    int64_t minimum;
    int64_t maximum;
    bool required;
    int64_t value;
    bool given;
};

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
    kOptionCount
};

struct Request {
    Option options[kOptionCount] = {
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
    };
    bool trace = false;
    bool palette8 = false;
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
        default:
            return nullptr;
    }
}

int UsageError(std::FILE* err, const std::string& problem) {
    std::fprintf(err, "orrelin-tool render: %s\n%s", problem.c_str(), kUsage);
    return 2;
}

bool ParseRequest(const Arguments& arguments, Request* request, std::FILE* err, int* status) {
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word == "--trace" || word == "--palette8") {
            (word == "--trace" ? request->trace : request->palette8) = true;
            continue;
        }
        if (word.rfind("--", 0) != 0) {
            if (!request->output.empty()) {
                *status = UsageError(err, "more than one output file");
                return false;
            }
            request->output = word;
            continue;
        }
        Option* option = nullptr;
        for (Option& candidate : request->options) {
            if (word == std::string("--") + candidate.name) {
                option = &candidate;
            }
        }
        if (option == nullptr) {
            *status = UsageError(err, "unknown argument '" + word + "'");
            return false;
        }
        if (option->given) {
            *status = UsageError(err, word + " given twice");
            return false;
        }
        if (i + 1 >= arguments.size()) {
            *status = UsageError(err, word + " needs a value");
            return false;
        }
        const std::string& text = arguments[++i];
        if (!ParseInteger(text, option->minimum, option->maximum, &option->value)) {
            *status = UsageError(err, word + " needs a whole number from " +
                                          std::to_string(option->minimum) + " to " +
                                          std::to_string(option->maximum) + ", not '" + text + "'");
            return false;
        }
        option->given = true;
    }
    for (const Option& option : request->options) {
        if (option.required && !option.given) {
            *status = UsageError(err, std::string("missing --") + option.name);
            return false;
        }
    }
    if (request->output.empty()) {
        *status = UsageError(err, "missing the output file");
        return false;
    }
    return true;
}


// The saver window's procedure is the scene's, as in the saver; the host's default handling
// is the system's default here.
Scene* renderedScene = nullptr;

intptr_t SaverWindowProcedure(platform::Window* window, uint32_t message, uintptr_t wParam,
                              intptr_t lParam) {
    if (renderedScene == nullptr) {
        return platform::DefaultWindowProcedure(window, message, wParam, lParam);
    }
    return renderedScene->SceneWindowProc(window, message, wParam, lParam);
}

void PrintSlots(const Scene& scene, uint32_t step, std::FILE* out) {
    const std::vector<PlannedSprite> plan = PlanSprites(scene.counts.nLarge, scene.counts.nSmall);
    for (const PlannedSprite& planned : plan) {
        const SpriteSlot& slot = scene.slots[planned.slot];
        if (slot.sprite == nullptr) {
            continue;
        }
        std::fprintf(out, "%u %d %s %.6f %.6f %.6f %.6f\n", step, planned.slot,
                     planned.kind == SpriteKind::Large ? "large" : "small", slot.x, slot.y, slot.dx,
                     slot.dy);
    }
}

void PrintReports(std::FILE* err) {
    for (const headless::ReportRecord& report : headless::Reports()) {
        std::fprintf(err, "orrelin-tool render: %s: %s\n", report.caption.c_str(),
                     report.text.c_str());
    }
}

// Runs the message loop one message at a time until the scene has made `steps` steps.
bool RunSteps(Scene& scene, uint32_t steps, bool trace, std::FILE* out) {
    // Each step takes two drive messages at most (one sleeps out the interval); anything
    // more means the loop has stopped.
    const uint64_t limit = 4 * uint64_t{steps} + 16;
    uint32_t done = 0;
    for (uint64_t delivered = 0; done < steps && delivered < limit; ++delivered) {
        if (headless::PumpMessages(1) == 0 || !scene.IsRunning()) {
            break;
        }
        const uint32_t counted = scene.fullScreen ? scene.fullTickCount : scene.previewTickCount;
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

int RunRenderTo(const Arguments& arguments, std::FILE* out, std::FILE* err,
                platform::Module* module) {
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::fprintf(out, "%s%s", kUsage, kHelp);
        return 0;
    }
    Request request;
    int status = 0;
    if (!ParseRequest(arguments, &request, err, &status)) {
        return status;
    }
    if (module == nullptr) {
        headless::Reset();
        module = platform::ProgramModule();
    }
    const Option* options = request.options;
    const int width = static_cast<int>(options[kWidth].value);
    const int height = static_cast<int>(options[kHeight].value);
    headless::SetDisplay(request.palette8 ? headless::DisplayKind::Palette8Static20
                                          : headless::DisplayKind::TrueColor,
                         width, height);
    headless::SetCalendarSeconds(static_cast<uint32_t>(options[kSeed].value));
    SettingsStore::SelectKey(kSettingsKeyPath, nullptr);
    for (int i = 0; i < kOptionCount; ++i) {
        if (SettingName(i) != nullptr && options[i].given) {
            SettingsStore::WriteInt(SettingName(i), static_cast<int32_t>(options[i].value));
        }
    }

    auto scene = std::make_unique<Scene>();
    scene->module = module;
    renderedScene = scene.get();
    const char* className = "WindowsScreenSaverClass";
    platform::RegisterWindowClass(module, className, SaverWindowProcedure);
    platform::Window* panel = nullptr;
    platform::Window* window = nullptr;
    const int windowWidth =
        options[kWindowWidth].given ? static_cast<int>(options[kWindowWidth].value) : width;
    const int windowHeight =
        options[kWindowHeight].given ? static_cast<int>(options[kWindowHeight].value) : height;
    if (windowWidth == width && windowHeight == height) {
        window = platform::CreateAppWindow(module, className, "Screen Saver",
                                           platform::kStylePopup | platform::kStyleVisible,
                                           platform::kExStyleTopmost, 0, 0, width, height, nullptr);
    } else {
        // The control panel's preview monitor: the saver window is a child of its window.
        platform::RegisterWindowClass(module, "OrrelinToolPanel", platform::DefaultWindowProcedure);
        panel =
            platform::CreateAppWindow(module, "OrrelinToolPanel", "Display", platform::kStylePopup,
                                      0, 0, 0, windowWidth, windowHeight, nullptr);
        window = platform::CreateAppWindow(module, className, "Preview",
                                           platform::kStyleChild | platform::kStyleVisible, 0, 0, 0,
                                           windowWidth, windowHeight, panel);
    }

    status = 0;
    if (window == nullptr || !scene->IsRunning()) {
        std::fprintf(err, "orrelin-tool render: the scene could not be set up\n");
        status = 1;
    } else if (!RunSteps(*scene, static_cast<uint32_t>(options[kSteps].value), request.trace,
                         out)) {
        std::fprintf(err, "orrelin-tool render: the step loop stopped early\n");
        status = 1;
    } else if (!CanWritePng()) {
        // The steps (and the trace) still ran; only the picture cannot be saved.
        std::fprintf(err, "orrelin-tool render: this build cannot write PNG files\n");
        status = 1;
    } else if (!WriteFramebufferPng(request.output, headless::WindowPixels(window))) {
        std::fprintf(err, "orrelin-tool render: cannot write '%s'\n", request.output.c_str());
        status = 1;
    }
    PrintReports(err);
    scene->TearDown();
    platform::DestroyAppWindow(window);
    platform::DestroyAppWindow(panel);
    renderedScene = nullptr;
    if (std::fflush(out) != 0) {
        status = 1;
    }
    return status;
}

int RunRender(const Arguments& arguments) {
    return RunRenderTo(arguments, stdout, stderr);
}
