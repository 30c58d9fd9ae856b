/*
 * Runs the motion tool in-process on temporary files and compares its status, output and error
 * text with expectations. The main test replays the run in an independent model whose sprites
 * share one pseudo-random generator, so they must be placed and moved in slot order for the
 * numbers to line up. The other tests cover the limits on counts and speed, refused command lines
 * and the help text. Most argument lists start from one complete valid set in which single options
 * are replaced or dropped.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tools/orrelin_tool/motion.h"

namespace {

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// The tool has just written, so the position is at the end and the rewind must come first.
// Appending by count keeps zero bytes. The stream is closed here, so a caller must not use it
// again.
std::string ReadAll(std::FILE* file) {
    std::rewind(file);
    std::string text;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        text.append(chunk, n);
    }
    std::fclose(file);
    return text;
}

ToolRun RunTool(const Arguments& arguments) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    if (out == nullptr || err == nullptr) {
        // A fatal assertion can only return from a void function, so this records a failure and
        // returns status -1, which none of the tests expects.
        ADD_FAILURE() << "no temporary file";
        return {-1, "", ""};
    }
    const int status = RunMotionTo(arguments, out, err);
    return {status, ReadAll(out), ReadAll(err)};
}

// Every option with a value; overrides replace or (with an empty value) drop one.
Arguments MotionArguments(const std::map<std::string, std::string>& overrides = {}) {
    // The map sorts by flag and holds each flag once, so tests for a repeated flag or one without
    // a value append to the returned list instead. An override outside this set, such as --scale,
    // is simply added.
    std::map<std::string, std::string> values = {
        {"--width", "230"}, {"--height", "150"}, {"--large", "1"},  {"--small", "2"},
        {"--speed", "4"},   {"--seed", "2026"},  {"--steps", "40"},
    };
    for (const auto& [flag, value] : overrides) {
        values[flag] = value;
    }
    Arguments arguments;
    for (const auto& [flag, value] : values) {
        if (!value.empty()) {
            arguments.push_back(flag);
            arguments.push_back(value);
        }
    }
    return arguments;
}

// Text after the last newline is left out, and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// The motion rules, written out again from scratch as the oracle.
class Oracle {
  public:
    // With the number that Draw returns and this line ignores, 337 numbers are used up before the
    // first sprite is placed.
    explicit Oracle(uint32_t seconds) : state_(seconds) { Draw(336); }

    struct Sprite {
        int slot;
        bool large;
        double x, y, dx, dy;
    };

    void Place(Sprite& s, int W, int H) {
        // The position ranges over the whole stage, up to W itself, not just the room left for the
        // frame. At W = 230 a large sprite may start at 200; its first Move then sets it to 100.
        s.x = Draw(10) * double(W) / 32767.0;
        s.y = Draw(10) * double(H) / 32767.0;
        Turn(s);
    }

    // Returns how many bounces the move made. At stage scale 2 the frames are twice the size
    // and the steps twice as long.
    int Move(Sprite& s, int W, int H, int speed, int scale) {
        const int half = (s.large ? 65 : 35) * scale;
        speed *= scale;
        const double maxX = W - 2 * half, maxY = H - 2 * half;
        int bounces = 0;
        double nx = s.x + speed * s.dx;
        // Touching the wall counts as well as crossing it. A sprite left on the wall with dx 0
        // therefore bounces again on its next move and uses up more numbers.
        if (nx <= 0 || nx >= maxX) {
            const bool left = nx <= 0;
            nx = left ? 0 : maxX;
            // Turn picks dy anew too, so the vertical step below already uses the new dy; working
            // out ny before this would give another path. Only a dx that points back into the wall
            // is reversed.
            Turn(s);
            if (left ? s.dx < 0 : s.dx > 0)
                s.dx = -s.dx;
            ++bounces;
        }
        double ny = s.y + speed * s.dy;
        if (ny <= 0 || ny >= maxY) {
            const bool top = ny <= 0;
            ny = top ? 0 : maxY;
            // This Turn also replaces dx, after the side walls were handled. In a corner the new
            // dx may point into the side wall: at x = 0 with dx -1 and speed 4, the next move
            // reaches -4 and bounces again.
            Turn(s);
            if (top ? s.dy < 0 : s.dy > 0)
                s.dy = -s.dy;
            ++bounces;
        }
        s.x = nx;
        s.y = ny;
        return bounces;
    }

  private:
    // Skips n numbers, then returns the next one.
    int Draw(int skip) {
        int r = 0;
        for (int i = 0; i <= skip; ++i) {
            // The generator relies on unsigned arithmetic wrapping at 32 bits. The result lies in
            // 0 to 32767, which is why Place divides by 32767.
            state_ = state_ * 214013u + 2531011u;
            r = (state_ >> 16) % 32768;
        }
        return r;
    }
    // The split is uneven: of 32768 values, 799 give 0, 16784 give -1 and 15185 give 1.
    static double Pick(int r) { return r < 799 ? 0.0 : (r < 17583 ? -1.0 : 1.0); }
    void Turn(Sprite& s) {
        s.dx = Pick(Draw(7));
        // Drawn whether or not dx is 0, so a Turn uses 8 + 18 = 26 numbers either way. With dx 0
        // the choice leaves out dy 0, so a sprite never stands still.
        const int r = Draw(17);
        s.dy = s.dx == 0 ? (r < 16384 ? -1.0 : 1.0) : Pick(r);
    }

    uint32_t state_;
};

TEST(MotionToolTest, MatchesTheRulesIncludingBounces) {
    // 230 x 150: the large sprite has 100 x 20 pixels of room, the small ones 160 x 80; at
    // scale 2 a desktop of twice the size gives twice the room.
    struct Case {
        int scale;
        int width;
        int height;
    };
    for (const Case& c : {Case{1, 230, 150}, Case{2, 460, 300}}) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale);
        const int speed = 4, steps = 40;
        Oracle oracle(2026);
        // Slots: the larger half of the small sprites, the large one, the other small one.
        std::vector<Oracle::Sprite> sprites = {
            {0, false, 0, 0, 0, 0}, {1, true, 0, 0, 0, 0}, {2, false, 0, 0, 0, 0}};
        for (Oracle::Sprite& s : sprites) {
            oracle.Place(s, c.width, c.height);
        }
        std::string expected;
        int bounces = 0;
        for (int step = 1; step <= steps; ++step) {
            // Steps outside, slots inside: this is both the order of the output lines and the
            // order in which bounces take numbers from the shared generator.
            for (Oracle::Sprite& s : sprites) {
                bounces += oracle.Move(s, c.width, c.height, speed, c.scale);
                char line[200];
                std::snprintf(line, sizeof line, "%d %d %s %.6f %.6f %.6f %.6f\n", step, s.slot,
                              s.large ? "large" : "small", s.x, s.y, s.dx, s.dy);
                expected += line;
            }
        }
        ASSERT_GT(bounces, 3) << "the case should exercise bounces";

        Arguments arguments = MotionArguments(
            {{"--width", std::to_string(c.width)}, {"--height", std::to_string(c.height)}});
        // The first case leaves --scale out, so it also checks that the tool uses scale 1 by
        // default.
        if (c.scale != 1) {
            arguments.insert(arguments.end(), {"--scale", std::to_string(c.scale)});
        }
        const ToolRun run = RunTool(arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, expected);
    }
}

TEST(MotionToolTest, CountsAndSpeedAreLimitedAsTheSaverDoes) {
    struct Case {
        const char* large;
        const char* small;
        std::string kinds;  // one letter per slot after one step
    };
    // Small sprites surround the large ones, with the odd one in front: 5 small and 3 large give
    // sss LLL ss. A negative count acts as 0, and 15 large ones are cut to 10 while the 12 small
    // ones stay.
    const Case cases[] = {
        {"10", "25", "sssLLLss"},  // sum beyond 30: the defaults
        {"-4", "12", "ssssssssssss"},
        {"15", "12", "ssssssLLLLLLLLLLssssss"},
        {"0", "0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.large << " large, " << c.small << " small");
        const ToolRun run = RunTool(
            MotionArguments({{"--large", c.large}, {"--small", c.small}, {"--steps", "1"}}));
        ASSERT_EQ(run.status, 0) << run.err;
        std::string kinds;
        for (const std::string& line : Lines(run.out)) {
            SCOPED_TRACE(line);
            int step = 0, slot = -1;
            char kind[8] = "";
            ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %7s", &step, &slot, kind), 3);
            EXPECT_EQ(step, 1);
            // One letter is added per line, so the length so far is the slot this line must carry;
            // a gap, a repeat or a wrong order fails.
            EXPECT_EQ(slot, static_cast<int>(kinds.size()));
            kinds += std::string(kind) == "large" ? 'L' : 's';
        }
        EXPECT_EQ(kinds, c.kinds);
    }

    const ToolRun slowest = RunTool(MotionArguments({{"--speed", "1"}}));
    EXPECT_EQ(RunTool(MotionArguments({{"--speed", "0"}})).out, slowest.out);
    EXPECT_EQ(RunTool(MotionArguments({{"--speed", "-7"}})).out, slowest.out);
    // Shows that speed does change the output, without which the two equalities above would prove
    // nothing.
    EXPECT_NE(RunTool(MotionArguments({{"--speed", "2"}})).out, slowest.out);
}

TEST(MotionToolTest, BadArgumentsGiveUsageAndExitTwo) {
    struct Case {
        Arguments arguments;
        const char* message;
    };
    // The default --steps is dropped first, so the appended one is no repeat and fails only
    // because nothing follows it.
    Arguments dangling = MotionArguments({{"--steps", ""}});
    dangling.push_back("--steps");
    Arguments twice = MotionArguments();
    twice.insert(twice.end(), {"--seed", "3"});
    // 4294967296 is 2^32, one more than a 32-bit seed can hold. "12x" and " 5" show that the whole
    // text must be a number, without even a leading space.
    const Case cases[] = {
        {MotionArguments({{"--steps", ""}}), "missing --steps"},
        {MotionArguments({{"--width", "abc"}}), "--width"},
        {MotionArguments({{"--width", "12x"}}), "--width"},
        {MotionArguments({{"--width", "0"}}), "--width"},
        {MotionArguments({{"--height", ""}}), "missing --height"},
        {MotionArguments({{"--seed", "-1"}}), "--seed"},
        {MotionArguments({{"--seed", "4294967296"}}), "--seed"},
        {MotionArguments({{"--large", "99999999999"}}), "--large"},
        {MotionArguments({{"--steps", " 5"}}), "--steps"},
        {MotionArguments({{"--speed", ""}}), "missing --speed"},
        {MotionArguments({{"--scale", "3"}}), "--scale"},
        {dangling, "needs a value"},
        {twice, "twice"},
        {{"--bogus", "1"}, "unknown argument"},
        {{}, "missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const ToolRun run = RunTool(c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("usage: orrelin-tool motion"), std::string::npos) << run.err;
    }
}

TEST(MotionToolTest, HelpExplainsTheLimits) {
    const ToolRun run = RunTool({"--help"});
    // Help that was asked for goes to the output with status 0; usage after a mistake goes to the
    // error stream with status 2.
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("usage: orrelin-tool motion"), std::string::npos);
    EXPECT_NE(run.out.find("limited as the saver"), std::string::npos);
}

}  // namespace
