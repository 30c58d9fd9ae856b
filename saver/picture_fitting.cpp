/*
 * Scales a colour-table picture to the largest size of the same proportions that a box holds, and
 * turns it into 32-bit pixels in which 0 means transparent. FitPicture takes the size from
 * FittedSize, maps each new pixel to a span of old ones, and either averages that span or copies
 * its first pixel. CentreInBox is a separate, later step that pads or crops the result to the
 * whole box. Only CentreInBox carries a delay over; FitPicture leaves it at its default.
 */
#include "saver/picture_fitting.h"

#include <algorithm>

namespace {

uint32_t TrueColor(const IndexedPicture& picture, int32_t x, int32_t y) {
    const uint8_t index = picture.topRow[static_cast<intptr_t>(y) * picture.rowStep + x];
    // Compared as a signed number, so a key outside 0 to 255 matches no index and the whole
    // picture is opaque.
    if (static_cast<int32_t>(index) == picture.key) {
        return 0;
    }
    const ColorEntry& c = picture.colors[index];
    return kOpaque | static_cast<uint32_t>(c.red) << 16 | static_cast<uint32_t>(c.green) << 8 |
           c.blue;
}

// Where new pixel i of count starts among length old ones: the old pixels [Start(i), Start(i
// + 1)) are the ones it covers (at least one).
int32_t Start(int32_t i, int32_t count, int32_t length) {
    // Ten old pixels for four new ones start at 0, 2, 5 and 7, and Start(4) gives 10, so the spans
    // meet without gaps and end at the edge.
    return static_cast<int32_t>(static_cast<int64_t>(i) * length / count);
}

// The mean colour of the old pixels the new one covers; transparent when most are.
uint32_t Averaged(const IndexedPicture& picture, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    uint64_t red = 0;
    uint64_t green = 0;
    uint64_t blue = 0;
    uint64_t shown = 0;
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x) {
            const uint32_t color = TrueColor(picture, x, y);
            if (color != 0) {
                red += (color >> 16) & 0xFF;
                green += (color >> 8) & 0xFF;
                blue += color & 0xFF;
                ++shown;
            }
        }
    }
    const auto covered = static_cast<uint64_t>(x1 - x0) * static_cast<uint64_t>(y1 - y0);
    // Exactly half is enough to show: 2 of 4 gives a colour, 1 of 4 gives 0. Transparent pixels
    // are left out of the sums, so they never tint an edge.
    if (shown * 2 < covered || shown == 0) {
        return 0;
    }
    // Rounded to the nearest level.
    const auto mean = [shown](uint64_t sum) {
        return static_cast<uint32_t>((sum + shown / 2) / shown);
    };
    return kOpaque | mean(red) << 16 | mean(green) << 8 | mean(blue);
}

}  // namespace

BoxSize FittedSize(int32_t width, int32_t height, BoxSize box) {
    if (width <= 0 || height <= 0 || box.width <= 0 || box.height <= 0) {
        return BoxSize{0, 0};
    }
    // The side that meets the box first decides; the other follows, rounded.
    const int64_t w = width;
    const int64_t h = height;
    // Compares the proportions by cross-multiplying, without fractions. 400 x 300 in a 100 x 100
    // box: 40000 >= 30000, so the width becomes 100 and the height 60400 / 800 = 75. The clamp
    // keeps a very flat picture at least one pixel high.
    if (w * box.height >= h * box.width) {
        const int64_t fitted = (h * box.width * 2 + w) / (w * 2);
        return BoxSize{box.width, static_cast<int32_t>(std::clamp<int64_t>(fitted, 1, box.height))};
    }
    const int64_t fitted = (w * box.height * 2 + h) / (h * 2);
    return BoxSize{static_cast<int32_t>(std::clamp<int64_t>(fitted, 1, box.width)), box.height};
}

TruePicture FitPicture(const IndexedPicture& picture, BoxSize box) {
    TruePicture fitted;
    const BoxSize size = FittedSize(picture.width, picture.height, box);
    if (size.width == 0) {
        return fitted;
    }
    fitted.width = size.width;
    fitted.height = size.height;
    fitted.pixels.resize(static_cast<size_t>(size.width) * static_cast<size_t>(size.height));
    // Shrinking in either direction averages; a picture that only grows (or keeps its size)
    // repeats its pixels.
    const bool shrinks = size.width < picture.width || size.height < picture.height;
    for (int32_t y = 0; y < size.height; ++y) {
        const int32_t y0 = Start(y, size.height, picture.height);
        // When growing, neighbouring starts can coincide (two rows made into four start at 0, 0,
        // 1, 1), so the end is pushed on to keep one row in the span.
        const int32_t y1 = std::max(Start(y + 1, size.height, picture.height), y0 + 1);
        for (int32_t x = 0; x < size.width; ++x) {
            const int32_t x0 = Start(x, size.width, picture.width);
            const int32_t x1 = std::max(Start(x + 1, size.width, picture.width), x0 + 1);
            fitted.pixels[static_cast<size_t>(y) * size.width + x] =
                shrinks ? Averaged(picture, x0, x1, y0, y1) : TrueColor(picture, x0, y0);
        }
    }
    return fitted;
}

TruePicture CentreInBox(const TruePicture& picture, BoxSize box) {
    TruePicture centred;
    centred.width = box.width;
    centred.height = box.height;
    centred.delay = picture.delay;
    centred.pixels.assign(static_cast<size_t>(box.width) * static_cast<size_t>(box.height), 0);
    // Negative when the picture is wider than the box: 8 in 4 gives -2, and the checks below then
    // keep columns 2 to 5.
    const int32_t left = (box.width - picture.width) / 2;
    const int32_t top = (box.height - picture.height) / 2;
    for (int32_t y = 0; y < picture.height && top + y < box.height; ++y) {
        for (int32_t x = 0; x < picture.width && left + x < box.width; ++x) {
            if (top + y >= 0 && left + x >= 0) {
                centred.pixels[static_cast<size_t>(top + y) * box.width + left + x] =
                    picture.At(x, y);
            }
        }
    }
    return centred;
}
