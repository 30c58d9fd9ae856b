// Linux backend: wave output on SDL's audio subsystem (nothing else of SDL is started). A
// written buffer's samples are queued to the device at once; the buffer counts as played,
// and its notice is posted, when the device has taken all of its bytes from the queue. The
// message pump polls for that, so notices arrive on the main loop as on the system.
#include <SDL.h>

#include <deque>

#include "platform/x11/internal.h"

namespace platform {

struct WaveOut {
    SDL_AudioDeviceID id = 0;
    Window* notify = nullptr;
    uint64_t queuedBytes = 0;  // ever queued to the device
    struct Pending {
        WaveHeader* header;
        uint64_t endsAt;  // queuedBytes once this buffer is in
    };
    std::deque<Pending> pending;
    bool started = false;
    bool paused = false;
};

}  // namespace platform

namespace x11 {
namespace {

std::deque<platform::WaveOut*>& Devices() {
    static std::deque<platform::WaveOut*> devices;
    return devices;
}

bool AudioStarted() {
    static bool started = false;
    if (!started) {
        started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    }
    return started;
}

void Notify(platform::WaveOut* device, uint32_t message, platform::WaveHeader* header) {
    platform::PostWindowMessage(device->notify, message, reinterpret_cast<uintptr_t>(device),
                                reinterpret_cast<intptr_t>(header));
}

void HandBack(platform::WaveOut* device, platform::WaveHeader* header) {
    header->flags = (header->flags & ~platform::kWaveHeaderInQueue) | platform::kWaveHeaderDone;
    Notify(device, platform::kMsgWaveDone, header);
}

uint16_t Load16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Load32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

// 8 or 16-bit PCM of one or two channels: what the framework plays.
bool ReadPcmFormat(const void* format, uint32_t formatBytes, SDL_AudioSpec* spec) {
    if (format == nullptr || formatBytes < 16) {
        return false;
    }
    const auto* f = static_cast<const uint8_t*>(format);
    const uint16_t tag = Load16(f);
    const uint16_t channels = Load16(f + 2);
    const uint32_t rate = Load32(f + 4);
    const uint16_t bits = Load16(f + 14);
    if (tag != platform::kWaveFormatPcm || (channels != 1 && channels != 2) || rate == 0 ||
        rate > 192000 || (bits != 8 && bits != 16)) {
        return false;
    }
    SDL_zerop(spec);
    spec->freq = static_cast<int>(rate);
    spec->format = bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    spec->channels = static_cast<Uint8>(channels);
    spec->samples = 2048;
    return true;
}

}  // namespace

void PollWave() {
    for (platform::WaveOut* device : Devices()) {
        const uint64_t played = device->queuedBytes - SDL_GetQueuedAudioSize(device->id);
        while (!device->pending.empty() && device->pending.front().endsAt <= played) {
            platform::WaveHeader* header = device->pending.front().header;
            device->pending.pop_front();
            HandBack(device, header);
        }
    }
}

void ShutdownWave() {
    for (platform::WaveOut* device : Devices()) {
        SDL_CloseAudioDevice(device->id);
        delete device;
    }
    Devices().clear();
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

}  // namespace x11

namespace platform {

uint32_t WaveOutDeviceCount() {
    // The default device is the one SDL plays to.
    return x11::AudioStarted() ? 1 : 0;
}

bool GetWaveOutCaps(int32_t deviceId, WaveOutCaps* caps) {
    if (caps == nullptr || (deviceId != kWaveMapper && deviceId != 0) || !x11::AudioStarted()) {
        return false;
    }
    // SDL converts any PCM it is given; it has no device volume.
    *caps = WaveOutCaps{0x0FFF, 0, 2};
    return true;
}

bool GetWaveOutVolume(int32_t, uint32_t*) {
    return false;
}
bool SetWaveOutVolume(int32_t, uint32_t) {
    return false;
}

WaveOut* OpenWaveOut(int32_t deviceId, const void* format, uint32_t formatBytes, Window* notify) {
    SDL_AudioSpec wanted;
    if ((deviceId != kWaveMapper && deviceId != 0) ||
        !x11::ReadPcmFormat(format, formatBytes, &wanted) || !x11::AudioStarted()) {
        return nullptr;
    }
    // No changes allowed: SDL converts for the hardware, the samples reach it unchanged.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (id == 0) {
        return nullptr;
    }
    auto* device = new WaveOut();
    device->id = id;
    device->notify = notify;
    x11::Devices().push_back(device);
    x11::Notify(device, kMsgWaveOpen, nullptr);
    return device;
}

bool PrepareWaveHeader(WaveOut* device, WaveHeader* header) {
    if (device == nullptr || header == nullptr) {
        return false;
    }
    header->flags |= kWaveHeaderPrepared;
    return true;
}

bool UnprepareWaveHeader(WaveOut* device, WaveHeader* header) {
    if (device == nullptr || header == nullptr || (header->flags & kWaveHeaderInQueue)) {
        return false;
    }
    header->flags &= ~kWaveHeaderPrepared;
    return true;
}

bool WriteWaveHeader(WaveOut* device, WaveHeader* header) {
    if (device == nullptr || header == nullptr || !(header->flags & kWaveHeaderPrepared) ||
        SDL_QueueAudio(device->id, header->data, header->bufferLength) != 0) {
        return false;
    }
    header->flags = (header->flags & ~kWaveHeaderDone) | kWaveHeaderInQueue;
    device->queuedBytes += header->bufferLength;
    device->pending.push_back({header, device->queuedBytes});
    if (!device->started && !device->paused) {
        SDL_PauseAudioDevice(device->id, 0);  // devices open paused; the first write starts it
        device->started = true;
    }
    return true;
}

bool PauseWaveOut(WaveOut* device) {
    if (device == nullptr) {
        return false;
    }
    SDL_PauseAudioDevice(device->id, 1);
    device->paused = true;
    return true;
}

bool RestartWaveOut(WaveOut* device) {
    if (device == nullptr) {
        return false;
    }
    SDL_PauseAudioDevice(device->id, 0);
    device->paused = false;
    device->started = true;
    return true;
}

bool ResetWaveOut(WaveOut* device) {
    if (device == nullptr) {
        return false;
    }
    SDL_ClearQueuedAudio(device->id);
    device->queuedBytes = 0;
    while (!device->pending.empty()) {
        WaveHeader* header = device->pending.front().header;
        device->pending.pop_front();
        x11::HandBack(device, header);
    }
    return true;
}

bool CloseWaveOut(WaveOut* device) {
    if (device == nullptr || !device->pending.empty()) {
        return false;
    }
    auto& devices = x11::Devices();
    for (auto it = devices.begin(); it != devices.end(); ++it) {
        if (*it == device) {
            devices.erase(it);
            break;
        }
    }
    SDL_CloseAudioDevice(device->id);
    x11::Notify(device, kMsgWaveClose, nullptr);
    delete device;
    return true;
}

}  // namespace platform
