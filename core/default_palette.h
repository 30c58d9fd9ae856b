// The framework's built-in 256-colour palette, used for every new colour table unless the
// resource module carries a "default" palette.
#pragma once

#include <cstdint>

struct RgbTriple {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

// Entries 0-9 and 246-255 are the display's usual static colours, 231-245 near-blacks, and
// 10-230 a spread over the colour cube with a ramp of greys among them.
extern const RgbTriple kDefaultPalette[256];
