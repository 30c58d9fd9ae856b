// orrelin-wav-player FILE: plays a WAVE file with the framework's player through the Linux
// wave output (SDL's audio subsystem), then exits. `orrelin-tool play` runs it: the tool
// itself runs on the headless backend, whose wave device only records.
#include <cstdio>

#include "audio/wav.h"
#include "platform/platform.h"
#include "platform/x11/x11.h"

namespace {

constexpr int kPollMilliseconds = 10;

int Play(const char* path) {
    windowModule = platform::ProgramModule();
    mAudioWAV player;
    // orrelin-tool has read the sound and found it playable before it ran this program, so
    // what is left to fail is the output itself; it is said in the tool's words.
    if (!player.OpenFile(path) || player.ReadSoundHeader(0) != 1 || player.Play(0, 1) != 1) {
        std::fprintf(stderr,
                     "orrelin-tool play: cannot play '%s': the sound output did not take it\n",
                     path);
        return 1;
    }
    // The device's notices refill the ring; playback ends when the player closes the device.
    while (player.deviceInfo->playing) {
        platform::Message message{};
        if (platform::PeekWindowMessage(&message, nullptr, true)) {
            platform::DispatchWindowMessage(&message);
        } else {
            x11::WaitForEvents(kPollMilliseconds);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orrelin-wav-player FILE.wav\n");
        return 2;
    }
    const int status = Play(argv[1]);
    x11::Disconnect();
    return status;
}
