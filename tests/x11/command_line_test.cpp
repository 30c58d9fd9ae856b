// The hack's command line: modes, overrides and the errors that end the program with 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "saver/settings_store.h"
#include "saver/x11/command_line.h"

namespace {

// Feeds argument lists to the parser as a program start would deliver them and checks the mode,
// window id, fps flag, overrides or error that come back. The helper puts a program name in front,
// so test tables list just what follows argv[0]. Accepted lists must report ok before their
// options are compared; refused ones must carry a non-empty reason. The last test calls the window
// id parser directly, with text no argument list here contains.
ParsedCommandLine Parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "orrelin");
    return ParseHackCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

TEST(HackCommandLine, ModesAndTheirForms) {
    const struct {
        std::vector<const char*> arguments;
        HackMode mode;
        unsigned long windowId;
        bool fps;
    } kCases[] = {
        {{}, HackMode::Window, 0, false},
        {{"--root"}, HackMode::Root, 0, false},
        {{"-root"}, HackMode::Root, 0, false},  // as older daemons write it
        {{"--window"}, HackMode::Window, 0, false},
        {{"--window-id", "0x1a00004"}, HackMode::WindowId, 0x1a00004, false},
        {{"-window-id", "4194305"}, HackMode::WindowId, 4194305, false},
        {{"--fullscreen", "--fps"}, HackMode::FullScreen, 0, true},
        {{"--settings"}, HackMode::Settings, 0, false},
        {{"--root", "--window"}, HackMode::Window, 0, false},  // the last mode wins
    };
    for (const auto& c : kCases) {
        const ParsedCommandLine parsed = Parse(c.arguments);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        EXPECT_EQ(parsed.options.mode, c.mode);
        EXPECT_EQ(parsed.options.windowId, c.windowId);
        EXPECT_EQ(parsed.options.showFps, c.fps);
    }
}

TEST(HackCommandLine, OverridesNameTheStoredSettings) {
    const ParsedCommandLine parsed =
        Parse({"--large", "10", "--small", "20", "--speed", "2", "--no-animate", "--animate",
               "--colorize", "--hue", "-7"});
    ASSERT_TRUE(parsed.ok) << parsed.error;
    // Overrides are kept as a list in argument order, not merged by name: --no-animate then
    // --animate leaves 0 followed by 1 for the same setting. --colorize stores 0 under the shift
    // setting.
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {kSettingLargeCount, 10},  {kSettingSmallCount, 20},  {kSettingSpeed, 2},
        {kSettingAnimateColor, 0}, {kSettingAnimateColor, 1}, {kSettingShiftColor, 0},
        {kSettingHue, -7},
    };
    // The sizes must match before the loop, which indexes both lists by the same i.
    ASSERT_EQ(parsed.options.overrides.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(parsed.options.overrides[i].first, expected[i].first);
        EXPECT_EQ(parsed.options.overrides[i].second, expected[i].second);
    }
}

TEST(HackCommandLine, BadArgumentsAreRefusedWithAReason) {
    // 0x100000000 is one past the largest 32-bit id, and 99999999999 does not fit the int32_t of
    // an override.
    const std::vector<std::vector<const char*>> kCases = {
        {"--window-id"},
        {"--window-id", "0"},
        {"--window-id", "0x"},
        {"--window-id", "12abc"},
        {"--window-id", "-5"},
        {"--window-id", "0x100000000"},
        {"--large"},
        {"--large", "many"},
        {"--speed", "99999999999"},
        {"--hue", ""},
        {"--bogus"},
        {"stray"},
    };
    for (const auto& arguments : kCases) {
        const ParsedCommandLine parsed = Parse(arguments);
        EXPECT_FALSE(parsed.ok) << arguments[0];
        EXPECT_FALSE(parsed.error.empty());
    }
}

TEST(HackCommandLine, WindowIdsAsTheDaemonWritesThem) {
    unsigned long id = 0;
    // One trailing newline is accepted, while other text after the digits is refused, as in the
    // last call below.
    EXPECT_TRUE(ParseWindowId("0x2c00007\n", &id));
    EXPECT_EQ(id, 0x2c00007ul);
    EXPECT_TRUE(ParseWindowId("0X1F", &id));
    EXPECT_EQ(id, 0x1Ful);
    EXPECT_FALSE(ParseWindowId("", &id));
    EXPECT_FALSE(ParseWindowId(nullptr, &id));
    EXPECT_FALSE(ParseWindowId(" 0x10 x", &id));
}

}  // namespace
