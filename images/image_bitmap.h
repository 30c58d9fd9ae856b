// mImageBitmap: an image set - an image whose frames are pieces of other images (whole frames
// of animations, rectangles cut from pictures, tiles), described by keyword lines in a text
// that may also hold a sprite's script. ReadImageSet reads the definition; AddFrame appends one
// frame. Frames are drawn by copying their rectangle out of their bitmap with the blitter the
// bitmap's flags select; the set's transparency and remap switches are passed to every frame's
// bitmap.
//
// Ownership: every frame record holds one use of its bitmap; the last record to let go of a
// bitmap destroys it (records are freed with the set). The set holds one use of its target
// (see mImage). FrameInfo's palette is the colour table of the current frame's bitmap.
#pragma once

#include <cstdint>

#include "core/bitmap.h"
#include "core/file.h"
#include "images/image.h"
#include "platform/platform.h"

struct ImageSetFrame {
    mBitmap* bitmap;  // one use held
    Rect sourceRect;  // inside the bitmap: the frame's pixels
    Rect deltaRect;   // relative to sourceRect's corner: what changed from the frame before
    int32_t originX;  // hot-spot offsets, shown as FrameInfo's offsetX, offsetY
    int32_t originY;
    uint32_t time;        // display time in milliseconds
    ImageSetFrame* next;  // the list is circular: the last record's next is the head
    ImageSetFrame* previous;
    platform::MemoryBlock* storage;  // the record's own block
};

class mImageBitmap : public mImage {
  public:
    enum Keyword : int32_t {
        kKeywordFile = 0,
        kKeywordRect = 1,
        kKeywordTile = 2,
        kKeywordSourceFrame = 3,
        kKeywordOrigin = 4,
        kKeywordTime = 5,
        kKeywordDelta = 6,
        kKeywordEnd = 7,
        kKeywordCount = 8,
    };
    // Upper case, in index order, ended by an empty entry, as the keyword-line reader wants.
    static const char* const kKeywords[kKeywordCount + 1];

    // The type tag reads "BMAP" from construction on; there are no frames yet.
    mImageBitmap();
    // Frees the records, letting go of their bitmaps, and closes the file part when open.
    ~mImageBitmap() override;

    // Nothing to read: the set is built by ReadImageSet and AddFrame. Answers true; with
    // frames, selects frame 0 as wholly changed and marks its colours as new, so a stage
    // taking up the set takes them over.
    bool Open() override;
    // Copies the current frame's rectangle to (x, y) of an 8-bit target, limited to clip.
    // Returns the frame drawn, or -1 without a frame or a target.
    int Draw(int32_t x, int32_t y, const Rect* clip) override;
    // mode 0 absolute, 1 relative to the current frame, 2 counted back from the end; a frame
    // outside the set changes nothing. Returns the current frame (-1 while empty).
    int SeekFrame(int32_t frame, int32_t mode) override;
    // With remap on, rebuilds every frame bitmap's translation into the target's palette.
    void MatchPalette() override;
    // These switch the frame bitmaps as well, those already added and those still to come.
    void SetTransparent(bool on) override;
    void SetTransparentColour(int32_t index) override;
    void SetRemap(bool on) override;

    // Reads definition lines from the file's read position up to "END" or the end of the
    // text, skipping lines of other keywords. False when the file is not open or a RECT,
    // TILE or SOURCEFRAME line came before any usable FILE line (frames added so far stay).
    bool ReadImageSet(mFile* definition);
    // Appends a frame cut from bitmap: source (null = the whole bitmap) is clipped to the
    // bitmap, delta (null = the whole frame) to the frame. An empty rectangle is "Bad
    // rectangle"; a record that cannot be allocated "Out of memory". The new frame becomes
    // current. False when nothing was added.
    bool AddFrame(mBitmap* bitmap, const Rect* source, int32_t originX, int32_t originY,
                  uint32_t time, const Rect* delta);

    // The record of frame index (0 ... frameCount - 1), or null.
    const ImageSetFrame* FrameRecord(int32_t index) const;

    ImageSetFrame* frames = nullptr;         // the head: the first frame added
    ImageSetFrame* currentRecord = nullptr;  // the frame last selected

  private:
    ImageSetFrame* RecordAt(int32_t index) const;
    // Makes record the current frame and fills FrameInfo from it.
    void Select(ImageSetFrame* record, int32_t index);
    // Applies the set's switches to a bitmap.
    void PassFlags(mBitmap* bitmap) const;
    template <typename Action>
    void ForEachBitmap(Action action) const;

    bool keyed = false;  // SetTransparentColour chose the key for every frame bitmap
    const mBitmap* shownBitmap = nullptr;  // the bitmap whose colours FrameInfo last showed
    uint32_t shownVersion = 0;
};
