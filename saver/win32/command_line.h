// The screen-saver command line: where the arguments start, which mode they ask for, and the
// window number that follows the preview and password-change letters.
#pragma once

#include <cstdint>

enum class SaverMode {
    Settings,        // nothing on the line: the settings with no owner
    OwnedSettings,   // "c", or "c:" with a window number: the settings, owned by that window
    ChangePassword,  // "a" on a win9x system, with a window number
    Preview,         // "p" or "l", with a window number (not yet checked to be a window)
    FullScreen,      // "s"
    Invalid,         // anything else, or "a" where there is no screen-saver password
};

struct ModeChoice {
    SaverMode mode;
    uint32_t handle;  // the window number of Preview, ChangePassword and OwnedSettings; or 0
};

// The text after the program name and the blanks that follow it. A quoted name ends at its
// closing quote (stepping by characters of the system's multi-byte code page), an unquoted one
// at the first blank or control character.
const char* ProgramArguments(const char* commandLine);

// Decimal digits from the start of text, stopping at the first non-digit; no sign, no blanks.
// 0 when text starts with anything else.
uint32_t ParseHandle(const char* text);

// Only the first character that is not a space, "-" or "/" decides. The window number of "p",
// "l" and "a" follows the letter after blanks or after a colon ("/p 1234", "/p:1234"); that of
// "c" only after a colon ("/c:1234").
ModeChoice ChooseMode(const char* arguments, bool win9x);
