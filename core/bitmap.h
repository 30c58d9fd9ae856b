// mBitmap: an 8-bit (at most) device-independent picture in memory with its own colour
// table, and everything to do with colours: default palette, nearest-colour search, remap
// tables, the identity palette and re-indexing. The blitters (core/blitters.cpp) copy
// between bitmaps.
//
// Ownership: the bitmap owns its pixel storage (a plain block, or a section with its memory
// context), its colour table and its remap table. Shared holders count uses in mObject.
#pragma once

#include <cstdint>

#include "core/object.h"
#include "platform/platform.h"
#include "platform/types.h"

// The fields other classes read directly. Pixel (x, y) is topRow + y * rowStep + x,
// whatever the storage order.
struct BitmapFormat {
    int32_t width = 1;
    int32_t height = 1;        // always positive
    int32_t bitsPerPixel = 8;  // 1-8 have a colour table, more than 8 none
    int32_t planes = 1;
    int32_t stride = 1;                   // bytes per stored row, a multiple of 4 once created
    int32_t rowStep = 1;                  // +stride when topDown, -stride otherwise
    uint32_t topDown = 1;                 // 1: the top row is stored first
    uint8_t* pixels = nullptr;            // first stored row
    uint8_t* topRow = nullptr;            // the top row
    ColorEntry* colorTable = nullptr;     // 2^bitsPerPixel entries; null when there is none
    uint32_t paletteVersion = 0;          // raised by every SetColorTable
    uint32_t transparentValue = 0;        // its low byte is the key of transparent blits
    uint32_t blitFlags = 0;               // bit 0 transparent, bit 1 remap
    uint8_t* remapTable = nullptr;        // own index -> index in the last remap target
    uint32_t remapNeeded = 0;             // 0 when remapTable is the identity
    platform::DrawContext* dc = nullptr;  // section form only
    BitmapInfoHeader* header = nullptr;   // plain form only: header, colours, pixels
};

enum : uint32_t {
    kBlitTransparent = 1,
    kBlitRemap = 2,
};

class mBitmap : public virtual mObject {
  public:
    // The empty state: 1 x 1, no storage.
    mBitmap();
    // Empty, then Create(width, height, bits).
    mBitmap(int32_t width, int32_t height, int32_t bits);
    ~mBitmap() override;

    // Plain-form storage; a negative height asks for top-down rows. A new 8-bit bitmap keeps
    // the colours it had, or gets the default palette. Pixels start at 0.
    bool Create(int32_t width, int32_t height, int32_t bits);
    // Section-form storage selected into a memory context, so windows can be updated with
    // block transfers. bits 0 means 8.
    bool CreateSection(int32_t width, int32_t height, int32_t bits);
    // Frees all storage and returns to the empty state (transparency and flags stay).
    void Reset();

    ColorEntry* GetColorTable() const { return format.colorTable; }
    uint8_t* GetBits() const { return format.pixels; }
    BitmapInfoHeader* GetBitmapInfo() const { return format.header; }

    // Copies entries into positions first ... first + count - 1 (cut at the table's end) and
    // raises paletteVersion.
    void SetColorTable(const ColorEntry* entries, int32_t first, int32_t count);
    // As SetColorTable, then re-indexes the pixels so the picture keeps its look.
    void SetColorTableAndRemap(const ColorEntry* entries, int32_t first, int32_t count);
    // The colour-table entry nearest to entry (squared RGB distance; ties to the lower index).
    int32_t NearestColor(ColorEntry entry) const;
    // Builds remapTable from own colours to target's; null frees it. Returns remapNeeded.
    bool BuildRemap(mBitmap* target);
    // Fits the colour table around the display's static colours; returns a logical palette
    // for the window (the caller owns it), or null.
    platform::Palette* MakeIdentityPalette(bool remapPixels);
    // The display's static colours at each end of the identity palette (0 when it has none).
    static int32_t StaticColorsPerEnd();
    // Flags of the identity palette's own entries: animatable, and each in a hardware slot
    // of its own even when its colour is already there, so the palette lands 1:1.
    static constexpr uint8_t kAnimatedEntryFlags =
        platform::kPaletteReserved | platform::kPaletteNoCollapse;
    // Fills table from the resource module's "default" palette, or the built-in one.
    static void LoadDefaultPalette(ColorEntry table[256]);

    // Reorders the stored rows; the picture seen through topRow and rowStep stays the same.
    void SetRowOrder(bool topDown);
    void SetTransparentColour(uint32_t value);
    void SetTransparent(bool on);
    void SetRemap(bool on);

    // Fills the rectangles (clipped to the bitmap) with value's low byte. 8-bit only.
    void FillRects(uint32_t value, const Rect* rectangles, int32_t count);
    // Copies rect's size of pixels from (x, y) 1:1 to the window context at rect's corner.
    void DrawTo(platform::DrawContext* windowContext, const Rect& rect, int32_t x, int32_t y);

    // The blitters: copy the rectangle at (sourceX, sourceY) of this bitmap to rect of
    // target. Both must be 8-bit; rectangles that do not lie inside both draw nothing.
    void BlitOpaque(mBitmap* target, const Rect& rect, int32_t sourceX, int32_t sourceY);
    void BlitTransparent(mBitmap* target, const Rect& rect, int32_t sourceX, int32_t sourceY);
    void BlitRemapped(mBitmap* target, const Rect& rect, int32_t sourceX, int32_t sourceY);
    void BlitRemappedTransparent(mBitmap* target, const Rect& rect, int32_t sourceX,
                                 int32_t sourceY);
    // The blitter blitFlags selects (values above 3 draw nothing).
    void Blit(mBitmap* target, const Rect& rect, int32_t sourceX, int32_t sourceY);
    // Scales the whole of this bitmap onto place, a rectangle of target, by sampling: each
    // target pixel takes the pixel under its centre (rows and columns dropped or repeated,
    // never blended). Only target pixels inside both rect and place (clipped to target) are
    // drawn. Both must be 8-bit.
    void BlitSampled(mBitmap* target, const Rect& place, const Rect& rect) const;

    BitmapFormat& format;  // other classes read the record through this

  protected:
    // Number of colour-table entries of the current depth (0 above 8 bits).
    int32_t ColorCount() const;

  private:
    void SetEmptyState();
    bool ReportOutOfMemory();
    // Reports a size the bitmap cannot take: too large to allocate, or invalid. Returns false.
    bool RefuseLayout(bool tooLarge);
    // True when the remap table is current for target (rebuilding it when it is not) and
    // translates at least one index.
    bool PrepareRemap(mBitmap* target);
    void FreeRemap();

    BitmapFormat bitmapFormat;
    platform::MemoryBlock* storage = nullptr;  // plain block, or the section's colour table
    platform::Section* section = nullptr;
    platform::Section* previousObject = nullptr;
    platform::MemoryBlock* remapStorage = nullptr;
    uint8_t placeholderPixel[4] = {};
    uint32_t remapTargetVersion = 0;
    const mBitmap* remapTarget = nullptr;  // compared only, never followed
};
