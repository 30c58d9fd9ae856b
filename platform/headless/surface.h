// Internal to the headless backend: what the display and the windows share.
//
// A window's framebuffer holds one cell per pixel. On the true-colour display a cell is the
// colour itself (0x00RRGGBB); on the palette display it is a hardware palette slot, so that
// animating a realized palette changes what the window shows without anything being redrawn,
// as on the real device.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace headless {

struct Surface {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> cells;  // row by row from the top; 0 is black on both displays
};

// The framebuffer of a live window (windows.cpp); null for null, unknown or destroyed windows.
Surface* WindowSurface(platform::Window* window);
// Blackens every framebuffer (windows.cpp): after a change of display kind the old cells
// would mean something else.
void ClearSurfaces();
// What a cell shows on the current display, as 0x00RRGGBB (display.cpp).
uint32_t CellColor(uint32_t cell);

}  // namespace headless
