// orrelin-tool play FILE.wav: plays a sound through the Linux wave output. The tool runs on the
// headless backend: it reads the sound there first, so that every refusal is one line in the
// tool's words, then leaves the playing to orrelin-wav-player, built beside the tool on the
// Linux backend.
#include "tools/orrelin_tool/play.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/wav.h"
#include "core/bounded_reader.h"
#include "platform/headless/headless.h"
#include "tools/orrelin_tool/arguments.h"
#include "tools/orrelin_tool/image_file.h"

namespace {

// Tries a sound on the headless backend and, if it is accepted, replaces the process with the
// separate player program. CheckPlayTo does the trial: it opens the file, reads the header, plays
// and stops, and turns the first refusal into a message and a status. RunPlay looks at its result
// and either returns that status or starts the player with the checked path. Keeping the two apart
// lets the check run without the process being replaced.
const char kUsage[] = "usage: orrelin-tool play FILE.wav\n";

const char kHelp[] =
    "\n"
    "Plays a RIFF WAVE file (or a raw sample stream, whose first 16 bytes are its format) once\n"
    "with the framework's sound player through SDL's audio output, and exits when it has\n"
    "played. The output plays PCM of 8 or 16 bits in one or two channels, the extensible\n"
    "record of such samples included.\n"
    "\n"
    "Exit status 0 when the sound played; 1 when the file cannot be read or played; 2 for bad\n"
    "arguments.\n";

// The directory of the running program, with its final slash; empty when unknown.
std::string ProgramDirectory() {
    char path[PATH_MAX];
    // readlink adds no terminating zero, so the string below is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return "";
    }
    const std::string program(path, static_cast<size_t>(n));
    // The slash is kept: "/opt/bin/orrelin-tool" has its last one at 8, so 9 characters remain,
    // "/opt/bin/". Without any slash, npos + 1 wraps to 0 and the result is empty.
    return program.substr(0, program.rfind('/') + 1);
}

// The format the device was offered, in words.
std::string FormatText(const mAudioWAV& player) {
    // The format bytes may be absent, in which case the tag is printed as 0x0000.
    const uint8_t* format = player.format;
    char text[120];
    std::snprintf(text, sizeof text, "%u-bit %u-channel %u Hz samples (format tag 0x%04X)",
                  player.audioFormat->bitsPerSample, player.audioFormat->channels,
                  player.audioFormat->sampleRate, format != nullptr ? LoadLE16(format) : 0u);
    return text;
}

// Why Play refused a sound whose header was read.
std::string PlayRefusal(const mAudioWAV& player) {
    // A data offset of 0 means the file was taken as a raw stream, so the message says that first;
    // otherwise a file of another kind would only be blamed for odd sample values.
    const std::string raw =
        player.dataOffset == 0 ? "not a RIFF WAVE file, and as a raw stream its " : "its ";
    // Empty data is tested first, because its format may be perfectly playable and naming it would
    // mislead.
    if (player.audioFormat->dataBytes == 0) {
        return raw + "data holds no samples";
    }
    return raw + FormatText(player) +
           " are not what the output plays (PCM of 8 or 16 bits, 1 or 2 channels)";
}

}  // namespace

// The result's play flag is set only at the very end, after each check has passed; on the other
// paths status is what the command returns.
PlayCheck CheckPlayTo(const Arguments& arguments, std::FILE* out, std::FILE* err) {
    PlayCheck check;
    if (AsksForHelp(arguments)) {
        std::fprintf(out, "%s%s", kUsage, kHelp);
        return check;
    }
    const CommandReport report("play", kUsage, err);
    std::vector<std::string> positional;
    if (!ParseOptions(arguments, {nullptr, 0, nullptr, 0, nullptr, 0}, &positional, report,
                      &check.status)) {
        return check;
    }
    if (positional.size() != 1) {
        check.status = report.UsageError(
            positional.empty() ? "missing the file" : "too many arguments", "give one FILE.wav");
        return check;
    }
    const std::string& path = positional[0];
    const std::string what = "cannot play '" + path + "'";
    // Checking this before the player opens the file gives the system's own reason, such as a
    // missing file or a folder.
    if (!CanReadFile(path, what, report)) {
        check.status = 1;
        return check;
    }
    headless::Reset();
    windowModule = platform::ProgramModule();
    mAudioWAV player;
    if (!player.OpenFile(path.c_str())) {
        const std::string reasons = TakeReportReasons(path);
        check.status = report.Failure(what, reasons.empty() ? "it cannot be opened" : reasons);
        return check;
    }
    if (player.ReadSoundHeader(0) != 1) {
        const std::string reasons = TakeReportReasons(path);
        check.status = report.Failure(
            what, !reasons.empty() ? reasons
                                   : "its RIFF WAVE form has no \"fmt \" chunk followed by a "
                                     "\"data\" chunk");
        return check;
    }
    // This is a trial on the headless backend, so nothing is heard; it shows whether the format is
    // accepted. The player is stopped before the reports are collected, so that any made while
    // stopping are included.
    const bool played = player.Play(0, 1) == 1;
    player.Stop();
    const ReportReasons said = TakeReportsBySeverity(path);
    // A reported error refuses the sound even when Play returned 1. PlayRefusal supplies the
    // reason only when Play failed without reporting an error.
    if (!played || !said.errors.empty()) {
        check.status =
            report.Failure(what, !said.errors.empty() ? said.errors : PlayRefusal(player));
        return check;
    }
    if (!said.warnings.empty()) {
        report.Warning("'" + path + "'", said.warnings);
    }
    check.play = true;
    check.path = path;
    return check;
}

int RunPlay(const Arguments& arguments) {
    const PlayCheck check = CheckPlayTo(arguments, stdout, stderr);
    if (!check.play) {
        return check.status;
    }
    // A successful execl discards this process's memory, including unwritten stream buffers, so
    // pending warnings are flushed first.
    std::fflush(stderr);
    const std::string player = ProgramDirectory() + "orrelin-wav-player";
    // On success this does not return, and the player's exit code becomes the command's. The path
    // is passed twice, as the program to run and as its own first argument. The closing null is
    // cast because a variadic call does not convert it to a pointer by itself.
    execl(player.c_str(), player.c_str(), check.path.c_str(), static_cast<char*>(nullptr));
    std::fprintf(stderr, "orrelin-tool play: cannot run '%s': %s\n", player.c_str(),
                 std::strerror(errno));
    return 1;
}
