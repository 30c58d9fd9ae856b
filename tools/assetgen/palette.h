// The one palette all animations share, and the mapping of rendered pictures onto it.
//
// Entries 0-9 and 246-255 stay black (the system keeps them out of the colour animation);
// 10 is (6, 6, 14), 11 a true black that stays black when hues turn, 245 white, and the
// entries between are fitted to the rendered pictures by a deterministic median cut refined
// with a few k-means passes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tools/assetgen/studio.h"

namespace assetgen {

struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
};

using Palette = std::array<Rgb, 256>;

constexpr int kFirstPictureEntry = 10;
constexpr int kLastPictureEntry = 245;
constexpr int kBlackEntry = 11;

// Display value (gamma encoded, 0-255) of a display-linear colour in 0..1.
Rgb EncodeDisplay(Vec3 linear);

// Index 0 (transparent) for pixels the figure does not visibly cover.
bool IsTransparent(const LinearImage& image, size_t pixel);

class PaletteBuilder {
  public:
    // Counts the visible pixels of a picture.
    void Add(const LinearImage& image);
    Palette Build() const;

  private:
    std::vector<uint32_t> counts = std::vector<uint32_t>(1u << 24, 0);
};

// Nearest-colour lookup among the picture entries, cached per colour.
class Quantizer {
  public:
    explicit Quantizer(const Palette& palette);

    uint8_t Nearest(Rgb color);
    // Colour indices of a picture, row by row from the top; transparent pixels are 0.
    std::vector<uint8_t> Quantize(const LinearImage& image);

  private:
    Palette palette;
    std::vector<int16_t> cache;
};

}  // namespace assetgen
