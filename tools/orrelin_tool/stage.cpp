// orrelin-tool stage FILE --width W --height H --sprites N --steps K OUT.png: N sprites
// share the animation, placed and moved deterministically; each step advances the virtual
// clock by 30 ms and runs the director's Update, and the window's picture is saved at the end.

#include "tools/orrelin_tool/stage.h"

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "core/bitmap.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "stage/director.h"
#include "stage/sprite_image.h"
#include "tools/orrelin_tool/arguments.h"
#include "tools/orrelin_tool/image_file.h"
#include "tools/orrelin_tool/png_file.h"

namespace {

// kHelp states the same 30 ms in words, so the two have to change together.
constexpr uint32_t kStepMilliseconds = 30;
constexpr char kUsage[] =
    "usage: orrelin-tool stage FILE --width W --height H [--sprites N] [--steps K] OUT.png\n";

constexpr char kHelp[] =
    "\n"
    "Runs a stage of N image sprites (default 1) over the animation in FILE on the headless\n"
    "backend: the sprites share the image, are placed and moved deterministically and turn\n"
    "back at the edges; each of K steps (default 0) advances the virtual clock by 30 ms and\n"
    "runs the director's update. The W x H window's picture is written to OUT.png.\n";

// The order must match the rows of StageOptions::numbers, which these values index. The fifth
// entry of a row is the starting value, so without options the stage has 1 sprite and makes 0
// steps.
enum { kWidth, kHeight, kSprites, kSteps, kOptionCount };

struct StageOptions {
    IntegerOption numbers[kOptionCount] = {
        {"width", 1, 8192, true, 0, false},
        {"height", 1, 8192, true, 0, false},
        {"sprites", 0, 1000, false, 1, false},
        {"steps", 0, 1000000, false, 0, false},
    };
    std::string input;
    std::string output;
};

bool ParseStageOptions(const Arguments& arguments, StageOptions* options,
                       const CommandReport& report, int* status) {
    std::vector<std::string> positional;
    if (!ParseOptions(arguments, {options->numbers, kOptionCount, nullptr, 0, nullptr, 0},
                      &positional, report, status)) {
        return false;
    }
    // Exactly two names are needed and their order decides their roles: the first is read, the
    // second is written.
    if (positional.size() != 2) {
        *status =
            report.UsageError(positional.size() < 2 ? "missing arguments" : "too many arguments",
                              "give FILE and OUT.png");
        return false;
    }
    options->input = positional[0];
    options->output = positional[1];
    return true;
}

// Nothing is drawn in answer to a message: RunStageTo calls the director's Update itself, so the
// default handling is enough.
intptr_t StageWindowProcedure(platform::Window* window, uint32_t message, uintptr_t wParam,
                              intptr_t lParam) {
    return platform::DefaultWindowProcedure(window, message, wParam, lParam);
}

// A sprite's velocity: one to three pixels a step along each axis, never standing still.
struct Motion {
    int32_t dx;
    int32_t dy;
};

// Speed repeats every 3 sprites and direction every 4, so the pattern repeats after 12. Sprites 0
// to 3 get (1, 1), (-2, 2), (3, -3) and (-1, -1). Both axes share one speed, so the paths are
// diagonal.
Motion MotionOf(long i) {
    const int32_t speed = 1 + static_cast<int32_t>(i % 3);
    return Motion{i % 2 == 0 ? speed : -speed, i % 4 < 2 ? speed : -speed};
}

// Moves the hot spot on and turns back at an edge, so the frame stays on the stage when it
// fits.
void Step(mSpriteImage& sprite, Motion& motion, int32_t width, int32_t height) {
    // The test looks at where the move would lead, and a turned sprite already moves back in this
    // same step. On a stage 100 wide with the right edge at 99 and dx 2, 101 is too far, so dx
    // becomes -2 and the edge goes to 97; from 98 the move to exactly 100 is allowed.
    const Rect& b = sprite.bounds;
    if (b.left + motion.dx < 0 || b.right + motion.dx > width) {
        motion.dx = -motion.dx;
    }
    if (b.top + motion.dy < 0 || b.bottom + motion.dy > height) {
        motion.dy = -motion.dy;
    }
    sprite.SetPosition(sprite.x + motion.dx, sprite.y + motion.dy, -1);
}

// A deep-colour picture brings no palette and is drawn through the colour cube of the stage's
// colours, which start black: the stage takes the built-in colours instead.
void GiveDefaultColours(mDirector& director, const FrameInfo& frame) {
    // An image that brought its own palette keeps it; the default colours would replace those of
    // the animation.
    if (frame.paletteChanged != 0) {
        return;
    }
    ColorEntry colours[256];
    mBitmap::LoadDefaultPalette(colours);
    director.SetPaletteEntries(colours, 0, 256);
}

}  // namespace

// Opens the window and the image, runs the stage inside an inner block and reports what was
// collected after that block has ended. The same arguments and file give the same motion, since
// positions, frames and speeds come from the sprite's number alone and time from the virtual
// clock.
int RunStageTo(const Arguments& arguments, std::FILE* out, std::FILE* err) {
    if (AsksForHelp(arguments)) {
        std::fprintf(out, "%s%s", kUsage, kHelp);
        return 0;
    }
    const CommandReport report("stage", kUsage, err);
    StageOptions options;
    int status = 0;
    if (!ParseStageOptions(arguments, &options, report, &status)) {
        return status;
    }
    // The reset comes before the window class and the window are made, so a run does not start
    // from what an earlier one in the same process left behind.
    headless::Reset();
    const int32_t width = static_cast<int32_t>(options.numbers[kWidth].value);
    const int32_t height = static_cast<int32_t>(options.numbers[kHeight].value);
    const long spriteCount = static_cast<long>(options.numbers[kSprites].value);
    const long steps = static_cast<long>(options.numbers[kSteps].value);
    platform::Module* module = platform::ProgramModule();
    platform::RegisterWindowClass(module, "OrrelinToolStage", StageWindowProcedure);
    platform::Window* window = platform::CreateAppWindow(
        module, "OrrelinToolStage", "stage", platform::kStylePopup | platform::kStyleVisible, 0, 0,
        0, width, height, nullptr);
    if (window == nullptr) {
        return report.Failure(
            "no window of " + std::to_string(width) + " x " + std::to_string(height),
            TakeReportReasons(""));
    }

    std::unique_ptr<mImage> opened = OpenImageFile(options.input, report);
    // This early return skips the common ending, so it has to destroy the window itself.
    if (!opened) {
        platform::DestroyAppWindow(window);
        return 1;
    }
    // The sprites own the image from here; the last one to go destroys it.
    mImage* image = opened.release();
    // This is a reference into the image, so it may be used only while the image lives.
    const FrameInfo& frame = image->GetFrameInfo();
    const int32_t frameCount = image->GetImageInfo().frameCount;

    status = 0;
    {
        // The stage outlives the sprites, whose image holds a use of it.
        mDirector director(window, 50);
        director.SetRectCapacity(200);
        GiveDefaultColours(director, frame);
        std::vector<std::unique_ptr<mSpriteImage>> sprites;
        std::vector<Motion> motions;
        // This use belongs to the function and is paired with the Release at the end of the block.
        // It also keeps the image from going with the last sprite, and with --sprites 0 it is the
        // use whose release frees the image.
        Use(image);  // kept alive even with no sprites
        for (long i = 0; i < spriteCount; ++i) {
            auto sprite = std::make_unique<mSpriteImage>();
            sprite->SetImage(image);
            sprite->SetTransparent(true);
            sprite->SetRemap(false);
            // The hot spot is the middle of the frame, so the positions below place centres: a 64
            // x 48 frame has its origin at (32, 24).
            sprite->SetOrigin(frame.width / 2, frame.height / 2);
            // The step of 7 spreads the starting frames: with 10 frames, sprites 0, 1 and 2 start
            // at 0, 7 and 4. The test for a positive count avoids a division by zero.
            sprite->frame = frameCount > 0 ? static_cast<int32_t>((i * 7) % frameCount) : 0;
            // The remainder keeps the hot spot inside the window: on a 640 x 480 stage sprite 0
            // starts at (37, 23) and sprite 7 at (76, 60), from 716 % 640 and 1500 % 480.
            sprite->SetPosition(static_cast<int32_t>((37 + i * 97) % width),
                                static_cast<int32_t>((23 + i * 211) % height),
                                static_cast<int32_t>(i + 1));
            director.AddRenderer(sprite.get());
            sprites.push_back(std::move(sprite));
            motions.push_back(MotionOf(i));
        }
        // This first update presents the starting positions, so --steps 0 still gives a picture
        // with the sprites.
        director.Update();
        for (long step = 0; step < steps; ++step) {
            // All the sprites move before the single update, so a presented picture never mixes
            // two steps.
            for (size_t i = 0; i < sprites.size(); ++i) {
                Step(*sprites[i], motions[i], width, height);
            }
            headless::AdvanceClock(kStepMilliseconds);
            director.Update();
        }
        if (!CanWritePng()) {
            status = report.Failure("cannot write '" + options.output + "'",
                                    "this build cannot write PNG files");
        } else if (!WriteFramebufferPng(options.output, headless::WindowPixels(window))) {
            status = report.SystemFailure("cannot write '" + options.output + "'", errno);
        } else {
            std::fprintf(out, "%s: %d x %d, %ld sprites, %ld steps\n", options.output.c_str(),
                         width, height, spriteCount, steps);
        }
        for (auto& sprite : sprites) {
            // The director was given only a plain pointer, so the sprite must be taken off its
            // list before it is destroyed.
            director.RemoveRenderer(sprite.get());
            sprite.reset();
        }
        // The last use is given up inside the block, while the director that the image refers to
        // still exists.
        Release(image);
    }
    // Reports are gathered after the stage is gone, so those made during its teardown are
    // included. Warnings leave the status alone; errors make the command fail even if the picture
    // was written.
    const ReportReasons reasons = TakeReportsBySeverity(options.input);
    if (!reasons.warnings.empty()) {
        report.Warning("'" + options.input + "'", reasons.warnings);
    }
    if (!reasons.errors.empty()) {
        status = report.Failure("the stage reported a problem", reasons.errors);
    }
    platform::DestroyAppWindow(window);
    return status;
}

int RunStage(const Arguments& arguments) {
    return RunStageTo(arguments, stdout, stderr);
}
