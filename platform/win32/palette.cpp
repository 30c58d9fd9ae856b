// Logical palettes over GDI.
#include "platform/win32/handles.h"

#include <cstring>

namespace platform {

using win32::FromPalette;
using win32::ToDc;
using win32::ToPalette;

namespace {

// LOGPALETTE with room for all 256 entries.
struct FullPalette {
    WORD version;
    WORD count;
    PALETTEENTRY entries[256];
};

// The palette last realized while its window was in front. A palette realized while its window
// was still behind holds only what was left of the hardware palette; once the window is in
// front it is realized afresh, as a foreground palette takes the hardware palette.
HPALETTE& FrontPalette() {
    static HPALETTE palette = nullptr;
    return palette;
}

bool InFront(HWND window) {
    const HWND front = GetForegroundWindow();
    return window != nullptr && (front == nullptr || front == window || IsChild(front, window));
}

}  // namespace

Palette* CreateLogicalPalette(const PaletteEntry* entries, int count) {
    if (entries == nullptr || count <= 0 || count > 256) {
        return nullptr;
    }
    FullPalette palette;
    palette.version = 0x300;
    palette.count = static_cast<WORD>(count);
    std::memcpy(palette.entries, entries, sizeof(PALETTEENTRY) * static_cast<size_t>(count));
    return FromPalette(CreatePalette(reinterpret_cast<const LOGPALETTE*>(&palette)));
}

Palette* SelectPalette(DrawContext* context, Palette* palette, bool background) {
    if (context == nullptr) {
        return nullptr;
    }
    // The contract's null is the system's default palette, both ways.
    HPALETTE standard = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    HPALETTE wanted = palette ? ToPalette(palette) : standard;
    HPALETTE previous = ::SelectPalette(ToDc(context), wanted, background ? TRUE : FALSE);
    return previous == standard ? nullptr : FromPalette(previous);
}

uint32_t RealizePalette(DrawContext* context) {
    if (context == nullptr) {
        return 0;
    }
    HDC dc = ToDc(context);
    HPALETTE current = static_cast<HPALETTE>(GetCurrentObject(dc, OBJ_PAL));
    if (current != nullptr && current != GetStockObject(DEFAULT_PALETTE)) {
        if (!InFront(WindowFromDC(dc))) {
            if (current == FrontPalette()) {
                FrontPalette() = nullptr;
            }
        } else if (current != FrontPalette()) {
            UnrealizeObject(current);
            FrontPalette() = current;
        }
    }
    const UINT mapped = ::RealizePalette(dc);
    return mapped == GDI_ERROR ? 0 : mapped;
}

void AnimatePalette(Palette* palette, uint32_t first, uint32_t count, const PaletteEntry* entries) {
    if (palette == nullptr || entries == nullptr || first >= 256) {
        return;
    }
    if (count > 256 - first) {
        count = 256 - first;
    }
    HPALETTE handle = ToPalette(palette);
    ::AnimatePalette(handle, first, count, reinterpret_cast<const PALETTEENTRY*>(entries));
    // Some systems change only the logical entries and take a palette they realized last as
    // already realized; unrealized, the next realization places the new colours.
    UnrealizeObject(handle);
}

void DeletePalette(Palette* palette) {
    if (palette) {
        if (ToPalette(palette) == FrontPalette()) {
            FrontPalette() = nullptr;
        }
        DeleteObject(ToPalette(palette));
    }
}

}  // namespace platform
