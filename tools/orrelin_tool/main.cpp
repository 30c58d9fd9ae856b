// orrelin-tool: the framework's command-line tool for users and developers. It runs on the
// headless backend, so everything it computes is deterministic.
#include <cstdio>
#include <cstring>

#include "tools/orrelin_tool/commands.h"

namespace {

const ToolCommand kCommands[] = {
    {"motion", RunMotion,
     "motion --width W --height H --large N --small M --speed S --seed SEED --steps K"},
    {"render", RunRender,
     "render --width W --height H --steps K --seed S [--large N] [--small M] [--speed V]\n"
     "      [--animate 0|1] [--shift 0|1] [--hue H] [--window-width WW --window-height WH]\n"
     "      [--palette8] [--trace] OUT.png"},
    {"info", RunInfo, "info FILE"},
    {"frames", RunFrames, "frames FILE OUTDIR [--first N] [--count K]"},
    {"stage", RunStage, "stage FILE --width W --height H --sprites N --steps K OUT.png"},
    {"play", RunPlay, "play FILE.wav"},
};

int PrintUsage(FILE* out) {
    std::fprintf(out, "usage: orrelin-tool COMMAND [arguments]\n\ncommands:\n");
    for (const ToolCommand& command : kCommands) {
        std::fprintf(out, "  orrelin-tool %s\n", command.usage);
    }
    return out == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return PrintUsage(stderr);
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0) {
        return PrintUsage(stdout);
    }
    for (const ToolCommand& command : kCommands) {
        if (std::strcmp(argv[1], command.name) == 0) {
            return command.run(Arguments(argv + 2, argv + argc));
        }
    }
    std::fprintf(stderr, "orrelin-tool: unknown command '%s'\n", argv[1]);
    return PrintUsage(stderr);
}
