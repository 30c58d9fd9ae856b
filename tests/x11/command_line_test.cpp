// The hack's command line: modes, overrides, the help and the errors that end the program
// with 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "saver/settings_store.h"
#include "saver/x11/command_line.h"

namespace {

// Puts a program name in front as argv[0], so a case lists only what a user would type after it.
// The vector comes in by value, which lets the insert leave the caller's table row unchanged.
ParsedCommandLine Parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "orrelin");
    // Unlike the argv of main, this array has no null pointer after its last entry, so the count
    // alone marks the end. The array is gone once this returns, so the result must not keep
    // pointers into it.
    return ParseHackCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

// The mode follows the last mode option, but the effect of --root on the stored settings outlasts
// it: "--root --window" ends in Window mode with storedSettings still false.
TEST(HackCommandLine, ModesAndTheirForms) {
    const struct {
        std::vector<const char*> arguments;
        HackMode mode;
        // Stays 0 unless an id is given. Hexadecimal and decimal are both read: 4194305 is the
        // same id as 0x400001.
        unsigned long windowId;
        bool fps;
        bool storedSettings;
    } kCases[] = {
        {{}, HackMode::Window, 0, false, true},
        {{"--root"}, HackMode::Root, 0, false, false},
        {{"-root"}, HackMode::Root, 0, false, false},  // as older daemons write it
        {{"--window"}, HackMode::Window, 0, false, true},
        {{"--window-id", "0x1a00004"}, HackMode::WindowId, 0x1a00004, false, true},
        {{"-window-id", "4194305"}, HackMode::WindowId, 4194305, false, true},
        {{"--fullscreen", "--fps"}, HackMode::FullScreen, 0, true, true},
        {{"--settings"}, HackMode::Settings, 0, false, true},
        {{"--root", "--window"}, HackMode::Window, 0, false, false},  // the last mode wins
        // The daemon's settings program previews its command line in a window of its own.
        {{"--root", "--hue", "30", "--window-id", "0x200ee5"},
         HackMode::WindowId,
         0x200ee5,
         false,
         false},
        {{"--help"}, HackMode::Help, 0, false, true},
        {{"-h"}, HackMode::Help, 0, false, true},
        {{"--version"}, HackMode::Version, 0, false, true},
        {{"-version"}, HackMode::Version, 0, false, true},
    };
    for (const auto& c : kCases) {
        const ParsedCommandLine parsed = Parse(c.arguments);
        // A refused row ends the whole test here, as its options would mean nothing; the checks
        // below let the remaining fields be compared after a mismatch.
        ASSERT_TRUE(parsed.ok) << parsed.error;
        EXPECT_EQ(parsed.options.mode, c.mode);
        EXPECT_EQ(parsed.options.windowId, c.windowId);
        EXPECT_EQ(parsed.options.showFps, c.fps);
        EXPECT_EQ(parsed.options.storedSettings, c.storedSettings);
    }
}

// Overrides are kept in command-line order and are not merged: --no-animate followed by --animate
// leaves both a 0 and a 1 for the same setting, so applying them in order lets the later one win.
// --colorize has no setting of its own and is stored as 0 for the shift setting. The -7 shows that
// a number with a leading dash is taken as the value, not as another option.
TEST(HackCommandLine, OverridesNameTheStoredSettings) {
    const ParsedCommandLine parsed =
        Parse({"--large", "10", "--small", "20", "--speed", "2", "--no-animate", "--animate",
               "--colorize", "--hue", "-7"});
    ASSERT_TRUE(parsed.ok) << parsed.error;
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {kSettingLargeCount, 10},  {kSettingSmallCount, 20},  {kSettingSpeed, 2},
        {kSettingAnimateColor, 0}, {kSettingAnimateColor, 1}, {kSettingShiftColor, 0},
        {kSettingHue, -7},
    };
    // Must stop the test on a mismatch, since the loop indexes both lists by the expected size.
    ASSERT_EQ(parsed.options.overrides.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(parsed.options.overrides[i].first, expected[i].first);
        EXPECT_EQ(parsed.options.overrides[i].second, expected[i].second);
    }
}

// The sprite files take any path as it stands, a dash or a blank in it included; an empty one
// is the built-in sprite.
TEST(HackCommandLine, SpriteFilesOverrideTheStoredFiles) {
    // The argument after a file option is consumed whatever it looks like, so "-odd.flc" is not
    // taken for an option. The closing empty path must be kept as an entry of its own, or the
    // earlier path for the same setting would stay in force.
    const ParsedCommandLine parsed = Parse({"--large-file", "/home/me/my gems.gif", "-small-file",
                                            "-odd.flc", "--large", "2", "--large-file", ""});
    ASSERT_TRUE(parsed.ok) << parsed.error;
    const std::vector<std::pair<std::string, std::string>> expected = {
        {kSettingLargeFile, "/home/me/my gems.gif"},
        {kSettingSmallFile, "-odd.flc"},
        {kSettingLargeFile, ""},
    };
    ASSERT_EQ(parsed.options.textOverrides.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(parsed.options.textOverrides[i].first, expected[i].first);
        EXPECT_EQ(parsed.options.textOverrides[i].second, expected[i].second);
    }
    // Numbers and paths go to separate lists, so "--large 2" between the file options lands here
    // alone.
    ASSERT_EQ(parsed.options.overrides.size(), 1u);
    EXPECT_EQ(parsed.options.overrides[0].second, 2);
}

// The stage scale is the run's own, not a stored setting: 0 leaves it to the screen.
TEST(HackCommandLine, ScaleIsOneOrTwoOrTheScreens) {
    const struct {
        std::vector<const char*> arguments;
        int scale;
    } kCases[] = {
        {{}, 0},
        {{"--scale", "2"}, 2},
        {{"-scale", "1"}, 1},
        {{"--scale", "2", "--scale", "1"}, 1},
        {{"--root", "--scale", "2"}, 2},
    };
    for (const auto& c : kCases) {
        const ParsedCommandLine parsed = Parse(c.arguments);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        EXPECT_EQ(parsed.options.scale, c.scale);
        // Holds for every row, so a scale must never be recorded among the setting overrides.
        EXPECT_TRUE(parsed.options.overrides.empty());
    }
}

TEST(HackCommandLine, BadArgumentsAreRefusedWithAReason) {
    // The number must fill the whole argument: "0x" has no digits, "12abc" and "2x" have a tail.
    // The id 0x100000000 is one past 32 bits, which a 64-bit unsigned long would still hold, and
    // 99999999999 is beyond the int32_t of an override. A plain strtoul would wrap "-5" to a large
    // id instead of refusing it. An empty value is refused for --hue, though --large-file takes
    // one.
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
        {"--large-file"},
        {"--scale"},
        {"--scale", "3"},
        {"--scale", "0"},
        {"--scale", "2x"},
        {"--bogus"},
        {"stray"},
    };
    for (const auto& arguments : kCases) {
        const ParsedCommandLine parsed = Parse(arguments);
        EXPECT_FALSE(parsed.ok) << arguments[0];
        EXPECT_FALSE(parsed.error.empty());
    }
}

// --help explains every option the program takes, each on a line of its own; an error shows
// only the synopsis.
TEST(HackCommandLine, HelpExplainsEveryOption) {
    const std::string help = HackHelp();
    // With a start position of 0, rfind can match only at the very beginning, which makes this a
    // prefix test.
    EXPECT_EQ(help.rfind(HackUsage(), 0), 0u) << "the help starts with the synopsis";
    const struct {
        // The closing blank or newline is part of the match: it keeps "--window " from being
        // satisfied by the --window-id line. A newline means the option names fill their line.
        const char* line;  // how its line in the help starts
        std::vector<std::vector<const char*>> forms;
    } kOptions[] = {
        {"--window ", {{"--window"}}},
        {"--root ", {{"--root"}}},
        {"--window-id ID ", {{"--window-id", "0x10"}}},
        {"--fullscreen ", {{"--fullscreen"}}},
        {"--settings ", {{"--settings"}}},
        {"--fps ", {{"--fps"}}},
        {"--large N ", {{"--large", "1"}}},
        {"--small N ", {{"--small", "1"}}},
        {"--speed N ", {{"--speed", "1"}}},
        {"--animate, --no-animate\n", {{"--animate"}, {"--no-animate"}}},
        {"--shift, --colorize\n", {{"--shift"}, {"--colorize"}}},
        {"--hue N ", {{"--hue", "1"}}},
        {"--large-file PATH, --small-file PATH\n",
         {{"--large-file", "a.gif"}, {"--small-file", "b.gif"}}},
        {"--scale 1|2 ", {{"--scale", "1"}, {"--scale", "2"}}},
        {"--help, -h ", {{"--help"}, {"-h"}}},
        {"--version ", {{"--version"}}},
    };
    for (const auto& option : kOptions) {
        // The line break and two-space indent tie the match to the start of an option line, so a
        // mention inside other text does not count.
        EXPECT_NE(help.find("\n  " + std::string(option.line)), std::string::npos) << option.line;
        for (const auto& form : option.forms) {
            // Ties the help to the parser: each listed form must also be accepted. The table is
            // written by hand, so a new option needs its own row here.
            EXPECT_TRUE(Parse(form).ok) << form[0];
        }
    }
    EXPECT_EQ(std::string(HackUsage()).find("\n  --"), std::string::npos);
}

// Calls the id parser directly, with text as it might be read from elsewhere: one trailing newline
// is accepted, the prefix may be 0x or 0X, and a null pointer is refused like empty text. For the
// refusals only the return value is checked, so nothing here fixes what id holds afterwards.
TEST(HackCommandLine, WindowIdsAsTheDaemonWritesThem) {
    unsigned long id = 0;
    EXPECT_TRUE(ParseWindowId("0x2c00007\n", &id));
    EXPECT_EQ(id, 0x2c00007ul);
    EXPECT_TRUE(ParseWindowId("0X1F", &id));
    EXPECT_EQ(id, 0x1Ful);
    EXPECT_FALSE(ParseWindowId("", &id));
    EXPECT_FALSE(ParseWindowId(nullptr, &id));
    EXPECT_FALSE(ParseWindowId(" 0x10 x", &id));
}

}  // namespace
