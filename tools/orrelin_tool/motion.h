// The motion subcommand with its output and diagnostics streams, so tests can read both.
#pragma once

#include <cstdio>

#include "tools/orrelin_tool/commands.h"

int RunMotionTo(const Arguments& arguments, std::FILE* out, std::FILE* err);
