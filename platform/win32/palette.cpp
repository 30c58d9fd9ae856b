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
    const UINT mapped = ::RealizePalette(ToDc(context));
    return mapped == GDI_ERROR ? 0 : mapped;
}

void AnimatePalette(Palette* palette, uint32_t first, uint32_t count, const PaletteEntry* entries) {
    if (palette == nullptr || entries == nullptr || first >= 256) {
        return;
    }
    if (count > 256 - first) {
        count = 256 - first;
    }
    ::AnimatePalette(ToPalette(palette), first, count,
                     reinterpret_cast<const PALETTEENTRY*>(entries));
}

void DeletePalette(Palette* palette) {
    if (palette) {
        DeleteObject(ToPalette(palette));
    }
}

}  // namespace platform
