// mRenderer: anything the director can hold in its display list. It has a depth, the stage
// area it paints, an optional tick period and hit-test data; the director drives it through
// the notifications below, which do nothing here.
#pragma once

#include <cstdint>

#include "core/object.h"

class mDirector;

// Coordinate arithmetic wraps as 32-bit machine arithmetic does, so far-off positions (from a
// script, say) give far-off rectangles, which the director clips away, and never overflow.
inline int32_t WrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline Rect OffsetRect(const Rect& r, int32_t dx, int32_t dy) {
    return Rect{WrapAdd(r.left, dx), WrapAdd(r.top, dy), WrapAdd(r.right, dx),
                WrapAdd(r.bottom, dy)};
}

class mRenderer : public virtual mObject {
  public:
    mRenderer();
    // Still attached: removes itself from its director first (one use released, its area
    // redrawn by the others). Derived classes are gone by then, so only the default
    // OnDetach is reached.
    ~mRenderer() override;

    virtual void OnAttach();
    virtual void OnDetach();
    // Paints the given stage rectangles (already inside bounds and the stage) into the
    // director's stage bitmap, and nothing outside them.
    virtual void Draw(const Rect* rectangles, int count);
    // `late`: milliseconds by which this tick is overdue.
    virtual void OnTick(uint32_t late);
    virtual void OnHit(mRenderer* other);
    virtual void OnPaletteChange();
    // Whether a palette change from `before` to `after` (256 entries each) may show this
    // renderer's pixels in other colours though no index changed: then a true-colour stage
    // presents its area again. True unless the renderer knows better.
    virtual bool ShowsNewColors(const ColorEntry* before, const ColorEntry* after) const;
    virtual void SetDepth(int32_t newDepth);
    // Hits count within depth +- thickness / 2; a negative thickness of -2 or less means
    // the whole range 0 ... 32767.
    virtual void SetHitDepth(int32_t thickness);

    mDirector* director = nullptr;  // the director whose list holds this renderer
    mRenderer* next = nullptr;      // display-list links, meaningful only while attached
    mRenderer* previous = nullptr;
    uint32_t lastTick = 0;  // media time of the last OnTick, set on attach
    uint32_t period = 0;    // milliseconds between ticks; 0 = never ticked
    int32_t depth = 0;
    Rect bounds{0, 0, 0, 0};
    uint32_t hitId = 0;
    uint32_t hitMask = 0xFFFFFFFFu;
    Rect hitRect{0, 0, 0, 0};
    int32_t hitDepth = 0;
    int32_t depthHigh = 0;
    int32_t depthLow = 0;

  protected:
    // Invalidates the renderer's director's stage over `area`, when attached.
    void InvalidateArea(const Rect& area);
};
