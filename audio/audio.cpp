/*
 * Supplies playback defaults that do no work and return fixed values, and the arithmetic between
 * milliseconds, samples, bytes and the current time format. Samples are the hub: time to bytes and
 * bytes to time both pass through a sample count that includes all channels. Each conversion reads
 * the format record when called, so results follow whatever format is loaded then.
 */
#include "audio/audio.h"

#include <cstdint>

mAudio::mAudio() : deviceInfo(&deviceRecord_), audioFormat(&formatRecord_) {
    deviceRecord_ = AudioDeviceInfo{};
    deviceRecord_.currentTrack = -1;
    formatRecord_ = AudioFormat{};
    // Until a format is loaded, one sample is one byte and lasts 1000 ms.
    formatRecord_.sampleRate = 1;
    formatRecord_.bitsPerSample = 8;
    formatRecord_.channels = 1;
}

mAudio::~mAudio() = default;

int mAudio::ReadSoundHeader(int) {
    return 0;
}
int mAudio::WriteSoundHeader(int) {
    return 0;
}
int mAudio::SeekSound(int, int) {
    return 0;
}
int mAudio::Play(int, int) {
    return 0;
}
int mAudio::Pause() {
    return 0;
}
int mAudio::Stop() {
    return 0;
}
int mAudio::SetVolume(int, int) {
    return 0;
}
int mAudio::ReadSamples(void*, int) {
    return 0;
}
int mAudio::WriteSamples(const void*, int) {
    return 1;
}

int mAudio::SelectTrack(int index) {
    // With the initial trackCount of 0, index 0 and above are refused and currentTrack stays -1.
    if (index < deviceInfo->trackCount) {
        deviceInfo->currentTrack = index;
    }
    return deviceInfo->currentTrack;
}

void mAudio::SetTimeFormat(int format) {
    deviceInfo->timeFormat = format;
}

// A zero rate, channel count or sample width (a broken sound header) would divide by zero;
// such a divisor counts as 1 so the conversions stay defined.
// The products run in 64 bits: a minute of 44.1 kHz stereo already passes 32 bits in
// milliseconds times rate. Results beyond 32 bits are held at the largest value.
namespace {
uint64_t NonZero(uint32_t value) {
    return value == 0 ? 1 : value;
}
uint32_t Held(uint64_t value) {
    return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}
}  // namespace

uint32_t mAudio::TimeToSamples(uint32_t ms, uint32_t s, uint32_t min) {
    const uint64_t total = uint64_t{ms} + 1000u * uint64_t{s} + 60000u * uint64_t{min};
    // Rounds up to whole sample frames before multiplying by channels, so 1 ms at 44100 Hz stereo
    // is 45 frames, 90 samples. Rounding down would give 88, which SamplesToMs turns into 0 ms.
    return Held((total * audioFormat->sampleRate + 999u) / 1000u * audioFormat->channels);
}

uint32_t mAudio::TimeToBytes(uint32_t ms, uint32_t s, uint32_t min) {
    return SamplesToBytes(TimeToSamples(ms, s, min));
}

uint32_t mAudio::SamplesToMs(uint32_t samples) {
    // Both divisions truncate: 90 samples at 44100 Hz stereo give 2, then 1 ms.
    return Held(uint64_t{samples} * 1000u / NonZero(audioFormat->sampleRate) /
                NonZero(audioFormat->channels));
}

uint32_t mAudio::SamplesToBytes(uint32_t samples) {
    return Held((uint64_t{samples} * audioFormat->bitsPerSample + 7u) / 8u);
}

uint32_t mAudio::BytesToMs(uint32_t bytes) {
    return SamplesToMs(BytesToSamples(bytes));
}

uint32_t mAudio::BytesToSamples(uint32_t bytes) {
    const uint64_t bits = NonZero(audioFormat->bitsPerSample);
    // A partial sample counts as a whole one: 3 bytes at 16 bits are 2 samples.
    return Held((uint64_t{bytes} * 8u + bits - 1u) / bits);
}

uint32_t mAudio::PositionToBytes(uint32_t value) {
    switch (deviceInfo->timeFormat) {
        case kTimeMilliseconds:
            return TimeToBytes(value, 0, 0);
        case kTimeSamples:
            return SamplesToBytes(value);
        default:
            return value;
    }
}

uint32_t mAudio::BytesToPosition(uint32_t bytes) {
    // Must pick the same unit as PositionToBytes, or a converted position would come back in
    // another unit.
    switch (deviceInfo->timeFormat) {
        case kTimeMilliseconds:
            return BytesToMs(bytes);
        case kTimeSamples:
            return BytesToSamples(bytes);
        default:
            return bytes;
    }
}
