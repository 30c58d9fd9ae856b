// orrelin-tool play: what the command checks before the Linux player takes over, with its
// output and diagnostics streams for tests.
#pragma once

#include <cstdio>
#include <string>

#include "tools/orrelin_tool/commands.h"

// The outcome of the check: play names the file to hand to the player; otherwise the command
// ends with status (0 after --help; 1 or 2 after a message in the tool's words).
struct PlayCheck {
    bool play = false;
    int status = 0;
    std::string path;
};

// Reads the arguments and the sound with the framework's player on the headless backend, whose
// device takes what the Linux one takes (8 or 16-bit PCM, one or two channels), and says on err
// why a sound cannot be played.
PlayCheck CheckPlayTo(const Arguments& arguments, std::FILE* out, std::FILE* err);
