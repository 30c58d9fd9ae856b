// Small BMP, PCX and DCX files written field by field for the reader tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/bitmap.h"
#include "platform/headless/headless.h"
#include "tests/support/byte_writers.h"

namespace picturetest {

using testbytes::Bytes;
using testbytes::Put16;
using testbytes::Put32;
using testbytes::Set32;

// ---- BMP ----------------------------------------------------------------------------------

struct BmpFile {
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bits = 8;
    uint32_t colorsUsed = 0;
    uint32_t headerSize = 40;  // 12 writes a core header and 3-byte colours
    uint32_t compression = 0;
    // Bit-field masks: inside a header of 52 bytes or more, else right after the 40 bytes.
    std::vector<uint32_t> masks;
    bool topDown = false;            // a negative height, rows stored top row first
    std::vector<ColorEntry> colors;  // written as the colour table
    // Picture rows from the top, each the stored bytes of that row (padded to the stride).
    std::vector<Bytes> rows;
    Bytes pixelData;           // when not empty, written as the pixel array instead of rows
    int64_t pixelOffset = -1;  // -1: right after the colour table
};

inline int32_t DibStride(int32_t width, int32_t bits) {
    return static_cast<int32_t>((int64_t{width} * bits + 31) / 32 * 4);
}

inline void PutInfoHeader(Bytes& out, const BmpFile& b) {
    const size_t start = out.size();
    Put32(out, b.headerSize);
    if (b.headerSize == 12) {
        Put16(out, static_cast<uint32_t>(b.width));
        Put16(out, static_cast<uint32_t>(b.height));
        Put16(out, 1);  // planes
        Put16(out, b.bits);
        return;
    }
    Put32(out, static_cast<uint32_t>(b.width));
    Put32(out, static_cast<uint32_t>(b.topDown ? -b.height : b.height));
    Put16(out, 1);  // planes
    Put16(out, b.bits);
    Put32(out, b.compression);
    Put32(out, 0);  // image size
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, b.colorsUsed);
    Put32(out, 0);  // important colours
    if (b.headerSize > 40) {
        for (uint32_t mask : b.masks) {
            Put32(out, mask);
        }
        out.resize(std::max(out.size(), start + b.headerSize), 0);
    }
}

inline Bytes BuildBmp(const BmpFile& b) {
    Bytes out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, 0);  // file size, set below
    Put32(out, 0);  // reserved
    Put32(out, 0);  // pixel offset, set below
    PutInfoHeader(out, b);
    if (b.headerSize == 40) {
        for (uint32_t mask : b.masks) {
            Put32(out, mask);
        }
    }
    for (const ColorEntry& c : b.colors) {
        out.insert(out.end(), {c.blue, c.green, c.red});
        if (b.headerSize != 12) {
            out.push_back(c.spare);
        }
    }
    Set32(out, 10,
          b.pixelOffset >= 0 ? static_cast<uint32_t>(b.pixelOffset)
                             : static_cast<uint32_t>(out.size()));
    if (b.pixelOffset > static_cast<int64_t>(out.size())) {
        out.resize(static_cast<size_t>(b.pixelOffset), 0xEE);
    }
    const int32_t stride = b.width > 0 ? DibStride(b.width, b.bits) : 0;
    for (size_t k = 0; k < b.rows.size() && b.pixelData.empty(); ++k) {
        Bytes row = b.rows[b.topDown ? k : b.rows.size() - 1 - k];
        row.resize(static_cast<size_t>(stride), 0);
        out.insert(out.end(), row.begin(), row.end());
    }
    out.insert(out.end(), b.pixelData.begin(), b.pixelData.end());
    Set32(out, 2, static_cast<uint32_t>(out.size()));
    return out;
}

// ---- PCX ----------------------------------------------------------------------------------

struct PcxFile {
    uint16_t xMin = 0;
    uint16_t yMin = 0;
    uint16_t xMax = 0;
    uint16_t yMax = 0;
    uint8_t bits = 8;
    uint8_t planes = 1;
    uint16_t bytesPerLine = 0;
    uint8_t maker = 10;
    uint8_t encoding = 1;
    std::vector<ColorEntry> headerColors;  // up to 16
    Bytes encoded;                         // the coded lines, as they follow the header
    bool endPalette = false;
    uint8_t endMarker = 12;
    std::vector<ColorEntry> endColors;  // up to 256
};

// Run-length codes for raw line bytes: runs of up to 63, and bytes of 192 or more as runs of
// one, the way encoders write them.
inline Bytes Encode(const Bytes& raw) {
    Bytes out;
    for (size_t i = 0; i < raw.size();) {
        size_t n = 1;
        while (i + n < raw.size() && raw[i + n] == raw[i] && n < 63) {
            ++n;
        }
        if (n > 1 || raw[i] >= 0xC0) {
            out.push_back(static_cast<uint8_t>(0xC0 | n));
        }
        out.push_back(raw[i]);
        i += n;
    }
    return out;
}

inline Bytes BuildPcx(const PcxFile& p) {
    Bytes out;
    out.push_back(p.maker);
    out.push_back(5);  // version
    out.push_back(p.encoding);
    out.push_back(p.bits);
    Put16(out, p.xMin);
    Put16(out, p.yMin);
    Put16(out, p.xMax);
    Put16(out, p.yMax);
    Put16(out, 72);
    Put16(out, 72);
    for (int i = 0; i < 16; ++i) {
        const ColorEntry c = i < static_cast<int>(p.headerColors.size()) ? p.headerColors[i]
                                                                         : ColorEntry{0, 0, 0, 0};
        out.insert(out.end(), {c.red, c.green, c.blue});
    }
    out.push_back(0);  // reserved
    out.push_back(p.planes);
    Put16(out, p.bytesPerLine);
    out.resize(128, 0);  // palette information, screen size, filler
    out.insert(out.end(), p.encoded.begin(), p.encoded.end());
    if (p.endPalette) {
        out.push_back(p.endMarker);
        for (int i = 0; i < 256; ++i) {
            const ColorEntry c =
                i < static_cast<int>(p.endColors.size()) ? p.endColors[i] : ColorEntry{0, 0, 0, 0};
            out.insert(out.end(), {c.red, c.green, c.blue});
        }
    }
    return out;
}

// ---- DCX ----------------------------------------------------------------------------------

// The DCX header (magic, the offsets, a 0 when fewer than 1024) followed by the pages.
inline Bytes BuildDcx(const std::vector<Bytes>& pages, uint32_t magic = 987654321) {
    Bytes out;
    Put32(out, magic);
    uint32_t offset = 4100;
    for (const Bytes& page : pages) {
        Put32(out, offset);
        offset += static_cast<uint32_t>(page.size());
    }
    out.resize(4100, 0);
    for (const Bytes& page : pages) {
        out.insert(out.end(), page.begin(), page.end());
    }
    return out;
}

// ---- Common checks ----------------------------------------------------------------------------

// The pixel values of an 8-bit bitmap, row by row from the top.
inline Bytes Pixels(const mBitmap& bitmap) {
    const BitmapFormat& f = bitmap.format;
    Bytes out;
    for (int y = 0; y < f.height; ++y) {
        const uint8_t* row = f.topRow + static_cast<ptrdiff_t>(y) * f.rowStep;
        out.insert(out.end(), row, row + f.width);
    }
    return out;
}

inline uint8_t PixelAt(const mBitmap& bitmap, int32_t x, int32_t y) {
    const BitmapFormat& f = bitmap.format;
    const uint8_t* row = f.topRow + static_cast<ptrdiff_t>(y) * f.rowStep;
    if (f.bitsPerPixel == 8) {
        return row[x];
    }
    const int perByte = 8 / f.bitsPerPixel;
    const int shift = 8 - f.bitsPerPixel * (x % perByte + 1);
    return static_cast<uint8_t>((row[x / perByte] >> shift) & ((1 << f.bitsPerPixel) - 1));
}

// Every pixel of the bitmap set to value.
inline void Fill(mBitmap& bitmap, uint8_t value) {
    const BitmapFormat& f = bitmap.format;
    for (int y = 0; y < f.height; ++y) {
        uint8_t* row = f.topRow + static_cast<ptrdiff_t>(y) * f.rowStep;
        std::fill(row, row + f.stride, value);
    }
}

// "caption|text" of every report so far.
inline std::vector<std::string> ReportTexts() {
    std::vector<std::string> out;
    for (const auto& r : headless::Reports()) {
        out.push_back(r.caption + "|" + r.text);
    }
    return out;
}

// A colour table whose first entries are easy to find by nearest colour: black, red, green,
// blue, white, then a mid grey everywhere else.
inline void SetPrimaryColors(mBitmap& bitmap) {
    ColorEntry table[256];
    for (ColorEntry& c : table) {
        c = ColorEntry{0x80, 0x80, 0x80, 0};
    }
    table[0] = ColorEntry{0, 0, 0, 0};
    table[1] = ColorEntry{0, 0, 0xF0, 0};
    table[2] = ColorEntry{0, 0xF0, 0, 0};
    table[3] = ColorEntry{0xF0, 0, 0, 0};
    table[4] = ColorEntry{0xF0, 0xF0, 0xF0, 0};
    bitmap.SetColorTable(table, 0, 256);
}

}  // namespace picturetest
