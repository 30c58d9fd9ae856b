// orrelin-tool motion: replays the saver's sprite motion for given settings, stage size and
// seed, printing every occupied slot after every step.
#include "tools/orrelin_tool/motion.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "saver/settings_store.h"
#include "saver/sprite_motion.h"
#include "saver/stage_scale.h"
#include "tools/orrelin_tool/arguments.h"

namespace {

// Replays sprite movement as text that depends only on the options, so runs can be compared line
// by line. RunMotionTo parses and limits the values, seeds the generator, and passes the planned
// sprites to Replay, which places them and then moves and prints them step by step. Seeding has to
// come before planning and placing, because all of them share the one generator state.
const char kUsage[] =
    "usage: orrelin-tool motion --width W --height H --large N --small M --speed S --seed SEED "
    "--steps K\n"
    "       [--scale 1|2]\n";

const char kHelp[] =
    "\n"
    "Replays the screen saver's sprite motion on a W x H stage: the generator is started with\n"
    "SEED as the saver starts it with the calendar time, the sprites are planned and placed in\n"
    "the saver's order, and each of K steps moves every occupied slot in slot order (frames\n"
    "130 x 130 for large sprites, 70 x 70 for small ones).\n"
    "\n"
    "--scale 2 replays the saver's motion at stage scale 2: frames of twice the size (260 and\n"
    "140) and steps of twice the speed, as the saver runs on a 4K screen.\n"
    "\n"
    "N and M are limited as the saver limits the stored counts: large to 0 ... 10, small to\n"
    "0 ... 30, and both together more than 30 fall back to 3 large and 5 small. S below 1 runs\n"
    "at 1, as in the saver.\n"
    "\n"
    "Output: after each step one line per occupied slot, in slot order:\n"
    "  step slot kind x y dx dy\n"
    "with step counted from 1, kind 'large' or 'small', and the slot's position (top-left\n"
    "corner) and direction after the move.\n";

// These index the options array in RunMotionTo, so both must keep the same order; kOptionCount
// stays last to give the size.
enum { kWidth, kHeight, kLarge, kSmall, kSpeed, kSeed, kSteps, kScale, kOptionCount };

// Speed is the limited value before scaling; Replay multiplies it by scale when it moves a slot.
struct Stage {
    int width;
    int height;
    int speed;
    int scale;
};

void Replay(const std::vector<PlannedSprite>& plan, const Stage& stage, int steps, std::FILE* out) {
    SpriteSlot slots[kSlotCount];
    bool occupied[kSlotCount] = {};
    SpriteKind kinds[kSlotCount] = {};
    // Placement follows the plan's order, not slot order, since a different order would hand the
    // generator's numbers to different sprites. Slots the plan does not name stay unoccupied and
    // are skipped below.
    for (const PlannedSprite& planned : plan) {
        occupied[planned.slot] = true;
        kinds[planned.slot] = planned.kind;
        PlaceNew(slots[planned.slot], stage.width, stage.height);
    }
    // Starting positions are not printed: the first line for a slot already shows it after one
    // move. With 0 steps nothing is printed and the command still succeeds.
    for (int step = 1; step <= steps; ++step) {
        for (int i = 0; i < kSlotCount; ++i) {
            if (!occupied[i]) {
                continue;
            }
            const bool large = kinds[i] == SpriteKind::Large;
            const int frame = SpriteSide(kinds[i], stage.scale);
            SpriteSlot& slot = slots[i];
            // Frame side and speed grow together with the scale: a large sprite at speed 3 and
            // scale 2 moves with a 260 pixel frame at speed 6. The stage's width and height are
            // used as given, not scaled.
            MoveSlot(slot, frame, frame, stage.width, stage.height, stage.speed * stage.scale);
            std::fprintf(out, "%d %d %s %.6f %.6f %.6f %.6f\n", step, i, large ? "large" : "small",
                         slot.x, slot.y, slot.dx, slot.dy);
        }
    }
}

}  // namespace

int RunMotionTo(const Arguments& arguments, std::FILE* out, std::FILE* err) {
    if (AsksForHelp(arguments)) {
        std::fprintf(out, "%s%s", kUsage, kHelp);
        return 0;
    }
    const CommandReport report("motion", kUsage, err);
    // Stage sizes are desktop sizes; the counts and the speed take any stored value.
    IntegerOption options[kOptionCount] = {
        {"width", 1, 1 << 20, true, 0, false},
        {"height", 1, 1 << 20, true, 0, false},
        {"large", INT32_MIN, INT32_MAX, true, 0, false},
        {"small", INT32_MIN, INT32_MAX, true, 0, false},
        {"speed", INT32_MIN, INT32_MAX, true, 0, false},
        {"seed", 0, UINT32_MAX, true, 0, false},
        {"steps", 0, 10000000, true, 0, false},
        {"scale", 1, kMaxStageScale, false, 1, false},
    };
    // Only scale may be left out, and its value then stays at the 1 set above.
    std::vector<std::string> positional;
    int status = 0;
    if (!ParseOptions(arguments, {options, kOptionCount, nullptr, 0, nullptr, 0}, &positional,
                      report, &status)) {
        return status;
    }
    if (!positional.empty()) {
        return report.UsageError("unexpected argument '" + positional[0] + "'",
                                 "motion takes options only");
    }
    // The options accept the full 32-bit range because the limits are applied here, as the saver
    // does with stored values. For example, 8 large and 25 small make 33, over the limit of 30, so
    // the plan gets 3 and 5.
    const SpriteCounts counts = LimitSpriteCounts(static_cast<int32_t>(options[kLarge].value),
                                                  static_cast<int32_t>(options[kSmall].value));
    // A speed of 0 or -5 becomes 1 here.
    const Stage stage{static_cast<int>(options[kWidth].value),
                      static_cast<int>(options[kHeight].value),
                      LimitSceneSpeed(static_cast<int32_t>(options[kSpeed].value)),
                      static_cast<int>(options[kScale].value)};

    // The seed needs the unsigned cast because its range reaches beyond a signed 32-bit integer.
    StartRandom(static_cast<uint32_t>(options[kSeed].value));
    // PlanSprites has finished before Replay's body starts, so planning comes first and placing
    // second in the use of the generator.
    Replay(PlanSprites(counts.nLarge, counts.nSmall), stage,
           static_cast<int>(options[kSteps].value), out);
    // Lines may still sit in the stream's buffer; flushing now lets a failed write, such as on a
    // full disk, turn into an exit code instead of being lost at process end.
    if (std::fflush(out) != 0) {
        return report.SystemFailure("cannot write the output", errno);
    }
    return 0;
}

int RunMotion(const Arguments& arguments) {
    return RunMotionTo(arguments, stdout, stderr);
}
