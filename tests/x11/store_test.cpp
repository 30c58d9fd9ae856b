// The settings file: written and read back through the settings store, replaced whole (a
// killed writer leaves the old or the new file), damaged files fall back to the defaults.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/platform.h"
#include "platform/x11/x11.h"
#include "saver/settings_store.h"

namespace {

// A private configuration directory for each test.
class SettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/orrelin-store-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        setenv("XDG_CONFIG_HOME", directory.c_str(), 1);
        SettingsStore::SelectKey(kSettingsKeyPath, nullptr);
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        std::system(("rm -rf '" + directory + "'").c_str());
    }
    void WriteFile(const std::string& text) {
        std::system(("mkdir -p '" + directory + "/orrelin'").c_str());
        std::ofstream(x11::SettingsPath(), std::ios::binary) << text;
    }
    std::string ReadFile() {
        std::ifstream file(x11::SettingsPath(), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    std::string directory;
};

const SaverSettings kStored{7, 12, 3, true, false, 200};

void ExpectSettings(const SaverSettings& s) {
    EXPECT_EQ(SettingsStore::ReadInt(kSettingLargeCount, -1), s.nLarge);
    EXPECT_EQ(SettingsStore::ReadInt(kSettingSmallCount, -1), s.nSmall);
    EXPECT_EQ(SettingsStore::ReadInt(kSettingSpeed, -1), s.speed);
    EXPECT_EQ(SettingsStore::ReadInt(kSettingAnimateColor, -1), s.animateColor ? 1 : 0);
    EXPECT_EQ(SettingsStore::ReadInt(kSettingShiftColor, -1), s.shiftColor ? 1 : 0);
    EXPECT_EQ(SettingsStore::ReadInt(kSettingHue, -1), s.hue);
}

TEST_F(SettingsFile, PathFollowsXdgConfigHomeThenHome) {
    EXPECT_EQ(x11::SettingsPath(), directory + "/orrelin/settings");
    unsetenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(x11::SettingsPath(), "/home/someone/.config/orrelin/settings");
    if (home != nullptr) {
        setenv("HOME", home, 1);
    }
}

TEST_F(SettingsFile, MissingFileGivesTheDefaults) {
    EXPECT_EQ(SettingsStore::ReadSpriteCounts().nLarge, kDefaultLargeCount);
    EXPECT_EQ(SettingsStore::ReadSpriteCounts().nSmall, kDefaultSmallCount);
    EXPECT_EQ(SettingsStore::ReadInt(kSettingShiftColor, kDefaultShiftColor), kDefaultShiftColor);
}

TEST_F(SettingsFile, AllSixValuesAreWrittenAndReadBack) {
    SettingsStore::WriteAll(kStored);
    ExpectSettings(kStored);
    const std::string text = ReadFile();
    for (const char* line : {"sprite 1 count = 7\n", "sprite 2 count = 12\n", "speed = 3\n",
                             "animate color = 1\n", "shift color = 0\n", "hue = 200\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    // A second write changes one value and keeps the others.
    SettingsStore::WriteInt(kSettingHue, -5);
    SaverSettings changed = kStored;
    changed.hue = -5;
    ExpectSettings(changed);
}

TEST_F(SettingsFile, HandWrittenFileIsRead) {
    WriteFile("# mine\n\n  speed=2\nsprite 2 count = 30  \r\nhue = -2147483648\n");
    EXPECT_EQ(SettingsStore::ReadInt(kSettingSpeed, 1), 2);
    EXPECT_EQ(SettingsStore::ReadInt(kSettingSmallCount, 5), 30);
    EXPECT_EQ(SettingsStore::ReadInt(kSettingHue, 0), INT32_MIN);
}

// Overrides last for the process, so this one runs in a child of its own.
TEST_F(SettingsFile, OverridesAreReadButNeverStored) {
    SettingsStore::WriteAll(kStored);
    EXPECT_EXIT(
        {
            x11::OverrideSetting(kSettingSpeed, 9);
            const bool read = SettingsStore::ReadInt(kSettingSpeed, 1) == 9;
            SettingsStore::WriteInt(kSettingSpeed, 4);
            const bool kept = ReadFile().find("speed = 3\n") != std::string::npos;
            const bool still = SettingsStore::ReadInt(kSettingSpeed, 1) == 9;
            std::exit(read && kept && still ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(SettingsStore::ReadInt(kSettingSpeed, 1), 3);
}

// orrelin --settings names the file and prints the values a run would use.
TEST_F(SettingsFile, ProgramPrintsWhereAndWhat) {
    WriteFile("speed = 2\nhue = 40\n");
    const std::string command = "env -u DISPLAY XDG_CONFIG_HOME='" + directory + "' " +
                                ORRELIN_HACK_PATH + " --settings --hue 5 --colorize";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string printed;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        printed += buffer;
    }
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(printed, "settings file: " + x11::SettingsPath() +
                           "\n"
                           "sprite 1 count = 3\n"
                           "sprite 2 count = 5\n"
                           "speed = 2\n"
                           "animate color = 0\n"
                           "shift color = 0\n"
                           "hue = 5\n");
    EXPECT_NE(ReadFile().find("hue = 40"), std::string::npos) << "an option was stored";
}

TEST(SettingsFileDamage, DamagedFilesFallBackToTheDefaultsWithAReport) {
    const char* kCases[] = {
        "speed = 3\nhue = x\n",    "speed = 99999999999\n",
        "speed = 2\nsprite 1 cou",  // cut short in the middle of a line
        "speed = 2\n= 4\n",        "\x01\x02\xff\xfe garbage", "speed = 2\nhue = 1\0\n",
    };
    int index = 0;
    for (const char* contents : kCases) {
        char pattern[] = "/tmp/orrelin-damage-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        const std::string directory = pattern;
        setenv("XDG_CONFIG_HOME", pattern, 1);
        std::system(("mkdir -p '" + directory + "/orrelin'").c_str());
        {
            std::ofstream file(x11::SettingsPath(), std::ios::binary);
            // The case with a zero byte keeps it.
            file.write(contents, index == 5 ? 18 : static_cast<std::streamsize>(strlen(contents)));
        }
        testing::internal::CaptureStderr();
        EXPECT_EQ(SettingsStore::ReadInt(kSettingSpeed, kDefaultSpeed), kDefaultSpeed) << index;
        EXPECT_EQ(SettingsStore::ReadInt(kSettingHue, kDefaultHue), kDefaultHue) << index;
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_NE(report.find(x11::SettingsPath()), std::string::npos) << index;
        EXPECT_NE(report.find("damaged"), std::string::npos) << index;
        // Once per file, not at every read.
        EXPECT_EQ(report.find("damaged"), report.rfind("damaged")) << index;
        // The next write replaces the damaged file with a sound one.
        SettingsStore::WriteInt(kSettingHue, 4);
        EXPECT_EQ(SettingsStore::ReadInt(kSettingHue, kDefaultHue), 4) << index;
        unsetenv("XDG_CONFIG_HOME");
        std::system(("rm -rf '" + directory + "'").c_str());
        ++index;
    }
}

// A writer killed at any moment leaves the file as one of the writes made it: it always
// parses, and its two values come from the same or from neighbouring writes.
TEST_F(SettingsFile, KillDuringWritesLeavesOldOrNewContents) {
    for (int round = 0; round < 40; ++round) {
        std::remove(x11::SettingsPath().c_str());
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            for (int32_t i = 1;; ++i) {
                SettingsStore::WriteInt(kSettingHue, i);
                SettingsStore::WriteInt(kSettingSpeed, i);
            }
        }
        usleep(static_cast<useconds_t>(2000 + (round * 7919) % 30000));
        kill(writer, SIGKILL);
        int status = 0;
        waitpid(writer, &status, 0);
        testing::internal::CaptureStderr();
        const int32_t hue = SettingsStore::ReadInt(kSettingHue, -1);
        const int32_t speed = SettingsStore::ReadInt(kSettingSpeed, -1);
        const std::string report = testing::internal::GetCapturedStderr();
        ASSERT_EQ(report, "") << "round " << round;
        if (hue == -1) {
            EXPECT_EQ(speed, -1);  // killed before its first write
            continue;
        }
        // Missing stands for "not yet written": after the first hue, before the first speed.
        const int32_t speedWrites = speed == -1 ? 0 : speed;
        EXPECT_TRUE(speedWrites == hue || speedWrites == hue - 1) << hue << " " << speed;
    }
}

}  // namespace
