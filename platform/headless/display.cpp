// Headless backend: the display. Sections, memory and window contexts, logical palettes and a
// hardware palette that behaves like a palette device's: static colours at both ends, free
// slots handed out in order at realization, reserved entries animatable in place.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/headless/state.h"
#include "platform/headless/surface.h"
#include "platform/platform.h"

namespace platform {

struct Section {
    int32_t width = 0;
    int32_t height = 0;  // positive
    bool topDown = false;
    int bits = 8;
    int64_t stride = 0;
    std::unique_ptr<uint8_t[]> pixels;
    std::vector<ColorEntry> colors;  // 2^bits entries
    DrawContext* selectedInto = nullptr;
};

struct Palette {
    std::vector<PaletteEntry> entries;
    std::vector<int> slots;  // hardware slot of each entry since the last realization; -1 none
};

struct DrawContext {
    enum class Kind { Screen, Window, Memory };
    Kind kind = Kind::Memory;
    Window* window = nullptr;    // window contexts only
    Section* section = nullptr;  // memory contexts only
    Palette* palette = nullptr;  // null: the default palette (the static colours)
    bool background = false;
};

}  // namespace platform

namespace headless {
namespace {

using platform::DrawContext;
using platform::Palette;
using platform::Section;

constexpr int kSlots = 256;
constexpr int kStaticHalf = 10;          // static colours at each end of the palette display
constexpr uint8_t kPaletteExplicit = 2;  // the entry names a hardware slot in its low byte
constexpr int32_t kMaxSide = 65535;
constexpr int32_t kMaxDesktopSide = 16384;  // per monitor, and for each coordinate
constexpr int64_t kMaxPixelBytes = int64_t{1} << 28;

// The colours a palette device keeps for itself, at slots 0-9 and 246-255.
constexpr PaletteEntry kStaticColors[2 * kStaticHalf] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},
    {0, 0, 128, 0},     {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0},
    {192, 220, 192, 0}, {166, 202, 240, 0}, {255, 251, 240, 0}, {160, 160, 164, 0},
    {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},     {255, 255, 0, 0},
    {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};

struct Slot {
    PaletteEntry color{};
    const Palette* owner = nullptr;  // null: static or free
    int entry = -1;
    bool reserved = false;  // animatable: no other entry may collapse onto it
};

template <typename T>
class Registry {
  public:
    T* Add(std::unique_ptr<T> item) {
        T* raw = item.get();
        items[raw] = std::move(item);
        return raw;
    }
    T* Find(const T* item) const {
        auto found = items.find(item);
        return found == items.end() ? nullptr : found->second.get();
    }
    void Remove(const T* item) { items.erase(item); }
    void Clear() { items.clear(); }
    template <typename F>
    void ForEach(F f) const {
        for (const auto& item : items) {
            f(*item.second);
        }
    }

  private:
    std::map<const T*, std::unique_ptr<T>> items;
};

struct DisplayState {
    DisplayKind kind = DisplayKind::TrueColor;
    std::vector<Rect> monitors{Rect{0, 0, 1920, 1080}};
    Rect desktop{0, 0, 1920, 1080};  // around every monitor
    bool numColorsSet = false;
    int32_t numColors = 0;
    Slot hardware[kSlots];
    const Palette* foreground = nullptr;
    Registry<Section> sections;
    Registry<Palette> palettes;
    Registry<DrawContext> contexts;
    bool failNextMemoryContext = false;
    bool failNextSection = false;
};

DisplayState& Display() {
    static DisplayState state;
    return state;
}

bool IsStaticSlot(int slot) {
    return slot < kStaticHalf || slot >= kSlots - kStaticHalf;
}
bool HasPalette() {
    return Display().kind == DisplayKind::Palette8Static20;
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

uint32_t Rgb(uint8_t red, uint8_t green, uint8_t blue) {
    return (uint32_t{red} << 16) | (uint32_t{green} << 8) | blue;
}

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

// Maps every entry to a hardware slot. In the foreground the palette first gets every
// non-static slot; reserved and no-collapse entries take free slots in order, the others
// share an equal colour where there is one. A palette laid out around the static colours
// therefore lands 1:1.
uint32_t Realize(Palette& palette, bool background) {
    DisplayState& d = Display();
    if (!HasPalette() || d.foreground == &palette) {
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

// ---- Pixels -------------------------------------------------------------------------------

struct DibShape {
    int32_t width = 0;
    int32_t height = 0;  // positive
    bool topDown = false;
    int bits = 8;
    int64_t stride = 0;
    int colorCount = 0;  // entries in the colour table that follows the header
};

// Only uncompressed 1, 4 and 8-bit DIBs of a sane size are drawn; anything else is refused
// before a byte of it is read.
bool ShapeOf(const BitmapInfoHeader* header, DibShape* out) {
    if (header == nullptr || header->size < sizeof(BitmapInfoHeader) || header->compression != 0) {
        return false;
    }
    const int bits = header->bitCount;
    if (bits != 1 && bits != 4 && bits != 8) {
        return false;
    }
    const int64_t height = header->height;
    const int64_t rows = height < 0 ? -height : height;
    if (header->width < 1 || header->width > kMaxSide || rows < 1 || rows > kMaxSide) {
        return false;
    }
    out->width = header->width;
    out->height = static_cast<int32_t>(rows);
    out->topDown = height < 0;
    out->bits = bits;
    out->stride = (int64_t{header->width} * bits + 31) / 32 * 4;
    if (out->stride * rows > kMaxPixelBytes) {
        return false;
    }
    const uint32_t full = 1u << bits;
    out->colorCount =
        static_cast<int>(header->clrUsed > 0 && header->clrUsed < full ? header->clrUsed : full);
    return true;
}

uint8_t IndexAt(const uint8_t* row, int64_t x, int bits) {
    switch (bits) {
        case 1:
            return (row[x >> 3] >> (7 - (x & 7))) & 1;
        case 4:
            return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
        default:
            return row[x];
    }
}

// Row y counted from the top of the picture, whatever the storage order.
const uint8_t* RowFromTop(const uint8_t* pixels, const DibShape& shape, int64_t y) {
    const int64_t stored = shape.topDown ? y : shape.height - 1 - y;
    return pixels + stored * shape.stride;
}

// What each colour index of a source becomes in a context's framebuffer cells. On the palette
// display a colour table equal to the selected palette goes through index for index (the
// identity case that lets animation work); otherwise each colour takes the palette's nearest
// entry, as the device driver would translate it.
void BuildCells(const DrawContext& context, const ColorEntry* colors, int count,
                uint32_t cells[256]) {
    std::fill(cells, cells + 256, 0u);
    if (colors == nullptr) {
        return;
    }
    if (!HasPalette()) {
        for (int i = 0; i < count; ++i) {
            cells[i] = Rgb(colors[i].red, colors[i].green, colors[i].blue);
        }
        return;
    }
    const Palette* palette = context.palette;
    if (palette == nullptr) {
        for (int i = 0; i < count; ++i) {
            cells[i] = static_cast<uint32_t>(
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
        cells[i] = static_cast<uint32_t>(EntrySlot(*palette, entry));
    }
}

DrawContext* FindContext(const DrawContext* context) {
    return Display().contexts.Find(context);
}

DrawContext* NewContext(DrawContext::Kind kind, platform::Window* window) {
    auto context = std::make_unique<DrawContext>();
    context->kind = kind;
    context->window = window;
    return Display().contexts.Add(std::move(context));
}

// The framebuffer a context draws into: null when it has none (the screen, memory contexts)
// or its window is gone.
Surface* TargetSurface(const DrawContext& context) {
    return context.kind == DrawContext::Kind::Window ? WindowSurface(context.window) : nullptr;
}

}  // namespace

uint32_t CellColor(uint32_t cell) {
    if (!HasPalette()) {
        return cell & 0xFFFFFFu;
    }
    const PaletteEntry& c = Display().hardware[cell & 0xFF].color;
    return Rgb(c.red, c.green, c.blue);
}

void ResetDisplay() {
    DisplayState& d = Display();
    d.contexts.Clear();
    d.sections.Clear();
    d.palettes.Clear();
    d.kind = DisplayKind::TrueColor;
    d.monitors = {Rect{0, 0, 1920, 1080}};
    d.desktop = d.monitors[0];
    d.numColorsSet = false;
    d.failNextMemoryContext = false;
    d.failNextSection = false;
    ResetHardware();
}

void SetDisplay(DisplayKind kind, int width, int height) {
    DisplayState& d = Display();
    d.kind = kind;
    d.monitors = {
        Rect{0, 0, std::clamp(width, 1, kMaxDesktopSide), std::clamp(height, 1, kMaxDesktopSide)}};
    d.desktop = d.monitors[0];
    ResetHardware();
    d.palettes.ForEach([](Palette& p) { std::fill(p.slots.begin(), p.slots.end(), -1); });
    ClearSurfaces();
}

void SetMonitors(const std::vector<Rect>& monitors) {
    DisplayState& d = Display();
    d.monitors.clear();
    for (const Rect& m : monitors) {
        const int32_t left = std::clamp(m.left, -kMaxDesktopSide, kMaxDesktopSide - 1);
        const int32_t top = std::clamp(m.top, -kMaxDesktopSide, kMaxDesktopSide - 1);
        d.monitors.push_back(Rect{left, top, std::clamp(m.right, left + 1, kMaxDesktopSide),
                                  std::clamp(m.bottom, top + 1, kMaxDesktopSide)});
    }
    if (d.monitors.empty()) {
        d.monitors.push_back(Rect{0, 0, 1920, 1080});
    }
    d.desktop = d.monitors[0];
    for (const Rect& m : d.monitors) {
        d.desktop = Rect{std::min(d.desktop.left, m.left), std::min(d.desktop.top, m.top),
                         std::max(d.desktop.right, m.right), std::max(d.desktop.bottom, m.bottom)};
    }
    ClearSurfaces();
}

const std::vector<Rect>& Monitors() {
    return Display().monitors;
}

void SetNumColorsAnswer(int32_t numColors) {
    Display().numColorsSet = true;
    Display().numColors = numColors;
}

void FailNextMemoryContext() {
    Display().failNextMemoryContext = true;
}
void FailNextSection() {
    Display().failNextSection = true;
}

void SystemPalette(PaletteEntry out[256]) {
    platform::GetSystemPalette(out);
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

}  // namespace headless

namespace platform {

using headless::Display;
using headless::FindContext;

DisplayCaps GetDisplayCaps() {
    const headless::DisplayState& d = Display();
    DisplayCaps caps{false, -1, kSystemPaletteStatic, 32};
    if (headless::HasPalette()) {
        caps = DisplayCaps{true, 2 * headless::kStaticHalf, kSystemPaletteStatic, 8};
    }
    if (d.numColorsSet) {
        caps.numColors = d.numColors;
    }
    return caps;
}

void GetSystemPalette(PaletteEntry entries[256]) {
    if (entries == nullptr) {
        return;
    }
    for (int slot = 0; slot < headless::kSlots; ++slot) {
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

DrawContext* GetScreenContext() {
    return headless::NewContext(DrawContext::Kind::Screen, nullptr);
}

void ReleaseScreenContext(DrawContext* context) {
    DrawContext* found = FindContext(context);
    if (found != nullptr && found->kind == DrawContext::Kind::Screen) {
        Display().contexts.Remove(found);
    }
}

// Like a window's common context: every Get hands out a fresh one with the default palette,
// so whoever draws must select and realize its palette again.
DrawContext* GetWindowContext(Window* window) {
    if (headless::WindowSurface(window) == nullptr) {
        return nullptr;
    }
    return headless::NewContext(DrawContext::Kind::Window, window);
}

void ReleaseWindowContext(Window* window, DrawContext* context) {
    DrawContext* found = FindContext(context);
    if (found != nullptr && found->kind == DrawContext::Kind::Window && found->window == window) {
        Display().contexts.Remove(found);
    }
}

DrawContext* CreateMemoryContext() {
    if (Display().failNextMemoryContext) {
        Display().failNextMemoryContext = false;
        return nullptr;
    }
    return headless::NewContext(DrawContext::Kind::Memory, nullptr);
}

void DeleteMemoryContext(DrawContext* context) {
    DrawContext* found = FindContext(context);
    if (found == nullptr || found->kind != DrawContext::Kind::Memory) {
        return;
    }
    if (found->section != nullptr) {
        found->section->selectedInto = nullptr;
    }
    Display().contexts.Remove(found);
}

Section* CreateSection(const BitmapInfoHeader* header, const ColorEntry* colors, uint8_t** pixels) {
    headless::DibShape shape;
    if (pixels != nullptr) {
        *pixels = nullptr;
    }
    if (Display().failNextSection) {
        Display().failNextSection = false;
        return nullptr;
    }
    if (!headless::ShapeOf(header, &shape)) {
        return nullptr;
    }
    auto section = std::make_unique<Section>();
    const size_t bytes = static_cast<size_t>(shape.stride * shape.height);
    section->pixels.reset(new (std::nothrow) uint8_t[bytes]());
    if (section->pixels == nullptr) {
        return nullptr;
    }
    section->width = shape.width;
    section->height = shape.height;
    section->topDown = shape.topDown;
    section->bits = shape.bits;
    section->stride = shape.stride;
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
    for (uint64_t i = 0; i < count && first + i < table.size(); ++i) {
        const ColorEntry& c = colors[i];
        table[first + i] = ColorEntry{c.blue, c.green, c.red, 0};
    }
}

// A test stand-in: the cell-by-cell copy into the test framebuffer shows what the picture is,
// not what a present costs (the Win32 backend's own conversion does that), so benchmarks over
// this backend report it apart from composing and never as the saver's cost.
bool CopyRect(DrawContext* destination, int dx, int dy, int width, int height, DrawContext* source,
              int sx, int sy) {
    DrawContext* to = FindContext(destination);
    DrawContext* from = FindContext(source);
    if (to == nullptr || from == nullptr || from->section == nullptr || width < 0 || height < 0) {
        return false;
    }
    if (to->kind == DrawContext::Kind::Screen) {
        return true;  // the desktop keeps no picture
    }
    headless::Surface* surface = headless::TargetSurface(*to);
    if (surface == nullptr) {
        return false;
    }
    const Section& section = *from->section;
    uint32_t cells[256];
    headless::BuildCells(*to, section.colors.data(), static_cast<int>(section.colors.size()),
                         cells);
    const headless::DibShape shape{section.width, section.height, section.topDown,
                                   section.bits,  section.stride, 0};

    // Only pixels that exist on both sides are copied.
    const int64_t x0 = std::max<int64_t>({0, -int64_t{dx}, -int64_t{sx}});
    const int64_t x1 =
        std::min<int64_t>({width, int64_t{surface->width} - dx, int64_t{section.width} - sx});
    const int64_t y0 = std::max<int64_t>({0, -int64_t{dy}, -int64_t{sy}});
    const int64_t y1 =
        std::min<int64_t>({height, int64_t{surface->height} - dy, int64_t{section.height} - sy});
    for (int64_t j = y0; j < y1; ++j) {
        const uint8_t* row = headless::RowFromTop(section.pixels.get(), shape, sy + j);
        const int64_t line = (dy + j) * surface->width + dx;
        for (int64_t i = x0; i < x1; ++i) {
            surface->cells[line + i] = cells[headless::IndexAt(row, sx + i, section.bits)];
        }
    }
    return true;
}

// Each destination pixel takes the source pixel under its centre, so rows and columns are
// repeated or dropped, never blended.
bool DrawDib(DrawContext* destination, int dx, int dy, int dwidth, int dheight, int sx, int sy,
             int swidth, int sheight, const BitmapInfoHeader* header, const ColorEntry* colors,
             const void* pixels) {
    DrawContext* to = FindContext(destination);
    headless::DibShape shape;
    if (to == nullptr || pixels == nullptr || !headless::ShapeOf(header, &shape) || dwidth <= 0 ||
        dheight <= 0 || swidth <= 0 || sheight <= 0) {
        return false;
    }
    if (to->kind == DrawContext::Kind::Screen) {
        return true;
    }
    headless::Surface* surface = headless::TargetSurface(*to);
    if (surface == nullptr) {
        return false;
    }
    uint32_t cells[256];
    headless::BuildCells(*to, colors, shape.colorCount, cells);

    const int64_t x0 = std::max<int64_t>(0, -int64_t{dx});
    const int64_t x1 = std::min<int64_t>(dwidth, int64_t{surface->width} - dx);
    const int64_t y0 = std::max<int64_t>(0, -int64_t{dy});
    const int64_t y1 = std::min<int64_t>(dheight, int64_t{surface->height} - dy);
    if (x0 >= x1 || y0 >= y1) {
        return true;
    }
    std::vector<int64_t> columns(static_cast<size_t>(x1 - x0));
    for (int64_t i = x0; i < x1; ++i) {
        columns[i - x0] = sx + (2 * i + 1) * swidth / (2 * int64_t{dwidth});
    }
    const auto* bytes = static_cast<const uint8_t*>(pixels);
    for (int64_t j = y0; j < y1; ++j) {
        // The source rectangle starts at the DIB's first stored row: the bottom one of a
        // bottom-up DIB, the top one of a top-down DIB.
        const int64_t fromTop = (2 * j + 1) * sheight / (2 * int64_t{dheight});
        const int64_t stored = shape.topDown ? sy + fromTop : sy + sheight - 1 - fromTop;
        if (stored < 0 || stored >= shape.height) {
            continue;
        }
        const uint8_t* row = bytes + stored * shape.stride;
        const int64_t line = (dy + j) * surface->width + dx;
        for (int64_t i = x0; i < x1; ++i) {
            const int64_t column = columns[i - x0];
            if (column >= 0 && column < shape.width) {
                surface->cells[line + i] = cells[headless::IndexAt(row, column, shape.bits)];
            }
        }
    }
    return true;
}

Palette* CreateLogicalPalette(const PaletteEntry* entries, int count) {
    if (entries == nullptr || count < 1 || count > headless::kSlots) {
        return nullptr;
    }
    auto palette = std::make_unique<Palette>();
    palette->entries.assign(entries, entries + count);
    palette->slots.assign(static_cast<size_t>(count), -1);
    return Display().palettes.Add(std::move(palette));
}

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
    return headless::Realize(*found->palette, found->background);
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
        if (headless::HasPalette() && slot >= 0 && !headless::IsStaticSlot(slot)) {
            headless::Slot& s = Display().hardware[slot];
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
    Display().contexts.ForEach([&](DrawContext& c) {
        if (c.palette == found) {
            c.palette = nullptr;
        }
    });
    headless::ReleaseSlots(found, false);
    if (Display().foreground == found) {
        Display().foreground = nullptr;
    }
    Display().palettes.Remove(found);
}

}  // namespace platform
