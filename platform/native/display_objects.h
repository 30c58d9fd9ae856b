// Internal to platform/native/: the display's objects (sections, device contexts, logical
// palettes), the registry that tells a live handle from a stale one, and the palette device's
// hardware palette, shared by display.cpp, palette_device.cpp and present.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/native/display.h"
#include "platform/platform.h"

namespace native {

// The layout of a device-independent bitmap's pixels as its header gives them.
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
bool ShapeOf(const BitmapInfoHeader* header, DibShape* out);

}  // namespace native

namespace platform {

struct Section {
    native::DibShape shape;  // as its header gave it
    std::unique_ptr<uint8_t[]> pixels;
    std::vector<ColorEntry> colors;  // 2^shape.bits entries
    DrawContext* selectedInto = nullptr;
    // The colours as pixels of mappedFor, kept for the true-colour copies (made again when
    // the colours or the destination's format change).
    std::vector<uint32_t> mapped;
    native::PixelFormat mappedFor;
    bool mappedValid = false;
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

namespace native {

constexpr int kSlots = 256;
constexpr int kStaticHalf = 10;  // static colours at each end of the palette device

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

struct Slot {
    PaletteEntry color{};
    const platform::Palette* owner = nullptr;  // null: static or free
    int entry = -1;
    bool reserved = false;  // animatable: no other entry may collapse onto it
};

struct DisplayState {
    DisplaySetup setup;
    std::vector<Rect> monitors;
    Rect desktop{0, 0, 0, 0};  // around every monitor
    Slot hardware[kSlots];
    const platform::Palette* foreground = nullptr;
    Registry<platform::Section> sections;
    Registry<platform::Palette> palettes;
    Registry<platform::DrawContext> contexts;
};

DisplayState& Display();

// ---- The palette device (palette_device.cpp) ----------------------------------------------

bool IsStaticSlot(int slot);
// The hardware palette back to its static colours, every slot free.
void ResetHardware();
// Frees the slots the palette holds (every non-static slot when `everyone`).
void ReleaseSlots(const platform::Palette* palette, bool everyone);
// Maps every entry of the palette to a hardware slot; the number of slots it newly took.
uint32_t Realize(platform::Palette& palette, bool background);
// Where an entry of a palette shows now.
int EntrySlot(const platform::Palette& palette, int entry);
// What each of count colour indices becomes in a framebuffer of the palette device drawn
// through the context's palette.
void MapToSlots(const platform::DrawContext& context, const ColorEntry* colors, int count,
                uint32_t* out);

}  // namespace native
