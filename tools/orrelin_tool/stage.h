// orrelin-tool stage: runs a stage of image sprites over one animation for a number of steps
// and writes what was presented to the window, with its output streams for tests.
#pragma once

#include <cstdio>

#include "tools/orrelin_tool/commands.h"

int RunStageTo(const Arguments& arguments, std::FILE* out, std::FILE* err);
