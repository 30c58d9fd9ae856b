// mImageBMP: a device-independent bitmap file (1, 4, 8, 16 or 24 bits per pixel, rows stored
// bottom row first) as a one-frame image. Nothing of the picture is kept: Open reads the
// headers and the colour table, and every Draw reads the visible rows from the file again,
// converting them to 8-bit colour indices when the target's depth differs.
//
// Ownership: the image owns paletteMemory (FrameInfo's palette points into it) from the first
// Open that reads a colour table until destruction, and holds one use of its target (see
// mImage). The owner opens the file part (OpenFile or OpenMemory) at the bitmap's first byte.
#pragma once

#include <cstdint>

#include "images/image.h"
#include "images/picture_rows.h"
#include "platform/platform.h"

class mImageBMP : public mImage {
  public:
    static constexpr int32_t kFileHeaderSize = 14;
    static constexpr int32_t kInfoHeaderSize = 40;
    static constexpr uint16_t kMagic = 0x4D42;  // "BM"
    static constexpr int32_t kPaletteEntries = 256;

    mImageBMP();
    // Frees paletteMemory and closes the file part when it is still open.
    ~mImageBMP() override;

    // Reads the headers and the colour table from the file's current position, also when
    // already open; a failed Open leaves an open image as it was.
    bool Open() override;
    int WriteHeader() override;
    // Returns 0, or -1 when the image cannot be opened or there is no target.
    int Draw(int32_t x, int32_t y, const Rect* clip) override;
    int WriteFrame(int32_t a, int32_t b, int32_t c) override;
    // Both arguments are ignored: rewinds the file to the pixel array and answers 0.
    int SeekFrame(int32_t frame, int32_t mode) override;
    void MatchPalette() override;
    void SetTransparent(bool on) override;
    void SetTransparentColour(int32_t index) override;
    void SetRemap(bool on) override;

    platform::MemoryBlock* paletteMemory = nullptr;
    int32_t pixelOffset = 0;  // absolute file offset of the pixel array
    int32_t rowStride = 0;    // bytes per stored row

  private:
    bool ReadColorTable(int32_t colorCount);
};
