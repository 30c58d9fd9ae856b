/*
 * Gives renderers their default behaviour: notifications that do nothing, and depth and area
 * changes that are passed on to the director while attached.
 */
#include "stage/renderer.h"

#include "stage/director.h"

mRenderer::mRenderer() {
    SetHitDepth(32767);
}

mRenderer::~mRenderer() {
    if (director != nullptr) {
        director->RemoveRenderer(this);
    }
}

void mRenderer::OnAttach() {}

void mRenderer::OnDetach() {}

void mRenderer::Draw(const Rect* rectangles, int count) {}

void mRenderer::OnTick(uint32_t late) {}

void mRenderer::OnHit(mRenderer* other) {}

void mRenderer::OnPaletteChange() {}

bool mRenderer::ShowsNewColors(const ColorEntry*, const ColorEntry*) const {
    return true;
}

void mRenderer::SetDepth(int32_t newDepth) {
    depth = newDepth;
    if (director != nullptr) {
        // Restacking changes which renderer covers which, so the area must be composed again even
        // though bounds stay the same.
        director->Restack(this);
        InvalidateArea(bounds);
    }
}

void mRenderer::SetHitDepth(int32_t thickness) {
    hitDepth = thickness;
    // An end that overflows lands on the wrong side of the depth and is corrected below.
    const int32_t half = thickness / 2;
    // With depth 10 and thickness -2, half is -1: the ends come out as 9 and 11, both on the wrong
    // side, and become 32767 and 0.
    depthHigh = WrapAdd(depth, half);
    depthLow = WrapSub(depth, half);
    if (depthHigh < depth) {
        depthHigh = 32767;
    }
    if (depthLow > depth) {
        depthLow = 0;
    }
}

void mRenderer::InvalidateArea(const Rect& area) {
    if (director != nullptr) {
        director->Invalidate(&area, 1);
    }
}
