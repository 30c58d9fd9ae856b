// The render subcommand with its output and diagnostics streams, so tests can read both.
#pragma once

#include <cstdio>

#include "platform/platform.h"
#include "tools/orrelin_tool/commands.h"

// With module null the backend is reset and the program's own animations are used; a test
// may instead prepare the backend itself and pass the module that holds the animations.
int RunRenderTo(const Arguments& arguments, std::FILE* out, std::FILE* err,
                platform::Module* module = nullptr);
