#include "images/bmp.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

// How malformed data is handled. Headers that are not "BM" with a 40-byte information header,
// and pictures whose pixel array could not lie in a file the file part can address, are "File
// type error". A short file is not detected: bytes that are not there leave the target as it
// was, and rows that begin past the end of the data are not drawn. The compression field is
// not examined. Colour counts above 256 read the first 256 entries.

namespace {

uint16_t Word(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Long(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

constexpr int32_t kPaletteBytes = 1024;

}  // namespace

mImageBMP::mImageBMP() = default;

mImageBMP::~mImageBMP() {
    frameInfo.palette = nullptr;
    if (paletteMemory != nullptr) {
        platform::UnlockBlock(paletteMemory);
        platform::FreeBlock(paletteMemory);
        paletteMemory = nullptr;
    }
    if (file.isOpen) {
        Close();
    }
}

bool mImageBMP::Open() {
    const int64_t start = file.isOpen ? ReadOffset() : 0;
    uint8_t header[kFileHeaderSize + kInfoHeaderSize] = {};
    Read(header, kFileHeaderSize);
    if (Word(header) != kMagic) {
        Error(kClassImageBMP, kErrorFileType);
        return false;
    }
    uint8_t* info = header + kFileHeaderSize;
    Read(info, kInfoHeaderSize);
    if (Long(info) != static_cast<uint32_t>(kInfoHeaderSize)) {
        Error(kClassImageBMP, kErrorFileType);
        return false;
    }
    const int32_t width = static_cast<int32_t>(Long(info + 4));
    const int32_t height = static_cast<int32_t>(Long(info + 8));
    const int32_t bits = Word(info + 14);
    const uint32_t colorsUsed = Long(info + 32);

    // Checked before anything is kept: offsets into the pixel array then fit in 64 bits and
    // the array itself in a 32-bit file.
    const int64_t stride = (int64_t{width} * bits + 31) / 32 * 4;
    const int64_t rows = std::llabs(int64_t{height});
    if (std::llabs(stride) > INT32_MAX || (rows != 0 && std::llabs(stride) > INT32_MAX / rows)) {
        Error(kClassImageBMP, kErrorFileType);
        return false;
    }

    int32_t colorCount = 0;
    if (bits <= 8) {
        colorCount =
            colorsUsed != 0 ? static_cast<int32_t>(std::min<uint32_t>(colorsUsed, 256)) : 1 << bits;
    }
    if (colorCount != 0 && !ReadColorTable(colorCount)) {
        return false;
    }
    frameInfo.paletteChanged = colorCount != 0 ? 1 : 0;

    frameInfo.currentFrame = 0;
    frameInfo.delay = 0;
    frameInfo.width = width;
    frameInfo.height = height;
    frameInfo.bitsPerPixel = bits;
    frameInfo.planes = 1;
    frameInfo.offsetX = 0;
    frameInfo.offsetY = 0;
    frameInfo.changedRect = Rect{0, 0, width, height};
    rowStride = static_cast<int32_t>(stride);

    imageInfo.width = width;
    imageInfo.height = height;
    imageInfo.frameCount = 1;
    imageInfo.typeTag = kTypeBmp;
    pixelOffset = static_cast<int32_t>(std::min<int64_t>(start + Long(header + 10), INT32_MAX));
    return true;
}

// The table follows the information header directly; entries it does not name keep their
// colours (zero on first use).
bool mImageBMP::ReadColorTable(int32_t colorCount) {
    if (paletteMemory == nullptr) {
        paletteMemory = platform::AllocateBlock(kPaletteBytes);
        void* address = paletteMemory != nullptr ? platform::LockBlock(paletteMemory) : nullptr;
        if (address == nullptr) {
            platform::FreeBlock(paletteMemory);
            paletteMemory = nullptr;
            Error(kClassImageBMP, kErrorOutOfMemory);
            return false;
        }
        frameInfo.palette = static_cast<ColorEntry*>(address);
    }
    Read(frameInfo.palette, colorCount * static_cast<int32_t>(sizeof(ColorEntry)));
    return true;
}

int mImageBMP::Draw(int32_t x, int32_t y, const Rect* clip) {
    if (imageInfo.typeTag != kTypeBmp && !Open()) {
        return -1;
    }
    if (target == nullptr) {
        Error(kClassImageBMP, kErrorBitmap);
        return -1;
    }
    const BitmapFormat& to = target->format;
    VisibleArea area;
    if (to.topRow == nullptr ||
        !FindVisibleArea(to, x, y, clip, imageInfo.width, imageInfo.height, &area)) {
        return 0;
    }
    const int32_t bits = frameInfo.bitsPerPixel;
    const bool direct = bits == to.bitsPerPixel && to.planes == 1;
    // Conversion writes 8-bit indices; other targets of another depth get nothing.
    const bool converting = to.bitsPerPixel == 8 && to.planes == 1 && ConvertsToIndices(bits, 1);
    if (!direct && !converting) {
        return 0;
    }
    const int64_t b0 = area.c0 * bits / 8;
    const int64_t b1 = (area.c1 * bits + 7) / 8;
    const int32_t span = static_cast<int32_t>(b1 - b0);
    // The visible bytes start inside a byte only below 8 bits.
    const int32_t firstPixel =
        bits < 8 ? static_cast<int32_t>((area.c0 * bits - b0 * 8) / bits) : 0;
    const int32_t count = static_cast<int32_t>(area.c1 - area.c0);
    const int64_t column = int64_t{x} + area.c0;

    PictureScratch scratch(*this);
    uint8_t* rowBuffer = nullptr;
    if (!direct || bits < 8) {
        rowBuffer = scratch.RowBuffer(span);
        if (rowBuffer == nullptr || (!direct && !scratch.BuildColorCube())) {
            Error(kClassImageBMP, kErrorOutOfMemory);
            return -1;
        }
    }
    // Bottom row first, as the file stores them, so the reads move forward.
    for (int64_t r = area.r1 - 1; r >= area.r0; --r) {
        const int64_t offset = int64_t{pixelOffset} + (imageInfo.height - 1 - r) * rowStride + b0;
        if (offset >= file.size) {
            break;  // every later row lies further on
        }
        MoveFileTo(*this, offset);
        uint8_t* row = to.topRow + static_cast<ptrdiff_t>(y + r) * to.rowStep;
        if (rowBuffer == nullptr) {
            Read(row + column * bits / 8, span);
        } else if (Read(rowBuffer, span) > 0) {
            if (direct) {
                CopyPackedPixels(rowBuffer, firstPixel, row, column, count, bits);
            } else {
                ConvertRow(*this, rowBuffer, row + column, count, span, firstPixel);
            }
        }
    }
    return 0;
}

int mImageBMP::SeekFrame(int32_t, int32_t) {
    if (imageInfo.typeTag != 0) {
        MoveFileTo(*this, pixelOffset);
    }
    return 0;
}

int mImageBMP::WriteHeader() {
    Error(kClassImageBMP, kErrorNotImplemented);
    return 0;
}

int mImageBMP::WriteFrame(int32_t, int32_t, int32_t) {
    Error(kClassImageBMP, kErrorNotImplemented);
    return 0;
}

void mImageBMP::MatchPalette() {
    Error(kClassImageBMP, kErrorNotImplemented);
}

void mImageBMP::SetTransparent(bool) {
    Error(kClassImageBMP, kErrorNotImplemented);
}

void mImageBMP::SetTransparentColour(int32_t) {
    Error(kClassImageBMP, kErrorNotImplemented);
}

void mImageBMP::SetRemap(bool) {
    Error(kClassImageBMP, kErrorNotImplemented);
}
