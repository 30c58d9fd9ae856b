// play FILE.wav: plays through the Linux wave output. The tool runs on the headless backend,
// so the playing is left to orrelin-wav-player, built beside the tool on the Linux backend.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "tools/orrelin_tool/commands.h"

namespace {

// The directory of the running program, with its final slash; empty when unknown.
std::string ProgramDirectory() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return "";
    }
    const std::string program(path, static_cast<size_t>(n));
    return program.substr(0, program.rfind('/') + 1);
}

}  // namespace

int RunPlay(const Arguments& arguments) {
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: orrelin-tool play FILE.wav\n");
        return 2;
    }
    const std::string player = ProgramDirectory() + "orrelin-wav-player";
    execl(player.c_str(), player.c_str(), arguments[0].c_str(), static_cast<char*>(nullptr));
    std::fprintf(stderr, "orrelin-tool: cannot run %s\n", player.c_str());
    return 1;
}
