// mImageBMP: a device-independent bitmap file as a one-frame image: core (12-byte), 40, 52,
// 56, 64 (OS/2 2.x), 108 and 124-byte information headers; 1, 2, 4, 8, 16, 24 and 32 bits per
// pixel; rows bottom-up or top-down; uncompressed, run-length (8 and 4 bits) or bit-field pixels.
// Nothing of the picture is kept: Open reads the headers and the colour table, and every Draw reads
// the visible rows from the file again (a run-length picture is decoded from its start),
// converting them to 8-bit colour indices when the target's depth differs.
//
// Ownership: the image owns paletteMemory (FrameInfo's palette points into it) from the first
// Open that reads a colour table until destruction, and holds one use of its target (see
// mImage). The owner opens the file part (OpenFile or OpenMemory) at the bitmap's first byte.
#pragma once

#include <cstdint>
#include <string>

#include "core/bounded_reader.h"
#include "images/image.h"
#include "images/picture_rows.h"
#include "platform/platform.h"

class mImageBMP : public mImage {
  public:
    static constexpr int32_t kFileHeaderSize = 14;
    // The information header's versions, by their sizes.
    static constexpr int32_t kCoreHeaderSize = 12;
    static constexpr int32_t kInfoHeaderSize = 40;
    static constexpr int32_t kV2HeaderSize = 52;  // with red, green and blue masks
    static constexpr int32_t kV3HeaderSize = 56;  // and an alpha mask
    static constexpr int32_t kOs2InfoHeaderSize = 64;
    static constexpr int32_t kV4HeaderSize = 108;  // v3 and a colour space
    static constexpr int32_t kV5HeaderSize = 124;  // v4 and a colour profile
    static constexpr uint16_t kMagic = 0x4D42;     // "BM"
    static constexpr int32_t kPaletteEntries = 256;

    // The compression field's values this reader decodes.
    enum : uint32_t {
        kCompressionNone = 0,
        kCompressionRle8 = 1,
        kCompressionRle4 = 2,
        kCompressionBitFields = 3,
        kCompressionAlphaBitFields = 6,
    };

    mImageBMP();
    // Frees paletteMemory and closes the file part when it is still open.
    ~mImageBMP() override;

    // Reads the headers and the colour table: from the file's current position on the first
    // call, from the bitmap's start again once open. A failed Open leaves an open image as it
    // was.
    bool Open() override;
    // Returns 0, or -1 when the image cannot be opened or there is no target.
    int Draw(int32_t x, int32_t y, const Rect* clip) override;
    // Both arguments are ignored: rewinds the file to the pixel array and answers 0.
    int SeekFrame(int32_t frame, int32_t mode) override;
    // Transparency (the transparent index leaves the target as it was) and remap (indices of
    // a palette picture become the target's nearest colours) are the base's switches; Draw
    // honours them for 8-bit targets, building the remap table on every Draw (so the base's
    // MatchPalette has nothing to match ahead).

    // What Open read, in words: header size, compression, bit fields, row order.
    std::string VariantText() const;

    platform::MemoryBlock* paletteMemory = nullptr;
    int32_t bitmapStart = 0;  // absolute file offset of the "BM" the image was opened at
    int32_t pixelOffset = 0;  // absolute file offset of the pixel array
    int32_t rowStride = 0;    // bytes per stored row (uncompressed pictures)
    int32_t headerSize = 0;
    uint32_t compression = kCompressionNone;
    uint32_t masks[4] = {};  // red, green, blue, alpha of 16 and 32-bit pixels
    bool topDown = false;    // rows stored top row first (a negative height)

  private:
    bool ReadHeaders(int64_t start);
    bool ReadColorTable(BoundedReader& in, int32_t colorCount, int32_t entryBytes);
    bool Refuse(const char* what);
    int DrawRows(const BitmapFormat& to, int32_t x, int32_t y, const VisibleArea& area);
    int DrawRunLength(const BitmapFormat& to, int32_t x, int32_t y, const VisibleArea& area);
    void ConvertMasked(const uint8_t* source, uint8_t* destination, int32_t count) const;
};
