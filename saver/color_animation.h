// The colour transforms of the saver's hue animation: picture colours (entries 10 - 245)
// are turned by one hue value, either shifting every hue (the picture keeps its contrasts)
// or colorizing (a monochrome in that hue). Byte-sized hue, saturation and lightness.
#pragma once

#include <cstdint>

#include "platform/types.h"

struct HlsColor {
    uint8_t hue;
    uint8_t saturation;
    uint8_t lightness;
};

// The entries the animation recolours; the rest of a working table stays white (0xFF).
constexpr int kFirstPictureColor = 10;
constexpr int kLastPictureColor = 245;

// Components are divided by 256 on the way in and multiplied by 255 on the way out, so a
// round trip loses a little brightness; the stored colours rely on that.
HlsColor RgbToHls(const ColorEntry& entry);
ColorEntry HlsToRgb(const HlsColor& hls);

// shift: turn the colour's hue by `hue`; otherwise give it hue `hue` at full saturation.
// Any hue value is accepted; only its low 8 bits choose the hue.
ColorEntry HueShift(const ColorEntry& entry, int32_t hue, bool shift);

// The next hue of the animation: one step on, wrapping to 0 past 255 (a stored value above
// 255 also comes back to 0; a negative one counts up towards 0).
int32_t NextHue(int32_t hue);
