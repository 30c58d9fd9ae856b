// The software display: its setup, the desktop, and the sections, device contexts and logical
// palettes of platform.h. Handles are looked up before use, so a stale or foreign one is
// refused instead of followed. The copies and stretches are in present.cpp.
#include <algorithm>
#include <memory>
#include <new>

#include "platform/native/display_objects.h"
#include "platform/native/host.h"
#include "platform/native/window_record.h"
#include "platform/native/windows.h"

namespace native {
namespace {

using platform::DrawContext;
using platform::Palette;
using platform::Section;

constexpr int32_t kMaxSide = 65535;
constexpr int32_t kMaxDesktopSide = 16384;  // per monitor, and for each coordinate
// The side limits alone would allow about 4 GiB: 65535 by 65535 at 8 bits has a stride of 65536
// bytes. This cap of 2^28 bytes (256 MiB) also keeps the later conversion to size_t in range.
constexpr int64_t kMaxPixelBytes = int64_t{1} << 28;

// Compares the address with the registry's keys and never reads through it, so a released pointer
// is harmless to pass. Null finds nothing, because no null key is ever added.
DrawContext* FindContext(const DrawContext* context) {
    return Display().contexts.Find(context);
}

// The registry owns the new context and the caller gets a borrowed pointer, good until the
// matching release or ForgetDisplayObjects. Section and palette start out null.
DrawContext* NewContext(DrawContext::Kind kind, platform::Window* window) {
    auto context = std::make_unique<DrawContext>();
    context->kind = kind;
    context->window = window;
    return Display().contexts.Add(std::move(context));
}

}  // namespace

DisplayState& Display() {
    static DisplayState state;
    return state;
}

// The fields of out are filled in before the total size is checked, so a refused header can leave
// them half meaningful; read them only after a true result.
bool ShapeOf(const BitmapInfoHeader* header, DibShape* out) {
    if (header == nullptr || header->size < sizeof(BitmapInfoHeader) || header->compression != 0) {
        return false;
    }
    const int bits = header->bitCount;
    if (bits != 1 && bits != 4 && bits != 8) {
        return false;
    }
    // Widened to 64 bits first, since negating the lowest 32-bit height would overflow. A negative
    // height means the rows run from the top.
    const int64_t height = header->height;
    const int64_t rows = height < 0 ? -height : height;
    if (header->width < 1 || header->width > kMaxSide || rows < 1 || rows > kMaxSide) {
        return false;
    }
    out->width = header->width;
    out->height = static_cast<int32_t>(rows);
    out->topDown = height < 0;
    out->bits = bits;
    // Rows are padded to whole 32-bit words. A width of 5 at 8 bits gives (40 + 31) / 32 * 4 = 8
    // bytes, and a width of 33 at 1 bit also gives 8.
    out->stride = (int64_t{header->width} * bits + 31) / 32 * 4;
    if (out->stride * rows > kMaxPixelBytes) {
        return false;
    }
    // Zero or an oversized clrUsed means the full table. At 4 bits, 10 stays 10, while 0 and 300
    // both become 16.
    const uint32_t full = 1u << bits;
    out->colorCount =
        static_cast<int>(header->clrUsed > 0 && header->clrUsed < full ? header->clrUsed : full);
    return true;
}

void SetUpDisplay(const DisplaySetup& setup) {
    DisplayState& d = Display();
    d.setup = setup;
    ResetHardware();
    // Each palette keeps its own record of the slots it got, which has to be emptied together with
    // the hardware table. Entries and the contexts' selections are left alone.
    d.palettes.ForEach([](Palette& p) { std::fill(p.slots.begin(), p.slots.end(), -1); });
}

bool IsPaletteDevice() {
    return Display().setup.paletteDevice;
}

void SetMonitors(const std::vector<Rect>& monitors) {
    DisplayState& d = Display();
    d.monitors.clear();
    for (const Rect& m : monitors) {
        // Left and top stop one short of the limit so that the range for right and bottom, which
        // starts at left + 1 or top + 1, is never inverted; std::clamp is undefined for such a
        // range. A monitor from 20000 to 20500 becomes 16383 to 16384, one pixel wide.
        const int32_t left = std::clamp(m.left, -kMaxDesktopSide, kMaxDesktopSide - 1);
        const int32_t top = std::clamp(m.top, -kMaxDesktopSide, kMaxDesktopSide - 1);
        d.monitors.push_back(Rect{left, top, std::clamp(m.right, left + 1, kMaxDesktopSide),
                                  std::clamp(m.bottom, top + 1, kMaxDesktopSide)});
    }
    // The union grows from the first monitor, not from an empty rectangle at the origin, which
    // would pull 0,0 into the desktop. A single monitor at 100,100 must give a desktop that starts
    // at 100,100.
    d.desktop = d.monitors.empty() ? Rect{0, 0, 0, 0} : d.monitors[0];
    for (const Rect& m : d.monitors) {
        d.desktop = Rect{std::min(d.desktop.left, m.left), std::min(d.desktop.top, m.top),
                         std::max(d.desktop.right, m.right), std::max(d.desktop.bottom, m.bottom)};
    }
}

const std::vector<Rect>& Monitors() {
    return Display().monitors;
}

void ForgetDisplayObjects() {
    DisplayState& d = Display();
    d.contexts.Clear();
    d.sections.Clear();
    d.palettes.Clear();
    // Slots refer to their owner by raw pointer, and those palettes have just been destroyed.
    ResetHardware();
}

DisplayObjects LiveDisplayObjects() {
    DisplayObjects counts;
    DisplayState& d = Display();
    d.sections.ForEach([&](const Section&) { ++counts.sections; });
    d.palettes.ForEach([&](const Palette&) { ++counts.palettes; });
    d.contexts.ForEach([&](const DrawContext& c) {
        switch (c.kind) {
            case DrawContext::Kind::Screen:
                ++counts.screenContexts;
                break;
            case DrawContext::Kind::Window:
                ++counts.windowContexts;
                break;
            case DrawContext::Kind::Memory:
                ++counts.memoryContexts;
                break;
        }
    });
    return counts;
}

}  // namespace native

namespace platform {

using native::Display;
using native::FindContext;

DisplayCaps GetDisplayCaps() {
    const native::DisplaySetup& setup = Display().setup;
    // A palette device reports 8 bits whatever bitsPerPixel the setup holds.
    if (setup.paletteDevice) {
        return DisplayCaps{true, setup.numColors, kSystemPaletteStatic, 8};
    }
    return DisplayCaps{false, setup.numColors, kSystemPaletteStatic, setup.bitsPerPixel};
}

// Copies the hardware table on a true-colour display as well. Flags are zeroed, so callers get
// colours only.
void GetSystemPalette(PaletteEntry entries[256]) {
    if (entries == nullptr) {
        return;
    }
    for (int slot = 0; slot < native::kSlots; ++slot) {
        entries[slot] = Display().hardware[slot].color;
        entries[slot].flags = 0;
    }
}

Rect GetDesktopRect() {
    return Display().desktop;
}

void GetDesktopSize(int* width, int* height) {
    const Rect& desktop = Display().desktop;
    if (width != nullptr) {
        *width = desktop.right - desktop.left;
    }
    if (height != nullptr) {
        *height = desktop.bottom - desktop.top;
    }
}

// The first monitor is the primary one; without monitors there is none to measure.
MonitorInfo GetPrimaryMonitor() {
    const native::DisplayState& d = Display();
    if (d.monitors.empty()) {
        return MonitorInfo{0, 0, d.setup.dpi};
    }
    const Rect& primary = d.monitors[0];
    return MonitorInfo{primary.right - primary.left, primary.bottom - primary.top, d.setup.dpi};
}

DrawContext* GetScreenContext() {
    return native::NewContext(DrawContext::Kind::Screen, nullptr);
}

// The kind has to match, so a window or memory context passed here by mistake stays alive, and a
// second release does nothing.
void ReleaseScreenContext(DrawContext* context) {
    DrawContext* found = FindContext(context);
    if (found != nullptr && found->kind == DrawContext::Kind::Screen) {
        Display().contexts.Remove(found);
    }
}

// Like a window's common context: every Get hands out a fresh one with the default palette,
// so whoever draws must select and realize its palette again.
DrawContext* GetWindowContext(Window* window) {
    if (native::LiveWindow(window) == nullptr) {
        return nullptr;
    }
    return native::NewContext(DrawContext::Kind::Window, window);
}

// The window is only compared, never looked up, so a context can still be released after its
// window is gone.
void ReleaseWindowContext(Window* window, DrawContext* context) {
    DrawContext* found = FindContext(context);
    if (found != nullptr && found->kind == DrawContext::Kind::Window && found->window == window) {
        Display().contexts.Remove(found);
    }
}

DrawContext* CreateMemoryContext() {
    if (native::Fails(native::Failure::MemoryContext)) {
        return nullptr;
    }
    return native::NewContext(DrawContext::Kind::Memory, nullptr);
}

void DeleteMemoryContext(DrawContext* context) {
    DrawContext* found = FindContext(context);
    if (found == nullptr || found->kind != DrawContext::Kind::Memory) {
        return;
    }
    // The section outlives the context. Left marked as selected, it would be refused by
    // DeleteSection from then on.
    if (found->section != nullptr) {
        found->section->selectedInto = nullptr;
    }
    Display().contexts.Remove(found);
}

// The section owns its pixels, and the address handed out through pixels is good only as long as
// the section lives. On failure that address is null, so the caller never keeps an old one.
Section* CreateSection(const BitmapInfoHeader* header, const ColorEntry* colors, uint8_t** pixels) {
    native::DibShape shape;
    if (pixels != nullptr) {
        *pixels = nullptr;
    }
    if (native::Fails(native::Failure::Section) || !native::ShapeOf(header, &shape)) {
        return nullptr;
    }
    auto section = std::make_unique<Section>();
    const size_t bytes = static_cast<size_t>(shape.stride * shape.height);
    // The nothrow form turns a failed allocation into a null result, and the trailing parentheses
    // zero the pixels.
    section->pixels.reset(new (std::nothrow) uint8_t[bytes]());
    if (section->pixels == nullptr) {
        return nullptr;
    }
    section->shape = shape;
    // The table always has room for every possible pixel value, even when the header names fewer
    // colours. An 8-bit section with 16 colours has black in entries 16 to 255.
    section->colors.assign(size_t{1} << shape.bits, ColorEntry{0, 0, 0, 0});
    if (colors != nullptr) {
        for (int i = 0; i < shape.colorCount; ++i) {
            section->colors[i] = ColorEntry{colors[i].blue, colors[i].green, colors[i].red, 0};
        }
    }
    if (pixels != nullptr) {
        *pixels = section->pixels.get();
    }
    return Display().sections.Add(std::move(section));
}

// Returns the section held before, so null means either a refusal or that nothing was selected.
Section* SelectSection(DrawContext* context, Section* section) {
    DrawContext* found = FindContext(context);
    if (found == nullptr || found->kind != DrawContext::Kind::Memory) {
        return nullptr;
    }
    Section* wanted = section == nullptr ? nullptr : Display().sections.Find(section);
    if (section != nullptr &&
        (wanted == nullptr || (wanted->selectedInto != nullptr && wanted->selectedInto != found))) {
        return nullptr;  // unknown, or held by another context: the system refuses too
    }
    Section* previous = found->section;
    // The old section is unmarked before the new one is marked. When the same section is selected
    // again, the reverse order would leave it unmarked, and DeleteSection could free it while the
    // context still uses it.
    if (previous != nullptr) {
        previous->selectedInto = nullptr;
    }
    found->section = wanted;
    if (wanted != nullptr) {
        wanted->selectedInto = found;
    }
    return previous;
}

// A section still selected into a context is refused, as the system refuses it: its pixels
// stay valid, and the leak shows in LiveDisplayObjects.
void DeleteSection(Section* section) {
    Section* found = Display().sections.Find(section);
    if (found != nullptr && found->selectedInto == nullptr) {
        Display().sections.Remove(found);
    }
}

void SetSectionColors(DrawContext* context, uint32_t first, uint32_t count,
                      const ColorEntry* colors) {
    DrawContext* found = FindContext(context);
    if (found == nullptr || found->section == nullptr || colors == nullptr) {
        return;
    }
    std::vector<ColorEntry>& table = found->section->colors;
    // The 64-bit index keeps first + i from wrapping, and entries past the table are dropped:
    // first 250 with count 10 changes only 250 to 255 of 256.
    for (uint64_t i = 0; i < count && first + i < table.size(); ++i) {
        const ColorEntry& c = colors[i];
        table[first + i] = ColorEntry{c.blue, c.green, c.red, 0};
    }
    // The cached destination pixels were made from the old colours and have to be mapped again.
    found->section->mappedValid = false;
}

// Accepts 1 to 256 entries. The slots list runs parallel to entries, with -1 until a realization
// assigns a slot.
Palette* CreateLogicalPalette(const PaletteEntry* entries, int count) {
    if (entries == nullptr || count < 1 || count > native::kSlots) {
        return nullptr;
    }
    auto palette = std::make_unique<Palette>();
    palette->entries.assign(entries, entries + count);
    palette->slots.assign(static_cast<size_t>(count), -1);
    return Display().palettes.Add(std::move(palette));
}

// Only records the choice; hardware slots are taken in RealizePalette, which uses the background
// flag stored here. A null palette selects the default one. Unlike a section, one palette may be
// selected into several contexts at once.
Palette* SelectPalette(DrawContext* context, Palette* palette, bool background) {
    DrawContext* found = FindContext(context);
    Palette* wanted = palette == nullptr ? nullptr : Display().palettes.Find(palette);
    if (found == nullptr || (palette != nullptr && wanted == nullptr)) {
        return nullptr;
    }
    Palette* previous = found->palette;
    found->palette = wanted;
    found->background = background;
    return previous;
}

uint32_t RealizePalette(DrawContext* context) {
    DrawContext* found = FindContext(context);
    if (found == nullptr || found->palette == nullptr) {
        return 0;
    }
    return native::Realize(*found->palette, found->background);
}

// Only reserved entries change; where the palette holds their slots the hardware changes at
// once, and with it every pixel drawn through them.
void AnimatePalette(Palette* palette, uint32_t first, uint32_t count, const PaletteEntry* entries) {
    Palette* found = Display().palettes.Find(palette);
    if (found == nullptr || entries == nullptr) {
        return;
    }
    for (uint64_t i = 0; i < count && first + i < found->entries.size(); ++i) {
        const size_t index = static_cast<size_t>(first + i);
        PaletteEntry& e = found->entries[index];
        if (!(e.flags & kPaletteReserved)) {
            continue;
        }
        e.red = entries[i].red;
        e.green = entries[i].green;
        e.blue = entries[i].blue;
        const int slot = found->slots[index];
        if (native::IsPaletteDevice() && slot >= 0 && !native::IsStaticSlot(slot)) {
            native::Slot& s = Display().hardware[slot];
            // The recorded slot may have gone to another palette since this one was realized, so
            // both owner and entry must still match before the hardware colour is touched. The
            // palette's own entry has taken the new colour either way.
            if (s.owner == found && s.entry == static_cast<int>(index)) {
                s.color = PaletteEntry{e.red, e.green, e.blue, 0};
            }
        }
    }
}

// Contexts that still hold the palette fall back to the default one; its slots become free
// but keep their colours until someone else takes them.
void DeletePalette(Palette* palette) {
    Palette* found = Display().palettes.Find(palette);
    if (found == nullptr) {
        return;
    }
    // Contexts, hardware slots and the foreground mark all hold the palette by raw pointer, so
    // each is cleared before Remove frees it. A leftover pointer would dangle, or match a new
    // palette allocated at the same address.
    Display().contexts.ForEach([&](DrawContext& c) {
        if (c.palette == found) {
            c.palette = nullptr;
        }
    });
    native::ReleaseSlots(found, false);
    if (Display().foreground == found) {
        Display().foreground = nullptr;
    }
    Display().palettes.Remove(found);
}

}  // namespace platform
