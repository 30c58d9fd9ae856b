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

void mRenderer::SetDepth(int32_t newDepth) {
    depth = newDepth;
    if (director != nullptr) {
        director->Restack(this);
        InvalidateArea(bounds);
    }
}

namespace {

// 32-bit wrapping arithmetic: the range test below relies on an overflow showing up as an
// end on the wrong side of the depth.
int32_t WrappingAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

void mRenderer::SetHitDepth(int32_t thickness) {
    hitDepth = thickness;
    const int32_t half = thickness / 2;
    depthHigh = WrappingAdd(depth, half);
    depthLow = WrappingAdd(depth, static_cast<int32_t>(0u - static_cast<uint32_t>(half)));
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
