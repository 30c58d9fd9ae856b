// The present path: every copy of a section and every stretch of a DIB into a window. Each is
// clipped once at the top, its colours mapped once to the destination's pixels (hardware slots
// on the palette device), then written row by row into the window's framebuffer, and the
// rectangle it changed handed to the host to show.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/native/display_objects.h"
#include "platform/native/host.h"
#include "platform/native/window_record.h"
#include "platform/native/windows.h"
#include "platform/truecolor/map_indices.h"

namespace native {
namespace {

using platform::DrawContext;
using platform::Section;

struct Channel {
    int shift = 0;
    int bits = 0;
};

Channel ChannelOf(uint32_t mask) {
    Channel channel;
    if (mask == 0) {
        return channel;
    }
    while ((mask & 1) == 0) {
        mask >>= 1;
        ++channel.shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++channel.bits;
    }
    return channel;
}

uint32_t Scale(uint8_t value, const Channel& channel) {
    const uint32_t v = channel.bits >= 8 ? static_cast<uint32_t>(value) << (channel.bits - 8)
                                         : static_cast<uint32_t>(value) >> (8 - channel.bits);
    return v << channel.shift;
}

// ---- Rows ---------------------------------------------------------------------------------

// Writes count 16-bit pixels of one row, mapped, from source (1:1) into out (32-bit rows take
// the true-colour kernel).
void MapRow(uint16_t* out, const uint8_t* source, int64_t count, const uint32_t* mapped) {
    // A stage is mostly long runs of one index (the background): 32 equal indices at a time
    // are filled, not looked up one by one.
    constexpr int kRun = 32;
    constexpr uint64_t kEveryByte = 0x0101010101010101ull;
    int64_t i = 0;
    for (; i + kRun <= count; i += kRun) {
        uint64_t words[kRun / 8];
        std::memcpy(words, source + i, sizeof words);
        const uint64_t same = (words[0] & 0xFF) * kEveryByte;
        if (((words[0] ^ same) | (words[1] ^ same) | (words[2] ^ same) | (words[3] ^ same)) == 0) {
            const auto pixel = static_cast<uint16_t>(mapped[words[0] & 0xFF]);
            for (int k = 0; k < kRun; ++k) {
                out[i + k] = pixel;
            }
        } else {
            for (int k = 0; k < kRun; ++k) {
                out[i + k] = static_cast<uint16_t>(mapped[source[i + k]]);
            }
        }
    }
    for (; i < count; ++i) {
        out[i] = static_cast<uint16_t>(mapped[source[i]]);
    }
}

// Writes count pixels of one row, sampled from source through columns, into out.
template <typename Pixel>
void SampleRow(Pixel* out, const uint8_t* source, const int64_t* columns, int64_t count,
               const uint32_t* mapped) {
    for (int64_t i = 0; i < count; ++i) {
        out[i] = static_cast<Pixel>(mapped[source[columns[i]]]);
    }
}

// Writes one row of mapped pixels into the framebuffer at (x, y): count pixels from source,
// 1:1 or (with columns) sampled.
void WriteRow(const Framebuffer& frame, int64_t x, int64_t y, const uint8_t* source,
              const int64_t* columns, int64_t count, const uint32_t* mapped) {
    uint8_t* row = frame.pixels + y * frame.stride;
    if (frame.format.bytesPerPixel == 4) {
        auto* out = reinterpret_cast<uint32_t*>(row) + x;
        columns ? SampleRow(out, source, columns, count, mapped)
                : truecolor::MapIndices(out, source, count, mapped);
    } else {
        auto* out = reinterpret_cast<uint16_t*>(row) + x;
        columns ? SampleRow(out, source, columns, count, mapped)
                : MapRow(out, source, count, mapped);
    }
}

// The colour indices of pixels [from, from + count) of a 1 or 4-bit row, one byte each, so
// the 8-bit row writers serve every depth.
void UnpackRow(const uint8_t* row, int bits, int64_t from, int64_t count, uint8_t* out) {
    for (int64_t i = 0; i < count; ++i) {
        const int64_t x = from + i;
        out[i] = bits == 1 ? (row[x >> 3] >> (7 - (x & 7))) & 1
                           : (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    }
}

// Row y counted from the top of the picture, whatever the storage order.
const uint8_t* RowFromTop(const uint8_t* pixels, const DibShape& shape, int64_t y) {
    const int64_t stored = shape.topDown ? y : shape.height - 1 - y;
    return pixels + stored * shape.stride;
}

// ---- Colours ------------------------------------------------------------------------------

// What each of count colour indices becomes in the context's framebuffer; indices past count
// are black.
void MapForContext(const DrawContext& context, const PixelFormat& format, const ColorEntry* colors,
                   int count, uint32_t out[256]) {
    std::fill(out, out + 256, 0u);
    if (colors == nullptr) {
        return;
    }
    if (IsPaletteDevice()) {
        MapToSlots(context, colors, count, out);
    } else {
        MapColors(colors, count, format, out);
    }
}

// The section's colours in the destination's pixels: on true colour kept with the section
// until its colours or the destination's format change.
const uint32_t* SectionPixels(Section& section, const DrawContext& context,
                              const PixelFormat& format, uint32_t scratch[256]) {
    const int count = static_cast<int>(section.colors.size());
    if (IsPaletteDevice()) {
        MapForContext(context, format, section.colors.data(), count, scratch);
        return scratch;
    }
    if (!section.mappedValid || !SameFormat(section.mappedFor, format)) {
        section.mapped.assign(256, 0u);
        MapColors(section.colors.data(), count, format, section.mapped.data());
        section.mappedFor = format;
        section.mappedValid = true;
    }
    return section.mapped.data();
}

// Where a context draws: *frame is its window's framebuffer, or null where no picture is kept
// (the desktop, a window the host shows nothing of). False when the context cannot be drawn
// into at all (a memory context, a destroyed window).
bool TargetOf(const DrawContext* context, const Framebuffer** frame) {
    *frame = nullptr;
    if (context->kind == DrawContext::Kind::Screen) {
        return true;  // the desktop keeps no picture
    }
    platform::Window* window =
        context->kind == DrawContext::Kind::Window ? LiveWindow(context->window) : nullptr;
    if (window == nullptr) {
        return false;
    }
    if (window->framebuffer.pixels != nullptr) {
        *frame = &window->framebuffer;
    }
    return true;
}

}  // namespace

bool SameFormat(const PixelFormat& a, const PixelFormat& b) {
    return a.bytesPerPixel == b.bytesPerPixel && a.redMask == b.redMask &&
           a.greenMask == b.greenMask && a.blueMask == b.blueMask && a.opaque == b.opaque;
}

void MapColors(const ColorEntry* colors, int count, const PixelFormat& format, uint32_t* out) {
    const Channel red = ChannelOf(format.redMask);
    const Channel green = ChannelOf(format.greenMask);
    const Channel blue = ChannelOf(format.blueMask);
    for (int i = 0; i < count; ++i) {
        out[i] = Scale(colors[i].red, red) | Scale(colors[i].green, green) |
                 Scale(colors[i].blue, blue) | format.opaque;
    }
}

uint32_t PixelOf(const ColorEntry& color, const PixelFormat& format) {
    uint32_t pixel = 0;
    MapColors(&color, 1, format, &pixel);
    return pixel;
}

}  // namespace native

namespace platform {

using native::Display;

bool CopyRect(DrawContext* destination, int dx, int dy, int width, int height, DrawContext* source,
              int sx, int sy) {
    DrawContext* to = Display().contexts.Find(destination);
    DrawContext* from = Display().contexts.Find(source);
    const native::Framebuffer* frame = nullptr;
    if (to == nullptr || from == nullptr || from->section == nullptr || width < 0 || height < 0 ||
        !native::TargetOf(to, &frame)) {
        return false;
    }
    if (frame == nullptr) {
        return true;
    }
    Section& section = *from->section;
    const native::DibShape& shape = section.shape;

    // Only pixels that exist on both sides are copied.
    const int64_t x0 = std::max<int64_t>({0, -int64_t{dx}, -int64_t{sx}});
    const int64_t x1 =
        std::min<int64_t>({width, int64_t{frame->width} - dx, int64_t{shape.width} - sx});
    const int64_t y0 = std::max<int64_t>({0, -int64_t{dy}, -int64_t{sy}});
    const int64_t y1 =
        std::min<int64_t>({height, int64_t{frame->height} - dy, int64_t{shape.height} - sy});
    if (x0 >= x1 || y0 >= y1) {
        return true;
    }
    uint32_t scratch[256];
    const uint32_t* mapped = native::SectionPixels(section, *to, frame->format, scratch);
    std::vector<uint8_t> unpacked(shape.bits == 8 ? 0 : static_cast<size_t>(x1 - x0));
    for (int64_t j = y0; j < y1; ++j) {
        const uint8_t* row = native::RowFromTop(section.pixels.get(), shape, sy + j);
        if (shape.bits == 8) {
            row += sx + x0;
        } else {
            native::UnpackRow(row, shape.bits, sx + x0, x1 - x0, unpacked.data());
            row = unpacked.data();
        }
        native::WriteRow(*frame, dx + x0, dy + j, row, nullptr, x1 - x0, mapped);
    }
    native::PutFramebuffer(to->window,
                           Rect{static_cast<int32_t>(dx + x0), static_cast<int32_t>(dy + y0),
                                static_cast<int32_t>(dx + x1), static_cast<int32_t>(dy + y1)});
    return true;
}

// Each destination pixel takes the source pixel under its centre, so rows and columns are
// repeated or dropped, never blended. Destination pixels whose centre falls outside the DIB
// keep what they showed.
bool DrawDib(DrawContext* destination, int dx, int dy, int dwidth, int dheight, int sx, int sy,
             int swidth, int sheight, const BitmapInfoHeader* header, const ColorEntry* colors,
             const void* pixels) {
    DrawContext* to = Display().contexts.Find(destination);
    native::DibShape shape;
    const native::Framebuffer* frame = nullptr;
    if (to == nullptr || pixels == nullptr || !native::ShapeOf(header, &shape) || dwidth <= 0 ||
        dheight <= 0 || swidth <= 0 || sheight <= 0 || !native::TargetOf(to, &frame)) {
        return false;
    }
    if (frame == nullptr) {
        return true;
    }
    const int64_t x0 = std::max<int64_t>(0, -int64_t{dx});
    const int64_t x1 = std::min<int64_t>(dwidth, int64_t{frame->width} - dx);
    const int64_t y0 = std::max<int64_t>(0, -int64_t{dy});
    const int64_t y1 = std::min<int64_t>(dheight, int64_t{frame->height} - dy);
    if (x0 >= x1 || y0 >= y1) {
        return true;
    }
    // The columns only grow from left to right, so those inside the DIB are one run.
    std::vector<int64_t> columns;
    int64_t first = x1;
    for (int64_t i = x0; i < x1; ++i) {
        const int64_t column = sx + (2 * i + 1) * swidth / (2 * int64_t{dwidth});
        if (column >= 0 && column < shape.width) {
            first = std::min(first, i);
            columns.push_back(column);
        }
    }
    uint32_t mapped[256];
    native::MapForContext(*to, frame->format, colors, shape.colorCount, mapped);
    std::vector<uint8_t> unpacked(shape.bits == 8 ? 0 : static_cast<size_t>(shape.width));
    const auto* bytes = static_cast<const uint8_t*>(pixels);
    for (int64_t j = y0; j < y1 && !columns.empty(); ++j) {
        // The source rectangle starts at the DIB's first stored row: the bottom one of a
        // bottom-up DIB, the top one of a top-down DIB.
        const int64_t fromTop = (2 * j + 1) * sheight / (2 * int64_t{dheight});
        const int64_t stored = shape.topDown ? sy + fromTop : sy + sheight - 1 - fromTop;
        if (stored < 0 || stored >= shape.height) {
            continue;
        }
        const uint8_t* row = bytes + stored * shape.stride;
        if (shape.bits != 8) {
            native::UnpackRow(row, shape.bits, 0, shape.width, unpacked.data());
            row = unpacked.data();
        }
        native::WriteRow(*frame, dx + first, dy + j, row, columns.data(),
                         static_cast<int64_t>(columns.size()), mapped);
    }
    native::PutFramebuffer(to->window,
                           Rect{static_cast<int32_t>(dx + x0), static_cast<int32_t>(dy + y0),
                                static_cast<int32_t>(dx + x1), static_cast<int32_t>(dy + y1)});
    return true;
}

}  // namespace platform
