/*
 * Builds an 8-bit BMP file and a multi-image .ico file as byte vectors, in file order. Both share
 * the info header, the colour table and the row padding; input rows come top first and are written
 * bottom first. An icon's pictures are encoded before its directory, because the directory states
 * their sizes and offsets. Pixel buffers must match the given dimensions, and the palette must
 * have the 256 entries that the headers announce.
 */
#include "tools/assetgen/bitmap_files.h"

#include "tools/assetgen/le_bytes.h"

namespace assetgen {
namespace {

// Bytes per row, rounded up to a multiple of 4. A width of 10 at 8 bits gives (80 + 31) / 32 = 3
// words, so 12 bytes; 33 at 1 bit gives 8.
size_t Stride(int width, int bits) {
    return ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
}

// BITMAPINFOHEADER; icons store twice the height (picture and mask).
void PutInfoHeader(std::vector<uint8_t>& out, int width, int height, int bits, uint32_t imageSize,
                   uint32_t colors) {
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(width));
    // A positive height declares bottom-up rows, so callers must append the last row first.
    Put32(out, static_cast<uint32_t>(height));
    Put16(out, 1);  // planes
    Put16(out, static_cast<uint32_t>(bits));
    Put32(out, 0);  // uncompressed
    Put32(out, imageSize);
    // The field counts pixels per metre: 72 / 0.0254 is about 2835.
    Put32(out, 2835);  // 72 dots per inch
    Put32(out, 2835);
    Put32(out, colors);
    Put32(out, 0);
}

void PutColorTable(std::vector<uint8_t>& out, const Palette& palette) {
    for (const Rgb& c : palette) {
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(0);
    }
}

// The AND mask: a set bit leaves the desktop showing.
void PutMask(std::vector<uint8_t>& out, const IconImage& image, bool fromAlpha) {
    // Mask rows are padded like picture rows: at size 16 a row has 2 bytes of bits and 2 of
    // padding, 64 bytes in total.
    size_t stride = Stride(image.size, 1);
    for (int y = image.size - 1; y >= 0; --y) {
        std::vector<uint8_t> row(stride, 0);
        for (int x = 0; x < image.size; ++x) {
            size_t p = static_cast<size_t>(y) * image.size + x;
            // Alpha has to become one bit: 127 counts as transparent, 128 as solid. The palette
            // picture uses index 0 instead.
            bool clear = fromAlpha ? image.rgba[p * 4 + 3] < 128 : image.index[p] == 0;
            if (clear) {
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
                row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
}

std::vector<uint8_t> IconBitmap8(const IconImage& image, const Palette& palette) {
    std::vector<uint8_t> out;
    size_t stride = Stride(image.size, 8);
    // The image size covers picture and mask: at size 16 that is 256 + 64 = 320 bytes, under a
    // stated height of 32.
    size_t maskSize = Stride(image.size, 1) * image.size;
    PutInfoHeader(out, image.size, image.size * 2, 8,
                  static_cast<uint32_t>(stride * image.size + maskSize), 256);
    PutColorTable(out, palette);
    for (int y = image.size - 1; y >= 0; --y) {
        std::vector<uint8_t> row(stride, 0);
        for (int x = 0; x < image.size; ++x) {
            row[x] = image.index[static_cast<size_t>(y) * image.size + x];
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    PutMask(out, image, false);
    return out;
}

std::vector<uint8_t> IconBitmap32(const IconImage& image) {
    std::vector<uint8_t> out;
    size_t maskSize = Stride(image.size, 1) * image.size;
    PutInfoHeader(out, image.size, image.size * 2, 32,
                  static_cast<uint32_t>(image.size * image.size * 4 + maskSize), 0);
    // Four bytes per pixel already end on a 4-byte boundary, so these rows need no padding.
    for (int y = image.size - 1; y >= 0; --y) {
        for (int x = 0; x < image.size; ++x) {
            const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.size + x) * 4];
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
            out.push_back(p[3]);
        }
    }
    PutMask(out, image, true);
    return out;
}

}  // namespace

std::vector<uint8_t> EncodeBmp8(int width, int height, const Palette& palette,
                                const std::vector<uint8_t>& pixels) {
    size_t stride = Stride(width, 8);
    uint32_t imageSize = static_cast<uint32_t>(stride * height);
    // 14 + 40 + 1024 = 1078 bytes precede the pixels. A 10 x 2 picture adds two rows of 12, which
    // makes a file of 1102 bytes.
    uint32_t offset = static_cast<uint32_t>(kBmpFileHeaderSize + 40 + 256 * 4);
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, offset + imageSize);
    Put32(out, 0);  // reserved
    Put32(out, offset);
    PutInfoHeader(out, width, height, 8, imageSize, 256);
    PutColorTable(out, palette);
    for (int y = height - 1; y >= 0; --y) {  // bottom-up, as BMP files store rows
        std::vector<uint8_t> row(stride, 0);
        for (int x = 0; x < width; ++x) {
            row[x] = pixels[static_cast<size_t>(y) * width + x];
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

std::vector<uint8_t> EncodeIcon(const std::vector<IconImage>& images, const Palette& palette) {
    struct Entry {
        int size;
        int bits;
        std::vector<uint8_t> bytes;
    };
    std::vector<Entry> entries;
    // The 8-bit versions come first in the directory; a PNG image has none and appears once, in
    // the second loop.
    for (const IconImage& image : images) {
        if (image.png.empty()) {
            entries.push_back({image.size, 8, IconBitmap8(image, palette)});
        }
    }
    for (const IconImage& image : images) {
        entries.push_back({image.size, 32, image.png.empty() ? IconBitmap32(image) : image.png});
    }
    std::vector<uint8_t> out;
    Put16(out, 0);  // reserved
    Put16(out, 1);  // icon
    Put16(out, static_cast<uint32_t>(entries.size()));
    // Picture data starts right after the directory: with two entries at 6 + 32 = 38.
    uint32_t offset = static_cast<uint32_t>(6 + 16 * entries.size());
    for (const Entry& entry : entries) {
        out.push_back(static_cast<uint8_t>(entry.size));  // 256 wraps to 0, as the format wants
        out.push_back(static_cast<uint8_t>(entry.size));
        out.push_back(0);  // colour count: 0 for 256 colours and more
        out.push_back(0);
        Put16(out, 1);  // planes
        Put16(out, static_cast<uint32_t>(entry.bits));
        Put32(out, static_cast<uint32_t>(entry.bytes.size()));
        Put32(out, offset);
        offset += static_cast<uint32_t>(entry.bytes.size());
    }
    // Must append in the directory's order and without gaps, since the offsets above were summed
    // that way.
    for (const Entry& entry : entries) {
        out.insert(out.end(), entry.bytes.begin(), entry.bytes.end());
    }
    return out;
}

}  // namespace assetgen
