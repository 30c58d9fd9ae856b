// mImage: the abstract image - one or more frames of equal format read from the image's own
// file part, with a palette, drawn frame by frame into a target bitmap. Readers implement the
// reading operations; the target, the transparency and remap switches, automatic advance and
// CreateFrameBitmap are format-independent and live here.
//
// Ownership: the image holds one use of its target (the target's useCount is raised while it
// is attached and lowered when it is let go; the image never destroys it). FrameInfo's
// palette belongs to the reader.
#pragma once

#include <cstdint>

#include "audio/audio.h"
#include "core/bitmap.h"
#include "core/file.h"
#include "core/object.h"
#include "platform/platform.h"
#include "platform/types.h"

// Four-character codes stored as four bytes in reading order.
constexpr uint32_t MakeTypeTag(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
           static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}
constexpr uint32_t kTypeFli = MakeTypeTag('F', 'L', 'I', '\0');
constexpr uint32_t kTypeFlc = MakeTypeTag('F', 'L', 'C', '\0');
constexpr uint32_t kTypePcx = MakeTypeTag('P', 'C', 'X', '\0');
constexpr uint32_t kTypeBmp = MakeTypeTag('B', 'M', 'P', '\0');
constexpr uint32_t kTypeAvi = MakeTypeTag('A', 'V', 'I', ' ');
constexpr uint32_t kTypeGif = MakeTypeTag('G', 'I', 'F', '\0');
constexpr uint32_t kTypeBitmapSet = MakeTypeTag('B', 'M', 'A', 'P');

// The most pixels a frame may have, in every reader. A header can claim any size; frames of up
// to this many 8-bit pixels (and the canvases users make for them) stay within memory and far
// from overflow.
constexpr int64_t kMostFramePixels = int64_t{1} << 26;

struct ImageInfo {
    int32_t frameCount;  // 0 before Open
    uint32_t typeTag;    // 0 while the image is not open
    int32_t width;
    int32_t height;
};

struct FrameInfo {
    int32_t currentFrame;  // the frame to show, from 0; -1 before Open
    int32_t delay;         // display time in milliseconds
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
    int32_t planes;
    int32_t offsetX;  // position of the frame inside the image
    int32_t offsetY;
    Rect changedRect;  // frame coordinates; the whole frame after a seek
    int32_t transparent;
    int32_t transparentIndex;
    ColorEntry* palette;     // 256 entries owned by the reader; null without a palette
    int32_t paletteChanged;  // the last decode brought colours the stage should take over
    int32_t remap;           // translate into the target's palette instead
    int32_t autoAdvance;     // each Draw moves currentFrame on (up to the last frame)
};

class mImage : public virtual mObject, public virtual mFile, public virtual mAudio {
  public:
    mImage();
    // Lets go of the target (its useCount is lowered).
    ~mImage() override;

    // Reading operations, provided by every reader.
    virtual bool Open() = 0;
    // Draws frame currentFrame at (x, y) of the target, limited to clip (null: the whole
    // target). Returns the frame now decoded, or -1.
    virtual int Draw(int32_t x, int32_t y, const Rect* clip) = 0;
    // mode 0 absolute, 1 relative to the frame last decoded, 2 counted back from the end.
    virtual int SeekFrame(int32_t frame, int32_t mode) = 0;
    // Builds the translation into the target's palette ahead of drawing. Nothing to do here:
    // readers that remap through their own bitmaps do it there.
    virtual void MatchPalette();

    // No reader writes: both report "Not implemented" as the reader's writeRefusal says and
    // change nothing. WriteHeader answers 0.
    virtual int WriteHeader();
    virtual int WriteFrame(int32_t a, int32_t b, int32_t c);

    // A new bitmap holding the current frame with the image's palette; the caller owns it
    // (its useCount is 0). Null when the image cannot be opened or the bitmap not created.
    virtual mBitmap* CreateFrameBitmap(bool useImageDepth);
    // Attaches bitmap (or detaches with null), holding one use of it.
    virtual bool SetTarget(mBitmap* bitmap);
    virtual void SetAutoAdvance(bool on);
    virtual void SetTransparent(bool on);
    virtual void SetTransparentColour(int32_t index);
    virtual void SetRemap(bool on);

    const ImageInfo& GetImageInfo() const { return imageInfo; }
    const FrameInfo& GetFrameInfo() const { return frameInfo; }

    ImageInfo imageInfo;
    FrameInfo frameInfo;
    const BitmapFormat* targetFormat = nullptr;  // the target's record; null without a target
    mBitmap* target = nullptr;
    void* workBuffer = nullptr;  // a reader's decode buffer; null between decodes

  protected:
    // How the writing operations refuse: "Not implemented" under readerClass, with the
    // operation ("WriteHeader()") as detail when namesOperation; WriteFrame answers
    // frameResult. Each reader's constructor sets its own.
    struct WriteRefusal {
        ClassId readerClass;
        bool namesOperation;
        int frameResult;
    };
    WriteRefusal writeRefusal{kClassImage, false, 0};

    // True when a width x height frame has at most kMostFramePixels (or no pixels at all);
    // otherwise reports "Value out of range" under readerClass with the size (then the file's
    // name) as detail. Readers ask before they keep or allocate anything for the frame.
    bool FrameSizeAllowed(ClassId readerClass, int64_t width, int64_t height);
};

// Copies frame into target with its top-left corner at (x, y), limited to clip (null: the whole
// target), with the blitter frame's blitFlags select. The rectangle is clipped here to both
// bitmaps, as the blitters expect; both are 8-bit.
void BlitFrameBitmap(mBitmap& frame, mBitmap& target, int32_t x, int32_t y, const Rect* clip);

// Unlocks and frees a reader's locked block and sets it to null; nothing when it is null.
void ReleaseBlock(platform::MemoryBlock*& block);

// The frame SeekFrame(frame, mode) asks for, where relative seeks count from the frame from and
// there are count frames: -1 when it lies outside [0, count).
int32_t SeekGoal(int32_t frame, int32_t mode, int32_t from, int32_t count);
