// PNG contact sheets for reviewing the generated pictures by eye.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/assetgen/palette.h"

namespace assetgen {

// Writes an 8-bit RGB PNG; false (with a message on stderr) when the file cannot be written.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);

// Every `step`-th frame in a grid of `columns`, each enlarged `scale` times, on black.
bool WriteContactSheet(const std::string& path, const std::vector<std::vector<uint8_t>>& frames,
                       int width, int height, const Palette& palette, int columns, int step,
                       int scale);

}  // namespace assetgen
