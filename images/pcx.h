// mImagePCX: a run-length coded PCX picture as a one-frame image. Nothing decoded is kept:
// every Draw decodes the scan lines from the first one down to the last visible one, writing
// the visible bytes straight into the target when its pixel format is the picture's, and
// converting whole lines to 8-bit colour indices otherwise.
//
// Ownership: the image owns paletteMemory (FrameInfo's palette points into it while the
// picture has a palette) from the first Open until destruction, and holds one use of its
// target (see mImage). The owner opens the file part at the picture's first byte.
#pragma once

#include <cstdint>

#include "images/image.h"
#include "images/picture_rows.h"
#include "platform/platform.h"

class mImagePCX : public mImage {
  public:
    static constexpr int32_t kHeaderSize = 128;
    static constexpr uint8_t kMaker = 10;
    static constexpr uint8_t kRunLength = 1;
    // The optional 256-colour palette at the end: a marker byte and 256 red, green, blue.
    static constexpr int32_t kEndPaletteSize = 769;
    static constexpr uint8_t kEndPaletteMarker = 12;

    mImagePCX();
    // Frees paletteMemory and closes the file part when it is still open.
    ~mImagePCX() override;

    // Reads the header and the palettes: from the file's current position on the first call,
    // from the picture's start again once open. A failed Open leaves an open picture as it was.
    bool Open() override;
    // Returns 0, or -1 when the picture cannot be opened or there is no target.
    int Draw(int32_t x, int32_t y, const Rect* clip) override;
    // Both arguments are ignored: rewinds the file to the encoded lines and answers 0.
    int SeekFrame(int32_t frame, int32_t mode) override;
    // Transparency and remap are the base's switches, honoured for 8-bit targets as by
    // mImageBMP (MatchPalette, too, is the base's).

    int32_t dcxPage = 0;  // 1 in a DCX reader: Open reads only the page's header
    platform::MemoryBlock* paletteMemory = nullptr;
    ColorEntry* paletteAddress = nullptr;  // paletteMemory, locked
    int32_t lineDataOffset = 0;            // the first encoded byte, right after the header
    int32_t lineBytes = 0;                 // decoded bytes of one scan line, all planes
    int32_t bytesPerLine = 0;              // of one plane

  protected:
    // Reads the header (and, outside a DCX file, the end palette) at the file's read position.
    bool ReadPicture();
    // Draws the picture that Open read; the caller has made sure it is open.
    int DrawPicture(int32_t x, int32_t y, const Rect* clip);
    // Takes the 256-colour palette from the 769 bytes at offset when they start with the
    // marker; otherwise a picture of more than 8 bits has no palette.
    void ReadEndPalette(int64_t offset);

  private:
    bool AllocatePalette();
};
