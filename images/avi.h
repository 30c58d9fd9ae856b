// mImageAVI: plays AVI movies. One object is the image, the sound player and the single file
// both read: frames come from one video stream, decoded strictly in file order by the
// platform's video decompressor into an 8-bit frame bitmap, and the chunks of one audio stream
// that Draw passes on its way to the next frame are handed to the sound player, so the sound
// is fed at the pace of the pictures. Frame n shows the movie's picture n also where the codec
// stores pictures out of their order and hands each out late: the reader then feeds it the
// chunks ahead, and takes the pictures it still holds at the end of the data.
//
// Ownership: the image owns its video format, chunk buffer, decompressor and frameBitmap (and
// with it the palette FrameInfo points at) until destruction, and holds one use of its target
// (see mImage). The movie is meant to be opened with OpenFile: frames and sound are read
// straight into their buffers. From a memory block the frames are copied and the sound
// cannot play.
#pragma once

#include <cstdint>

#include "audio/wav.h"
#include "core/bitmap.h"
#include "images/image.h"
#include "platform/platform.h"

class mImageAVI : public mAudioWAV, public mImage {
  public:
    static constexpr int32_t kMainHeaderSize = 56;
    static constexpr int32_t kStreamHeaderSize = 64;
    // The bitmap information header and 256 colours; a longer video format is cut there.
    static constexpr int32_t kMaxVideoFormat = 1064;
    static constexpr uint32_t kHasIndex = 0x10;  // main header flag
    static constexpr uint32_t kKeyFrame = 0x10;  // index entry flag
    static constexpr int32_t kIndexEntrySize = 16;
    // Forward seeks of more frames than this look for a key frame in the index.
    static constexpr int32_t kIndexSeekDistance = 10;

    // Leaves the fields at their empty values; the sound player is set to be fed by Draw.
    mImageAVI();
    // Frees the buffers, ends and closes the decompressor, lets go of the target, warns
    // "Still in use" when holders remain; the sound player then stops and closes the file.
    ~mImageAVI() override;

    // Reads the headers, chooses the streams and prepares the decompressor and the sound.
    // False without a report for anything that is not a playable movie, and on a movie
    // already open (Open reads from the file's current position).
    bool Open() override;
    // Decodes currentFrame when frameBitmap does not hold it (feeding the sound), then draws.
    // The frame number now decoded, or -1 (no target, or no further picture). A frame the
    // decompressor refuses is reported ("Bad frame header") and the picture stays as it was.
    int Draw(int32_t x, int32_t y, const Rect* clip) override;
    // Backwards restarts at the first frame, far forwards starts at the index's key frame
    // (unless the codec hands pictures out late: the index counts chunks, not pictures); the
    // frames in between are decoded without drawing.
    int SeekFrame(int32_t frame, int32_t mode) override;
    void MatchPalette() override;

    void SetTransparent(bool on) override;
    void SetTransparentColour(int32_t index) override;
    void SetRemap(bool on) override;

    // Chooses the audio stream that the next Open takes; no range check.
    int SelectTrack(int index) override;

    int32_t moviStart = 0;   // the first movie data chunk
    int32_t indexStart = 0;  // the first index entry; 0 without an index
    uint8_t mainHeader[kMainHeaderSize] = {};
    uint32_t audioPriority = 0;
    uint32_t videoPriority = 0;
    int32_t audioStream = 0;
    int32_t videoStream = 0;
    char audioChunkId[4] = {'0', '0', 'w', 'b'};
    uint32_t videoChunkPrefix = '0' | '0' << 8;  // two digits, upper half zero
    platform::MemoryBlock* videoFormatMemory = nullptr;
    BitmapInfoHeader* videoFormat = nullptr;
    platform::Decompressor* decompressor = nullptr;
    mBitmap frameBitmap;
    int32_t chunkBufferSize = 0;
    platform::MemoryBlock* chunkBufferMemory = nullptr;
    uint8_t* chunkBuffer = nullptr;
    int32_t lastDecoded = -1;
    int32_t seeking = 0;
    int32_t autoTransparent = 1;
    int32_t indexEnd = 0;  // just past the index's last whole entry

  private:
    bool ReadStream(int32_t stream);
    bool TakeVideoStream(int32_t stream, const uint8_t* streamHeader, uint32_t formatSize);
    void TakeAudioStream(int32_t stream, const uint8_t* streamHeader, uint32_t formatSize);
    bool PrepareDecompressor(uint32_t handler);
    void ReleaseDecompressor();
    bool ReplaceChunkBuffer(uint32_t size);
    void FreeBuffers();
    // Decodes the next picture: from the next video chunks (feeding the sound on the way) until
    // the decompressor hands one out, else from the pictures it still holds at the data's end.
    bool DecodeNextFrame();
    // Scans to the next video chunk and reads it into chunkBuffer; false at the data's end.
    bool ReadNextVideoChunk();
    bool ReadFrameChunk();
    // Looks at the decompressor's result for a frame: new colours are taken, a refusal is
    // reported. False when no picture came out.
    bool TakeDecompressed(int32_t result);
    void TakeDecompressorPalette();
    // Back to the first frame, with the decompressor begun afresh (it keeps no picture of
    // before).
    void RestartAtFirstFrame();
    void DecodeUpTo(int32_t goal);
    void FeedSound();
    void BlitFrame(int32_t x, int32_t y, const Rect* clip);
    // The frame index and file offset of the last key frame at or before goal, from the
    // index; false when the index gives none.
    bool FindKeyFrame(int32_t goal, int32_t* frame, int32_t* offset);
    bool ChunkAt(int64_t offset, uint32_t id);

    uint32_t videoFormatBytes_ = 0;  // of videoFormat, as read from the file
    uint32_t frameBytes_ = 0;        // of chunkBuffer, in the frame just read
    int32_t heldPictures_ = 0;       // chunks fed whose pictures the decompressor still holds
    bool picturesLate_ = false;      // the decompressor has held a picture back since Open
    bool colorsChanged_ = false;     // the last decode brought the frame new colours
};
