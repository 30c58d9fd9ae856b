// Display capabilities, drawing contexts, 8-bit sections and the two copy paths over GDI.
// On a palette display an 8-bit section goes to the window as it is. On a true-colour display
// the backend turns the indices into colours itself, into a kept 32-bit strip, and copies
// 32 to 32: the system's own conversion is scalar and allocates a fresh buffer for every
// large copy.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/truecolor/map_indices.h"
#include "platform/win32/handles.h"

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

// What the backend keeps of each 8-bit section for the true-colour present: where its rows
// are, and its colour table as 32-bit pixels.
struct IndexedSection {
    HBITMAP bitmap;
    const uint8_t* firstRow;  // the first stored row
    int width;
    int height;
    ptrdiff_t stride;
    bool bottomUp;
    // Asked once when the section is made: the system's answers cost a server round trip
    // each, too much for every copy.
    bool trueColorScreen;
    uint32_t colors[256];
};

std::vector<IndexedSection>& IndexedSections() {
    static std::vector<IndexedSection> sections;
    return sections;
}

IndexedSection* FindIndexed(HBITMAP bitmap) {
    for (IndexedSection& s : IndexedSections()) {
        if (s.bitmap == bitmap) {
            return &s;
        }
    }
    return nullptr;
}

uint32_t AsPixel(const ColorEntry& c) {
    return static_cast<uint32_t>(c.red) << 16 | static_cast<uint32_t>(c.green) << 8 | c.blue;
}

void StoreColors(IndexedSection* section, uint32_t first, uint32_t count,
                 const ColorEntry* colors) {
    for (uint32_t i = 0; i < count; ++i) {
        section->colors[first + i] = AsPixel(colors[i]);
    }
}

bool ScreenIsTrueColor() {
    const DisplayCaps caps = GetDisplayCaps();
    return !caps.hasPalette && caps.bitsPerPixel > 8;
}

void RememberIndexed(HBITMAP bitmap, const DibInfo& info, uint8_t* bits) {
    IndexedSection section{};
    section.bitmap = bitmap;
    section.firstRow = bits;
    section.width = info.header.biWidth;
    section.bottomUp = info.header.biHeight > 0;
    section.height = section.bottomUp ? info.header.biHeight : -info.header.biHeight;
    section.stride = (static_cast<ptrdiff_t>(section.width) + 3) & ~ptrdiff_t{3};
    section.trueColorScreen = ScreenIsTrueColor();
    StoreColors(&section, 0, info.header.biClrUsed,
                reinterpret_cast<const ColorEntry*>(info.colors));
    IndexedSections().push_back(section);
}

const uint8_t* RowFromTop(const IndexedSection& section, int y) {
    const int stored = section.bottomUp ? section.height - 1 - y : y;
    return section.firstRow + stored * section.stride;
}

// The kept 32-bit strip: as wide as the widest section so far and kStripRows high, so a sprite's
// rectangle goes through it in one system copy (each has a fixed cost) and a whole stage in a
// few, without a stage-sized buffer.
constexpr int kStripRows = 256;

struct Strip {
    HDC context = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ original = nullptr;
    uint32_t* pixels = nullptr;
    int width = 0;
};

Strip& PresentStrip() {
    static Strip strip;
    return strip;
}

void FreeStrip() {
    Strip& strip = PresentStrip();
    if (strip.context != nullptr) {
        SelectObject(strip.context, strip.original);
        DeleteDC(strip.context);
    }
    if (strip.bitmap != nullptr) {
        DeleteObject(strip.bitmap);
    }
    strip = Strip();
}

bool EnsureStrip(int width) {
    Strip& strip = PresentStrip();
    if (strip.pixels != nullptr && strip.width >= width) {
        return true;
    }
    FreeStrip();
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = -kStripRows;  // top-down: row r at pixels + r * width
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    void* bits = nullptr;
    strip.bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                    &bits, nullptr, 0);
    strip.context = CreateCompatibleDC(nullptr);
    if (strip.bitmap == nullptr || bits == nullptr || strip.context == nullptr) {
        FreeStrip();
        return false;
    }
    // The strip is refilled as soon as a copy from it returns, so no copy may wait in the
    // system's batch. (Flushing instead would push every window surface out at each copy.)
    GdiSetBatchLimit(1);
    strip.original = SelectObject(strip.context, strip.bitmap);
    strip.pixels = static_cast<uint32_t*>(bits);
    strip.width = width;
    return true;
}

// The 8-bit section selected into a memory context, or null.
const IndexedSection* SelectedIndexed(HDC context) {
    const Selection* selection = FindSelection(context);
    return selection != nullptr ? FindIndexed(selection->current) : nullptr;
}

// The part of the source rectangle inside the section, the destination moved with it.
bool ClipToSection(const IndexedSection& section, int* dx, int* dy, int* width, int* height,
                   int* sx, int* sy) {
    if (*sx < 0) {
        *width += *sx;
        *dx -= *sx;
        *sx = 0;
    }
    if (*sy < 0) {
        *height += *sy;
        *dy -= *sy;
        *sy = 0;
    }
    *width = std::min(*width, section.width - *sx);
    *height = std::min(*height, section.height - *sy);
    return *width > 0 && *height > 0;
}

bool CopyExpanded(HDC destination, int dx, int dy, int width, int height,
                  const IndexedSection& section, int sx, int sy) {
    if (!ClipToSection(section, &dx, &dy, &width, &height, &sx, &sy)) {
        return true;
    }
    const Strip& strip = PresentStrip();
    for (int top = 0; top < height; top += kStripRows) {
        const int rows = std::min(kStripRows, height - top);
        for (int r = 0; r < rows; ++r) {
            truecolor::MapIndices(strip.pixels + static_cast<ptrdiff_t>(r) * strip.width,
                                  RowFromTop(section, sy + top + r) + sx, width, section.colors);
        }
        if (!BitBlt(destination, dx, dy + top, width, rows, strip.context, 0, 0, SRCCOPY)) {
            return false;
        }
    }
    return true;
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
    if (info.header.biBitCount == 8) {
        RememberIndexed(section, info, static_cast<uint8_t*>(bits));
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
    auto& indexed = IndexedSections();
    indexed.erase(std::remove_if(
                      indexed.begin(), indexed.end(),
                      [section](const IndexedSection& s) { return s.bitmap == ToBitmap(section); }),
                  indexed.end());
    if (indexed.empty()) {
        FreeStrip();
    }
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
    if (const Selection* selection = FindSelection(ToDc(context))) {
        if (IndexedSection* section = FindIndexed(selection->current)) {
            StoreColors(section, first, count, colors);
        }
    }
}

bool CopyRect(DrawContext* destination, int dx, int dy, int width, int height, DrawContext* source,
              int sx, int sy) {
    if (destination == nullptr || source == nullptr) {
        return false;
    }
    const IndexedSection* indexed = SelectedIndexed(ToDc(source));
    // Without a strip (no memory for it) the system's own conversion still shows the picture.
    if (indexed != nullptr && indexed->trueColorScreen && EnsureStrip(indexed->width)) {
        return CopyExpanded(ToDc(destination), dx, dy, width, height, *indexed, sx, sy);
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
