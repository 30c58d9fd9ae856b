/*
 * Turns one colour at a time by a hue value: RGB becomes byte-sized hue, lightness and saturation,
 * is changed there and converted back. HueShift joins the two conversions, and NextHue supplies
 * the value for the following step. The functions keep no state, so a result depends on the
 * arguments alone.
 */
#include "saver/color_animation.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kThird = 1.0 / 3.0;
constexpr double kSixth = 1.0 / 6.0;
constexpr double kTwoThirds = 2.0 / 3.0;

uint8_t Truncate(double value) {
    return static_cast<uint8_t>(static_cast<int>(value));
}

double HueComponent(double p, double q, double t) {
    if (t < kSixth) {
        return p + (q - p) * 6.0 * t;
    }
    if (t < 0.5) {
        return q;
    }
    if (t < kTwoThirds) {
        return p + (q - p) * (kTwoThirds - t) * 6.0;
    }
    return p;
}

// Greys keep almost no colour near hue 0 and 255 and take the full shifted hue in between.
// 1.5708 (not pi/2) and the even power 128 are what the stored look depends on.
uint8_t GreySaturation(int32_t hue) {
    // At hue 0 the wave is about 1, which gives saturation 20; at hue 128 it is 0, which gives
    // 100. The even power removes the minus sign of hues above 128.
    double wave = std::sin((128.0 - hue) * 1.5708 / 128.0);
    return Truncate(100.0 - 80.0 * std::pow(wave, 128));
}

}  // namespace

HlsColor RgbToHls(const ColorEntry& entry) {
    double r = entry.red / 256.0;
    double g = entry.green / 256.0;
    double b = entry.blue / 256.0;
    double high = std::max({r, g, b});
    double low = std::min({r, g, b});
    // Equal components would make the divisor d zero, so greys leave here; white gives 255 / 256 *
    // 255, truncated to lightness 254.
    if (high == low) {
        return {0, 0, Truncate(r * 255.0)};
    }
    double l = (high + low) / 2.0;
    double s = l < 0.5 ? (high - low) / (high + low) : (high - low) / (2.0 - high - low);
    double d = high - low;
    double h;
    if (r == high) {
        h = (g - b) / d;
    } else if (g == high) {
        h = (b - r) / d + 2.0;
    } else {
        h = (r - g) / d + 4.0;
    }
    h /= 6.0;
    if (h < 0.0) {
        h += 1.0;
    }
    return {Truncate(h * 255.0), Truncate(s * 255.0), Truncate(l * 255.0)};
}

ColorEntry HlsToRgb(const HlsColor& hls) {
    double h = hls.hue / 256.0;
    double s = hls.saturation / 256.0;
    double l = hls.lightness / 256.0;
    double r = l;
    double g = l;
    double b = l;
    if (s != 0.0) {
        double q = l < 0.5 ? l * (1.0 + s) : l + s - l * s;
        double p = 2.0 * l - q;
        double tr = h + kThird;
        if (tr > 1.0) {
            tr -= 1.0;
        }
        double tb = h - kThird;
        if (tb < 0.0) {
            tb += 1.0;
        }
        r = HueComponent(p, q, tr);
        g = HueComponent(p, q, h);
        b = HueComponent(p, q, tb);
    }
    return {Truncate(b * 255.0), Truncate(g * 255.0), Truncate(r * 255.0), 0};
}

ColorEntry HueShift(const ColorEntry& entry, int32_t hue, bool shift) {
    HlsColor hls = RgbToHls(entry);
    bool grey = entry.red == entry.blue && entry.blue == entry.green;
    uint8_t hueByte = static_cast<uint8_t>(hue & 0xFF);
    if (shift) {
        // The byte sum wraps round the colour circle: 200 + 100 becomes 44.
        hls.hue = static_cast<uint8_t>(hls.hue + hueByte);
        // A grey arrives with saturation 0, and at 0 HlsToRgb ignores the hue.
        if (grey) {
            hls.saturation = GreySaturation(hueByte);  // any hue counts as its low byte
        }
    } else {
        hls.hue = hueByte;
        hls.saturation = 255;
        if (grey) {
            // Scaling by the grey's own level darkens mid greys: level 128 has lightness 127, and
            // 127 * 128 / 255 gives 63.
            hls.lightness = static_cast<uint8_t>(hls.lightness * entry.red / 255);
        }
    }
    return HlsToRgb(hls);
}

int32_t NextHue(int32_t hue) {
    return hue >= 255 ? 0 : hue + 1;
}
