// mAudio: the audio interface shared by sound players and images. Every image derives from
// it so that a movie can carry a sound track; classes without sound keep the do-nothing
// playback defaults here. The time-unit conversions are the same for every class.
#pragma once

#include <cstdint>

#include "core/object.h"

// The output device as probed by a player; an object without a player keeps these values.
struct AudioDeviceInfo {
    uint32_t deviceKind;   // "WAVE" when a wave-output device exists, else 0
    int32_t deviceCount;   // number of wave-output devices
    int32_t deviceId;      // -1 (the wave mapper) or 0
    int32_t bestRate;      // 11025, 22050 or 44100; 0 if none
    int32_t bestBits;      // 8 or 16
    int32_t bestChannels;  // 1 or 2
    int32_t trackCount;    // 0 in the base
    uint16_t leftVolume;   // 0..65535
    uint16_t rightVolume;
    int32_t timeFormat;    // 0 milliseconds, 1 samples, any other value bytes
    int32_t volumeCaps;    // bit 0: volume control; bit 1: separate left and right
    int32_t currentTrack;  // -1 in the base
    int32_t position;      // play position in bytes from the start of the samples
    int32_t playing;       // 1 from the start of playback until the device is closed
    int32_t paused;        // 1 while paused
};
static_assert(sizeof(AudioDeviceInfo) == 14 * 4, "AudioDeviceInfo is fourteen words");

// The loaded sound.
struct AudioFormat {
    uint32_t sampleRate;  // per second per channel
    uint32_t bitsPerSample;
    uint32_t channels;
    uint32_t lengthSamples;  // all channels counted
    uint32_t dataBytes;      // 0xFFFFFFFF when the stream gives no size
    uint32_t lengthMs;
};

enum : int32_t {
    kTimeMilliseconds = 0,
    kTimeSamples = 1,
    kTimeBytes = 2,  // any value other than 0 and 1 means bytes
};

class mAudio : public virtual mObject {
  public:
    mAudio();
    ~mAudio() override;

    // Playback: the base plays nothing and answers 0 (WriteSamples answers 1).
    virtual int ReadSoundHeader(int rawHeaderBytes);
    virtual int WriteSoundHeader(int rawHeaderBytes);
    virtual int SeekSound(int position, int whence);
    virtual int Play(int length, int playCount);
    virtual int Pause();
    virtual int Stop();
    virtual int SetVolume(int left, int right);
    virtual int ReadSamples(void* buffer, int count);
    virtual int WriteSamples(const void* buffer, int count);
    // Makes index the current track when it is below trackCount; returns currentTrack.
    virtual int SelectTrack(int index);
    virtual void SetTimeFormat(int format);

    // Conversions, unsigned 32-bit with truncating division. The composed ones always go
    // through the virtual table, so replacing one conversion changes them too.
    virtual uint32_t TimeToSamples(uint32_t ms, uint32_t s, uint32_t min);
    virtual uint32_t TimeToBytes(uint32_t ms, uint32_t s, uint32_t min);
    virtual uint32_t SamplesToMs(uint32_t samples);
    virtual uint32_t SamplesToBytes(uint32_t samples);
    virtual uint32_t BytesToMs(uint32_t bytes);
    virtual uint32_t BytesToSamples(uint32_t bytes);
    // From and to the unit of timeFormat.
    virtual uint32_t PositionToBytes(uint32_t value);
    virtual uint32_t BytesToPosition(uint32_t bytes);

    // The public state; other classes read the records through these pointers.
    AudioDeviceInfo* deviceInfo;
    AudioFormat* audioFormat;

  private:
    AudioDeviceInfo deviceRecord_;
    AudioFormat formatRecord_;
};
