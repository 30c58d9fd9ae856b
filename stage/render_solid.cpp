/*
 * Fills stage rectangles with a single palette index. SetColor and OnPaletteChange refresh that
 * index through the director's nearest-colour search, and Draw uses the stored result without
 * searching again.
 */
#include "stage/render_solid.h"

#include "stage/director.h"

mRenderSolid::mRenderSolid(const Rect& area) {
    bounds = area;
    hitRect = area;
}

void mRenderSolid::SetColor(const ColorEntry& entry) {
    color = entry;
    if (director != nullptr) {
        colorIndex = director->NearestColor(color);
        InvalidateArea(bounds);
    }
}

void mRenderSolid::Draw(const Rect* rectangles, int count) {
    if (director != nullptr) {
        director->FillRects(static_cast<uint32_t>(colorIndex), rectangles, count);
    }
}

// Most palette changes leave the nearest entry where it was: then no pixel changes and
// nothing needs composing again.
void mRenderSolid::OnPaletteChange() {
    if (director == nullptr) {
        return;
    }
    const int32_t nearest = director->NearestColor(color);
    if (nearest != colorIndex) {
        colorIndex = nearest;
        InvalidateArea(bounds);
    }
}

// The mask keeps the lookup within the 256 entries of both tables. Only red, green and blue count,
// so a change in the entry's remaining field does not cause a redraw.
bool mRenderSolid::ShowsNewColors(const ColorEntry* before, const ColorEntry* after) const {
    const ColorEntry& a = before[colorIndex & 0xFF];
    const ColorEntry& b = after[colorIndex & 0xFF];
    return a.red != b.red || a.green != b.green || a.blue != b.blue;
}
