// PNG encoding: the icon's large image, and contact sheets for reviewing the generated
// pictures by eye.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/assetgen/palette.h"

namespace assetgen {

// A PNG file in memory of 8-bit RGB (3 channels) or RGBA (4) pixels, top row first; empty when
// the encoder fails.
std::vector<uint8_t> EncodePng(int width, int height, int channels,
                               const std::vector<uint8_t>& pixels);

// Writes an 8-bit RGB PNG; false (with a message on stderr) when the file cannot be written.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);

// Every `step`-th frame in a grid of `columns`, each enlarged `scale` times, on black.
bool WriteContactSheet(const std::string& path, const std::vector<std::vector<uint8_t>>& frames,
                       int width, int height, const Palette& palette, int columns, int step,
                       int scale);

}  // namespace assetgen
