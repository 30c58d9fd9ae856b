// Subcommands of orrelin-tool. Each takes the arguments after its name and returns the
// process exit code (0 success, 1 failure, 2 usage error).
#pragma once

#include <string>
#include <vector>

using Arguments = std::vector<std::string>;

struct ToolCommand {
    const char* name;
    int (*run)(const Arguments& arguments);
    const char* usage;
};

// The table lives in main.cpp; each command is implemented in its own file.
int RunMotion(const Arguments& arguments);
int RunRender(const Arguments& arguments);
int RunInfo(const Arguments& arguments);
int RunFrames(const Arguments& arguments);
int RunStage(const Arguments& arguments);
int RunPlay(const Arguments& arguments);
