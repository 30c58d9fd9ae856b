// Plain value types shared by the platform layer and the framework.
#pragma once

#include <cstddef>
#include <cstdint>

// One colour-table entry, in the byte order of a device-independent bitmap's colour table.
struct ColorEntry {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    uint8_t spare;
};
static_assert(sizeof(ColorEntry) == 4, "ColorEntry is stored as four bytes");

// The index of the entry of table[first ... last] nearest to the colour (red, green, blue), by
// squared distance, ties to the lower index; first when the range is empty.
inline int NearestEntry(const ColorEntry* table, int first, int last, int red, int green,
                        int blue) {
    int nearest = first;
    int best = -1;
    for (int i = first; i <= last; ++i) {
        const int dr = table[i].red - red;
        const int dg = table[i].green - green;
        const int db = table[i].blue - blue;
        const int distance = dr * dr + dg * dg + db * db;
        if (best < 0 || distance < best) {
            best = distance;
            nearest = i;
        }
    }
    return nearest;
}

// Right and bottom are exclusive; empty when left >= right or top >= bottom.
struct Rect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

inline bool IsEmpty(const Rect& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

// One entry of a logical (device) palette.
struct PaletteEntry {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t flags;
};
static_assert(sizeof(PaletteEntry) == 4, "PaletteEntry is stored as four bytes");

// The 40-byte header in front of a device-independent bitmap's colour table.
struct BitmapInfoHeader {
    uint32_t size;
    int32_t width;
    int32_t height;  // negative: rows stored top-down
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t sizeImage;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t clrUsed;
    uint32_t clrImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40, "BitmapInfoHeader is the 40-byte DIB header");
