// FLC encoder for the sprite animations: frame 0 as a colour-256 chunk and a run-length
// chunk, every later frame and the ring frame (last frame back to frame 0) as one line-delta
// chunk. A one-frame animation ends with an empty ring frame instead.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/assetgen/palette.h"

namespace assetgen {

struct FlicAnimation {
    int width = 0;
    int height = 0;
    uint32_t speed = 0;  // milliseconds per frame
    Palette palette{};
    std::vector<std::vector<uint8_t>> frames;  // width x height indices each, top row first
};

// The whole file. Widths up to 65535 and any content are encoded; every chunk is padded to
// an even size.
std::vector<uint8_t> EncodeFlic(const FlicAnimation& animation);

// Chunk bodies (without the 6-byte chunk header), exposed for the tests.
std::vector<uint8_t> EncodeRunLength(const uint8_t* pixels, int width, int height);
std::vector<uint8_t> EncodeLineDelta(const uint8_t* previous, const uint8_t* current, int width,
                                     int height);

}  // namespace assetgen
