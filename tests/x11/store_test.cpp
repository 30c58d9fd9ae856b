// The settings file: written and read back through the settings store, replaced whole (a
// killed writer leaves the old or the new file and no temporary file for long), a damaged
// file's good lines kept and its bad ones reported, and whatever is not a plain readable file
// at the path reported and left alone.
#include <dirent.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/x11/x11.h"
#include "saver/settings_store.h"

namespace {

std::string ReadWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteWhole(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// A private configuration directory for each test.
class SettingsFile : public ::testing::Test {
  public:
    void SetUp() override {
        char pattern[] = "/tmp/orrelin-store-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        folder = directory + "/orrelin";
        setenv("XDG_CONFIG_HOME", directory.c_str(), 1);
        SettingsStore::SelectKey(kSettingsKeyPath, nullptr);
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        std::system(
            ("chmod -R u+rwx '" + directory + "' 2>/dev/null; rm -rf '" + directory + "'").c_str());
    }
    void WriteFile(const std::string& text) {
        std::system(("mkdir -p '" + folder + "'").c_str());
        WriteWhole(x11::SettingsPath(), text);
    }
    std::string ReadFile() { return ReadWhole(x11::SettingsPath()); }
    // The temporary files of writers in the settings folder.
    int Temporaries() {
        DIR* listing = opendir(folder.c_str());
        int count = 0;
        while (listing != nullptr) {
            const dirent* entry = readdir(listing);
            if (entry == nullptr) {
                closedir(listing);
                break;
            }
            count += std::strncmp(entry->d_name, "settings.tmp.", 13) == 0 ? 1 : 0;
        }
        return count;
    }
    // What ls shows of the settings folder: names, kinds, sizes, owners and times.
    std::string Listing() {
        FILE* pipe = popen(("ls -lAR --time-style=full-iso '" + folder + "'").c_str(), "r");
        std::string text;
        char buffer[512];
        while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            text += buffer;
        }
        if (pipe != nullptr) {
            pclose(pipe);
        }
        return text;
    }
    // Hands the test directory to the ordinary user InChild runs as.
    void GiveToOrdinaryUser() {
        if (geteuid() == 0) {
            std::system(("chown -R nobody '" + directory + "'").c_str());
        }
    }

    // What a child process reported and how it ended.
    struct ChildRun {
        int status = -1;  // exit status; -1 when it had to be killed (or died of a signal)
        std::string report;
    };
    // Runs body in a child process, with its standard error in a file; as an ordinary user
    // (nobody) when asOrdinaryUser and the tests run as root (GiveToOrdinaryUser first). The
    // child gets 20 seconds, so a hang fails the case instead of the whole suite.
    ChildRun InChild(const std::function<bool()>& body, bool asOrdinaryUser = false) {
        const std::string reportPath = directory + ".stderr";
        const passwd* nobody = getpwnam("nobody");
        const bool dropRoot = asOrdinaryUser && geteuid() == 0 && nobody != nullptr;
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            std::freopen(reportPath.c_str(), "w", stderr);
            if (dropRoot && (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
                             setuid(nobody->pw_uid) != 0)) {
                _exit(3);
            }
            const bool passed = body();
            std::fflush(stderr);
            _exit(passed ? 0 : 1);
        }
        ChildRun run;
        for (int waited = 0; waited <= 20000; waited += 5) {
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            usleep(5000);
        }
        if (run.status == -1) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        run.report = ReadWhole(reportPath);
        std::remove(reportPath.c_str());
        return run;
    }

    std::string directory;
    std::string folder;
};

// Text that needs every escape: a quote, a backslash, an '=' and a line end, and UTF-8.
const char kOddPath[] = "/home/me/a \"b\" = c\\d\n\xC3\xA9.gif";
const char kOddLine[] = "sprite 1 file = \"/home/me/a \\\"b\\\" = c\\\\d\\x0A\xC3\xA9.gif\"\n";

SaverSettings StoredSettings() {
    SaverSettings stored;
    stored.nLarge = 7;
    stored.nSmall = 12;
    stored.speed = 3;
    stored.animateColor = true;
    stored.shiftColor = false;
    stored.hue = 200;
    stored.largeFile = kOddPath;
    stored.smallFile = "";
    return stored;
}
const SaverSettings kStored = StoredSettings();

void ExpectSettings(const SaverSettings& s) {
    EXPECT_EQ(SettingsStore::ReadInt(kSettingLargeCount, -1), s.nLarge);
    EXPECT_EQ(SettingsStore::ReadInt(kSettingSmallCount, -1), s.nSmall);
    EXPECT_EQ(SettingsStore::ReadInt(kSettingSpeed, -1), s.speed);
    EXPECT_EQ(SettingsStore::ReadInt(kSettingAnimateColor, -1), s.animateColor ? 1 : 0);
    EXPECT_EQ(SettingsStore::ReadInt(kSettingShiftColor, -1), s.shiftColor ? 1 : 0);
    EXPECT_EQ(SettingsStore::ReadInt(kSettingHue, -1), s.hue);
    EXPECT_EQ(SettingsStore::ReadText(kSettingLargeFile), s.largeFile);
    EXPECT_EQ(SettingsStore::ReadText(kSettingSmallFile), s.smallFile);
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
    EXPECT_EQ(SettingsStore::ReadAll().nLarge, kDefaultLargeCount);
    EXPECT_EQ(SettingsStore::ReadAll().nSmall, kDefaultSmallCount);
    EXPECT_EQ(SettingsStore::ReadInt(kSettingShiftColor, kDefaultShiftColor), kDefaultShiftColor);
}

TEST_F(SettingsFile, EveryValueIsWrittenAndReadBack) {
    SettingsStore::WriteAll(kStored);
    ExpectSettings(kStored);
    const std::string text = ReadFile();
    for (const char* line :
         {"sprite 1 count = 7\n", "sprite 2 count = 12\n", "speed = 3\n", "animate color = 1\n",
          "shift color = 0\n", "hue = 200\n", kOddLine, "sprite 2 file = \"\"\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    }
    // A second write changes one value and keeps the others.
    SettingsStore::WriteInt(kSettingHue, -5);
    SaverSettings changed = kStored;
    changed.hue = -5;
    ExpectSettings(changed);
    // Only the owner may read what a user chose.
    struct stat info {};
    ASSERT_EQ(lstat(x11::SettingsPath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SettingsFile, HandWrittenFileIsRead) {
    WriteFile(
        "# mine\n\n  speed=2\nsprite 2 count = 30  \r\nhue = -2147483648\n"
        "sprite 1 file=\"/x/a=b.gif\"  \r\nsprite 2 file = \"C:\\\\p\\x41.flc\"\n");
    EXPECT_EQ(SettingsStore::ReadInt(kSettingSpeed, 1), 2);
    EXPECT_EQ(SettingsStore::ReadInt(kSettingSmallCount, 5), 30);
    EXPECT_EQ(SettingsStore::ReadInt(kSettingHue, 0), INT32_MIN);
    EXPECT_EQ(SettingsStore::ReadText(kSettingLargeFile), "/x/a=b.gif");
    EXPECT_EQ(SettingsStore::ReadText(kSettingSmallFile), "C:\\pA.flc");
}

// A value of the other kind counts as missing: text is no number, a number no text; and text
// that is not whole (no closing quote, a stray quote, an unknown escape, a zero byte) is a
// damaged line, reported and kept.
TEST_F(SettingsFile, TextAndNumbersAreNotTakenForEachOther) {
    const struct {
        std::string line;
        std::string file;  // "sprite 1 file" as read
        int32_t hue;       // "hue" as read
        bool damaged;
    } kCases[] = {
        {"sprite 1 file = 5\nhue = \"5\"\n", "", kDefaultHue, false},
        {"sprite 1 file = \"/a.gif\n", "", kDefaultHue, true},
        {"sprite 1 file = \"/a\"b.gif\"\n", "", kDefaultHue, true},
        {"sprite 1 file = \"/a.gif\" x\n", "", kDefaultHue, true},
        {"sprite 1 file = \"/a\\q.gif\"\n", "", kDefaultHue, true},
        {"sprite 1 file = \"/a\\x0.gif\"\n", "", kDefaultHue, true},
        {"sprite 1 file = \"/a\\x00.gif\"\n", "", kDefaultHue, true},
        {"sprite 1 file = \"\\\"\n", "", kDefaultHue, true},
        {"sprite 1 file = \"\"\nhue = 3\n", "", 3, false},
    };
    for (const auto& c : kCases) {
        WriteFile(c.line);
        const ChildRun run = InChild([&] {
            return SettingsStore::ReadText(kSettingLargeFile) == c.file &&
                   SettingsStore::ReadInt(kSettingHue, kDefaultHue) == c.hue &&
                   SettingsStore::WriteInt(kSettingSpeed, 2);
        });
        EXPECT_EQ(run.status, 0) << c.line << run.report;
        EXPECT_EQ(Occurrences(run.report, ":1: not \"name = value\""), c.damaged ? 1 : 0)
            << c.line << run.report;
        EXPECT_EQ(ReadFile(), c.line + "speed = 2\n") << "the line was not kept: " << c.line;
    }
}

// A write changes the line of its value and nothing else: the user's comments, spacing and
// line ends stay, and so do lines the program does not understand.
TEST_F(SettingsFile, WriteChangesOnlyItsOwnLine) {
    const std::string before =
        "# mine\n  speed=2\r\nhue = 40\ncolour = 9\nhue=41\nsprite 1 count = 4";
    WriteFile(before);
    testing::internal::CaptureStderr();
    SettingsStore::WriteInt(kSettingHue, 77);
    SettingsStore::WriteInt(kSettingSmallCount, 6);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadFile(),
              "# mine\n  speed=2\r\nhue = 40\ncolour = 9\nhue = 77\nsprite 1 count = 4\n"
              "sprite 2 count = 6\n");
    EXPECT_EQ(SettingsStore::ReadInt(kSettingHue, 0), 77);
}

// One bad line never costs the others: every good line is used, each bad one is reported
// once with its number and text, and a write keeps the bad lines for the user to mend.
TEST_F(SettingsFile, DamagedLinesAreReportedAndTheGoodOnesKept) {
    const std::string six =
        "sprite 1 count = 7\nsprite 2 count = 12\nspeed = 3\nanimate color = 1\n"
        "shift color = 0\nhue = 200\n";
    const struct {
        std::string contents;
        int32_t large, speed, hue;  // as read; the defaults where no good line sets them
        std::vector<std::string> reported;
        std::string afterHueWrite;  // the file after storing hue 4
    } kCases[] = {
        {six + "speed = fast\n",
         7,
         3,
         200,
         {":7: not \"name = value\" (a whole number or \"text\"), ignored: 'speed = fast'"},
         "sprite 1 count = 7\nsprite 2 count = 12\nspeed = 3\nanimate color = 1\n"
         "shift color = 0\nhue = 4\nspeed = fast\n"},
        {"speed = 99999999999\nhue = 9\n",
         kDefaultLargeCount,
         kDefaultSpeed,
         9,
         {":1: not \"name = value\" (a whole number or \"text\"), ignored: 'speed = 99999999999'"},
         "speed = 99999999999\nhue = 4\n"},
        {"speed = 2\nsprite 1 cou",
         kDefaultLargeCount,
         2,
         kDefaultHue,  // cut short
         {":2: not \"name = value\" (a whole number or \"text\"), ignored: 'sprite 1 cou'"},
         "speed = 2\nsprite 1 cou\nhue = 4\n"},
        {"speed = 2\n= 4\nhue = x\n",
         kDefaultLargeCount,
         2,
         kDefaultHue,
         {":2: not", ":3: not \"name = value\" (a whole number or \"text\"), ignored: 'hue = x'"},
         "speed = 2\n= 4\nhue = 4\n"},
        {std::string("speed = 2\nhue = 1\0\n", 19),
         kDefaultLargeCount,
         2,
         kDefaultHue,
         {":2: not \"name = value\" (a whole number or \"text\"), ignored: 'hue = 1\\x00'"},
         "speed = 2\nhue = 4\n"},
        {"\x01\x02\xff\xfe garbage",
         kDefaultLargeCount,
         kDefaultSpeed,
         kDefaultHue,
         {":1: not \"name = value\" (a whole number or \"text\"), ignored: '\\x01\\x02\\xFF\\xFE "
          "garbage'"},
         "\x01\x02\xff\xfe garbage\nhue = 4\n"},
    };
    for (const auto& c : kCases) {
        WriteFile(c.contents);
        const std::string path = x11::SettingsPath();
        const ChildRun run = InChild([&] {
            const bool read =
                SettingsStore::ReadInt(kSettingLargeCount, kDefaultLargeCount) == c.large &&
                SettingsStore::ReadInt(kSettingSpeed, kDefaultSpeed) == c.speed &&
                SettingsStore::ReadInt(kSettingHue, kDefaultHue) == c.hue;
            return SettingsStore::WriteInt(kSettingHue, 4) && read;
        });
        EXPECT_EQ(run.status, 0) << c.contents;
        for (const std::string& line : c.reported) {
            EXPECT_EQ(Occurrences(run.report, path + line), 1) << run.report;
        }
        EXPECT_EQ(Occurrences(run.report, "orrelin: "), static_cast<int>(c.reported.size()))
            << "each bad line once, nothing else: " << run.report;
        EXPECT_EQ(ReadFile(), c.afterHueWrite) << c.contents;
    }
}

// A file of nothing but bad lines reports the first few, counts the rest and keeps them all.
TEST_F(SettingsFile, ManyBadLinesAreReportedInFewLines) {
    std::string contents;
    for (int i = 0; i < 200; ++i) {
        contents += "line " + std::to_string(i) + " is " + std::string(100, 'x') + "\n";
    }
    WriteFile(contents);
    const ChildRun run = InChild([] {
        return SettingsStore::ReadInt(kSettingHue, 3) == 3 &&
               SettingsStore::WriteInt(kSettingHue, 4);
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Occurrences(run.report, "\n"), 6) << run.report;
    EXPECT_NE(run.report.find("195 more damaged lines ignored"), std::string::npos) << run.report;
    EXPECT_NE(run.report.find("ignored: 'line 0 is xxxx"), std::string::npos) << run.report;
    EXPECT_EQ(ReadFile(), contents + "hue = 4\n");
}

// Whatever sits at the path and is not a plain file read whole is reported, the defaults are
// used, nothing is written and the thing is left as it was; the program never blocks on it.
TEST_F(SettingsFile, WhatCannotBeReadWholeIsReportedAndLeftAlone) {
    std::string tenMegabytes;
    while (tenMegabytes.size() < 10 * 1024 * 1024) {
        tenMegabytes += "speed = 2\n";
    }
    const struct {
        const char* what;
        std::function<void(const std::string& path)> make;
        const char* reason;
        bool asOrdinaryUser;  // root reads any file
    } kCases[] = {
        {"FIFO", [](const std::string& path) { mkfifo(path.c_str(), 0600); }, "it is a FIFO",
         false},
        {"directory", [](const std::string& path) { mkdir(path.c_str(), 0700); },
         "it is a directory", false},
        {"link",
         [](const std::string& path) {
             WriteWhole(path + ".real", "speed = 2\nhue = 9\n");
             symlink((path + ".real").c_str(), path.c_str());
         },
         "it is a symbolic link", false},
        {"10 MB file", [&](const std::string& path) { WriteWhole(path, tenMegabytes); },
         "it is larger than 65536 bytes", false},
        {"unreadable file",
         [](const std::string& path) {
             WriteWhole(path, "speed = 2\nhue = 9\n");
             chmod(path.c_str(), 0);
         },
         "Permission denied", true},
    };
    for (const auto& c : kCases) {
        std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str());
        const std::string path = x11::SettingsPath();
        c.make(path);
        if (c.asOrdinaryUser) {
            GiveToOrdinaryUser();
        }
        const std::string before = Listing();
        const ChildRun run = InChild(
            [] {
                const bool defaults =
                    SettingsStore::ReadInt(kSettingSpeed, kDefaultSpeed) == kDefaultSpeed &&
                    SettingsStore::ReadInt(kSettingHue, kDefaultHue) == kDefaultHue;
                const bool refused = !SettingsStore::WriteInt(kSettingHue, 4) &&
                                     !SettingsStore::WriteInt(kSettingHue, 5);
                return defaults && refused;
            },
            c.asOrdinaryUser);
        EXPECT_EQ(run.status, 0) << c.what << ": did not end, or read or wrote something\n"
                                 << run.report;
        EXPECT_EQ(Occurrences(run.report, "cannot read the settings file " + path + ": " +
                                              c.reason + "; using the defaults"),
                  1)
            << c.what << ": " << run.report;
        EXPECT_EQ(Occurrences(run.report, "the settings were not saved: " + path), 1)
            << c.what << ": " << run.report;
        EXPECT_EQ(Listing(), before) << c.what << " was changed";
    }
}

// A write that cannot be made says so, once, and leaves what is there as it was.
TEST_F(SettingsFile, WritesThatCannotBeMadeAreReportedOnce) {
    const struct {
        const char* what;
        std::function<void(SettingsFile& test)> make;
        const char* reason;
        bool asOrdinaryUser;
    } kCases[] = {
        {"folder that is a file", [](SettingsFile& t) { WriteWhole(t.folder, "not a folder"); },
         "Not a directory", false},
        {"folder that cannot be written",
         [](SettingsFile& t) {
             t.WriteFile("hue = 9\n");
             chmod(t.folder.c_str(), 0500);
         },
         "Permission denied", true},
    };
    for (const auto& c : kCases) {
        std::system(("chmod -R u+rwx '" + directory + "'; rm -rf '" + folder + "'").c_str());
        c.make(*this);
        if (c.asOrdinaryUser) {
            GiveToOrdinaryUser();
        }
        const std::string before = Listing();
        const ChildRun run = InChild(
            [] {
                return !SettingsStore::WriteInt(kSettingHue, 4) &&
                       !SettingsStore::WriteInt(kSettingSpeed, 2);
            },
            c.asOrdinaryUser);
        EXPECT_EQ(run.status, 0) << c.what;
        EXPECT_EQ(Occurrences(run.report, "orrelin: "), 1) << c.what << ": " << run.report;
        EXPECT_EQ(Occurrences(run.report, "cannot save the settings to " + x11::SettingsPath() +
                                              ": " + c.reason),
                  1)
            << c.what << ": " << run.report;
        EXPECT_EQ(Listing(), before) << c.what << " was changed";
    }
}

// A link planted at a name a writer might use is never followed: its target keeps its
// contents and the settings file stays a file of its own.
TEST_F(SettingsFile, PlantedLinksAreNeverFollowed) {
    WriteFile("hue = 9\n");
    const std::string victim = directory + "/victim";
    WriteWhole(victim, "precious\n");
    for (const std::string& name :
         {std::to_string(getpid()), std::to_string(getpid()) + ".XXXXXX"}) {
        symlink(victim.c_str(), (x11::SettingsPath() + ".tmp." + name).c_str());
    }
    EXPECT_TRUE(SettingsStore::WriteInt(kSettingHue, 7));
    EXPECT_EQ(ReadWhole(victim), "precious\n");
    struct stat info {};
    ASSERT_EQ(lstat(x11::SettingsPath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << "the settings file became a link";
    EXPECT_EQ(ReadFile(), "hue = 7\n");
}

// Options last for the process, so this one runs in a child of its own.
TEST_F(SettingsFile, OverridesAreReadButNeverStored) {
    SettingsStore::WriteAll(kStored);
    const ChildRun run = InChild([this] {
        x11::OverrideSetting(kSettingSpeed, 9);
        x11::OverrideTextSetting(kSettingSmallFile, "/run/only.gif");
        const bool read = SettingsStore::ReadInt(kSettingSpeed, 1) == 9 &&
                          SettingsStore::ReadText(kSettingSmallFile) == "/run/only.gif" &&
                          SettingsStore::WriteText(kSettingSmallFile, "/other.gif") &&
                          ReadFile().find("sprite 2 file = \"\"\n") != std::string::npos;
        // A rebuild stores what it reached; for an option that lasts for the run only.
        SettingsStore::WriteInt(kSettingSpeed, 4);
        const bool kept = ReadFile().find("speed = 3\n") != std::string::npos;
        const bool followed = SettingsStore::ReadInt(kSettingSpeed, 1) == 4;
        return read && kept && followed;
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(SettingsStore::ReadInt(kSettingSpeed, 1), 3);
}

// A run that keeps to its own values (the daemon's) never reads the file, nor writes it.
TEST_F(SettingsFile, RunSettingsOnlyLeaveTheFileAlone) {
    WriteFile("hue = 85\nshift color = 0\n");
    const std::string before = ReadFile();
    const ChildRun run = InChild([] {
        x11::UseRunSettingsOnly();
        x11::OverrideSetting(kSettingLargeCount, 1);
        const bool defaults = SettingsStore::ReadInt(kSettingHue, kDefaultHue) == kDefaultHue &&
                              SettingsStore::ReadInt(kSettingShiftColor, 1) == 1 &&
                              SettingsStore::ReadInt(kSettingLargeCount, 3) == 1;
        const bool written = SettingsStore::WriteInt(kSettingHue, 12);
        return defaults && written && SettingsStore::ReadInt(kSettingHue, kDefaultHue) == 12;
    });
    EXPECT_EQ(run.status, 0) << run.report;
    EXPECT_EQ(run.report, "");
    EXPECT_EQ(ReadFile(), before);
}

// What `orrelin --settings` prints is what a run would use: the file, the options over it,
// and the counts held as the settings dialog holds them, any change reported on stderr.
TEST_F(SettingsFile, ProgramPrintsTheValuesARunUses) {
    const struct {
        const char* file;
        const char* options;
        int32_t large, small, speed, animate, shift, hue;
        const char* largeFile;
        const char* smallFile;
        const char* note;    // after the path on the first line
        const char* report;  // on stderr; "" for none
    } kCases[] = {
        {"speed = 2\nhue = 40\n", "--hue 5 --colorize", 3, 5, 2, 0, 0, 5, "", "", "", ""},
        {"sprite 1 file = \"/a/b.gif\"\n", "--small-file /c.flc", 3, 5, 1, 0, 1, 0, "/a/b.gif",
         "/c.flc", "", ""},
        {"", "--large 10 --small 21", 10, 20, 1, 0, 1, 0, "", "", "",
         "orrelin: 10 large and 21 small sprites cannot be shown (0 to 10 large, 0 to 30 small, "
         "at most 30 together); showing 10 large and 20 small\n"},
        {"sprite 1 count = 9999\nsprite 2 count = -5\n", "", 10, 0, 1, 0, 1, 0, "", "", "",
         "orrelin: 9999 large and -5 small sprites cannot be shown (0 to 10 large, 0 to 30 small, "
         "at most 30 together); showing 10 large and 0 small\n"},
        // As the daemon and its settings program run it: the file is not consulted.
        {"hue = 85\nshift color = 0\nsprite 1 count = 10\n", "--root --small 7", 3, 7, 1, 0, 1, 0,
         "", "", " (not used by --root runs)", ""},
        {"hue = 85\nsprite 2 file = \"/s.gif\"\n",
         "--root --hue 30 --window-id 0x200ee5 --large-file /l.gif", 3, 5, 1, 0, 1, 30, "/l.gif",
         "", " (not used by --root runs)", ""},
    };
    for (const auto& c : kCases) {
        WriteFile(c.file);
        const std::string before = ReadFile();
        const std::string errors = directory + "/errors";
        const std::string command = "env -u DISPLAY XDG_CONFIG_HOME='" + directory +
                                    "' timeout 20 " + ORRELIN_HACK_PATH + " " + c.options +
                                    " --settings 2>'" + errors + "'";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string printed;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            printed += buffer;
        }
        EXPECT_EQ(pclose(pipe), 0) << c.options;
        char expected[512];
        std::snprintf(expected, sizeof expected,
                      "settings file: %s%s\nsprite 1 count = %d\nsprite 2 count = %d\nspeed = %d\n"
                      "animate color = %d\nshift color = %d\nhue = %d\nsprite 1 file = \"%s\"\n"
                      "sprite 2 file = \"%s\"\n",
                      x11::SettingsPath().c_str(), c.note, c.large, c.small, c.speed, c.animate,
                      c.shift, c.hue, c.largeFile, c.smallFile);
        EXPECT_EQ(printed, expected) << c.options;
        EXPECT_EQ(ReadWhole(errors), c.report) << c.options;
        EXPECT_EQ(ReadFile(), before) << "an option was stored: " << c.options;
    }
}

// Writers killed at any moment, 500 times: the file is always one of the writes whole (it
// parses, and its two values come from the same or from neighbouring writes), a kill leaves
// at most the one temporary file it interrupted, and the next write clears it away.
TEST_F(SettingsFile, KillsDuringWritesLeaveAWholeFileAndNoTemporaries) {
    for (int round = 0; round < 500; ++round) {
        std::remove(x11::SettingsPath().c_str());
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            for (int32_t i = 1;; ++i) {
                SettingsStore::WriteInt(kSettingHue, i);
                SettingsStore::WriteInt(kSettingSpeed, i);
            }
        }
        usleep(static_cast<useconds_t>(300 + (round * 7919) % 3000));
        kill(writer, SIGKILL);
        int status = 0;
        waitpid(writer, &status, 0);
        ASSERT_LE(Temporaries(), 1) << "round " << round;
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
    EXPECT_TRUE(SettingsStore::WriteInt(kSettingHue, 1));
    EXPECT_EQ(Temporaries(), 0);
}

}  // namespace
