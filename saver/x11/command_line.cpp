/*
 * Turns the argument list into a mode, a few run options and two lists of setting overrides, using
 * tables that map option names to settings. Each argument is tried first against the options that
 * stand alone, then against those that take the next argument as their value. The first argument
 * that cannot be used ends the parse with an error text. Nothing is applied here: the overrides
 * are only collected for the caller.
 */
#include "saver/x11/command_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "saver/settings_store.h"

namespace {

// Options that stand alone.
struct Flag {
    const char* name;
    HackMode mode;
};
const Flag kModes[] = {
    {"root", HackMode::Root},
    {"window", HackMode::Window},
    {"fullscreen", HackMode::FullScreen},
    {"settings", HackMode::Settings},
    {"help", HackMode::Help},
    {"h", HackMode::Help},
    {"version", HackMode::Version},
};

// Options that set a setting to a fixed value.
struct Switch {
    const char* name;
    const char* setting;
    int32_t value;
};
// Paired names write the same setting with opposite values, so giving both appends two overrides.
const Switch kSwitches[] = {
    {"animate", kSettingAnimateColor, 1},
    {"no-animate", kSettingAnimateColor, 0},
    {"shift", kSettingShiftColor, 1},
    {"colorize", kSettingShiftColor, 0},
};

// Options that take a number for a setting.
struct Valued {
    const char* name;
    const char* setting;
};
const Valued kValued[] = {
    {"large", kSettingLargeCount},
    {"small", kSettingSmallCount},
    {"speed", kSettingSpeed},
    {"hue", kSettingHue},
};

// Options that take a path for a text setting; an empty path is the built-in animation.
const Valued kPaths[] = {
    {"large-file", kSettingLargeFile},
    {"small-file", kSettingSmallFile},
};

// "--name" or "-name" without its dashes; null for anything else.
const char* OptionName(const char* argument) {
    // "--large" and "-large" both give "large". A bare "-" or "--" gives an empty name, which
    // matches no table and ends as an unknown option.
    if (argument[0] != '-') {
        return nullptr;
    }
    return argument[1] == '-' ? argument + 2 : argument + 1;
}

// Accepts a whole decimal number that fits 32 bits and leaves *value untouched otherwise. "12x"
// fails because parsing stops at the x, and "" fails because no digit was read.
bool ParseInt32(const char* text, int32_t* value) {
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX) {
        return false;
    }
    *value = static_cast<int32_t>(parsed);
    return true;
}

// Starts from a fresh result, so ok stays false and options gathered before the error are dropped.
ParsedCommandLine Failed(std::string error) {
    ParsedCommandLine result;
    result.error = std::move(error);
    return result;
}

}  // namespace

bool ParseWindowId(const char* text, unsigned long* id) {
    // A leading sign is refused because strtoul would accept "-1" and wrap it to a huge value.
    // Null is refused too, which lets the caller pass on a missing value unchecked.
    if (text == nullptr || text[0] == '\0' || text[0] == '-' || text[0] == '+') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    // Base 0 lets the prefix choose: "0x10" is 16, "16" is 16, and a leading 0 alone means octal,
    // so "010" is 8.
    const unsigned long parsed = std::strtoul(text, &end, 0);
    // The daemon's environment value may end in white space.
    while (*end == ' ' || *end == '\t' || *end == '\n') {
        ++end;
    }
    // Text of blanks only gets past the end == text test, since the loop above has moved end, but
    // its parsed value of 0 still rejects it. The upper bound matters where unsigned long has 64
    // bits.
    if (errno != 0 || end == text || *end != '\0' || parsed == 0 || parsed > 0xFFFFFFFFul) {
        return false;
    }
    *id = parsed;
    return true;
}

ParsedCommandLine ParseHackCommandLine(int argc, const char* const* argv) {
    ParsedCommandLine result;
    for (int i = 1; i < argc; ++i) {
        const char* name = OptionName(argv[i]);
        if (name == nullptr) {
            return Failed(std::string("unexpected argument '") + argv[i] + "'");
        }
        bool known = false;
        // A mode does not end the parse: "--help --bogus" still fails on the second argument, and
        // of several modes the last one stands.
        for (const Flag& flag : kModes) {
            if (std::strcmp(name, flag.name) == 0) {
                result.options.mode = flag.mode;
                // Once cleared, this stays false: "--root --window" ends in Window mode but still
                // without the stored settings.
                result.options.storedSettings =
                    result.options.storedSettings && flag.mode != HackMode::Root;
                known = true;
            }
        }
        for (const Switch& option : kSwitches) {
            if (std::strcmp(name, option.name) == 0) {
                result.options.overrides.emplace_back(option.setting, option.value);
                known = true;
            }
        }
        if (std::strcmp(name, "fps") == 0) {
            result.options.showFps = true;
            known = true;
        }
        if (known) {
            continue;
        }
        // Null when the option is the last argument. The next argument is taken as the value even
        // if it starts with a dash, so "--speed -5" yields -5, while "--large --small" fails with
        // '--small' as the bad number.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (std::strcmp(name, "window-id") == 0) {
            if (!ParseWindowId(value, &result.options.windowId)) {
                return Failed(std::string("--window-id needs a window id, not '") +
                              (value ? value : "") + "'");
            }
            result.options.mode = HackMode::WindowId;
            // Steps over the value, which would otherwise be read as the next option.
            ++i;
            continue;
        }
        if (std::strcmp(name, "scale") == 0) {
            // The exact comparison refuses "02" or "2x", so the value is one digit and subtracting
            // '0' gives the number: '2' becomes 2.
            if (value == nullptr ||
                (std::strcmp(value, "1") != 0 && std::strcmp(value, "2") != 0)) {
                return Failed(std::string("--scale needs 1 or 2, not '") + (value ? value : "") +
                              "'");
            }
            result.options.scale = value[0] - '0';
            ++i;
            continue;
        }
        for (const Valued& option : kValued) {
            if (std::strcmp(name, option.name) == 0) {
                int32_t number = 0;
                if (value == nullptr || !ParseInt32(value, &number)) {
                    return Failed(std::string("--") + option.name + " needs a number, not '" +
                                  (value ? value : "") + "'");
                }
                // Only the 32-bit range has been checked at this point; "--large 99" is passed on
                // as 99. These entries share one list with the switches, which keeps the order of
                // the command line across both kinds.
                result.options.overrides.emplace_back(option.setting, number);
                known = true;
                ++i;
                break;
            }
        }
        for (const Valued& option : kPaths) {
            // The known test skips this table once a number option has matched, and stops further
            // matches after a path has been taken.
            if (!known && std::strcmp(name, option.name) == 0) {
                // Only a missing argument is an error. An empty one is stored as it is, since it
                // selects the built-in animation.
                if (value == nullptr) {
                    return Failed(std::string("--") + option.name + " needs a file");
                }
                result.options.textOverrides.emplace_back(option.setting, value);
                known = true;
                ++i;
            }
        }
        if (!known) {
            return Failed(std::string("unknown option '") + argv[i] + "'");
        }
    }
    // Reached only when every argument was accepted; with no arguments the defaults come back with
    // ok set.
    result.ok = true;
    return result;
}

const char* HackUsage() {
    return "usage: orrelin [--window | --root | --window-id ID | --fullscreen | --settings]\n"
           "               [--fps] [--large N] [--small N] [--speed N] [--animate | --no-animate]\n"
           "               [--shift | --colorize] [--hue N] [--scale 1|2]\n"
           "               [--large-file PATH] [--small-file PATH]\n"
           "       orrelin --help | --version\n";
}

const char* HackHelp() {
    // Static because the function returns a pointer into this string: it is built on the first
    // call and lives until the program ends. The usage text is put in front, so the synopsis is
    // kept in one place.
    static const std::string help =
        std::string(HackUsage()) +
        "\n"
        "  --window          an own window the size of the screen (the default)\n"
        "  --root            the daemon's window ($XSCREENSAVER_WINDOW), else the root window;\n"
        "                    such a run shows its options and the defaults, never the stored\n"
        "                    settings, and stores nothing\n"
        "  --window-id ID    another program's window (0x... or decimal)\n"
        "  --fullscreen      an own full-screen window that exits on a key, a button or a\n"
        "                    50-pixel move\n"
        "  --settings        prints where the settings live and the values a run uses\n"
        "  --fps             steps per second and the CPU share, bottom left\n"
        "  --large N         large sprites, 0 to 10 (default 3)\n"
        "  --small N         small sprites, 0 to 30 (default 5), at most 30 minus the large\n"
        "  --speed N         pixels per step, at least 1 (default 1)\n"
        "  --animate, --no-animate\n"
        "                    turn the hue animation on or off (default off)\n"
        "  --shift, --colorize\n"
        "                    shift the pictures' hues, or paint them in one hue (default shift)\n"
        "  --hue N           the hue, 0 to 255 (default 0)\n"
        "  --scale 1|2       the sprites at their own size or at twice it (default: 2 where\n"
        "                    the screen's shorter side has 1800 pixels or more, or Xft.dpi is\n"
        "                    168 or more; else 1)\n"
        "  --large-file PATH, --small-file PATH\n"
        "                    the large or small sprites show this animation or picture (GIF,\n"
        "                    FLI/FLC, AVI, BMP, PCX, DCX) instead of the built-in one; an empty\n"
        "                    PATH is the built-in one, and so is a file that cannot be read\n"
        "  --help, -h        this text\n"
        "  --version         the program's version\n"
        "\n"
        "Options may start with one dash or two. Those that set a value apply to this run only;\n"
        "the stored settings stay as they are.\n";
    return help.c_str();
}
