// The Linux program: runs the scene in the window its command line names and ends cleanly
// on SIGTERM or SIGINT (the daemon's way of stopping a hack), releasing the shared memory;
// a server that no longer answers gets two seconds, a second signal ends it at once.
// Under the daemon the hack never exits on input; only --fullscreen follows the saver's
// rules (a key, a button, a pointer move of more than 50 pixels).
#pragma once

#include "saver/x11/command_line.h"

constexpr char kHackWindowClass[] = "Orrelin";
constexpr int kExitMoveThreshold = 50;  // pixels, horizontal plus vertical distance

// The program's entry: parses the command line, runs the mode, returns the exit code.
int HackMain(int argc, const char* const* argv);
// Runs a parsed command line.
int RunHack(const HackOptions& options);
