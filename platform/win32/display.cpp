// Display capabilities, drawing contexts, 8-bit sections and the two copy paths over GDI.
#include "platform/win32/handles.h"

#include <cstring>
#include <vector>

namespace platform {

using win32::FromBitmap;
using win32::FromDc;
using win32::ToBitmap;
using win32::ToDc;
using win32::ToWindow;

static_assert(sizeof(PaletteEntry) == sizeof(PALETTEENTRY), "PaletteEntry is a PALETTEENTRY");
static_assert(sizeof(ColorEntry) == sizeof(RGBQUAD), "ColorEntry is an RGBQUAD");
static_assert(sizeof(BitmapInfoHeader) == sizeof(BITMAPINFOHEADER),
              "BitmapInfoHeader is a BITMAPINFOHEADER");

namespace {

// A memory context holds the system's one-pixel bitmap until a section goes in. The portable
// contract names that state null, so the original bitmap is kept here to be put back.
struct Selection {
    HDC context;
    HBITMAP original;
    HBITMAP current;
};

std::vector<Selection>& Selections() {
    static std::vector<Selection> selections;
    return selections;
}

Selection* FindSelection(HDC context) {
    for (Selection& s : Selections()) {
        if (s.context == context) {
            return &s;
        }
    }
    return nullptr;
}

// Puts the original bitmap back and forgets the context; returns what was selected.
HBITMAP RestoreOriginal(HDC context) {
    auto& selections = Selections();
    for (auto it = selections.begin(); it != selections.end(); ++it) {
        if (it->context == context) {
            const HBITMAP current = it->current;
            SelectObject(context, it->original);
            selections.erase(it);
            return current;
        }
    }
    return nullptr;
}

// A header and colour table laid out as the system's BITMAPINFO.
struct DibInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
};

// The number of colour-table entries a header announces, or -1 for a header GDI cannot take.
int TableEntries(const BitmapInfoHeader& header) {
    if (header.size < sizeof(BitmapInfoHeader) || header.width <= 0 || header.height == 0 ||
        header.planes != 1) {
        return -1;
    }
    switch (header.bitCount) {
        case 1:
        case 4:
        case 8: {
            const uint32_t full = 1u << header.bitCount;
            return static_cast<int>(header.clrUsed == 0 || header.clrUsed > full ? full
                                                                                 : header.clrUsed);
        }
        case 16:
        case 24:
        case 32:
            return 0;
        default:
            return -1;
    }
}

bool FillDibInfo(const BitmapInfoHeader* header, const ColorEntry* colors, DibInfo* info) {
    if (header == nullptr) {
        return false;
    }
    const int entries = TableEntries(*header);
    if (entries < 0 || header->compression != BI_RGB) {
        return false;
    }
    std::memset(info, 0, sizeof *info);
    std::memcpy(&info->header, header, sizeof info->header);
    info->header.biSize = sizeof info->header;
    info->header.biClrUsed = static_cast<DWORD>(entries);
    if (colors != nullptr && entries > 0) {
        std::memcpy(info->colors, colors, sizeof(RGBQUAD) * static_cast<size_t>(entries));
    }
    return true;
}

}  // namespace

DisplayCaps GetDisplayCaps() {
    DisplayCaps caps{false, 0, kSystemPaletteStatic, 0};
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) {
        return caps;
    }
    caps.hasPalette = (GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE) != 0;
    caps.numColors = GetDeviceCaps(screen, NUMCOLORS);
    const UINT use = GetSystemPaletteUse(screen);
    caps.systemPaletteUse = (use == SYSPAL_NOSTATIC || use == SYSPAL_NOSTATIC256)
                                ? kSystemPaletteNoStatic
                                : kSystemPaletteStatic;
    caps.bitsPerPixel = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    ReleaseDC(nullptr, screen);
    return caps;
}

void GetSystemPalette(PaletteEntry entries[256]) {
    // A true-colour display has no system palette and leaves the entries as they were.
    std::memset(entries, 0, sizeof(PaletteEntry) * 256);
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) {
        return;
    }
    GetSystemPaletteEntries(screen, 0, 256, reinterpret_cast<PALETTEENTRY*>(entries));
    ReleaseDC(nullptr, screen);
}

DrawContext* GetScreenContext() {
    return FromDc(GetDC(nullptr));
}

void ReleaseScreenContext(DrawContext* context) {
    if (context) {
        ReleaseDC(nullptr, ToDc(context));
    }
}

DrawContext* GetWindowContext(Window* window) {
    return window ? FromDc(GetDC(ToWindow(window))) : nullptr;
}

void ReleaseWindowContext(Window* window, DrawContext* context) {
    if (context) {
        ReleaseDC(ToWindow(window), ToDc(context));
    }
}

DrawContext* CreateMemoryContext() {
    return FromDc(CreateCompatibleDC(nullptr));
}

void DeleteMemoryContext(DrawContext* context) {
    if (context == nullptr) {
        return;
    }
    RestoreOriginal(ToDc(context));
    DeleteDC(ToDc(context));
}

Section* CreateSection(const BitmapInfoHeader* header, const ColorEntry* colors, uint8_t** pixels) {
    if (pixels != nullptr) {
        *pixels = nullptr;
    }
    DibInfo info;
    if (!FillDibInfo(header, colors, &info)) {
        return nullptr;
    }
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info),
                                       DIB_RGB_COLORS, &bits, nullptr, 0);
    if (section == nullptr || bits == nullptr) {
        if (section) {
            DeleteObject(section);
        }
        return nullptr;
    }
    if (pixels != nullptr) {
        *pixels = static_cast<uint8_t*>(bits);
    }
    return FromBitmap(section);
}

Section* SelectSection(DrawContext* context, Section* section) {
    if (context == nullptr) {
        return nullptr;
    }
    HDC dc = ToDc(context);
    if (section == nullptr) {
        return FromBitmap(RestoreOriginal(dc));
    }
    HGDIOBJ previous = SelectObject(dc, ToBitmap(section));
    if (previous == nullptr || previous == HGDI_ERROR) {
        return nullptr;
    }
    if (Selection* known = FindSelection(dc)) {
        known->current = ToBitmap(section);
        return FromBitmap(static_cast<HBITMAP>(previous));
    }
    Selections().push_back({dc, static_cast<HBITMAP>(previous), ToBitmap(section)});
    return nullptr;
}

void DeleteSection(Section* section) {
    if (section == nullptr) {
        return;
    }
    // GDI refuses to delete a bitmap that is still selected; take it out first.
    for (const Selection& s : Selections()) {
        if (s.current == ToBitmap(section)) {
            RestoreOriginal(s.context);
            break;
        }
    }
    DeleteObject(ToBitmap(section));
}

void SetSectionColors(DrawContext* context, uint32_t first, uint32_t count,
                      const ColorEntry* colors) {
    if (context == nullptr || colors == nullptr || first >= 256) {
        return;
    }
    if (count > 256 - first) {
        count = 256 - first;
    }
    SetDIBColorTable(ToDc(context), first, count, reinterpret_cast<const RGBQUAD*>(colors));
}

bool CopyRect(DrawContext* destination, int dx, int dy, int width, int height, DrawContext* source,
              int sx, int sy) {
    if (destination == nullptr || source == nullptr) {
        return false;
    }
    return BitBlt(ToDc(destination), dx, dy, width, height, ToDc(source), sx, sy, SRCCOPY) != 0;
}

bool DrawDib(DrawContext* destination, int dx, int dy, int dwidth, int dheight, int sx, int sy,
             int swidth, int sheight, const BitmapInfoHeader* header, const ColorEntry* colors,
             const void* pixels) {
    if (destination == nullptr || pixels == nullptr) {
        return false;
    }
    DibInfo info;
    if (!FillDibInfo(header, colors, &info)) {
        return false;
    }
    HDC dc = ToDc(destination);
    // Sampling, not averaging: palette indices blended would be other colours.
    const int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
    const int lines =
        StretchDIBits(dc, dx, dy, dwidth, dheight, sx, sy, swidth, sheight, pixels,
                      reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
    if (oldMode != 0) {
        SetStretchBltMode(dc, oldMode);
    }
    return lines != 0 && lines != static_cast<int>(GDI_ERROR);
}

}  // namespace platform
