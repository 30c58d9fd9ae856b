// The WAV player over arbitrary bytes from a disk file: its header read as a WAVE form or a
// raw stream, then playback on the headless device driven by a mix of operations chosen by
// the input. Every playback must end cleanly: no window, device or block left behind.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "audio/wav.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/target_checks.h"
#include "platform/headless/headless.h"

namespace {

using fuzz::Check;

void Advance(uint32_t milliseconds) {
    headless::AdvanceClock(milliseconds);
    headless::PumpMessages(10000);
}

void Mix(mAudioWAV& player, fuzz::Mixer& mix) {
    for (int step = 0; step < 48; ++step) {
        const uint32_t r = mix.Next();
        switch (r % 10) {
            case 0:
            case 1:
                player.Play(static_cast<int>((r >> 8) % 3000), static_cast<int>((r >> 4) % 4) - 1);
                break;
            case 2:
                player.Pause();
                break;
            case 3:
                player.Stop();
                break;
            case 4:
                player.SeekSound(static_cast<int>((r >> 8) % 5000), static_cast<int>((r >> 4) % 4));
                break;
            case 5:
                player.SetTimeFormat(static_cast<int>((r >> 4) % 3));
                break;
            case 6:
                player.SetBuffering(static_cast<int>((r >> 8) % 200),
                                    static_cast<int>((r >> 4) % 5));
                break;
            case 7:
                player.SetVolume(static_cast<int>(r >> 16), static_cast<int>(r & 0xFFFF));
                break;
            default:
                Advance((r >> 4) % 400);
                break;
        }
        const AudioDeviceInfo& info = *player.deviceInfo;
        Check(info.playing || (player.device == nullptr && player.firstBuffer == nullptr));
        Check(!info.paused || info.playing);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    headless::Reset();
    const char* path = fuzz::WriteInputFile("wav", data, size);
    {
        auto player = std::make_unique<mAudioWAV>();
        if (player->OpenFile(path)) {
            const int rawHeaderBytes = size > 0 ? data[size - 1] % 40 : 0;
            player->ReadSoundHeader(rawHeaderBytes);
            fuzz::Mixer mix(data, size);
            Mix(*player, mix);
            // A pass of the whole data plays to its end (raw streams end at the file's end).
            player->Stop();
            player->SetTimeFormat(kTimeBytes);
            player->SeekSound(0, 0);
            if (player->Play(0, 1)) {
                for (int i = 0; i < 2000 && player->deviceInfo->playing; ++i) {
                    Advance(1000);
                }
            }
        }
    }
    Check(headless::LiveBlocks() == 0);
    Check(headless::LiveWindows() == 0);
    const headless::WaveActivity wave = headless::WaveState();
    Check(wave.opened == 0 && wave.prepared == 0);
    return 0;
}
