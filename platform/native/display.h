// The software display both native hosts share: what a host sets up and reads of it. The
// display keeps the sections, device contexts and logical palettes of platform.h, emulates a
// palette device's hardware palette where the host asks for one, and writes every copy and
// stretch into the destination window's framebuffer, which the host shows (host.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace native {

// How a framebuffer's pixels hold their colour: the channel masks within a 16 or 32-bit pixel
// and the bits every pixel carries besides its colour (the opaque alpha of a depth-32 visual).
struct PixelFormat {
    int bytesPerPixel = 4;  // 2 or 4
    uint32_t redMask = 0xFF0000u;
    uint32_t greenMask = 0x00FF00u;
    uint32_t blueMask = 0x0000FFu;
    uint32_t opaque = 0;
};
bool SameFormat(const PixelFormat& a, const PixelFormat& b);
// The pixel of each of count colours in the format.
void MapColors(const ColorEntry* colors, int count, const PixelFormat& format, uint32_t* out);
uint32_t PixelOf(const ColorEntry& color, const PixelFormat& format);

// A window's picture as the display writes it: rows from the top, stride bytes apart. On a
// palette device a pixel holds the hardware palette slot it shows, not a colour, so animating
// a realized palette changes the picture without a redraw, as on the real device.
struct Framebuffer {
    uint8_t* pixels = nullptr;  // null: the window shows nothing
    int width = 0;
    int height = 0;
    ptrdiff_t stride = 0;
    PixelFormat format;
};

struct DisplaySetup {
    // An 8-bit palette device with 20 static colours at slots 0-9 and 246-255 (else true
    // colour). Realizing a palette in the foreground hands it every other slot, reserved and
    // no-collapse entries taking free slots in order.
    bool paletteDevice = false;
    int bitsPerPixel = 32;   // of a true-colour screen (a palette device has 8)
    int32_t numColors = -1;  // what the caps answer as NUMCOLORS
    int32_t dpi = 96;        // the primary monitor's dots per inch
};
// Sets the display up anew: the hardware palette back to its static colours and every palette
// realized nowhere. Framebuffers keep what they hold.
void SetUpDisplay(const DisplaySetup& setup);
bool IsPaletteDevice();

// The monitors in screen coordinates, the first the primary; coordinates are clamped to
// -16384 ... 16384 and no side is empty. The desktop is the rectangle around them all (empty
// without monitors).
void SetMonitors(const std::vector<Rect>& monitors);
const std::vector<Rect>& Monitors();

// Forgets every section, context and palette.
void ForgetDisplayObjects();

// Display objects made and not yet released or deleted, to catch leaks. A section still
// selected into a context cannot be deleted and stays counted.
struct DisplayObjects {
    int sections = 0;
    int palettes = 0;
    int memoryContexts = 0;
    int windowContexts = 0;
    int screenContexts = 0;
};
DisplayObjects LiveDisplayObjects();

}  // namespace native
