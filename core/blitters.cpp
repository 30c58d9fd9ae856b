// The four pixel blitters of mBitmap, its sampling scaler and the row fills. Rows are walked
// through topRow and rowStep, so source and target may be stored in different orders. The kernels
// move eight or more pixels per step through memcpy'd words or unaligned vector loads (never a
// misaligned plain access), and transparent stretches are passed over by comparing whole words
// against the key.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/bitmap.h"
#include "core/blit_kernels.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define ORRELIN_WIDE_BLIT_KERNELS 1
#include <immintrin.h>
#endif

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

// Pixels per step of the chunked kernels.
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

// N pixels of the transparent rule, selected in local copies, which the compiler turns into
// vector compares and blends.
template <int32_t N>
void BlendChunk(uint8_t* target, const uint8_t* source, uint8_t key) {
    uint8_t in[N];
    uint8_t out[N];
    std::memcpy(in, source, N);
    std::memcpy(out, target, N);
    for (int32_t i = 0; i < N; ++i) {
        out[i] = in[i] == key ? out[i] : in[i];
    }
    std::memcpy(target, out, N);
}

void CopyRow(uint8_t* target, const uint8_t* source, int32_t width) {
    std::memmove(target, source, static_cast<size_t>(width));
}

// The last step of a row may go back over pixels already done: the rule gives them the
// same values again, as the source is unchanged.
void TransparentRow(uint8_t* target, const uint8_t* source, int32_t width, uint8_t key) {
    if (width >= kChunk) {
        const uint64_t keys = key * 0x0101010101010101ull;
        int32_t x = 0;
        for (; x + kChunk <= width; x += kChunk) {
            if (!AllKey(source + x, keys)) {  // transparent stretches cost one compare
                BlendChunk<kChunk>(target + x, source + x, key);
            }
        }
        if (x < width && !AllKey(source + width - kChunk, keys)) {
            BlendChunk<kChunk>(target + width - kChunk, source + width - kChunk, key);
        }
    } else if (width >= 8) {
        int32_t x = 0;
        for (; x + 8 <= width; x += 8) {
            BlendChunk<8>(target + x, source + x, key);
        }
        if (x < width) {
            BlendChunk<8>(target + width - 8, source + width - 8, key);
        }
    } else {
        for (int32_t x = 0; x < width; ++x) {
            if (source[x] != key) {
                target[x] = source[x];
            }
        }
    }
}

// Remapping kernels never go back over pixels: a blit of a bitmap onto itself would
// translate them twice.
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

// ---- Whole blits over rows ---------------------------------------------------------------

using TransparentRows = void (*)(const BlitRows& rows, uint8_t key);
using RemapRows = void (*)(const BlitRows& rows, const uint8_t* table);
using RemapTransparentRows = void (*)(const BlitRows& rows, uint8_t key, const uint8_t* table);

using FillRowKernel = void (*)(uint8_t* row, uint8_t value, int32_t width);

struct RowKernels {
    TransparentRows transparent;
    RemapRows remap;
    RemapTransparentRows remapTransparent;
    FillRowKernel fill;
};

void PortableTransparent(const BlitRows& rows, uint8_t key) {
    ForEachRow(rows,
               [key](uint8_t* t, const uint8_t* s, int32_t w) { TransparentRow(t, s, w, key); });
}

void PortableRemap(const BlitRows& rows, const uint8_t* table) {
    ForEachRow(rows,
               [table](uint8_t* t, const uint8_t* s, int32_t w) { RemapRow(t, s, w, table); });
}

void PortableRemapTransparent(const BlitRows& rows, uint8_t key, const uint8_t* table) {
    ForEachRow(rows, [key, table](uint8_t* t, const uint8_t* s, int32_t w) {
        RemapTransparentRow(t, s, w, key, table);
    });
}

void PortableFill(uint8_t* row, uint8_t value, int32_t width) {
    std::memset(row, value, static_cast<size_t>(width));
}

constexpr RowKernels kPortableKernels = {PortableTransparent, PortableRemap,
                                         PortableRemapTransparent, PortableFill};

#if ORRELIN_WIDE_BLIT_KERNELS
// 16 pixels per step in 128-bit registers, for any processor with SSE2: the i686 build's
// compiler default has none, so without this tier a 32-bit PC without AVX2 blits byte by
// byte. SSE2 has no byte shuffle for table look-ups: remapping stays portable.
#define SSE2_KERNEL __attribute__((target("sse2")))

constexpr int32_t kSse2Chunk = 16;

SSE2_KERNEL inline __m128i Load128(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

SSE2_KERNEL inline void Store128(uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

SSE2_KERNEL inline void Sse2TransparentStep(uint8_t* target, const uint8_t* source, __m128i keys) {
    const __m128i in = Load128(source);
    const __m128i isKey = _mm_cmpeq_epi8(in, keys);
    const int mask = _mm_movemask_epi8(isKey);
    if (mask == 0xFFFF) {
        return;  // a transparent stretch costs one compare
    }
    Store128(target,
             _mm_or_si128(_mm_and_si128(isKey, Load128(target)), _mm_andnot_si128(isKey, in)));
}

SSE2_KERNEL inline void Sse2TransparentHalfStep(uint8_t* target, const uint8_t* source,
                                                __m128i keys) {
    const __m128i in = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source));
    const __m128i isKey = _mm_cmpeq_epi8(in, keys);
    const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(target));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(target),
                     _mm_or_si128(_mm_and_si128(isKey, old), _mm_andnot_si128(isKey, in)));
}

// From x to the row's end in 16- and 8-pixel steps, the last few pixels one by one. No step
// goes back over done pixels: a load of bytes just stored in part stalls until the store is
// done.
SSE2_KERNEL inline void Sse2TransparentRest(uint8_t* t, const uint8_t* s, int32_t x, int32_t w,
                                            __m128i keys, uint8_t key) {
    for (; x + kSse2Chunk <= w; x += kSse2Chunk) {
        Sse2TransparentStep(t + x, s + x, keys);
    }
    if (x + 8 <= w) {
        Sse2TransparentHalfStep(t + x, s + x, keys);
        x += 8;
    }
    for (; x < w; ++x) {
        if (s[x] != key) {
            t[x] = s[x];
        }
    }
}

SSE2_KERNEL void Sse2Transparent(const BlitRows& rows, uint8_t key) {
    const __m128i keys = _mm_set1_epi8(static_cast<char>(key));
    uint8_t* t = rows.target;
    const uint8_t* s = rows.source;
    for (int32_t r = 0; r < rows.height; ++r, t += rows.targetStep, s += rows.sourceStep) {
        Sse2TransparentRest(t, s, 0, rows.width, keys, key);
    }
}

SSE2_KERNEL void Sse2Fill(uint8_t* row, uint8_t value, int32_t width) {
    if (width < kSse2Chunk) {
        PortableFill(row, value, width);
        return;
    }
    const __m128i values = _mm_set1_epi8(static_cast<char>(value));
    int32_t x = 0;
    for (; x + kSse2Chunk <= width; x += kSse2Chunk) {
        Store128(row + x, values);
    }
    if (x < width) {
        Store128(row + width - kSse2Chunk, values);
    }
}

constexpr RowKernels kSse2Kernels = {Sse2Transparent, PortableRemap, PortableRemapTransparent,
                                     Sse2Fill};

// 32 pixels per step in 256-bit registers, for processors with AVX2.
#define WIDE_KERNEL __attribute__((target("avx2")))

WIDE_KERNEL inline __m256i Load256(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

WIDE_KERNEL inline void Store256(uint8_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// The 256-byte table as sixteen 16-byte parts, one per high nibble, in both lanes.
struct NibbleTables {
    __m256i part[16];
};

WIDE_KERNEL void LoadNibbleTables(const uint8_t* table, NibbleTables* out) {
    for (int k = 0; k < 16; ++k) {
        const __m128i part = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * k));
        out->part[k] = _mm256_broadcastsi128_si256(part);
    }
}

// table[x] for 32 indices: every part looks up the low nibble, then the high nibble picks
// one of the sixteen results bit by bit, each bit moved to the top of its byte for blendv.
// Pairs are folded into the tree as soon as they are made, so only a few results are live
// at once and little is spilled.
struct NibbleBits {
    __m256i low;
    __m256i bit[4];  // bits 4 to 7 of each index at the top of its byte
};

template <int kLevel>
WIDE_KERNEL inline __m256i Pick(const NibbleTables& tables, const NibbleBits& bits, int k) {
    if constexpr (kLevel == 0) {
        return _mm256_shuffle_epi8(tables.part[k], bits.low);
    } else {
        return _mm256_blendv_epi8(Pick<kLevel - 1>(tables, bits, k),
                                  Pick<kLevel - 1>(tables, bits, k + (1 << (kLevel - 1))),
                                  bits.bit[kLevel - 1]);
    }
}

WIDE_KERNEL inline __m256i Translate(__m256i x, const NibbleTables& tables) {
    const NibbleBits bits = {
        _mm256_and_si256(x, _mm256_set1_epi8(0x0F)),
        {_mm256_slli_epi16(x, 3), _mm256_slli_epi16(x, 2), _mm256_slli_epi16(x, 1), x}};
    return Pick<4>(tables, bits, 0);
}

// Writes `pixels` where the source is not the key; reads the target only for mixed steps.
WIDE_KERNEL inline void StoreUnlessKey(uint8_t* target, __m256i pixels, __m256i isKey, int mask) {
    if (mask == 0) {
        Store256(target, pixels);
    } else {
        Store256(target, _mm256_blendv_epi8(pixels, Load256(target), isKey));
    }
}

WIDE_KERNEL void WideTransparentStep(uint8_t* target, const uint8_t* source, __m256i keys) {
    const __m256i in = Load256(source);
    const __m256i isKey = _mm256_cmpeq_epi8(in, keys);
    const int mask = _mm256_movemask_epi8(isKey);
    if (mask != -1) {  // a transparent stretch costs one compare
        StoreUnlessKey(target, in, isKey, mask);
    }
}

WIDE_KERNEL void WideTransparent(const BlitRows& rows, uint8_t key) {
    const __m256i keys = _mm256_set1_epi8(static_cast<char>(key));
    const __m128i halfKeys = _mm_set1_epi8(static_cast<char>(key));
    const int32_t w = rows.width;
    uint8_t* t = rows.target;
    const uint8_t* s = rows.source;
    for (int32_t r = 0; r < rows.height; ++r, t += rows.targetStep, s += rows.sourceStep) {
        int32_t x = 0;
        for (; x + kChunk <= w; x += kChunk) {
            WideTransparentStep(t + x, s + x, keys);
        }
        Sse2TransparentRest(t, s, x, w, halfKeys, key);
    }
}

WIDE_KERNEL void WideRemap(const BlitRows& rows, const uint8_t* table) {
    NibbleTables tables;
    LoadNibbleTables(table, &tables);
    const int32_t w = rows.width;
    uint8_t* t = rows.target;
    const uint8_t* s = rows.source;
    for (int32_t r = 0; r < rows.height; ++r, t += rows.targetStep, s += rows.sourceStep) {
        int32_t x = 0;
        for (; x + kChunk <= w; x += kChunk) {
            Store256(t + x, Translate(Load256(s + x), tables));
        }
        for (; x < w; ++x) {
            t[x] = table[s[x]];
        }
    }
}

WIDE_KERNEL void WideRemapTransparent(const BlitRows& rows, uint8_t key, const uint8_t* table) {
    NibbleTables tables;
    LoadNibbleTables(table, &tables);
    const __m256i keys = _mm256_set1_epi8(static_cast<char>(key));
    const int32_t w = rows.width;
    uint8_t* t = rows.target;
    const uint8_t* s = rows.source;
    for (int32_t r = 0; r < rows.height; ++r, t += rows.targetStep, s += rows.sourceStep) {
        int32_t x = 0;
        for (; x + kChunk <= w; x += kChunk) {
            const __m256i in = Load256(s + x);
            const __m256i isKey = _mm256_cmpeq_epi8(in, keys);
            const int mask = _mm256_movemask_epi8(isKey);
            if (mask != -1) {
                StoreUnlessKey(t + x, Translate(in, tables), isKey, mask);
            }
        }
        for (; x < w; ++x) {
            if (s[x] != key) {
                t[x] = table[s[x]];
            }
        }
    }
}

WIDE_KERNEL void WideFill(uint8_t* row, uint8_t value, int32_t width) {
    if (width < kChunk) {
        Sse2Fill(row, value, width);
        return;
    }
    const __m256i values = _mm256_set1_epi8(static_cast<char>(value));
    int32_t x = 0;
    for (; x + kChunk <= width; x += kChunk) {
        Store256(row + x, values);
    }
    if (x < width) {
        Store256(row + width - kChunk, values);
    }
}

constexpr RowKernels kWideKernels = {WideTransparent, WideRemap, WideRemapTransparent, WideFill};

bool WideKernelsSupported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

bool Sse2KernelsSupported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2");
}
#endif

// The widest set the processor runs, no wider than `set` asks for.
const RowKernels* BestKernels(BlitKernelSet set) {
#if ORRELIN_WIDE_BLIT_KERNELS
    static const bool wide = WideKernelsSupported();
    static const bool sse2 = Sse2KernelsSupported();
    if (set == BlitKernelSet::Best && wide) {
        return &kWideKernels;
    }
    if (set != BlitKernelSet::Portable && sse2) {
        return &kSse2Kernels;
    }
#endif
    (void)set;
    return &kPortableKernels;
}

const RowKernels* selectedKernels = nullptr;

const RowKernels& Kernels() {
    if (selectedKernels == nullptr) {
        selectedKernels = BestKernels(BlitKernelSet::Best);
    }
    return *selectedKernels;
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
    if (target != nullptr && MakeRows(format, target->format, rect, sourceX, sourceY, &rows)) {
        Kernels().transparent(rows, KeyOf(format));
    }
}

void mBitmap::BlitRemapped(mBitmap* target, const Rect& rect, int32_t sourceX, int32_t sourceY) {
    BlitRows rows;
    if (target == nullptr || !MakeRows(format, target->format, rect, sourceX, sourceY, &rows)) {
        return;
    }
    if (PrepareRemap(target)) {
        Kernels().remap(rows, format.remapTable);
    } else {
        ForEachRow(rows, CopyRow);  // the identity: a plain copy
    }
}

void mBitmap::BlitRemappedTransparent(mBitmap* target, const Rect& rect, int32_t sourceX,
                                      int32_t sourceY) {
    BlitRows rows;
    if (target == nullptr || !MakeRows(format, target->format, rect, sourceX, sourceY, &rows)) {
        return;
    }
    if (PrepareRemap(target)) {
        Kernels().remapTransparent(rows, KeyOf(format), format.remapTable);
    } else {
        Kernels().transparent(rows, KeyOf(format));
    }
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

void FillRows(uint8_t* topLeft, ptrdiff_t rowStep, int32_t width, int32_t height, uint8_t value) {
    const FillRowKernel fill = Kernels().fill;
    for (int32_t y = 0; y < height; ++y, topLeft += rowStep) {
        fill(topLeft, value, width);
    }
}

void SelectBlitKernels(BlitKernelSet set) {
    selectedKernels = BestKernels(set);
}

bool UsingWideBlitKernels() {
    return &Kernels() != &kPortableKernels;
}

namespace {

// The source index under the centre of target index i, for a source of `from` and a target of
// `to` elements.
int32_t SampledIndex(int64_t i, int64_t from, int64_t to) {
    return static_cast<int32_t>((2 * i + 1) * from / (2 * to));
}

}  // namespace

void mBitmap::BlitSampled(mBitmap* target, const Rect& place, const Rect& rect) const {
    if (target == nullptr || IsEmpty(place)) {
        return;
    }
    const BitmapFormat& source = format;
    const BitmapFormat& out = target->format;
    if (source.bitsPerPixel != 8 || out.bitsPerPixel != 8 || source.topRow == nullptr ||
        out.topRow == nullptr) {
        return;
    }
    const int32_t left = std::max({rect.left, place.left, 0});
    const int32_t top = std::max({rect.top, place.top, 0});
    const int32_t right = std::min({rect.right, place.right, out.width});
    const int32_t bottom = std::min({rect.bottom, place.bottom, out.height});
    if (left >= right || top >= bottom) {
        return;
    }
    const int64_t placeWidth = int64_t{place.right} - place.left;
    const int64_t placeHeight = int64_t{place.bottom} - place.top;
    std::vector<int32_t> columns(static_cast<size_t>(right - left));
    for (int32_t x = left; x < right; ++x) {
        columns[static_cast<size_t>(x - left)] =
            SampledIndex(int64_t{x} - place.left, source.width, placeWidth);
    }
    for (int32_t y = top; y < bottom; ++y) {
        const int32_t sourceRow = SampledIndex(int64_t{y} - place.top, source.height, placeHeight);
        const uint8_t* from = source.topRow + static_cast<ptrdiff_t>(sourceRow) * source.rowStep;
        uint8_t* to = out.topRow + static_cast<ptrdiff_t>(y) * out.rowStep + left;
        for (size_t i = 0; i < columns.size(); ++i) {
            to[i] = from[columns[i]];
        }
    }
}
