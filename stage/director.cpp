/*
 * Keeps a ring of renderers sorted by depth and an 8-bit stage image, and copies only changed
 * rectangles to the window. Changes enter through Invalidate, which clips and rounds them into the
 * dirty list; Compose has the renderers redraw those rectangles in the image, and Present copies
 * them to the window and empties the list. Update runs one frame as Tick, CheckHits, Compose,
 * Present, so what a tick moves is tested and shown in the same frame. Adding or removing a
 * renderer composes at once, but the window shows it at the next Present. SetPaletteEntries
 * handles colour changes, redrawing recoloured renderers where the display has no palette.
 */
#include "stage/director.h"

#include <algorithm>
#include <vector>

#include "stage/render_solid.h"

namespace {

constexpr int32_t kTableSize = 256;
// Far more entries than any stage needs; keeps the block size from overflowing.
constexpr int32_t kCapacityLimit = 1 << 20;
// Splits and merges recurse; each level either shrinks the rectangle or unlinks an entry, so
// this bound is never reached by real lists. It only keeps a damaged list from running away.
constexpr int kRecursionLimit = 4096;

bool SameColor(const ColorEntry& a, const ColorEntry& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

Rect AsRect(const DirtyRect& entry) {
    return Rect{entry.left, entry.top, entry.right, entry.bottom};
}

}  // namespace

// Builds in order of need: the image, its colours, the dirty list, and last the background,
// because AddRenderer draws into the image and needs the list to know where. A null window, or one
// whose size cannot be read, counts as 0 by 0.
mDirector::mDirector(platform::Window* stageWindow, int32_t rectCapacity) : window(stageWindow) {
    int width = 0;
    int height = 0;
    if (window == nullptr || !platform::GetClientSize(window, &width, &height)) {
        width = 0;
        height = 0;
    }
    paletteDisplay = platform::GetDisplayCaps().hasPalette;
    CreateSection(width, height, 8);

    ColorEntry black[kTableSize] = {};
    // No palette exists yet, so this call creates it and selects it into the window; later calls
    // change the entries of that palette.
    SetPaletteEntries(black, 0, kTableSize);

    AllocateDirtyList(rectCapacity);

    background = new mRenderSolid(Rect{0, 0, width, height});
    // An empty mask means CheckHits never tests from the background's side.
    background->hitMask = 0;
    AddRenderer(background);
}

// The dirty list goes first, so an Invalidate made by a renderer while it is detached records
// nothing. Renderers are released, not deleted; only the background belongs to the director.
mDirector::~mDirector() {
    FreeDirtyList();
    if (palette != nullptr) {
        platform::DrawContext* dc = platform::GetWindowContext(window);
        if (dc != nullptr) {
            // The window gets its earlier palette back before ours is deleted, as a palette should
            // not be deleted while it is selected.
            platform::SelectPalette(dc, previousPalette, false);
            platform::ReleaseWindowContext(window, dc);
        }
        platform::DeletePalette(palette);
        palette = nullptr;
    }
    if (head != nullptr) {
        mRenderer* renderer = head;
        do {
            mRenderer* following = renderer->next;
            renderer->useCount -= 1;
            renderer->OnDetach();
            renderer->director = nullptr;
            renderer = following;
        } while (renderer != head);
        head = nullptr;
    }
    delete background;
    background = nullptr;
}

// ---- Dirty list ---------------------------------------------------------------------------

void mDirector::AllocateDirtyList(int32_t count) {
    capacity = 0;
    taken = 0;
    // A count outside 1 to kCapacityLimit leaves the stage without a list: Invalidate then records
    // nothing, and Compose and Present return at once.
    if (count < 1 || count > kCapacityLimit) {
        return;
    }
    // One record past the capacity holds the whole frame's bounds when the list overflows.
    dirtyBlock = platform::AllocateBlock(static_cast<size_t>(count + 1) * sizeof(DirtyRect));
    if (dirtyBlock != nullptr) {
        dirty = static_cast<DirtyRect*>(platform::LockBlock(dirtyBlock));
        if (dirty == nullptr) {
            platform::FreeBlock(dirtyBlock);
            dirtyBlock = nullptr;
        }
    }
    if (dirty == nullptr) {
        Error(kClassDirector, kErrorOutOfMemory);
        return;
    }
    dirty[0] = DirtyRect{kDirtySentinel, kDirtySentinel, kDirtySentinel, kDirtySentinel, nullptr};
    // Record 0 is the sentinel, so a capacity of 16 leaves records 1 to 15 for rectangles and
    // record 16 for the collapsed list.
    capacity = count;
    EmptyDirtyList();
}

void mDirector::FreeDirtyList() {
    if (dirtyBlock != nullptr) {
        platform::UnlockBlock(dirtyBlock);
        platform::FreeBlock(dirtyBlock);
    }
    dirtyBlock = nullptr;
    dirty = nullptr;
    capacity = 0;
    taken = 0;
}

void mDirector::EmptyDirtyList() {
    if (dirty == nullptr) {
        return;
    }
    // The list is a ring: the sentinel pointing at itself means empty, and every walk ends on
    // reaching it again.
    dirty[0].next = &dirty[0];
    taken = 1;
    collapsed = false;
    frameBounds = Rect{0, 0, 0, 0};
}

// Rectangles still waiting are dropped, not carried over to the new list.
void mDirector::SetRectCapacity(int32_t count) {
    FreeDirtyList();
    AllocateDirtyList(count);
}

// For an empty list this is the sentinel, not null; null means there is no list at all.
const DirtyRect* mDirector::FirstDirty() const {
    return dirty != nullptr ? dirty->next : nullptr;
}

Rect mDirector::StageRect() const {
    return Rect{0, 0, format.width, format.height};
}

void mDirector::Invalidate(const Rect* rectangles, int32_t count) {
    if (rectangles == nullptr) {
        return;
    }
    const Rect stage = StageRect();
    for (int32_t i = 0; i < count; ++i) {
        Rect r = rectangles[i];
        r.bottom = std::min(r.bottom, stage.bottom);
        r.right = std::min(r.right, stage.right);
        r.top = std::max(r.top, 0);
        r.left = std::max(r.left, 0);
        // Rectangles left empty by the clipping are dropped. On a stage 10 wide, left 5 and right
        // 20 clip to 5 and 10 and are added as 4 and 12.
        if (r.top < r.bottom && r.left < r.right) {
            // Whole 4-pixel columns match the 4-byte alignment of 8-bit rows.
            AddDirtyRect(r.left & ~3, r.top, (r.right + 3) & ~3, r.bottom);
        }
    }
}

// The record itself stays taken until CompactDirtyList or EmptyDirtyList. The links run one way,
// so the caller must pass the entry's true predecessor.
void mDirector::Unlink(DirtyRect* previousEntry, DirtyRect* entry) {
    previousEntry->next = entry->next;
}

// Keeps the list sorted by top, and by left among equal tops.
void mDirector::LinkSorted(DirtyRect* entry) {
    // Compose relies on this order to stop its walk early.
    DirtyRect* after = dirty;
    while (after->next != dirty) {
        const DirtyRect* following = after->next;
        if (following->top > entry->top ||
            (following->top == entry->top && following->left >= entry->left)) {
            break;
        }
        after = after->next;
    }
    entry->next = after->next;
    after->next = entry;
}

void mDirector::AddDirtyRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (dirty == nullptr) {
        return;
    }
    // Only the outermost call widens the bounds; nested calls bring pieces or unions of what is
    // already counted. An empty frameBounds, as EmptyDirtyList leaves it, is replaced rather than
    // joined, or the bounds would always stretch to the corner 0, 0.
    if (addDepth == 0) {
        // Every piece and merge below lies inside the rectangles added since the last
        // presentation, so their bounds can always stand in for the whole list.
        frameBounds =
            frameBounds.left < frameBounds.right
                ? Rect{std::min(frameBounds.left, left), std::min(frameBounds.top, top),
                       std::max(frameBounds.right, right), std::max(frameBounds.bottom, bottom)}
                : Rect{left, top, right, bottom};
    }
    // Once collapsed, a further rectangle only widens the single record: frameBounds has grown
    // above, and collapsing again rewrites the record from it.
    if (collapsed || addDepth >= kRecursionLimit) {
        CollapseDirtyList();
        return;
    }
    ++addDepth;
    AddDirtyRectInner(left, top, right, bottom);
    --addDepth;
}

// Moves the linked records to the front of the array, in list order, freeing the records
// that merges left taken.
void mDirector::CompactDirtyList() {
    // List order differs from array order, so the records are copied out first. With record 3
    // linked before record 1, moving 3 into slot 1 directly would overwrite 1 before it was read.
    std::vector<DirtyRect> linked;
    for (const DirtyRect* entry = dirty->next; entry != dirty; entry = entry->next) {
        linked.push_back(*entry);
    }
    DirtyRect* last = dirty;
    for (const DirtyRect& entry : linked) {
        DirtyRect* record = last + 1;
        *record = entry;
        last->next = record;
        last = record;
    }
    last->next = dirty;
    taken = static_cast<int32_t>(linked.size()) + 1;
}

// The list becomes one record, the bounds of everything added since the last presentation,
// and stays so until then: more is redrawn, nothing is lost.
void mDirector::CollapseDirtyList() {
    // This record is never handed out for a single rectangle, since those stop below capacity, so
    // it is free whenever the list overflows.
    DirtyRect* whole = &dirty[capacity];
    *whole =
        DirtyRect{frameBounds.left, frameBounds.top, frameBounds.right, frameBounds.bottom, dirty};
    dirty[0].next = whole;
    collapsed = true;
}

// Keeps the entries free of overlap, so no pixel is drawn or copied twice for one list. The new
// rectangle is compared with each entry in turn; whatever survives the whole walk is linked. After
// a nested add the method returns without touching its list pointers again, because that add may
// have moved or unlinked the records.
void mDirector::AddDirtyRectInner(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    DirtyRect* previousEntry = dirty;
    DirtyRect* entry = dirty->next;
    while (entry != dirty) {
        // A copy: the recursive calls below may unlink the entry.
        const DirtyRect n = *entry;
        // The comparisons are strict so that rectangles sharing an edge go on to the merge tests
        // below.
        const bool apart = right < n.left || left > n.right || bottom < n.top || top > n.bottom;
        if (apart) {
            previousEntry = entry;
            entry = entry->next;
            continue;
        }
        if (left <= n.left && right >= n.right && top <= n.top && bottom >= n.bottom) {
            // Covered: the entry goes, its record stays taken.
            Unlink(previousEntry, entry);
            entry = previousEntry->next;
            continue;
        }
        // Same columns, touching or overlapping: both become one taller rectangle. Entry (0,0,8,4)
        // and new (0,4,8,8) give (0,0,8,8), which is added from the start because it may now meet
        // entries already passed.
        if (left == n.left && right == n.right) {
            Unlink(previousEntry, entry);
            AddDirtyRect(left, std::min(top, n.top), right, std::max(bottom, n.bottom));
            return;
        }
        // The same for equal rows, giving one wider rectangle.
        if (top == n.top && bottom == n.bottom) {
            Unlink(previousEntry, entry);
            AddDirtyRect(std::min(left, n.left), top, std::max(right, n.right), bottom);
            return;
        }
        // With entry (0,0,8,8) and new (4,4,12,12), the right piece is (8,4,12,8) and the lower
        // one (4,8,12,12). The side pieces span only the shared rows and the upper and lower ones
        // the full width, so the pieces do not overlap each other. A rectangle wholly inside the
        // entry yields no piece.
        if (n.left < right && left < n.right && n.top < bottom && top < n.bottom) {
            // Overlap: add only what lies outside the entry.
            const int32_t midTop = std::max(top, n.top);
            const int32_t midBottom = std::min(bottom, n.bottom);
            if (left < n.left) {
                AddDirtyRect(left, midTop, n.left, midBottom);
            }
            if (right > n.right) {
                AddDirtyRect(n.right, midTop, right, midBottom);
            }
            if (top < n.top) {
                AddDirtyRect(left, top, right, n.top);
            }
            if (bottom > n.bottom) {
                AddDirtyRect(left, n.bottom, right, bottom);
            }
            return;
        }
        // They only touch.
        previousEntry = entry;
        entry = entry->next;
    }
    // Records freed by merges are reclaimed first; only when the linked entries themselves fill
    // the list is precision given up.
    if (taken >= capacity) {
        CompactDirtyList();
        if (taken >= capacity) {
            CollapseDirtyList();
            return;
        }
    }
    DirtyRect* fresh = &dirty[taken++];
    *fresh = DirtyRect{left, top, right, bottom, nullptr};
    LinkSorted(fresh);
}

// ---- Palette ------------------------------------------------------------------------------

void mDirector::NotifyPaletteChange() {
    if (head == nullptr) {
        return;
    }
    mRenderer* renderer = head;
    do {
        // Read before the callback, which may take the renderer out of the ring and clear its
        // links.
        mRenderer* following = renderer->next;
        renderer->OnPaletteChange();
        renderer = following;
    } while (renderer != head && head != nullptr);
}

// Needs the new colours already in the table, since it compares them with the old ones passed in.
void mDirector::InvalidateRecolored(const ColorEntry* before) {
    const ColorEntry* after = GetColorTable();
    if (head == nullptr || after == nullptr) {
        return;
    }
    mRenderer* renderer = head;
    do {
        if (renderer->ShowsNewColors(before, after)) {
            Invalidate(&renderer->bounds, 1);
        }
        renderer = renderer->next;
    } while (renderer != head);
}

void mDirector::SetPaletteEntries(const ColorEntry* entries, int32_t first, int32_t count) {
    if (entries == nullptr || first < 0 || first > kTableSize || count <= 0) {
        return;
    }
    // The count is cut to 257 before the sum so that a huge one cannot overflow it. First 250 with
    // count 100 gives last 255; first 256 also gives 255, which the next test rejects.
    int32_t last = std::min(first + std::min(count, kTableSize + 1) - 1, kTableSize - 1);
    if (last < first) {
        return;
    }

    // While there is no palette the entries go straight into the table and the palette is made
    // afterwards. If making it fails, the next call comes through here again.
    if (palette == nullptr) {
        SetColorTable(entries, first, last - first + 1);
        palette = MakeIdentityPalette(false);
        platform::DrawContext* dc =
            palette != nullptr ? platform::GetWindowContext(window) : nullptr;
        if (dc != nullptr) {
            previousPalette = platform::SelectPalette(dc, palette, false);
            platform::RealizePalette(dc);
            platform::ReleaseWindowContext(window, dc);
        }
        NotifyPaletteChange();
        return;
    }

    const ColorEntry* table = GetColorTable();
    if (table == nullptr) {
        return;
    }
    bool changed = false;
    for (int32_t i = first; i <= last && !changed; ++i) {
        changed = !SameColor(entries[i - first], table[i]);
    }
    if (!changed) {
        return;
    }

    // The display's static colours at either end are never animated; the identity palette
    // keeps them there.
    const int32_t half = StaticColorsPerEnd();
    const ColorEntry* source = entries;
    // The source moves along with first so that colours keep their indices. With 10 static colours
    // per end, a full table becomes first 10, last 245, 236 entries.
    if (first < half) {
        source += half - first;
        first = half;
    }
    if (last >= kTableSize - half) {
        last = kTableSize - half - 1;
    }
    const int32_t n = last - first + 1;
    if (n <= 0) {
        return;
    }
    // Copied before SetColorTable so that renderers can be asked about both the old and the new
    // colours.
    ColorEntry before[kTableSize];
    std::copy(table, table + kTableSize, before);
    SetColorTable(source, first, n);
    NotifyPaletteChange();
    // With no hardware palette to animate, pixels already in the window keep their old colours
    // until they are copied again.
    if (!paletteDisplay) {
        InvalidateRecolored(before);
    }

    PaletteEntry animated[kTableSize];
    for (int32_t i = 0; i < n; ++i) {
        animated[i] =
            PaletteEntry{source[i].red, source[i].green, source[i].blue, kAnimatedEntryFlags};
    }
    platform::DrawContext* dc = platform::GetWindowContext(window);
    if (dc != nullptr) {
        platform::SelectPalette(dc, palette, false);
    }
    platform::AnimatePalette(palette, static_cast<uint32_t>(first), static_cast<uint32_t>(n),
                             animated);
    if (dc != nullptr) {
        // Where the system changed only the logical entries, realizing again puts the new
        // colours into the hardware slots the palette holds.
        platform::RealizePalette(dc);
        platform::ReleaseWindowContext(window, dc);
    }
}

// ---- Display list -------------------------------------------------------------------------

void mDirector::Insert(mRenderer* renderer) {
    if (head == nullptr) {
        head = renderer;
        renderer->next = renderer;
        renderer->previous = renderer;
        return;
    }
    // Looks for the first renderer with a greater depth. Equal depths do not stop the search, so a
    // newcomer goes behind its equals in the ring and is drawn over them.
    mRenderer* before = head;
    bool found = false;
    do {
        if (before->depth > renderer->depth) {
            found = true;
            break;
        }
        before = before->next;
    } while (before != head);
    // Not found: before is the head again, and inserting before the head appends at the end.
    renderer->next = before;
    renderer->previous = before->previous;
    before->previous->next = renderer;
    before->previous = renderer;
    if (found && before == head) {
        head = renderer;
    }
}

// Needs at least one other member: alone, the renderer is its own next and head would keep
// pointing at it. RemoveRenderer and Restack deal with that case before calling.
void mDirector::Detach(mRenderer* renderer) {
    if (head == renderer) {
        head = renderer->next;
    }
    renderer->previous->next = renderer->next;
    renderer->next->previous = renderer->previous;
    renderer->next = nullptr;
    renderer->previous = nullptr;
}

// A renderer belongs to one director at a time; one that already has a director is left as it is.
// Setting lastTick here makes its first period count from now.
void mDirector::AddRenderer(mRenderer* renderer) {
    if (renderer == nullptr || renderer->director != nullptr) {
        return;
    }
    renderer->director = this;
    renderer->useCount += 1;
    Insert(renderer);
    renderer->lastTick = platform::MediaTime();
    renderer->OnAttach();
    renderer->OnPaletteChange();
    Invalidate(&renderer->bounds, 1);
    Compose();
}

void mDirector::RemoveRenderer(mRenderer* renderer) {
    if (renderer == nullptr || renderer->director != this) {
        return;
    }
    renderer->useCount -= 1;
    renderer->OnDetach();
    renderer->director = nullptr;
    if (renderer->next == renderer) {
        // The last member: its pixels stay on the stage.
        head = nullptr;
        renderer->next = nullptr;
        renderer->previous = nullptr;
        return;
    }
    // Taken out of the ring before composing, so that its area is redrawn from the remaining
    // renderers.
    Detach(renderer);
    Invalidate(&renderer->bounds, 1);
    Compose();
}

// Moves the renderer to the place its current depth calls for, so the depth must be changed first.
// The area is only marked; drawing waits for the next Compose.
void mDirector::Restack(mRenderer* renderer) {
    if (renderer == nullptr || renderer->director != this || renderer->next == renderer) {
        return;
    }
    Detach(renderer);
    Insert(renderer);
    Invalidate(&renderer->bounds, 1);
    renderer->SetHitDepth(renderer->hitDepth);
}

// ---- Frame steps --------------------------------------------------------------------------

uint32_t mDirector::Update() {
    Tick();
    CheckHits();
    Compose();
    Present();
    return nextDue;
}

void mDirector::Tick() {
    if (head == nullptr) {
        return;
    }
    const uint32_t now = platform::MediaTime();
    uint32_t smallest = UINT32_MAX;
    bool anyPeriod = false;
    mRenderer* renderer = head;
    do {
        // OnTick may remove this renderer, which clears its next link.
        mRenderer* following = renderer->next;
        const uint32_t period = renderer->period;
        if (period != 0) {
            anyPeriod = true;
            // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is
            // 32.
            const uint32_t elapsed = now - renderer->lastTick;
            uint32_t remaining;
            // With period 100 and last tick 1000, a call at 1250 ticks once with a lateness of
            // 150, and the next tick is due at 1350.
            if (elapsed >= period) {
                // Lateness does not pile up: the next period counts from now.
                renderer->OnTick(elapsed - period);
                // Written after the callback, so a renderer must not be deleted during its own
                // OnTick.
                renderer->lastTick = now;
                remaining = period;
            } else {
                remaining = period - elapsed;
            }
            smallest = std::min(smallest, remaining);
        }
        renderer = following;
    } while (renderer != head && head != nullptr);
    // Zero means that no renderer has a period; a time still to wait is at least 1.
    nextDue = anyPeriod ? smallest : 0;
}

// Tests every ordered pair, so hits are one-sided: a is told when its mask matches b's id, and b
// only if its own mask matches a's. Depth ranges include their ends, so 1 to 3 meets 3 to 5, while
// hit rectangles that merely share an edge do not meet.
void mDirector::CheckHits() {
    if (head == nullptr) {
        return;
    }
    mRenderer* a = head;
    do {
        if (a->hitMask != 0) {
            mRenderer* b = head;
            do {
                Rect overlap;
                if (b != a && (a->hitMask & b->hitId) != 0 && a->depthHigh >= b->depthLow &&
                    b->depthHigh >= a->depthLow &&
                    IntersectRects(&overlap, a->hitRect, b->hitRect)) {
                    a->OnHit(b);
                }
                // The links are followed after OnHit, so that callback must leave both renderers
                // in the ring.
                b = b->next;
            } while (b != head);
        }
        a = a->next;
    } while (a != head);
}

// Draws from the lowest depth up, so later renderers cover earlier ones. The list is left filled,
// because Present still needs it to know what to copy.
void mDirector::Compose() {
    if (dirty == nullptr || dirty->next == dirty || head == nullptr) {
        return;
    }
    // Rounded rectangles may reach up to 3 pixels past the right edge; nothing is drawn there.
    const Rect stage = StageRect();
    mRenderer* renderer = head;
    do {
        const Rect bounds = renderer->bounds;
        // Entries are sorted by top, so the first one starting below the renderer ends the walk.
        for (const DirtyRect* entry = dirty->next; entry != dirty && entry->top <= bounds.bottom;
             entry = entry->next) {
            Rect area;
            if (IntersectRects(&area, AsRect(*entry), bounds) &&
                IntersectRects(&area, area, stage)) {
                renderer->Draw(&area, 1);
            }
        }
        renderer = renderer->next;
    } while (renderer != head);
}

void mDirector::Present() {
    if (dirty == nullptr || dirty->next == dirty) {
        return;
    }
    platform::DrawContext* dc = platform::GetWindowContext(window);
    if (dc != nullptr) {
        // A true-colour display ignores the palette for this copy; selecting and realizing it
        // there would only cost the system's round trips at every step.
        if (palette != nullptr && paletteDisplay) {
            platform::SelectPalette(dc, palette, false);
            platform::RealizePalette(dc);
        }
        const Rect stage = StageRect();
        for (const DirtyRect* entry = dirty->next; entry != dirty; entry = entry->next) {
            Rect area;
            if (IntersectRects(&area, AsRect(*entry), stage)) {
                DrawTo(dc, area, area.left, area.top);
            }
        }
        platform::ReleaseWindowContext(window, dc);
    }
    EmptyDirtyList();
}

// Forgets the waiting rectangles without copying them; the window keeps its old pixels there until
// the area is invalidated again.
void mDirector::DiscardChanges() {
    if (dirty != nullptr) {
        EmptyDirtyList();
    }
}

// Right and bottom lie outside a rectangle, so (0,0,4,4) and (4,0,8,4) do not intersect. Without
// an intersection out is left untouched. It may be the same object as a or b, as in Compose,
// because the result is built before it is assigned.
bool mDirector::IntersectRects(Rect* out, const Rect& a, const Rect& b) {
    if (b.top >= a.bottom || a.top >= b.bottom || b.left >= a.right || a.left >= b.right) {
        return false;
    }
    *out = Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
    return true;
}
