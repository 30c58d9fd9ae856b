// mAudioWAV: plays RIFF WAVE files and raw sample streams through the wave-output device,
// streaming the samples from its own file part through a ring of device buffers. The device's
// completion notices arrive as messages at a hidden window made for each playback, so all of
// the playback work runs on the thread that called Play.
//
// Ownership: the player owns its format block from ReadSoundHeader until ReleaseSound, and
// its notice window and buffer ring from Play until the device is closed. The file must be a
// disk file for playback (samples are read straight into the device buffers).
#pragma once

#include <cstdint>

#include "audio/audio.h"
#include "core/file.h"
#include "platform/platform.h"

// One ring buffer: a single memory block holding this record and then the sample bytes.
struct AudioBuffer {
    AudioBuffer* next;  // the last buffer links back to the first
    platform::MemoryBlock* memory;
    platform::WaveHeader header;  // data points just past this record; user is the player
};

class mAudioWAV : public virtual mObject, public virtual mFile, public virtual mAudio {
  public:
    static constexpr int32_t kDefaultBufferSize = 16384;
    static constexpr int32_t kDefaultBufferCount = 2;

    mAudioWAV();
    // Stops playback, frees the format and closes the file.
    ~mAudioWAV() override;

    // A RIFF "WAVE" form at the file position gives its "fmt " chunk and "data" chunk;
    // anything else is a raw stream whose first rawHeaderBytes (16 when 0) are the format.
    int ReadSoundHeader(int rawHeaderBytes) override;
    int WriteSoundHeader(int rawHeaderBytes) override;  // not implemented
    // Whence 0 from the start, 1 from the position, 2 back from the end. Not while playing.
    int SeekSound(int position, int whence) override;
    // length 0: to the end of the data; playCount 0 or less: endlessly. Resumes when paused.
    int Play(int length, int playCount) override;
    int Pause() override;
    int Stop() override;
    int SetVolume(int left, int right) override;
    int ReadSamples(void* buffer, int count) override;
    int WriteSamples(const void* buffer, int count) override;
    int SelectTrack(int index) override;

    // Fills the next free ring buffer with up to maxBytes (a whole buffer when 0 or more than
    // one holds) and hands it to the device. 1 when the next buffer is still with the device,
    // else 0 (also when nothing is left to queue).
    virtual int QueueNextBuffer(int maxBytes);
    // Buffer size in the time format (rounded up to 4 bytes) and ring length, from the next Play.
    void SetBuffering(int size, int count);

    platform::WaveOut* device = nullptr;
    platform::Window* window = nullptr;
    int32_t bufferSize = kDefaultBufferSize;
    int32_t bufferCount = kDefaultBufferCount;
    uint32_t bytesLeft = 0;  // of the current pass, not yet handed to the device
    int32_t dataOffset = 0;  // file offset of the first sample byte; 0 for a raw stream
    int32_t releasePending = 0;
    int32_t autoQueue = 1;  // 1: completion notices refill the ring
    int32_t playCount = 0;
    uint32_t passLength = 0;
    int32_t passStart = 0;
    platform::MemoryBlock* formatMemory = nullptr;
    uint8_t* format = nullptr;  // the format block as stored in the file
    uint32_t formatBytes = 0;
    AudioBuffer* firstBuffer = nullptr;
    AudioBuffer* currentBuffer = nullptr;

  private:
    static intptr_t AudioWindowProc(platform::Window* window, uint32_t message, uintptr_t wParam,
                                    intptr_t lParam);
    void ProbeDevice();
    int ReadWaveHeader();
    int ReadRawHeader(int rawHeaderBytes);
    bool TakeFormat(uint32_t bytes, uint32_t readBytes);
    void FreeFormat();
    bool OpenNoticeWindow();
    void DestroyNoticeWindow();
    bool BuildRing();
    void FreeRing();
    bool RingIdle() const;
    bool OwnsHeader(const platform::WaveHeader* header) const;
    uint32_t ReadIntoBuffer(AudioBuffer* buffer, uint32_t n);
    void EndOfPassQueued();
    void ReadVolume();
    int StartPass();
    void CloseDevice();
    void ReleaseSound();

    uint32_t passDelivered_ = 0;   // bytes read into buffers in the current pass
    uint32_t ringBufferSize_ = 0;  // data bytes of each buffer of the current ring
    int32_t rawDataOffset_ = 0;    // file offset of a raw stream's first sample byte
};
