// Line-delta chunks that repaint whole rows: fixtures whose frames change different rows, so
// a test sees which changed areas a reader or a sprite reports.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/images/flic_builder.h"

namespace flictest {

// One line-delta chunk filling row `row` of a frame `width` pixels wide (even) with `value`:
// a line count of 1, a skip of `row` lines, one packet repeating the pixel pair.
inline Chunk FillRow(int row, uint8_t value, int width) {
    std::vector<uint8_t> d = {1, 0};
    if (row > 0) {
        const uint16_t skip = static_cast<uint16_t>(-row);
        d.insert(d.end(), {static_cast<uint8_t>(skip), static_cast<uint8_t>(skip >> 8)});
    }
    d.insert(d.end(), {1, 0, 0, static_cast<uint8_t>(-(width / 2)), value, value});
    return Chunk{7, d};
}

}  // namespace flictest
