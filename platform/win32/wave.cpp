// Wave output over the multimedia services, with notices posted to a window.
#include "platform/win32/handles.h"

#include <mmsystem.h>

#include <cstddef>
#include <cstring>

namespace platform {

using win32::ToWindow;

namespace {

// ToHeader only casts, so the system reads and updates the caller's own WaveHeader in place. A
// difference in size or field offset would make both sides use the wrong fields, hence these
// build-time checks.
static_assert(sizeof(WaveHeader) == sizeof(WAVEHDR), "WaveHeader is the system's header");
static_assert(offsetof(WaveHeader, data) == offsetof(WAVEHDR, lpData), "header layout");
static_assert(offsetof(WaveHeader, bufferLength) == offsetof(WAVEHDR, dwBufferLength),
              "header layout");
static_assert(offsetof(WaveHeader, user) == offsetof(WAVEHDR, dwUser), "header layout");
static_assert(offsetof(WaveHeader, flags) == offsetof(WAVEHDR, dwFlags), "header layout");
static_assert(offsetof(WaveHeader, next) == offsetof(WAVEHDR, lpNext), "header layout");
// The system posts these notices straight to the window with its own numbers, and nothing here
// translates them.
static_assert(kMsgWaveDone == MM_WOM_DONE && kMsgWaveOpen == MM_WOM_OPEN &&
                  kMsgWaveClose == MM_WOM_CLOSE,
              "notice numbers");
static_assert(kWaveHeaderDone == WHDR_DONE && kWaveHeaderPrepared == WHDR_PREPARED &&
                  kWaveHeaderInQueue == WHDR_INQUEUE,
              "header flags");
static_assert(kWaveCapsVolume == WAVECAPS_VOLUME && kWaveCapsLRVolume == WAVECAPS_LRVOLUME,
              "capability bits");
static_assert(kWaveFormat1M08 == WAVE_FORMAT_1M08 && kWaveFormat4S16 == WAVE_FORMAT_4S16,
              "format bits");

HWAVEOUT ToWave(WaveOut* device) {
    return reinterpret_cast<HWAVEOUT>(device);
}
WAVEHDR* ToHeader(WaveHeader* header) {
    return reinterpret_cast<WAVEHDR*>(header);
}
// The volume calls take a device number in place of an open handle.
HWAVEOUT DeviceNumber(int32_t deviceId) {
    // Going through UINT first keeps the upper half of a 64-bit value zero: -1, the wave mapper,
    // becomes 0xFFFFFFFF rather than a sign-extended all-ones pointer.
    return reinterpret_cast<HWAVEOUT>(static_cast<UINT_PTR>(static_cast<UINT>(deviceId)));
}

}  // namespace

uint32_t WaveOutDeviceCount() {
    return waveOutGetNumDevs();
}

bool GetWaveOutCaps(int32_t deviceId, WaveOutCaps* caps) {
    WAVEOUTCAPSA system = {};
    // The null test comes first, and caps is filled only after the query succeeds, so a failure
    // leaves it as it was.
    if (caps == nullptr || waveOutGetDevCapsA(static_cast<UINT_PTR>(static_cast<UINT>(deviceId)),
                                              &system, sizeof system) != MMSYSERR_NOERROR) {
        return false;
    }
    caps->formats = system.dwFormats;
    caps->support = system.dwSupport;
    caps->channels = system.wChannels;
    return true;
}

bool GetWaveOutVolume(int32_t deviceId, uint32_t* volume) {
    DWORD level = 0;
    if (volume == nullptr || waveOutGetVolume(DeviceNumber(deviceId), &level) != MMSYSERR_NOERROR) {
        return false;
    }
    *volume = level;
    return true;
}

bool SetWaveOutVolume(int32_t deviceId, uint32_t volume) {
    return waveOutSetVolume(DeviceNumber(deviceId), volume) == MMSYSERR_NOERROR;
}

// The system reads the extra-size word (and that many bytes) of any format but plain PCM, so
// a short block is completed in a copy whose extra size stays within what the block holds.
WaveOut* OpenWaveOut(int32_t deviceId, const void* format, uint32_t formatBytes, Window* notify) {
    constexpr uint32_t kBaseSize = sizeof(WAVEFORMATEX);  // 18
    // 18 + 65535 = 65553 bytes is the most a 16-bit extra size can describe; anything past that is
    // not copied.
    constexpr uint32_t kLargest = kBaseSize + 0xFFFF;
    // The fields before the extra-size word take 16 bytes, so a plain PCM block may end there.
    if (format == nullptr || formatBytes < 16) {
        return nullptr;
    }
    const uint32_t bytes = formatBytes < kLargest ? formatBytes : kLargest;
    alignas(WAVEFORMATEX) unsigned char copy[kLargest] = {};
    std::memcpy(copy, format, bytes);
    auto* header = reinterpret_cast<WAVEFORMATEX*>(copy);
    const uint32_t extraRoom = bytes > kBaseSize ? bytes - kBaseSize : 0;
    // With 16 or 17 bytes the word is missing or half copied, so it is set to 0. A 20-byte block
    // that claims 22 extra bytes is cut to 2, while a 50-byte block that claims 32 keeps its 32.
    if (bytes < kBaseSize || header->cbSize > extraRoom) {
        header->cbSize = static_cast<WORD>(extraRoom);
    }
    HWAVEOUT device = nullptr;
    if (waveOutOpen(&device, static_cast<UINT>(deviceId), header,
                    reinterpret_cast<DWORD_PTR>(ToWindow(notify)), 0,
                    CALLBACK_WINDOW) != MMSYSERR_NOERROR) {
        return nullptr;
    }
    return reinterpret_cast<WaveOut*>(device);
}

// A header must be prepared before WriteWaveHeader, and it and its data must stay in place until
// the device has finished with them.
bool PrepareWaveHeader(WaveOut* device, WaveHeader* header) {
    return waveOutPrepareHeader(ToWave(device), ToHeader(header), sizeof(WAVEHDR)) ==
           MMSYSERR_NOERROR;
}

// Fails while the header is still queued; wait for its done notice or call ResetWaveOut first.
bool UnprepareWaveHeader(WaveOut* device, WaveHeader* header) {
    return waveOutUnprepareHeader(ToWave(device), ToHeader(header), sizeof(WAVEHDR)) ==
           MMSYSERR_NOERROR;
}

// Returns once the block is queued, not when it has played; the end shows as kWaveHeaderDone in
// the header's flags and as kMsgWaveDone at the window.
bool WriteWaveHeader(WaveOut* device, WaveHeader* header) {
    return waveOutWrite(ToWave(device), ToHeader(header), sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
}

bool PauseWaveOut(WaveOut* device) {
    return waveOutPause(ToWave(device)) == MMSYSERR_NOERROR;
}

bool RestartWaveOut(WaveOut* device) {
    return waveOutRestart(ToWave(device)) == MMSYSERR_NOERROR;
}

// Stops playback and hands every queued header back as done, which lets them be unprepared and the
// device closed.
bool ResetWaveOut(WaveOut* device) {
    return waveOutReset(ToWave(device)) == MMSYSERR_NOERROR;
}

// Fails while blocks are still queued, and the device then stays open.
bool CloseWaveOut(WaveOut* device) {
    return waveOutClose(ToWave(device)) == MMSYSERR_NOERROR;
}

}  // namespace platform
