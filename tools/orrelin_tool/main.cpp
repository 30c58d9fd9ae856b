// orrelin-tool: the framework's command-line tool for users and developers. It runs on the
// headless backend, so everything it computes is deterministic.
#include <cstdio>
#include <cstring>

#include "tools/orrelin_tool/commands.h"

namespace {

// One row per command, used both by the lookup in main and by PrintUsage, so a new row is enough
// to make a command callable and listed. The rows' order is the order of the listing.
const ToolCommand kCommands[] = {
    {"motion", RunMotion,
     "motion --width W --height H --large N --small M --speed S --seed SEED --steps K"},
    {"render", RunRender,
     "render --width W --height H --steps K --seed S [--large N] [--small M] [--speed V]\n"
     "      [--animate 0|1] [--shift 0|1] [--hue H] [--window-width WW --window-height WH]\n"
     "      [--palette8] [--trace] OUT.png"},
    {"info", RunInfo, "info FILE"},
    {"frames", RunFrames, "frames FILE OUTDIR [--first N] [--count K]"},
    {"stage", RunStage, "stage FILE --width W --height H [--sprites N] [--steps K] OUT.png"},
    {"play", RunPlay, "play FILE.wav"},
};

int PrintUsage(FILE* out) {
    std::fprintf(out, "usage: orrelin-tool COMMAND [arguments]\n\ncommands:\n");
    for (const ToolCommand& command : kCommands) {
        std::fprintf(out, "  orrelin-tool %s\n", command.usage);
    }
    std::fprintf(out,
                 "\n'orrelin-tool COMMAND --help' explains a command; 'orrelin-tool --version'\n"
                 "prints the version.\n");
    // The stream tells the two uses apart: help that was asked for goes to stdout and succeeds,
    // while usage shown after a mistake goes to stderr and gives 2, the status for bad arguments.
    return out == stdout ? 0 : 2;
}

bool Is(const char* word, const char* a, const char* b) {
    return std::strcmp(word, a) == 0 || std::strcmp(word, b) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "orrelin-tool: missing the command: give one of the commands below\n");
        return PrintUsage(stderr);
    }
    if (Is(argv[1], "--help", "-h") || std::strcmp(argv[1], "help") == 0) {
        return PrintUsage(stdout);
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("orrelin-tool %s\n", ORRELIN_VERSION_TEXT);
        return 0;
    }
    // Names are compared exactly, including letter case.
    for (const ToolCommand& command : kCommands) {
        if (std::strcmp(argv[1], command.name) == 0) {
            // The program and command names are dropped. For "orrelin-tool info a.bmp" argc is 3
            // and the command receives just "a.bmp"; with argc 2 the range is empty, which is
            // valid because the check at the top ensures at least two entries.
            return command.run(Arguments(argv + 2, argv + argc));
        }
    }
    std::fprintf(stderr, "orrelin-tool: unknown command '%s': give one of the commands below\n",
                 argv[1]);
    return PrintUsage(stderr);
}
