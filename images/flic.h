// mImageFlic: plays FLI and FLC animations. Frames are decoded on the fly, forward only, into
// one 8-bit frame bitmap; looping decodes the animation's ring frame, which turns the last
// frame back into the first. Draw copies the frame bitmap, clipped, into the target with the
// blitter its blitFlags select.
//
// Ownership: the image owns frameBitmap (and with it the palette FrameInfo points at) from a
// successful Open until the release; it holds one use of its target (see mImage). The data is
// the image's own file part, opened by the owner with OpenMemory or OpenFile before Open.
#pragma once

#include <cstdint>
#include <vector>

#include "core/bitmap.h"
#include "images/image.h"

class BoundedReader;
struct FlicCanvas;

class mImageFlic : public mImage {
  public:
    static constexpr int32_t kHeaderSize = 128;
    static constexpr uint16_t kMagicFli = 0xAF11;
    static constexpr uint16_t kMagicFlc = 0xAF12;
    static constexpr uint16_t kFrameMagic = 0xF1FA;

    enum ChunkType : uint16_t {
        kChunkColor256 = 4,
        kChunkLineDelta = 7,
        kChunkColor64 = 11,
        kChunkByteDelta = 12,
        kChunkBlack = 13,
        kChunkRunLength = 15,
        kChunkLiteral = 16,
        kChunkStamp = 18,
    };

    // The part of each row written since the frame was last black, so that a black chunk
    // clears only that: its cost then follows the data that dirtied the rows, not the frame
    // size, and a file of black chunks cannot stall the reader.
    struct DirtySpan {
        int32_t left;
        int32_t right;
        uint8_t lastPixel;  // the odd-width last pixel, kept apart from the span
        uint8_t listed;
    };
    struct DirtyRows {
        std::vector<DirtySpan> spans;  // one per row
        std::vector<int32_t> rows;     // rows with a span or last pixel
    };

    mImageFlic();
    // Releases the frame resources and closes the file part when open; warns "Still in use"
    // when holders remain.
    ~mImageFlic() override;

    // Reads the header, creates frameBitmap and decodes frame 0. False without a report when
    // the file part is not open or the image is open already.
    bool Open() override;
    int Draw(int32_t x, int32_t y, const Rect* clip) override;
    int SeekFrame(int32_t frame, int32_t mode) override;
    void MatchPalette() override;

    // Refuses (and keeps attached) a target that is not 8 bits with one plane.
    bool SetTarget(mBitmap* bitmap) override;
    void SetTransparent(bool on) override;
    void SetTransparentColour(int32_t index) override;
    void SetRemap(bool on) override;

    uint8_t header[kHeaderSize] = {};
    mBitmap* frameBitmap = nullptr;
    const BitmapFormat* frameFormat = nullptr;  // frameBitmap's record, for the decoders
    int32_t lastDecoded = -1;                   // the frame frameBitmap holds; -1 when none
    int32_t seeking = 0;                        // decoding without drawing
    int32_t autoTransparent = 1;
    int32_t firstFrameOffset = 0;
    int32_t secondFrameOffset = 0;
    DirtyRows dirty;
    // The untested literal chunk is warned of once per Open, not at every frame that has one.
    bool literalWarned = false;

  private:
    void ReleaseFrames();
    bool CreateFrameStorage();
    // Decodes the frame record at the read position as frame currentFrame.
    bool DecodeFrame();
    // Walks the chunks of a frame; false when a chunk was cut short.
    bool DecodeChunks(int32_t chunkCount);
    bool DecodeChunk(uint16_t type, BoundedReader& reader, FlicCanvas& canvas);
    // Black frame, default palette, read position at the first frame record.
    void RestartFromFirstFrame();
    bool TargetUsable() const;
    void MarkWholeFrameChanged();
};
