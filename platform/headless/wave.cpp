// Headless backend: a wave-output device that plays by the virtual clock and records what it
// played. Buffers are handed back in the order written, each when the clock has run for as
// long as its bytes last at the opened format's rate.
#include <deque>
#include <memory>
#include <set>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/headless/state.h"
#include "platform/platform.h"

namespace platform {

// Simulates wave output without sound. A caller opens a device, prepares headers and writes them
// to its queue; each advance of the virtual clock uses up queued bytes, records finished buffers
// and posts them back to the notify window. Handles are checked against the shared list of devices
// before use, and failures and device traits set by tests are read from the same store. A device
// must have an empty queue before it can be closed, so a caller resets it or lets it play out
// first.
struct WaveOut {
    Window* notify = nullptr;
    uint32_t bytesPerSecond = 0;
    bool open = true;
    bool paused = false;
    std::deque<WaveHeader*> queue;
    uint64_t headProgress = 0;  // of the first queued buffer, in bytes x 1000
    std::set<WaveHeader*> prepared;
};

}  // namespace platform

namespace headless {
namespace {

using platform::WaveHeader;
using platform::WaveOut;

// The highest sample rate, in samples per second, that PlayableRate accepts.
constexpr uint32_t kHighestRate = 192000;

struct WaveStore {
    WaveDeviceSetup setup;
    // Closed devices stay until Reset, so a stale handle never names a newer device.
    std::vector<std::unique_ptr<WaveOut>> devices;
    // Grows by whole buffers as they finish, across all devices, until cleared.
    std::vector<uint8_t> played;
    std::vector<uint8_t> openedFormat;
    // One level shared by all devices; SetWaveDevices replaces it with the setup's own.
    uint32_t volume = 0xFFFFFFFFu;
    bool failOpen = false;
    bool failPrepare = false;
    bool failPause = false;
    int writes = 0;
    int resets = 0;
};

WaveStore& Store() {
    static WaveStore store;
    return store;
}

// Compares addresses only and never reads through the argument, so a stale or foreign pointer
// gives null. A closed device gives null as well, which makes the calls after a close fail.
WaveOut* Live(WaveOut* device) {
    if (device == nullptr) {
        return nullptr;
    }
    for (const auto& d : Store().devices) {
        if (d.get() == device) {
            return d->open ? d.get() : nullptr;
        }
    }
    return nullptr;
}

bool KnownDevice(int32_t deviceId) {
    // The sign is tested before the cast, as a negative id would otherwise turn into a large
    // unsigned one. Callers that accept the mapper test for it separately.
    return deviceId >= 0 && static_cast<uint32_t>(deviceId) < Store().setup.deviceCount;
}

uint32_t Load16(const uint8_t* p) {
    // Built from single bytes, low byte first, so the format record needs no alignment: 44 AC in
    // hex gives 0xAC44, or 44100.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}
uint32_t Load32(const uint8_t* p) {
    return Load16(p) | Load16(p + 2) << 16;
}

// The bytes per second of a format the device plays, or 0 when it refuses it.
uint32_t PlayableRate(const uint8_t* format, uint32_t formatBytes) {
    // Sixteen bytes reach just past the bits field at offset 14, the last one read below.
    if (format == nullptr || formatBytes < 16) {
        return 0;
    }
    // Plain PCM only, as the Linux device takes it: the player hands extensible PCM on as
    // the plain record it is.
    if (Load16(format) != platform::kWaveFormatPcm) {
        return 0;
    }
    const uint32_t channels = Load16(format + 2);
    const uint32_t rate = Load32(format + 4);
    const uint32_t bits = Load16(format + 14);
    if (channels < 1 || channels > 2 || (bits != 8 && bits != 16) || rate < 1 ||
        rate > kHighestRate) {
        return 0;
    }
    // Worked out from the checked fields: 22050 samples in 2 channels of 16 bits make 88200 bytes
    // per second. An accepted format cannot give 0, so 0 is free to mean refusal.
    return rate * channels * (bits / 8);
}

void HandBack(WaveOut* device, WaveHeader* header) {
    // The prepared flag is left alone, so the caller may write the same header again without
    // preparing it anew.
    header->flags = (header->flags | platform::kWaveHeaderDone) & ~platform::kWaveHeaderInQueue;
    platform::PostWindowMessage(device->notify, platform::kMsgWaveDone,
                                reinterpret_cast<uintptr_t>(device),
                                reinterpret_cast<intptr_t>(header));
}

void Play(WaveOut* device, uint32_t milliseconds) {
    // Milliseconds times bytes per second gives bytes x 1000, which avoids a division and so loses
    // no fraction between small clock steps. The product is taken in 64 bits because it can exceed
    // 32.
    uint64_t budget = static_cast<uint64_t>(milliseconds) * device->bytesPerSecond;
    while (!device->queue.empty()) {
        WaveHeader* head = device->queue.front();
        // At 8000 bytes per second a 400-byte buffer needs 400000. A step of 30 ms adds 240000 and
        // leaves 160000; the next 30 ms finish it and carry 80000 over to the following buffer.
        // The length must not change while the header is queued, or this difference would be
        // wrong.
        const uint64_t need =
            static_cast<uint64_t>(head->bufferLength) * 1000 - device->headProgress;
        // An exact match counts as finished, and an empty buffer is done at the first step. Time
        // left over once the queue is empty is dropped, so later buffers start from zero.
        if (budget < need) {
            device->headProgress += budget;
            return;
        }
        budget -= need;
        device->headProgress = 0;
        device->queue.pop_front();
        // The bytes are read only now, when the buffer is finished, so the caller must keep the
        // data alive and unchanged until the header comes back.
        Store().played.insert(Store().played.end(), head->data, head->data + head->bufferLength);
        HandBack(device, head);
    }
}

}  // namespace

void ResetWave() {
    Store() = WaveStore();
}

void WaveClockAdvanced(uint32_t milliseconds) {
    for (const auto& device : Store().devices) {
        // A paused device takes no time at all, so its progress stays where it was until it is
        // restarted.
        if (device->open && !device->paused) {
            Play(device.get(), milliseconds);
        }
    }
}

void SetWaveDevices(const WaveDeviceSetup& setup) {
    Store().setup = setup;
    Store().volume = setup.volume;
}

const std::vector<uint8_t>& PlayedWave() {
    return Store().played;
}
void ClearPlayedWave() {
    Store().played.clear();
}
const std::vector<uint8_t>& OpenedWaveFormat() {
    return Store().openedFormat;
}
uint32_t WaveVolume() {
    return Store().volume;
}
void FailWaveOpen(bool fail) {
    Store().failOpen = fail;
}
void FailWavePrepare(bool fail) {
    Store().failPrepare = fail;
}
void FailWavePause(bool fail) {
    Store().failPause = fail;
}

WaveActivity WaveState() {
    WaveActivity activity;
    activity.writes = Store().writes;
    activity.resets = Store().resets;
    for (const auto& device : Store().devices) {
        // Counted for closed devices too, so a header that was still prepared at the close stays
        // visible to a test.
        activity.prepared += static_cast<int>(device->prepared.size());
        if (device->open) {
            activity.opened += 1;
            activity.queued += static_cast<int>(device->queue.size());
            activity.paused = activity.paused || device->paused;
        }
    }
    return activity;
}

}  // namespace headless

namespace platform {

using headless::Store;

uint32_t WaveOutDeviceCount() {
    return Store().setup.deviceCount;
}

bool GetWaveOutCaps(int32_t deviceId, WaveOutCaps* caps) {
    const headless::WaveDeviceSetup& setup = Store().setup;
    // The mapper stands for the devices as a whole: it answers only when there is at least one and
    // the setup lets it.
    const bool mapper = deviceId == kWaveMapper && setup.deviceCount > 0 && setup.mapperAnswers;
    if (caps == nullptr || !setup.capsAnswer || !(mapper || headless::KnownDevice(deviceId))) {
        return false;
    }
    caps->formats = setup.formats;
    caps->support = setup.support;
    // Matches PlayableRate, which takes one or two channels.
    caps->channels = 2;
    return true;
}

bool GetWaveOutVolume(int32_t deviceId, uint32_t* volume) {
    if (volume == nullptr || !headless::KnownDevice(deviceId) ||
        !(Store().setup.support & kWaveCapsVolume)) {
        return false;
    }
    *volume = Store().volume;
    return true;
}

// A device with one level keeps the low word only.
bool SetWaveOutVolume(int32_t deviceId, uint32_t volume) {
    const uint32_t support = Store().setup.support;
    if (!headless::KnownDevice(deviceId) || !(support & kWaveCapsVolume)) {
        return false;
    }
    // With volume support but no separate left and right levels, 0x80004000 is kept as 0x4000.
    Store().volume = (support & kWaveCapsLRVolume) ? volume : (volume & 0xFFFFu);
    return true;
}

WaveOut* OpenWaveOut(int32_t deviceId, const void* format, uint32_t formatBytes, Window* notify) {
    const auto* bytes = static_cast<const uint8_t*>(format);
    // Opening through the mapper needs just one device; the mapperAnswers setting affects only the
    // capability query.
    const bool known = (deviceId == kWaveMapper && Store().setup.deviceCount > 0) ||
                       headless::KnownDevice(deviceId);
    const uint32_t rate = headless::PlayableRate(bytes, formatBytes);
    if (!known || rate == 0 || Store().failOpen) {
        return nullptr;
    }
    auto device = std::make_unique<WaveOut>();
    device->notify = notify;
    device->bytesPerSecond = rate;
    WaveOut* opened = device.get();
    // The store owns the device from here on. The raw pointer taken before the move stays valid,
    // because growing the vector moves the owners and not the devices.
    Store().devices.push_back(std::move(device));
    Store().openedFormat.assign(bytes, bytes + formatBytes);
    PostWindowMessage(notify, kMsgWaveOpen, reinterpret_cast<uintptr_t>(opened), 0);
    return opened;
}

bool PrepareWaveHeader(WaveOut* device, WaveHeader* header) {
    WaveOut* live = headless::Live(device);
    if (live == nullptr || header == nullptr || header->data == nullptr || Store().failPrepare) {
        return false;
    }
    header->flags |= kWaveHeaderPrepared;
    // A set, so preparing the same header twice counts once and needs a single unprepare.
    live->prepared.insert(header);
    return true;
}

bool UnprepareWaveHeader(WaveOut* device, WaveHeader* header) {
    WaveOut* live = headless::Live(device);
    // A queued header is refused because the device still holds its pointer; it must first play
    // out or be reset.
    if (live == nullptr || header == nullptr || (header->flags & kWaveHeaderInQueue)) {
        return false;
    }
    header->flags &= ~kWaveHeaderPrepared;
    live->prepared.erase(header);
    return true;
}

bool WriteWaveHeader(WaveOut* device, WaveHeader* header) {
    WaveOut* live = headless::Live(device);
    // The header must be prepared and not already queued, so the same one cannot stand in the
    // queue twice.
    if (live == nullptr || header == nullptr || !(header->flags & kWaveHeaderPrepared) ||
        (header->flags & kWaveHeaderInQueue)) {
        return false;
    }
    // Clears done from an earlier round, so the flag again tells when this write has finished.
    header->flags = (header->flags & ~kWaveHeaderDone) | kWaveHeaderInQueue;
    live->queue.push_back(header);
    Store().writes += 1;
    return true;
}

bool PauseWaveOut(WaveOut* device) {
    WaveOut* live = headless::Live(device);
    if (live == nullptr || Store().failPause) {
        return false;
    }
    // Writing stays possible during a pause; the headers wait in the queue.
    live->paused = true;
    return true;
}

bool RestartWaveOut(WaveOut* device) {
    WaveOut* live = headless::Live(device);
    if (live == nullptr) {
        return false;
    }
    live->paused = false;
    return true;
}

// Buffers handed back by a reset count as not played.
bool ResetWaveOut(WaveOut* device) {
    WaveOut* live = headless::Live(device);
    if (live == nullptr) {
        return false;
    }
    Store().resets += 1;
    // A reset also ends a pause, so buffers written afterwards play without a restart.
    live->paused = false;
    live->headProgress = 0;
    while (!live->queue.empty()) {
        WaveHeader* header = live->queue.front();
        // Taken off the queue before it is handed back, so the queue never holds a header already
        // marked done. Headers go back in the order written, and their bytes are not added to the
        // played record.
        live->queue.pop_front();
        headless::HandBack(live, header);
    }
    return true;
}

bool CloseWaveOut(WaveOut* device) {
    WaveOut* live = headless::Live(device);
    if (live == nullptr || !live->queue.empty()) {
        return false;
    }
    // Only marked as closed: the object stays in the store, so Live can still recognise its
    // address and refuse it.
    live->open = false;
    PostWindowMessage(live->notify, kMsgWaveClose, reinterpret_cast<uintptr_t>(live), 0);
    return true;
}

}  // namespace platform
