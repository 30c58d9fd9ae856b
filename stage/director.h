// mDirector: the stage. It is itself the 8-bit bitmap the renderers draw into, the size of
// a window's client area; it keeps the rectangles that changed since the last presentation,
// redraws only those (lowest depth first) and copies only those to the window. It owns the
// stage palette, drives the renderers' ticks from the media clock and tests them for hits.
//
// Ownership: the director owns its background and holds one use of every renderer in its
// display list; it does not destroy the others.
#pragma once

#include <cstdint>

#include "core/bitmap.h"
#include "platform/platform.h"
#include "stage/renderer.h"

class mRenderSolid;

// One entry of the dirty list: a stage rectangle (right and bottom exclusive) and the link
// to the next entry. Entry 0 is the sentinel at (32000, 32000, 32000, 32000).
struct DirtyRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    DirtyRect* next;
};

// Stage coordinates stay below the sentinel's.
constexpr int32_t kDirtySentinel = 32000;

class mDirector : public mBitmap {
  public:
    // A stage the size of the window's client area with a dirty list of `capacity` entries
    // (the sentinel counts as one).
    mDirector(platform::Window* window, int32_t capacity);
    ~mDirector() override;

    // Drops pending rectangles and makes room for `count` entries.
    void SetRectCapacity(int32_t count);

    // The first call creates and realizes the stage palette; later calls animate it,
    // leaving the display's static colours at either end alone. No pixel index changes: on a
    // palette display the animation recolours the window by itself; on a true-colour one the
    // areas of the renderers that now show other colours are drawn and presented again (not
    // the background, whose colour stays).
    void SetPaletteEntries(const ColorEntry* entries, int32_t first, int32_t count);
    platform::Palette* GetPaletteHandle() const { return palette; }
    mRenderSolid* GetBackground() const { return background; }
    platform::Window* GetWindow() const { return window; }

    void AddRenderer(mRenderer* renderer);
    void RemoveRenderer(mRenderer* renderer);
    // Moves the renderer to its depth's place, after all renderers of equal depth.
    void Restack(mRenderer* renderer);

    void Invalidate(const Rect* rectangles, int32_t count);

    // Tick, CheckHits, Compose, Present; returns milliseconds until the next tick is due
    // (0 when no renderer has a period).
    uint32_t Update();
    void Tick();
    void CheckHits();
    void Compose();
    void Present();
    // Forgets the rectangles composed since the last presentation without copying them, for
    // a caller that shows the frame buffer by other means.
    void DiscardChanges();

    static bool IntersectRects(Rect* out, const Rect& a, const Rect& b);

    // Read access for tests and tools.
    mRenderer* Head() const { return head; }
    uint32_t NextDue() const { return nextDue; }
    int32_t RectCapacity() const { return capacity; }
    int32_t RectsTaken() const { return taken; }
    // The first listed entry (the sentinel itself when the list is empty; null without a
    // list). Entries follow through `next` until the sentinel.
    const DirtyRect* FirstDirty() const;
    const DirtyRect* Sentinel() const { return dirty; }

  private:
    void AllocateDirtyList(int32_t count);
    void FreeDirtyList();
    void EmptyDirtyList();
    void AddDirtyRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void AddDirtyRectInner(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void CompactDirtyList();
    void CollapseDirtyList();
    void Unlink(DirtyRect* previousEntry, DirtyRect* entry);
    void LinkSorted(DirtyRect* entry);
    void Insert(mRenderer* renderer);
    void Detach(mRenderer* renderer);
    void NotifyPaletteChange();
    void InvalidateRecolored(const ColorEntry* before);
    Rect StageRect() const;

    mRenderSolid* background = nullptr;
    platform::Window* window = nullptr;
    platform::Palette* previousPalette = nullptr;
    platform::Palette* palette = nullptr;
    platform::MemoryBlock* dirtyBlock = nullptr;
    DirtyRect* dirty = nullptr;  // the locked array; entry 0 is the sentinel
    int32_t capacity = 0;
    int32_t taken = 0;
    mRenderer* head = nullptr;
    uint32_t nextDue = 0;
    int addDepth = 0;              // nesting of AddDirtyRect's splits and merges
    Rect frameBounds{0, 0, 0, 0};  // of every rectangle added since the last presentation
    bool collapsed = false;        // the list is frameBounds alone
    bool paletteDisplay = false;   // the display shows indices through the hardware palette
};
