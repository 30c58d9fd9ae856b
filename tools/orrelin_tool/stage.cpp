// orrelin-tool stage FILE --width W --height H --sprites N --steps K OUT.png: N sprites
// share the animation, placed and moved deterministically; each step advances the virtual
// clock by 30 ms and runs the director's Update, and the window's picture is saved at the end.

#include "tools/orrelin_tool/stage.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "stage/director.h"
#include "stage/sprite_image.h"
#include "tools/orrelin_tool/image_file.h"
#include "tools/orrelin_tool/png_file.h"

namespace {

constexpr uint32_t kStepMilliseconds = 30;
constexpr char kUsage[] =
    "usage: orrelin-tool stage FILE --width W --height H --sprites N --steps K OUT.png\n";

struct StageOptions {
    std::string input;
    std::string output;
    long width = 0;
    long height = 0;
    long sprites = 1;
    long steps = 0;
};

bool ParseNumber(const std::string& text, long low, long high, long* value) {
    char* end = nullptr;
    *value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && *value >= low && *value <= high;
}

bool ParseOptions(const Arguments& arguments, StageOptions* options) {
    std::vector<std::string> positional;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word.rfind("--", 0) != 0) {
            positional.push_back(word);
            continue;
        }
        if (i + 1 >= arguments.size()) {
            return false;
        }
        const std::string& value = arguments[++i];
        bool ok = false;
        if (word == "--width") {
            ok = ParseNumber(value, 1, 8192, &options->width);
        } else if (word == "--height") {
            ok = ParseNumber(value, 1, 8192, &options->height);
        } else if (word == "--sprites") {
            ok = ParseNumber(value, 0, 1000, &options->sprites);
        } else if (word == "--steps") {
            ok = ParseNumber(value, 0, 1000000, &options->steps);
        }
        if (!ok) {
            return false;
        }
    }
    if (positional.size() != 2 || options->width == 0 || options->height == 0) {
        return false;
    }
    options->input = positional[0];
    options->output = positional[1];
    return true;
}

intptr_t StageWindowProcedure(platform::Window* window, uint32_t message, uintptr_t wParam,
                              intptr_t lParam) {
    return platform::DefaultWindowProcedure(window, message, wParam, lParam);
}


// A sprite's velocity: one to three pixels a step along each axis, never standing still.
struct Motion {
    int32_t dx;
    int32_t dy;
};

Motion MotionOf(long i) {
    const int32_t speed = 1 + static_cast<int32_t>(i % 3);
    return Motion{i % 2 == 0 ? speed : -speed, i % 4 < 2 ? speed : -speed};
}

// Moves the hot spot on and turns back at an edge, so the frame stays on the stage when it
// fits.
void Step(mSpriteImage& sprite, Motion& motion, int32_t width, int32_t height) {
    const Rect& b = sprite.bounds;
    if (b.left + motion.dx < 0 || b.right + motion.dx > width) {
        motion.dx = -motion.dx;
    }
    if (b.top + motion.dy < 0 || b.bottom + motion.dy > height) {
        motion.dy = -motion.dy;
    }
    sprite.SetPosition(sprite.x + motion.dx, sprite.y + motion.dy, -1);
}

}  // namespace

int RunStageTo(const Arguments& arguments, std::FILE* out, std::FILE* err) {
    StageOptions options;
    if (!ParseOptions(arguments, &options)) {
        std::fputs(kUsage, err);
        return 2;
    }
    headless::Reset();
    const int32_t width = static_cast<int32_t>(options.width);
    const int32_t height = static_cast<int32_t>(options.height);
    platform::Module* module = platform::ProgramModule();
    platform::RegisterWindowClass(module, "OrrelinToolStage", StageWindowProcedure);
    platform::Window* window = platform::CreateAppWindow(
        module, "OrrelinToolStage", "stage", platform::kStylePopup | platform::kStyleVisible, 0, 0,
        0, width, height, nullptr);
    if (window == nullptr) {
        std::fprintf(err, "orrelin-tool: no window of %d x %d\n", width, height);
        return 1;
    }

    std::unique_ptr<mImage> opened = OpenImageFile(options.input, err);
    if (!opened) {
        return 1;
    }
    // The sprites own the image from here; the last one to go destroys it.
    mImage* image = opened.release();
    const FrameInfo& frame = image->GetFrameInfo();
    const int32_t frameCount = image->GetImageInfo().frameCount;

    int status = 0;
    {
        // The stage outlives the sprites, whose image holds a use of it.
        mDirector director(window, 50);
        director.SetRectCapacity(200);
        std::vector<std::unique_ptr<mSpriteImage>> sprites;
        std::vector<Motion> motions;
        Use(image);  // kept alive even with no sprites
        for (long i = 0; i < options.sprites; ++i) {
            auto sprite = std::make_unique<mSpriteImage>();
            sprite->SetImage(image);
            sprite->SetTransparent(true);
            sprite->SetRemap(false);
            sprite->SetOrigin(frame.width / 2, frame.height / 2);
            sprite->frame = frameCount > 0 ? static_cast<int32_t>((i * 7) % frameCount) : 0;
            sprite->SetPosition(static_cast<int32_t>((37 + i * 97) % width),
                                static_cast<int32_t>((23 + i * 211) % height),
                                static_cast<int32_t>(i + 1));
            director.AddRenderer(sprite.get());
            sprites.push_back(std::move(sprite));
            motions.push_back(MotionOf(i));
        }
        director.Update();
        for (long step = 0; step < options.steps; ++step) {
            for (size_t i = 0; i < sprites.size(); ++i) {
                Step(*sprites[i], motions[i], width, height);
            }
            headless::AdvanceClock(kStepMilliseconds);
            director.Update();
        }
        if (!WriteFramebufferPng(options.output, headless::WindowPixels(window))) {
            std::fprintf(err, "orrelin-tool: cannot write '%s'\n", options.output.c_str());
            status = 1;
        } else {
            std::fprintf(out, "%s: %d x %d, %ld sprites, %ld steps\n", options.output.c_str(),
                         width, height, options.sprites, options.steps);
        }
        for (auto& sprite : sprites) {
            director.RemoveRenderer(sprite.get());
            sprite.reset();
        }
        Release(image);
    }
    PrintReports(err);
    platform::DestroyAppWindow(window);
    return status;
}

int RunStage(const Arguments& arguments) {
    return RunStageTo(arguments, stdout, stderr);
}
