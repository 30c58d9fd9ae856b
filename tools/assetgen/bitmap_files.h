// Writers for the hue spectrum bitmap and the program icon.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/assetgen/palette.h"

namespace assetgen {

constexpr size_t kBmpFileHeaderSize = 14;

// An 8-bit BMP file with a 256-entry colour table; pixels top row first.
std::vector<uint8_t> EncodeBmp8(int width, int height, const Palette& palette,
                                const std::vector<uint8_t>& pixels);

struct IconImage {
    int size = 0;                // width and height, at most 256
    std::vector<uint8_t> rgba;   // size x size x 4, top row first, straight alpha
    std::vector<uint8_t> index;  // the same picture in palette indices; 0 is transparent
    std::vector<uint8_t> png;    // when set, the picture as a PNG file (rgba and index unused)
};

// An .ico file: each image once as 8 bits with the palette (for old displays) and once as
// 32 bits with alpha, each with its transparency mask. An image given as PNG is stored as that
// PNG alone, as systems that show 256-pixel icons expect; its directory size byte is 0 for 256.
std::vector<uint8_t> EncodeIcon(const std::vector<IconImage>& images, const Palette& palette);

}  // namespace assetgen
