// Linux backend: 8-bit sections and the two copy paths onto TrueColor windows. Every copy
// maps the section's 256-entry colour table to the pixels of the window's own format, writes
// the rectangle into the window's frame and sends just that rectangle. Palettes are kept (the
// framework makes them) but change nothing on a screen without a hardware palette.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/x11/internal.h"

namespace platform {

// Turns 8-bit indexed pictures into window pixels. A section owns its index buffer and colour
// table, and a draw context merely points at a window, a section or a palette. CopyRect clips a
// section's rectangle and copies it 1:1, while DrawDib scales a caller's bitmap by nearest
// neighbour. Both look indices up in a table made for the frame's format, write through WriteRow
// into the window's frame, and call PutFrame once the rows are in place. The section keeps its
// mapped table between copies, so its colours and that table must change together.
struct Section {
    int width = 0;
    int height = 0;
    // True when the first row in memory is the top of the picture; false when it is the bottom
    // one.
    bool topDown = false;
    int stride = 0;
    // Owned by the section. CreateSection also hands this pointer to its caller, so it is dead
    // once DeleteSection has run.
    uint8_t* pixels = nullptr;
    ColorEntry colors[256]{};
    // colors as pixels of mappedFor: the format of the window copied to last
    uint32_t mapped[256]{};
    x11::PixelFormat mappedFor;
};

struct Palette {
    PaletteEntry entries[256]{};
    int count = 0;
};

// The three pointers are borrowed: deleting a context frees none of what they point to.
struct DrawContext {
    Window* window = nullptr;    // a window's context
    Section* section = nullptr;  // a memory context's section
    Palette* palette = nullptr;
};

namespace {

// Bounds a section at 16384 * 16384 = 268435456 bytes, so strides and byte offsets stay within an
// int.
constexpr int kMaxSide = 16384;

// Rows are padded to a multiple of four bytes: a width of 5 gives 8, and a width of 8 stays 8.
int Stride(int width) {
    return (width + 3) & ~3;
}

// A plain 8-bit, uncompressed header with a sane size; the only kind the stage uses.
bool UsableHeader(const BitmapInfoHeader* header) {
    // A negative height is allowed and means top-down rows. The lower bound also keeps the later
    // negation of the height from overflowing.
    return header != nullptr && header->size >= sizeof(BitmapInfoHeader) && header->width > 0 &&
           header->width <= kMaxSide && header->height != 0 && header->height >= -kMaxSide &&
           header->height <= kMaxSide && header->planes == 1 && header->bitCount == 8 &&
           header->compression == 0;
}

// Zero stands for a full table, and larger counts are cut to 256 so the callers' memcpy stays
// inside their 256-entry arrays. With 16 used colours, entries 16 to 255 keep the zeros they were
// initialised with.
int TableEntries(const BitmapInfoHeader& header) {
    return header.clrUsed == 0 || header.clrUsed > 256 ? 256 : static_cast<int>(header.clrUsed);
}

// y counts from the top of the picture in both storage orders. In a bottom-up picture 10 rows
// high, y = 0 is the tenth row in memory.
const uint8_t* SourceRow(const uint8_t* pixels, int height, bool topDown, int stride, int y) {
    return pixels + static_cast<ptrdiff_t>(topDown ? y : height - 1 - y) * stride;
}

// Writes count pixels of one row, mapped, from source (1:1) into out.
template <typename Pixel>
void MapRow(Pixel* out, const uint8_t* source, int count, const uint32_t mapped[256]) {
    // A stage is mostly long runs of one index (the background): 32 equal indices at a time
    // are filled, not looked up one by one.
    constexpr int kRun = 32;
    // Multiplying a byte by this repeats it in all eight bytes: 0x2A becomes 0x2A2A2A2A2A2A2A2A.
    constexpr uint64_t kEveryByte = 0x0101010101010101ull;
    int i = 0;
    for (; i + kRun <= count; i += kRun) {
        uint64_t words[kRun / 8];
        // Copied rather than read through a cast pointer, because source + i may have any
        // alignment.
        std::memcpy(words, source + i, sizeof words);
        const uint64_t same = (words[0] & 0xFF) * kEveryByte;
        // An XOR with the repeated byte is zero only when all eight bytes match, so the OR is zero
        // only for 32 equal indices. The test gives the same answer in either byte order.
        if (((words[0] ^ same) | (words[1] ^ same) | (words[2] ^ same) | (words[3] ^ same)) == 0) {
            const auto pixel = static_cast<Pixel>(mapped[words[0] & 0xFF]);
            for (int k = 0; k < kRun; ++k) {
                out[i + k] = pixel;
            }
        } else {
            for (int k = 0; k < kRun; ++k) {
                out[i + k] = static_cast<Pixel>(mapped[source[i + k]]);
            }
        }
    }
    // The rest that fills no whole block: of 70 pixels, the loop above takes 64 and this one 6.
    for (; i < count; ++i) {
        out[i] = static_cast<Pixel>(mapped[source[i]]);
    }
}

// Writes count pixels of one row, sampled from source through columns, into out.
template <typename Pixel>
void SampleRow(Pixel* out, const uint8_t* source, const int* columns, int count,
               const uint32_t mapped[256]) {
    for (int i = 0; i < count; ++i) {
        // No bounds check here: the columns must already lie inside the source row.
        out[i] = static_cast<Pixel>(mapped[source[columns[i]]]);
    }
}

// Writes one row of mapped pixels into the frame at (x, y): count pixels from source, 1:1 or
// (with columns) sampled.
void WriteRow(const x11::Frame& frame, int x, int y, const uint8_t* source, const int* columns,
              int count, const uint32_t mapped[256]) {
    // The step to the row is in bytes, since bytes_per_line may include padding; x is added after
    // the cast, in whole pixels.
    char* row = frame.image->data + static_cast<ptrdiff_t>(y) * frame.image->bytes_per_line;
    if (frame.image->bits_per_pixel == 32) {
        auto* out = reinterpret_cast<uint32_t*>(row) + x;
        columns ? SampleRow(out, source, columns, count, mapped)
                : MapRow(out, source, count, mapped);
    } else {
        // Anything but 32 bits is written as 16, so callers must have passed the frame through
        // UsableFrame first.
        auto* out = reinterpret_cast<uint16_t*>(row) + x;
        columns ? SampleRow(out, source, columns, count, mapped)
                : MapRow(out, source, count, mapped);
    }
}

bool UsableFrame(const x11::Frame* frame) {
    return frame != nullptr && frame->image != nullptr &&
           (frame->image->bits_per_pixel == 32 || frame->image->bits_per_pixel == 16);
}

bool SameFormat(const x11::PixelFormat& a, const x11::PixelFormat& b) {
    return a.visual == b.visual && a.depth == b.depth && a.opaque == b.opaque;
}

// The section's colours in the frame's format; mapped again only when the format changes.
const uint32_t* MappedFor(Section& section, const x11::PixelFormat& format) {
    // Comparing the format is enough, because SetSectionColors refreshes the mapped table itself.
    // Copying one section in turn to windows of different formats maps it again at each switch.
    if (!SameFormat(section.mappedFor, format)) {
        x11::MapColors(section.colors, section.mapped, format);
        section.mappedFor = format;
    }
    return section.mapped;
}

}  // namespace

DisplayCaps GetDisplayCaps() {
    // Depth 0 is what a Connection starts with; it is answered as 24.
    const int depth = x11::X().depth;
    return DisplayCaps{false, -1, kSystemPaletteStatic, depth == 0 ? 24 : depth};
}

void GetSystemPalette(PaletteEntry entries[256]) {
    // A TrueColor screen has no hardware palette.
    std::memset(entries, 0, sizeof(PaletteEntry) * 256);
}

DrawContext* GetScreenContext() {
    return new (std::nothrow) DrawContext();
}
void ReleaseScreenContext(DrawContext* context) {
    delete context;
}

DrawContext* GetWindowContext(Window* window) {
    if (window == nullptr) {
        return nullptr;
    }
    auto* context = new (std::nothrow) DrawContext();
    if (context != nullptr) {
        context->window = window;
    }
    return context;
}

void ReleaseWindowContext(Window*, DrawContext* context) {
    delete context;
}

DrawContext* CreateMemoryContext() {
    return new (std::nothrow) DrawContext();
}
void DeleteMemoryContext(DrawContext* context) {
    delete context;
}

Section* CreateSection(const BitmapInfoHeader* header, const ColorEntry* colors, uint8_t** pixels) {
    // Cleared before any check, so a failed call leaves the caller with null and not an old
    // pointer.
    if (pixels != nullptr) {
        *pixels = nullptr;
    }
    if (!UsableHeader(header)) {
        return nullptr;
    }
    auto* section = new (std::nothrow) Section();
    if (section == nullptr) {
        return nullptr;
    }
    section->width = header->width;
    section->height = header->height < 0 ? -header->height : header->height;
    // The sign of the height survives only here; the stored height is positive.
    section->topDown = header->height < 0;
    section->stride = Stride(section->width);
    // Zeroed memory, so a new section shows colour 0 throughout until something is drawn into it.
    section->pixels = static_cast<uint8_t*>(
        std::calloc(static_cast<size_t>(section->stride), static_cast<size_t>(section->height)));
    if (section->pixels == nullptr) {
        delete section;
        return nullptr;
    }
    if (colors != nullptr) {
        std::memcpy(section->colors, colors,
                    sizeof(ColorEntry) * static_cast<size_t>(TableEntries(*header)));
    }
    // Mapped at once, so mapped and mappedFor agree from the start, and a first copy to a window
    // in the screen's format needs no new mapping.
    section->mappedFor = x11::ScreenFormat();
    x11::MapColors(section->colors, section->mapped, section->mappedFor);
    if (pixels != nullptr) {
        *pixels = section->pixels;
    }
    return section;
}

// Returns the section selected before, so the caller can put it back. Neither section is freed.
Section* SelectSection(DrawContext* context, Section* section) {
    if (context == nullptr) {
        return nullptr;
    }
    Section* previous = context->section;
    context->section = section;
    return previous;
}

// Contexts are not told, so a section must be deselected before a context that holds it is used
// again.
void DeleteSection(Section* section) {
    if (section != nullptr) {
        std::free(section->pixels);
        delete section;
    }
}

void SetSectionColors(DrawContext* context, uint32_t first, uint32_t count,
                      const ColorEntry* colors) {
    if (context == nullptr || context->section == nullptr || colors == nullptr || first >= 256) {
        return;
    }
    // Subtracting from 256 avoids the overflow that first + count could have. With first = 250 and
    // count = 20, six entries are taken.
    if (count > 256 - first) {
        count = 256 - first;
    }
    Section* section = context->section;
    std::memcpy(section->colors + first, colors, sizeof(ColorEntry) * count);
    // Needed here because MappedFor looks at the format alone and would go on using the old
    // colours.
    x11::MapColors(section->colors, section->mapped, section->mappedFor);
}

bool CopyRect(DrawContext* destination, int dx, int dy, int width, int height, DrawContext* source,
              int sx, int sy) {
    if (destination == nullptr || source == nullptr || source->section == nullptr) {
        return false;
    }
    x11::Frame* frame = x11::WindowFrame(destination->window);
    if (frame == nullptr) {
        return destination->window != nullptr;  // a hidden window shows nothing
    }
    if (!UsableFrame(frame)) {
        return false;
    }
    Section& s = *source->section;
    // Clipped once to both the section and the frame.
    if (sx < 0) {
        // Cutting the source's left edge moves the target right by the same amount: sx = -3, dx =
        // 5, width = 10 become 0, 8 and 7.
        width += sx, dx -= sx, sx = 0;
    }
    if (sy < 0) {
        height += sy, dy -= sy, sy = 0;
    }
    if (dx < 0) {
        // Runs after the source cuts, which can only raise dx. This step only raises sx, so
        // neither ends up negative.
        width += dx, sx -= dx, dx = 0;
    }
    if (dy < 0) {
        height += dy, sy -= dy, dy = 0;
    }
    // An origin beyond the right or bottom edge makes these negative; the next check treats that
    // as a successful copy of nothing.
    width = std::min({width, s.width - sx, frame->width - dx});
    height = std::min({height, s.height - sy, frame->height - dy});
    if (width <= 0 || height <= 0) {
        return true;
    }
    const uint32_t* mapped = MappedFor(s, frame->format);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = SourceRow(s.pixels, s.height, s.topDown, s.stride, sy + y) + sx;
        WriteRow(*frame, dx, dy + y, row, nullptr, width, mapped);
    }
    x11::PutFrame(*frame, x11::WindowXid(destination->window), dx, dy, width, height);
    return true;
}

bool DrawDib(DrawContext* destination, int dx, int dy, int dwidth, int dheight, int sx, int sy,
             int swidth, int sheight, const BitmapInfoHeader* header, const ColorEntry* colors,
             const void* pixels) {
    if (destination == nullptr || pixels == nullptr || colors == nullptr || !UsableHeader(header) ||
        dwidth <= 0 || dheight <= 0 || swidth <= 0 || sheight <= 0) {
        return false;
    }
    const int sourceWidth = header->width;
    const int sourceHeight = header->height < 0 ? -header->height : header->height;
    // Source y counts from the bottom row.
    const int sourceTop = sourceHeight - sy - sheight;
    // Unlike CopyRect, a source rectangle reaching outside the bitmap is refused, not clipped.
    // With 100 rows, sy = 0 and sheight = 10 give a sourceTop of 90, and a negative sourceTop
    // means the rectangle passes the top.
    if (sx < 0 || sy < 0 || sx + swidth > sourceWidth || sourceTop < 0) {
        return false;
    }
    x11::Frame* frame = x11::WindowFrame(destination->window);
    if (frame == nullptr) {
        return destination->window != nullptr;
    }
    if (!UsableFrame(frame)) {
        return false;
    }
    // Starts zeroed, so indices beyond the header's used colours still map to a defined entry.
    ColorEntry table[256]{};
    std::memcpy(table, colors, sizeof(ColorEntry) * static_cast<size_t>(TableEntries(*header)));
    uint32_t mapped[256];
    x11::MapColors(table, mapped, frame->format);

    // Only the loop bounds are clipped. Sampling still works from the full dx and dwidth, so a
    // partly visible picture keeps its scale and position.
    const int left = std::max(dx, 0);
    const int top = std::max(dy, 0);
    const int right = std::min(dx + dwidth, frame->width);
    const int bottom = std::min(dy + dheight, frame->height);
    if (left >= right || top >= bottom) {
        return true;
    }
    // Nearest neighbour through pixel centres: indices are never blended.
    int* columns = static_cast<int*>(std::malloc(sizeof(int) * static_cast<size_t>(right - left)));
    if (columns == nullptr) {
        return false;
    }
    for (int x = left; x < right; ++x) {
        // Stretching 2 columns to 4 gives 0, 0, 1, 1; shrinking 4 to 2 gives 1, 3. The factor 2 *
        // (x - dx) + 1 stays below 2 * dwidth, so the result stays below swidth.
        const int64_t centre = (2 * static_cast<int64_t>(x - dx) + 1) * swidth / (2 * dwidth);
        columns[x - left] = sx + static_cast<int>(centre);
    }
    const auto* bits = static_cast<const uint8_t*>(pixels);
    const bool topDown = header->height < 0;
    // The caller's rows must be padded like a section's, and pixels must hold the full height of
    // them; the size cannot be checked here.
    const int stride = Stride(sourceWidth);
    for (int y = top; y < bottom; ++y) {
        const int64_t centre = (2 * static_cast<int64_t>(y - dy) + 1) * sheight / (2 * dheight);
        const int sourceY = sourceTop + static_cast<int>(centre);
        WriteRow(*frame, left, y, SourceRow(bits, sourceHeight, topDown, stride, sourceY), columns,
                 right - left, mapped);
    }
    std::free(columns);
    x11::PutFrame(*frame, x11::WindowXid(destination->window), left, top, right - left,
                  bottom - top);
    return true;
}

Palette* CreateLogicalPalette(const PaletteEntry* entries, int count) {
    // A count above 256 is refused outright, whereas AnimatePalette cuts its count to fit.
    if (entries == nullptr || count <= 0 || count > 256) {
        return nullptr;
    }
    auto* palette = new (std::nothrow) Palette();
    if (palette != nullptr) {
        std::memcpy(palette->entries, entries, sizeof(PaletteEntry) * static_cast<size_t>(count));
        palette->count = count;
    }
    return palette;
}

// Swaps the pointer and returns the old one for the caller to restore; background has no effect.
Palette* SelectPalette(DrawContext* context, Palette* palette, bool background) {
    if (context == nullptr) {
        return nullptr;
    }
    Palette* previous = context->palette;
    context->palette = palette;
    return previous;
}

uint32_t RealizePalette(DrawContext* context) {
    return 0;  // nothing is mapped into a hardware palette
}

// Changes the stored entries only; no window is redrawn and no section's colours change.
void AnimatePalette(Palette* palette, uint32_t first, uint32_t count, const PaletteEntry* entries) {
    if (palette == nullptr || entries == nullptr || first >= 256) {
        return;
    }
    if (count > 256 - first) {
        count = 256 - first;
    }
    std::memcpy(palette->entries + first, entries, sizeof(PaletteEntry) * count);
}

void DeletePalette(Palette* palette) {
    delete palette;
}

}  // namespace platform
