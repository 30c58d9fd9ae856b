// The palette device: one hardware palette of 256 slots for every window, static colours at
// both ends, free slots handed out in order at realization, reserved entries animatable in
// place.
#include <climits>

#include "platform/native/display_objects.h"

namespace native {
namespace {

using platform::Palette;

constexpr uint8_t kPaletteExplicit = 2;  // the entry names a hardware slot in its low byte

// The colours a palette device keeps for itself, at slots 0-9 and 246-255.
constexpr PaletteEntry kStaticColors[2 * kStaticHalf] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},
    {0, 0, 128, 0},     {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0},
    {192, 220, 192, 0}, {166, 202, 240, 0}, {255, 251, 240, 0}, {160, 160, 164, 0},
    {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},     {255, 255, 0, 0},
    {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};

int32_t Distance(const PaletteEntry& a, uint8_t red, uint8_t green, uint8_t blue) {
    const int32_t dr = a.red - red;
    const int32_t dg = a.green - green;
    const int32_t db = a.blue - blue;
    return dr * dr + dg * dg + db * db;
}

bool SameColor(const PaletteEntry& a, const PaletteEntry& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

bool IsFree(int slot) {
    return !IsStaticSlot(slot) && Display().hardware[slot].owner == nullptr;
}

// A slot other entries may share: a static one, or one in use and not reserved (a reserved
// slot may be animated, which must not recolour anyone else).
bool Shareable(int slot) {
    const Slot& s = Display().hardware[slot];
    return IsStaticSlot(slot) || (s.owner != nullptr && !s.reserved);
}

// The nearest shareable hardware colour; ties go to the lower slot.
int NearestSlot(uint8_t red, uint8_t green, uint8_t blue, bool staticOnly) {
    int best = 0;
    int32_t bestDistance = INT32_MAX;
    for (int slot = 0; slot < kSlots; ++slot) {
        if ((staticOnly && !IsStaticSlot(slot)) || !Shareable(slot)) {
            continue;
        }
        const int32_t distance = Distance(Display().hardware[slot].color, red, green, blue);
        if (distance < bestDistance) {
            best = slot;
            bestDistance = distance;
        }
    }
    return best;
}

int NearestEntry(const Palette& palette, const ColorEntry& c) {
    int best = 0;
    int32_t bestDistance = INT32_MAX;
    for (size_t i = 0; i < palette.entries.size(); ++i) {
        const int32_t distance = Distance(palette.entries[i], c.red, c.green, c.blue);
        if (distance < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = distance;
        }
    }
    return best;
}

int ExactSlot(const PaletteEntry& color) {
    for (int slot = 0; slot < kSlots; ++slot) {
        if (Shareable(slot) && SameColor(Display().hardware[slot].color, color)) {
            return slot;
        }
    }
    return -1;
}

int NextFreeSlot() {
    for (int slot = kStaticHalf; slot < kSlots - kStaticHalf; ++slot) {
        if (IsFree(slot)) {
            return slot;
        }
    }
    return -1;
}

}  // namespace

bool IsStaticSlot(int slot) {
    return slot < kStaticHalf || slot >= kSlots - kStaticHalf;
}

void ResetHardware() {
    DisplayState& d = Display();
    for (int slot = 0; slot < kSlots; ++slot) {
        d.hardware[slot] = Slot{};
    }
    for (int i = 0; i < kStaticHalf; ++i) {
        d.hardware[i].color = kStaticColors[i];
        d.hardware[kSlots - kStaticHalf + i].color = kStaticColors[kStaticHalf + i];
    }
    d.foreground = nullptr;
}

// Where an entry of a palette shows now: its realized slot while that is still the palette's,
// otherwise the nearest colour the hardware has.
int EntrySlot(const Palette& palette, int entry) {
    const PaletteEntry& e = palette.entries[entry];
    if (e.flags & kPaletteExplicit) {
        return e.red;
    }
    const int slot = palette.slots[entry];
    if (slot >= 0 && (IsStaticSlot(slot) || Display().hardware[slot].owner == &palette)) {
        return slot;
    }
    return NearestSlot(e.red, e.green, e.blue, false);
}

void ReleaseSlots(const Palette* palette, bool everyone) {
    for (int slot = kStaticHalf; slot < kSlots - kStaticHalf; ++slot) {
        Slot& s = Display().hardware[slot];
        if (everyone || s.owner == palette) {
            s.owner = nullptr;
            s.entry = -1;
            s.reserved = false;
        }
    }
}

// In the foreground the palette first gets every non-static slot; reserved and no-collapse
// entries take free slots in order, the others share an equal colour where there is one. A
// palette laid out around the static colours therefore lands 1:1.
uint32_t Realize(Palette& palette, bool background) {
    DisplayState& d = Display();
    if (!d.setup.paletteDevice || d.foreground == &palette) {
        return 0;
    }
    ReleaseSlots(&palette, !background);
    if (!background) {
        d.foreground = &palette;
    }
    uint32_t placed = 0;
    for (size_t i = 0; i < palette.entries.size(); ++i) {
        const PaletteEntry& e = palette.entries[i];
        if (e.flags & kPaletteExplicit) {
            palette.slots[i] = e.red;
            continue;
        }
        const bool ownSlot =
            (e.flags & (platform::kPaletteReserved | platform::kPaletteNoCollapse));
        const int exact = ownSlot ? -1 : ExactSlot(e);
        if (exact >= 0) {
            palette.slots[i] = exact;
            continue;
        }
        const int free = NextFreeSlot();
        if (free < 0) {
            palette.slots[i] = NearestSlot(e.red, e.green, e.blue, false);
            continue;
        }
        Slot& s = d.hardware[free];
        s.color = PaletteEntry{e.red, e.green, e.blue, 0};
        s.owner = &palette;
        s.entry = static_cast<int>(i);
        s.reserved = (e.flags & platform::kPaletteReserved) != 0;
        palette.slots[i] = free;
        ++placed;
    }
    return placed;
}

// A colour table equal to the selected palette goes through index for index (the identity
// case that lets animation work); otherwise each colour takes the palette's nearest entry, as
// the device driver would translate it. Without a selected palette the static colours serve.
void MapToSlots(const platform::DrawContext& context, const ColorEntry* colors, int count,
                uint32_t* out) {
    const Palette* palette = context.palette;
    if (palette == nullptr) {
        for (int i = 0; i < count; ++i) {
            out[i] = static_cast<uint32_t>(
                NearestSlot(colors[i].red, colors[i].green, colors[i].blue, true));
        }
        return;
    }
    bool identity = static_cast<size_t>(count) <= palette->entries.size();
    for (int i = 0; identity && i < count; ++i) {
        const PaletteEntry& e = palette->entries[i];
        identity = e.red == colors[i].red && e.green == colors[i].green && e.blue == colors[i].blue;
    }
    for (int i = 0; i < count; ++i) {
        const int entry = identity ? i : NearestEntry(*palette, colors[i]);
        out[i] = static_cast<uint32_t>(EntrySlot(*palette, entry));
    }
}

}  // namespace native
