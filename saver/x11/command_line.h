// The Linux program's command line: the conventions of an X screen-saver hack (--root,
// --window, --window-id, --fps) plus options that override the stored settings for one run.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum class HackMode {
    Window,      // an own window (the default)
    Root,        // the daemon's window ($XSCREENSAVER_WINDOW) or the root window
    WindowId,    // a window another program made
    FullScreen,  // an own full-screen window that ends on input
    Settings,    // prints the settings
    Help,        // prints the synopsis and the options
    Version,
};

struct HackOptions {
    HackMode mode = HackMode::Window;
    unsigned long windowId = 0;
    bool showFps = false;
    // The stage scale (--scale 1 or 2); 0 chooses it from the screen, as the saver does.
    int scale = 0;
    // False once --root is given, as the daemon and its settings program run the hack: such a
    // run shows what its options say and the defaults for the rest, and the settings file is
    // neither read nor written.
    bool storedSettings = true;
    // Setting name and value, in the order given; a later one wins.
    std::vector<std::pair<const char*, int32_t>> overrides;
    // Text settings (the sprite files) likewise.
    std::vector<std::pair<const char*, std::string>> textOverrides;
};

struct ParsedCommandLine {
    bool ok = false;
    HackOptions options;
    std::string error;  // when not ok
};

// argv[0] is the program name. Options may start with one dash or two.
ParsedCommandLine ParseHackCommandLine(int argc, const char* const* argv);
// A window id as the daemon writes it ("0x1a00004") or in decimal; false for anything else,
// including 0.
bool ParseWindowId(const char* text, unsigned long* id);
// The synopsis, printed after a command-line error.
const char* HackUsage();
// The synopsis and what each option does (--help).
const char* HackHelp();
