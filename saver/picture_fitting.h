// Fitting a picture into the box of a sprite kind: as large as the box takes with its
// proportions kept, shrunk by averaging the pixels each new one covers (a transparent pixel
// where most of them were transparent) and grown by repeating pixels, so a small picture stays
// crisp. The result is a true-colour picture, whose colours the stage's are chosen from.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/types.h"

struct BoxSize {
    int32_t width;
    int32_t height;
};

// A picture in true colour: 0xFFRRGGBB for a pixel that shows, 0 for a transparent one; row by
// row from the top. delay: how long it shows as a frame, in milliseconds.
struct TruePicture {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t delay = 0;
    std::vector<uint32_t> pixels;

    uint32_t At(int32_t x, int32_t y) const {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x];
    }
};

constexpr uint32_t kOpaque = 0xFF000000u;

// An 8-bit picture as a reader drew it: pixel (x, y) at topRow + y * rowStep + x, an index
// into colors (256 entries); pixels of index key are transparent (key -1: none are).
struct IndexedPicture {
    const uint8_t* topRow;
    int32_t rowStep;
    int32_t width;
    int32_t height;
    const ColorEntry* colors;
    int32_t key;
};

// The size a width x height picture takes in box, proportions kept: one side as long as the
// box's, the other at most as long; never less than a pixel. 0 x 0 for an empty picture or box.
BoxSize FittedSize(int32_t width, int32_t height, BoxSize box);

// The picture fitted into box (FittedSize), in true colour.
TruePicture FitPicture(const IndexedPicture& picture, BoxSize box);

// The picture in the middle of a box-sized one, the rest transparent (it must fit).
TruePicture CentreInBox(const TruePicture& picture, BoxSize box);
