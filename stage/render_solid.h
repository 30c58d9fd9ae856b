// mRenderSolid: a rectangle of the stage filled with one colour. Every director owns one as
// its background; the colour is kept as asked for and matched to the stage palette whenever
// that palette changes.
#pragma once

#include "stage/renderer.h"

class mRenderSolid : public mRenderer {
  public:
    explicit mRenderSolid(const Rect& area);

    // Detached, only the colour is stored; the index is found on attach.
    void SetColor(const ColorEntry& entry);

    void Draw(const Rect* rectangles, int count) override;
    void OnPaletteChange() override;
    // Only when the entry of its index changed colour.
    bool ShowsNewColors(const ColorEntry* before, const ColorEntry* after) const override;

    ColorEntry color{0, 0, 0, 0};
    int32_t colorIndex = 0;  // the stage palette entry nearest to color
};
