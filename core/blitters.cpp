// The four pixel blitters of mBitmap. Rows are walked through topRow and rowStep, so source
// and target may be stored in different orders. The kernels move eight or more pixels per
// step through memcpy'd words (no unaligned access), and transparent stretches are passed
// over by comparing whole words against the key repeated.
#include <cstring>

#include "core/bitmap.h"

namespace {

// The rows one blit touches, worked out once per call.
struct BlitRows {
    uint8_t* target;
    ptrdiff_t targetStep;
    const uint8_t* source;
    ptrdiff_t sourceStep;
    int32_t width;
    int32_t height;
};

bool Inside(int64_t left, int64_t top, int64_t width, int64_t height, const BitmapFormat& f) {
    return left >= 0 && top >= 0 && left + width <= f.width && top + height <= f.height;
}

// The callers clip; a rectangle that still does not fit both bitmaps draws nothing rather
// than touch memory outside them.
bool MakeRows(const BitmapFormat& source, const BitmapFormat& target, const Rect& rect,
              int32_t sourceX, int32_t sourceY, BlitRows* rows) {
    if (source.bitsPerPixel != 8 || target.bitsPerPixel != 8 || IsEmpty(rect)) {
        return false;
    }
    const int64_t width = static_cast<int64_t>(rect.right) - rect.left;
    const int64_t height = static_cast<int64_t>(rect.bottom) - rect.top;
    if (!Inside(rect.left, rect.top, width, height, target) ||
        !Inside(sourceX, sourceY, width, height, source)) {
        return false;
    }
    rows->target = target.topRow + static_cast<ptrdiff_t>(rect.top) * target.rowStep + rect.left;
    rows->targetStep = target.rowStep;
    rows->source = source.topRow + static_cast<ptrdiff_t>(sourceY) * source.rowStep + sourceX;
    rows->sourceStep = source.rowStep;
    rows->width = static_cast<int32_t>(width);
    rows->height = static_cast<int32_t>(height);
    return true;
}

template <typename RowKernel>
void ForEachRow(const BlitRows& rows, RowKernel kernel) {
    uint8_t* target = rows.target;
    const uint8_t* source = rows.source;
    for (int32_t r = 0; r < rows.height; ++r) {
        kernel(target, source, rows.width);
        target += rows.targetStep;
        source += rows.sourceStep;
    }
}

// Pixels per step of the transparent kernels: four 64-bit words.
constexpr int32_t kChunk = 32;

uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// True when all kChunk pixels at p are the key.
bool AllKey(const uint8_t* p, uint64_t keys) {
    return ((Load64(p) ^ keys) | (Load64(p + 8) ^ keys) | (Load64(p + 16) ^ keys) |
            (Load64(p + 24) ^ keys)) == 0;
}

void CopyRow(uint8_t* target, const uint8_t* source, int32_t width) {
    std::memmove(target, source, static_cast<size_t>(width));
}

void TransparentRow(uint8_t* target, const uint8_t* source, int32_t width, uint8_t key) {
    const uint64_t keys = key * 0x0101010101010101ull;
    int32_t x = 0;
    for (; x + kChunk <= width; x += kChunk) {
        if (AllKey(source + x, keys)) {
            continue;
        }
        // Mixed or opaque: select per pixel in local copies, which the compiler turns into
        // vector compares and blends.
        uint8_t in[kChunk];
        uint8_t out[kChunk];
        std::memcpy(in, source + x, kChunk);
        std::memcpy(out, target + x, kChunk);
        for (int32_t i = 0; i < kChunk; ++i) {
            out[i] = in[i] == key ? out[i] : in[i];
        }
        std::memcpy(target + x, out, kChunk);
    }
    for (; x < width; ++x) {
        if (source[x] != key) {
            target[x] = source[x];
        }
    }
}

void RemapRow(uint8_t* target, const uint8_t* source, int32_t width, const uint8_t* table) {
    int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        uint8_t in[8];
        uint8_t out[8];
        std::memcpy(in, source + x, 8);
        for (int32_t i = 0; i < 8; ++i) {
            out[i] = table[in[i]];
        }
        std::memcpy(target + x, out, 8);
    }
    for (; x < width; ++x) {
        target[x] = table[source[x]];
    }
}

void RemapTransparentRow(uint8_t* target, const uint8_t* source, int32_t width, uint8_t key,
                         const uint8_t* table) {
    const uint64_t keys = key * 0x0101010101010101ull;
    int32_t x = 0;
    for (; x + kChunk <= width; x += kChunk) {
        if (AllKey(source + x, keys)) {
            continue;
        }
        uint8_t in[kChunk];
        uint8_t out[kChunk];
        std::memcpy(in, source + x, kChunk);
        std::memcpy(out, target + x, kChunk);
        for (int32_t i = 0; i < kChunk; ++i) {
            // The key is the untranslated index.
            out[i] = in[i] == key ? out[i] : table[in[i]];
        }
        std::memcpy(target + x, out, kChunk);
    }
    for (; x < width; ++x) {
        if (source[x] != key) {
            target[x] = table[source[x]];
        }
    }
}

uint8_t KeyOf(const BitmapFormat& f) {
    return static_cast<uint8_t>(f.transparentValue & 0xFF);
}

}  // namespace

bool mBitmap::PrepareRemap(mBitmap* target) {
    if (remapTarget != target || remapTargetVersion != target->format.paletteVersion) {
        BuildRemap(target);
    }
    return format.remapNeeded != 0 && format.remapTable != nullptr;
}

void mBitmap::BlitOpaque(mBitmap* target, const Rect& rect, int32_t sourceX, int32_t sourceY) {
    BlitRows rows;
    if (target != nullptr && MakeRows(format, target->format, rect, sourceX, sourceY, &rows)) {
        ForEachRow(rows, CopyRow);
    }
}

void mBitmap::BlitTransparent(mBitmap* target, const Rect& rect, int32_t sourceX, int32_t sourceY) {
    BlitRows rows;
    if (target == nullptr || !MakeRows(format, target->format, rect, sourceX, sourceY, &rows)) {
        return;
    }
    const uint8_t key = KeyOf(format);
    ForEachRow(rows,
               [key](uint8_t* t, const uint8_t* s, int32_t w) { TransparentRow(t, s, w, key); });
}

void mBitmap::BlitRemapped(mBitmap* target, const Rect& rect, int32_t sourceX, int32_t sourceY) {
    BlitRows rows;
    if (target == nullptr || !MakeRows(format, target->format, rect, sourceX, sourceY, &rows)) {
        return;
    }
    if (!PrepareRemap(target)) {
        ForEachRow(rows, CopyRow);
        return;
    }
    const uint8_t* table = format.remapTable;
    ForEachRow(rows,
               [table](uint8_t* t, const uint8_t* s, int32_t w) { RemapRow(t, s, w, table); });
}

void mBitmap::BlitRemappedTransparent(mBitmap* target, const Rect& rect, int32_t sourceX,
                                      int32_t sourceY) {
    BlitRows rows;
    if (target == nullptr || !MakeRows(format, target->format, rect, sourceX, sourceY, &rows)) {
        return;
    }
    const uint8_t key = KeyOf(format);
    if (!PrepareRemap(target)) {
        ForEachRow(
            rows, [key](uint8_t* t, const uint8_t* s, int32_t w) { TransparentRow(t, s, w, key); });
        return;
    }
    const uint8_t* table = format.remapTable;
    ForEachRow(rows, [key, table](uint8_t* t, const uint8_t* s, int32_t w) {
        RemapTransparentRow(t, s, w, key, table);
    });
}

void mBitmap::Blit(mBitmap* target, const Rect& rect, int32_t sourceX, int32_t sourceY) {
    switch (format.blitFlags) {
        case 0:
            BlitOpaque(target, rect, sourceX, sourceY);
            break;
        case kBlitTransparent:
            BlitTransparent(target, rect, sourceX, sourceY);
            break;
        case kBlitRemap:
            BlitRemapped(target, rect, sourceX, sourceY);
            break;
        case kBlitRemap | kBlitTransparent:
            BlitRemappedTransparent(target, rect, sourceX, sourceY);
            break;
        default:
            break;  // no blitter for other values
    }
}
