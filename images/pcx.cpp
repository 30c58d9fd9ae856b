#include "images/pcx.h"

#include <algorithm>
#include <cstddef>

#include "core/bounded_reader.h"
#include "core/bytes.h"

// How malformed data is handled. A wrong maker mark or encoding is "File type error", a picture
// of more pixels than any frame may have "Value out of range" with its size. The
// encoded lines are read through a reader bounded by the end of the data, never past it:
// where they stop, the lines not decoded leave the target as it was. A run that reaches past
// the end of its scan line goes on at the start of the next line, as encoders that code the
// picture as one stream write it. With fewer bytes per line than the width needs, converted
// pixels past a plane's bytes take what follows in the decoded line, and 0 past its end; nothing
// outside the line buffer is read. A palette marker that is missing or cut off counts as none.

namespace {

constexpr int32_t kPaletteBytes = 1024;
constexpr int32_t kHeaderColors = 16;

// The encoded lines, decoded one scan line at a time; a run's remainder carries over.
class PcxLineDecoder {
  public:
    // Reads from the file's read position to the end of the data.
    explicit PcxLineDecoder(mFile& file) : in_(file, int64_t{file.file.size} - file.ReadOffset()) {}

    // Decodes the next line of n bytes. Bytes at line positions [low, high) are written to
    // out[position - low]; out may be null to discard the line. False when the data ended
    // before the line was complete.
    bool Line(int32_t n, uint8_t* out, int64_t low, int64_t high) {
        int64_t position = 0;
        while (position < n) {
            if (pending_ == 0) {
                if (!NextCode()) {
                    return false;
                }
                continue;
            }
            const int64_t take = std::min<int64_t>(pending_, n - position);
            const int64_t from = std::max(position, low);
            const int64_t to = std::min(position + take, high);
            if (out != nullptr && from < to) {
                FillBytes(out + (from - low), value_, static_cast<int32_t>(to - from));
            }
            position += take;
            pending_ -= static_cast<int32_t>(take);
        }
        return true;
    }

  private:
    // Reads one code: a run (count in the low six bits, then the value) or a single byte.
    bool NextCode() {
        const uint8_t* code = in_.Take(1);
        if (code == nullptr) {
            return false;
        }
        if (*code < 0xC0) {
            pending_ = 1;
            value_ = *code;
            return true;
        }
        pending_ = *code & 0x3F;
        const uint8_t* value = in_.Take(1);
        if (value == nullptr) {
            pending_ = 0;
            return false;  // the run's value is cut off
        }
        value_ = *value;
        return true;
    }

    BoundedReader in_;
    int32_t pending_ = 0;
    uint8_t value_ = 0;
};

}  // namespace

mImagePCX::mImagePCX() {
    writeRefusal = {kClassImagePCX, false, 0};
}

mImagePCX::~mImagePCX() {
    frameInfo.palette = nullptr;
    paletteAddress = nullptr;
    ReleaseBlock(paletteMemory);
    if (file.isOpen) {
        Close();
    }
}

bool mImagePCX::AllocatePalette() {
    if (paletteMemory != nullptr) {
        return true;
    }
    paletteMemory = platform::AllocateBlock(kPaletteBytes);
    void* address = paletteMemory != nullptr ? platform::LockBlock(paletteMemory) : nullptr;
    if (address == nullptr) {
        platform::FreeBlock(paletteMemory);
        paletteMemory = nullptr;
        Error(kClassImagePCX, kErrorOutOfMemory);
        return false;
    }
    paletteAddress = static_cast<ColorEntry*>(address);
    return true;
}

bool mImagePCX::Open() {
    // Users open an image every time they take it up, so an open picture reads its header
    // again from its own start, wherever Draw left the file.
    if (imageInfo.typeTag == kTypePcx && file.isOpen) {
        MoveTo(int64_t{lineDataOffset} - kHeaderSize);
    }
    return ReadPicture();
}

bool mImagePCX::ReadPicture() {
    uint8_t header[kHeaderSize] = {};
    Read(header, kHeaderSize);
    if (header[0] != kMaker || header[2] != kRunLength) {
        Error(kClassImagePCX, kErrorFileType);
        return false;
    }
    // Unsigned corners: a maximum below the minimum gives an empty picture.
    const int32_t width = LoadLE16(header + 8) - LoadLE16(header + 4) + 1;
    const int32_t height = LoadLE16(header + 10) - LoadLE16(header + 6) + 1;
    if (!FrameSizeAllowed(kClassImagePCX, width, height) || !AllocatePalette()) {
        return false;
    }
    lineDataOffset = ReadOffset();
    bytesPerLine = LoadLE16(header + 66);
    lineBytes = header[65] * bytesPerLine;

    frameInfo.currentFrame = 0;
    frameInfo.delay = 0;
    frameInfo.width = width;
    frameInfo.height = height;
    frameInfo.bitsPerPixel = header[3];
    frameInfo.planes = header[65];
    frameInfo.offsetX = 0;
    frameInfo.offsetY = 0;
    frameInfo.changedRect = Rect{0, 0, width, height};

    frameInfo.palette = paletteAddress;
    for (int32_t i = 0; i < kHeaderColors; ++i) {
        const uint8_t* rgb = header + 16 + 3 * i;
        paletteAddress[i] = ColorEntry{rgb[2], rgb[1], rgb[0], 0};
    }
    imageInfo.width = width;
    imageInfo.height = height;
    imageInfo.frameCount = 1;
    imageInfo.typeTag = kTypePcx;
    frameInfo.paletteChanged = 1;
    if (dcxPage) {
        return true;
    }
    ReadEndPalette(int64_t{file.size} - kEndPaletteSize);
    return true;
}

void mImagePCX::ReadEndPalette(int64_t offset) {
    uint8_t tail[kEndPaletteSize] = {};
    bool whole = false;
    if (offset >= 0) {
        MoveTo(offset);
        BoundedReader in(*this, int64_t{file.size} - offset);
        whole = in.Copy(tail, kEndPaletteSize, kEndPaletteSize);
    }
    if (whole && tail[0] == kEndPaletteMarker) {
        for (int32_t i = 0; i < 256; ++i) {
            const uint8_t* rgb = tail + 1 + 3 * i;
            paletteAddress[i] = ColorEntry{rgb[2], rgb[1], rgb[0], 0};
        }
    } else if (int64_t{frameInfo.bitsPerPixel} * frameInfo.planes > 8) {
        frameInfo.palette = nullptr;
        frameInfo.paletteChanged = 0;
    }
}

int mImagePCX::Draw(int32_t x, int32_t y, const Rect* clip) {
    if (imageInfo.typeTag != kTypePcx && !Open()) {
        return -1;
    }
    return DrawPicture(x, y, clip);
}

int mImagePCX::DrawPicture(int32_t x, int32_t y, const Rect* clip) {
    VisibleArea area;
    const int placed = PlacePicture(*this, kClassImagePCX, x, y, clip, &area);
    if (placed <= 0) {
        return placed;
    }
    const BitmapFormat& to = target->format;
    const int32_t bits = frameInfo.bitsPerPixel;
    const int32_t planes = frameInfo.planes;
    const bool toIndices = to.bitsPerPixel == 8 && to.planes == 1;
    const IndexWriter writer(*this);
    const bool plain = writer.Plain() || !toIndices;
    // Same-depth lines are copied as they are, unless 8-bit indices are keyed or remapped.
    const bool direct =
        bits == to.bitsPerPixel && planes == to.planes && planes == 1 && (plain || bits != 8);
    const bool converting = toIndices && ConvertsToIndices(bits, planes);
    if (!direct && !converting) {
        return 0;  // nothing of this pixel format can be shown in this target
    }
    const int64_t b0 = area.c0 * bits / 8;
    const int64_t b1 = (area.c1 * bits + 7) / 8;
    const int32_t count = static_cast<int32_t>(area.c1 - area.c0);
    const int64_t column = int64_t{x} + area.c0;

    PictureScratch scratch(*this);
    PictureScratch indexScratch(*this);
    uint8_t* line = nullptr;
    uint8_t* indices = nullptr;
    if (!direct || bits < 8) {
        // Room for every plane's visible bytes even when bytes per line is too small for
        // the width; what the line does not cover stays 0.
        line = scratch.RowBuffer(int64_t{lineBytes} + b1 + 1);
        indices = direct || plain ? nullptr : indexScratch.RowBuffer(count);
        if (line == nullptr || (!direct && !plain && indices == nullptr) ||
            (!direct && !scratch.BuildColorCube())) {
            Error(kClassImagePCX, kErrorOutOfMemory);
            return -1;
        }
    }

    MoveTo(lineDataOffset);
    PcxLineDecoder decoder(*this);
    bool more = true;
    for (int64_t r = 0; r < area.r0 && more; ++r) {
        more = decoder.Line(lineBytes, nullptr, 0, 0);
    }
    const int32_t firstPixel = static_cast<int32_t>((area.c0 * bits - b0 * 8) / std::max(bits, 1));
    for (int64_t r = area.r0; r < area.r1 && more; ++r) {
        uint8_t* row = to.topRow + static_cast<ptrdiff_t>(y + r) * to.rowStep;
        if (line == nullptr) {
            more = decoder.Line(lineBytes, row + column * bits / 8, b0, b1);
            continue;
        }
        more = decoder.Line(lineBytes, line, 0, lineBytes);
        if (direct) {
            CopyPackedPixels(line + b0, firstPixel, row, column, count, bits);
        } else if (indices == nullptr) {
            ConvertRow(*this, line + b0, row + column, count, bytesPerLine, firstPixel);
        } else if (ConvertRow(*this, line + b0, indices, count, bytesPerLine, firstPixel) > 0) {
            writer.Put(indices, row + column, count);
        }
    }
    file.position = ReadOffset();
    return 0;
}

int mImagePCX::SeekFrame(int32_t, int32_t) {
    if (imageInfo.typeTag != 0) {
        MoveTo(lineDataOffset);
    }
    return 0;
}
