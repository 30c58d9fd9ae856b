// mImageGIF: plays GIF pictures and animations (87a and 89a). Every frame is composed onto the
// logical screen as the disposal methods say, in one 8-bit frame bitmap of the screen's size,
// so frame n is the picture a browser shows at frame n. Frames are decoded forward only;
// seeking backwards replays from the first frame. Draw copies the frame bitmap, clipped, into
// the target with the blitter its blitFlags select.
//
// Colours: the frame bitmap has one 256-entry colour table for what is on the screen, the
// composed palette. A frame's colours (from its own table, else the global one) stay where the
// palette holds them already, else take their own index where that is free, else an entry no
// pixel on the screen uses; a file with one colour table therefore keeps its indices and its
// palette from frame to frame. Transparent pixels (the empty screen, what a frame leaves
// uncovered or restores to the background) all have one entry, transparentSlot, which holds
// the background colour; FrameInfo's transparentIndex names it, and Draw with transparency on
// leaves the target's pixels there as they were. While no pixel is transparent that entry
// may go to a colour (transparentSlot is then -1, and the frame is drawn whole); it is taken
// back when a pixel turns transparent again. So a composed frame is exact whenever it shows at
// most 256 colours, transparency counting as one; beyond that (several tables on one screen)
// a frame's extra colours are drawn as the nearest colour the palette holds.
//
// Ownership: the image owns frameBitmap (and with it the palette FrameInfo points at) and
// previousBitmap from a successful Open until destruction, and holds one use of its target
// (see mImage). The data is the image's own file part, opened by the owner with OpenMemory or
// OpenFile before Open.
#pragma once

#include <cstdint>

#include "core/bitmap.h"
#include "images/image.h"

struct GifFrameHeader;
struct GifFrameControl;

class mImageGIF : public mImage {
  public:
    // Signature, version and the logical screen descriptor.
    static constexpr int32_t kHeaderSize = 13;
    // A delay of 0 or 1 hundredth is shown this long, as browsers do.
    static constexpr int32_t kShortDelayShownAs = 100;  // milliseconds

    enum Disposal : int32_t {
        kDisposeNone = 0,
        kDisposeLeave = 1,
        kDisposeBackground = 2,
        kDisposePrevious = 3,
    };

    mImageGIF();
    // Releases the frame bitmaps and closes the file part when open; warns "Still in use"
    // when holders remain.
    ~mImageGIF() override;

    // Reads the header, counts the frames, creates frameBitmap and composes frame 0. False
    // without a report when the file part is not open or the image is open already.
    bool Open() override;
    // Composes currentFrame when frameBitmap does not hold it, then draws. The frame now
    // composed, or -1 when it could not be found.
    int Draw(int32_t x, int32_t y, const Rect* clip) override;
    // Composes up to the frame asked for (from frame 0 again when it lies before the frame
    // shown), so its delay and changed part are known at once. A frame outside the animation
    // changes nothing. Returns the current frame.
    int SeekFrame(int32_t frame, int32_t mode) override;
    void MatchPalette() override;
    // The composed current frame with the composed palette, transparent at transparentSlot
    // when the frame has transparent pixels (at the chosen key, when one was chosen).
    mBitmap* CreateFrameBitmap(bool useImageDepth) override;

    // Refuses (and keeps attached) a target that is not 8 bits with one plane.
    bool SetTarget(mBitmap* bitmap) override;
    void SetTransparent(bool on) override;
    // Chooses another index to draw transparently, in place of transparentSlot.
    void SetTransparentColour(int32_t index) override;
    void SetRemap(bool on) override;

    mBitmap* frameBitmap = nullptr;     // the logical screen with frame lastDecoded composed
    mBitmap* previousBitmap = nullptr;  // what a restore-to-previous frame covered
    int32_t lastDecoded = -1;           // the frame frameBitmap holds; -1 when none
    int32_t transparentSlot = -1;       // the composed palette's entry of transparent pixels
    int32_t loopCount = -1;             // the looping extension's: 0 for ever; -1 without one

  private:
    bool ReadScreen();
    // Walks every block once: counts the frames and learns what the composition will need.
    bool ScanFrames();
    bool CreateFrameStorage();
    void ReleaseFrames();
    // Back to the empty screen, before frame 0.
    void RestartComposition();
    // Composes the next frame from nextBlockOffset on; false when there is none to be found.
    bool DecodeNextFrame();
    // Decodes the frame's LZW data (at the read position) onto the screen, up to its
    // sub-blocks' terminator.
    void DecodePixels(const GifFrameHeader& frame, const GifFrameControl& control);
    // True when every colour of the frame's table already lies at its own index.
    bool TableKeepsIndices(int32_t transparent) const;
    ColorEntry FrameColor(int32_t entry) const;
    void ApplyPendingDisposal();
    void KeepWhatFrameCovers(const Rect& area);
    // Picks the composed palette's entry for a colour of the frame being composed, uses[]
    // counting the pixels each entry will have on the screen besides the frame's own.
    // Entries taken are claimed: their colour stays to the end of the frame.
    uint8_t SlotFor(int32_t value, ColorEntry color, const int32_t* uses);
    // The entries of a surveyed frame's colours (used[]: the values it shows).
    void MapFrameColors(const bool* used, const int32_t* survivors);
    // An entry holding the colour already (its own index first), claimed; -1 when none.
    int32_t SlotHolding(int32_t value, ColorEntry color);
    bool SlotUnused(int32_t slot, const int32_t* uses) const;
    // True when the value's own index is free for it (the transparent entry, when no pixel
    // needs it any more, is given up for it).
    bool TakeOwnSlot(int32_t value, const int32_t* uses);
    uint8_t Claim(int32_t slot, ColorEntry color);
    // Any unused entry, else the transparent one when no pixel needs it, else the nearest.
    uint8_t AnySlot(ColorEntry color, const int32_t* uses);
    int32_t NearestSlot(ColorEntry color, int32_t except) const;
    void SetTransparentSlot(int32_t slot);
    void TakeTransparentSlot();
    void PutPixel(uint8_t* pixel, uint8_t slot);
    bool TargetUsable() const;
    // The key of transparent draws: the chosen index, or transparentSlot.
    int32_t DrawingKey() const;
    void ApplyDrawingFlags();
    // Reports damage of the frame being composed, unless it was reported since Open.
    void ReportDamage(bool error, ErrorCode code);
    // Says the damage of frame 0 that Open held back.
    void RaiseHeldReport();

    ColorEntry globalColors[256] = {};
    int32_t globalColorCount = 0;  // 0 without a global colour table
    ColorEntry backgroundColor{0, 0, 0, 0};
    int32_t firstTransparentSlot = 0;  // transparentSlot of the empty screen
    int32_t firstBlockOffset = 0;      // the first block after the global colour table
    int32_t nextBlockOffset = 0;       // the block after frame lastDecoded
    int32_t seeking = 0;               // composing without drawing
    int32_t autoTransparent = 1;       // transparentIndex follows transparentSlot
    int32_t reportedThrough = -1;      // frames whose damage was reported since Open
    int32_t decodingFrame = 0;
    bool holdingReports = false;
    ErrorCode heldReport = kErrorNone;
    bool heldIsError = false;
    int32_t pendingDisposal = kDisposeNone;
    Rect pendingArea{0, 0, 0, 0};  // the last frame's place on the screen, clipped
    // Pixels of each composed palette entry on the screen, and in previousBitmap's kept area.
    int32_t slotUses[256] = {};
    int32_t slotsKept[256] = {};
    // The frame being composed: its values' entries in the composed palette (-1 not yet;
    // entry 256 stands for every value past 255), and the entries it holds to its colours.
    int16_t frameSlots[257] = {};
    bool claimed[256] = {};
    const ColorEntry* frameColors = nullptr;
    int32_t frameColorCount = 0;
    ColorEntry defaultColors[256] = {};
    bool paletteTouched = false;
};
