/*
 * Keeps a block of pixels, its colour table and the description of its rows in step with one
 * another. The pixels live either in one locked memory block behind a header and colour table, or
 * in a platform section selected into a memory context. Both ways of creating one save the old
 * colours, call Reset and only then fill in format, so a failed creation leaves the one-pixel
 * empty state. Rows are reached through topRow and rowStep, which hide the stored row order.
 * Colour changes pass through SetColorTable, which raises paletteVersion and forgets the remap
 * target, and BuildRemap records that version when it maps onto another bitmap.
 */
#include "core/bitmap.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/blit_kernels.h"
#include "core/default_palette.h"
#include "core/file.h"

namespace {

// Dimensions beyond these are refused before anything is allocated, and so is a block of
// 2 GiB or more: sizes then stay within 32-bit arithmetic on every target.
constexpr int32_t kMaxDimension = 32768;
constexpr uint64_t kMaxBlockBytes = 0x7FFFFFFFu;
// Also the offset of the colour table in a block made by Create.
constexpr int32_t kHeaderBytes = 40;
constexpr int32_t kTableEntries = 256;
// A palette display that does not say how many static colours it keeps (some report -1)
// is taken to keep the usual 20.
constexpr int32_t kUsualStaticColors = 20;

// A checked size and depth, filled by MakeLayout. The sign of the requested height survives only
// in topDown.
struct Layout {
    int32_t width;
    int32_t height;  // positive
    uint32_t topDown;
    int32_t bits;
    int32_t colors;  // colour-table entries, 0 above 8 bits
    int32_t stride;
};

// The two refusals are reported differently: RefuseLayout turns TooLarge into an out-of-memory
// error and Invalid into a bitmap error.
enum class LayoutCheck { Ok, Invalid, TooLarge };

// 1 bit gives 2 entries, 4 bits 16 and 8 bits 256.
int32_t ColorsFor(int32_t bits) {
    return bits >= 1 && bits <= 8 ? 1 << bits : 0;
}

// A negative height asks for top-down rows. The size of the whole block is tested last, so out may
// be filled in although the answer is TooLarge; callers must go by the result.
LayoutCheck MakeLayout(int32_t width, int32_t height, int32_t bits, Layout* out) {
    const bool knownDepth =
        bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    if (!knownDepth || width <= 0 || height == 0) {
        return LayoutCheck::Invalid;
    }
    // Widened before negating, because the lowest 32-bit value has no positive counterpart.
    const int64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
    if (width > kMaxDimension || rows > kMaxDimension) {
        return LayoutCheck::TooLarge;
    }
    out->width = width;
    out->height = static_cast<int32_t>(rows);
    out->topDown = height < 0 ? 1 : 0;
    out->bits = bits;
    out->colors = ColorsFor(bits);
    // Rows are padded to whole 32-bit words: 130 pixels of 8 bits are 1040 bits, (1040 + 31) / 32
    // is 33 words, so the stride is 132 bytes.
    out->stride = static_cast<int32_t>((static_cast<int64_t>(width) * bits + 31) / 32 * 4);
    // The dimension limits alone are not enough: 32768 x 32768 at 8 bits is about 1 GiB and
    // passes, while at 32 bits it is over 4 GiB and is refused here.
    const uint64_t bytes = kHeaderBytes + 4ull * static_cast<uint64_t>(out->colors) +
                           static_cast<uint64_t>(out->stride) * static_cast<uint64_t>(rows);
    return bytes < kMaxBlockBytes ? LayoutCheck::Ok : LayoutCheck::TooLarge;
}

BitmapInfoHeader HeaderFor(const Layout& layout) {
    BitmapInfoHeader header = {};
    header.size = kHeaderBytes;
    header.width = layout.width;
    header.height = layout.topDown ? -layout.height : layout.height;
    header.planes = 1;
    header.bitCount = static_cast<uint16_t>(layout.bits);
    header.clrUsed = static_cast<uint32_t>(layout.colors);
    return header;
}

// The 256 colours a new colour table starts from: the previous table's entries where there
// were some, the default palette for the rest.
void StartingColors(const ColorEntry* previous, int32_t previousCount, ColorEntry out[256]) {
    // A 16-colour table keeps its 16 entries and takes entries 16 to 255 from the default palette.
    // The defaults must be loaded first, or they would overwrite the kept colours.
    if (previous == nullptr || previousCount < kTableEntries) {
        mBitmap::LoadDefaultPalette(out);
    }
    if (previous != nullptr) {
        std::memcpy(out, previous, sizeof(ColorEntry) * std::min(previousCount, kTableEntries));
    }
}

// The fourth byte of an entry takes no part in the comparison.
bool SameColor(const ColorEntry& a, const ColorEntry& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

int32_t Square(int32_t v) {
    return v * v;
}

// The byte translation for stored bytes holding one or more pixels of `bits` each.
void ByteTranslation(const uint8_t newIndex[256], int32_t bits, uint8_t out[256]) {
    // Each pixel field is looked up by itself and put back in its place. At 4 bits, with index 1
    // moving to 3 and 2 to 5, the byte 0x21 becomes 0x53. The new indexes must fit in `bits` bits,
    // or they would spill into the neighbouring pixel.
    const int32_t mask = (1 << bits) - 1;
    for (int32_t value = 0; value < 256; ++value) {
        int32_t translated = 0;
        for (int32_t shift = 0; shift < 8; shift += bits) {
            translated |= newIndex[(value >> shift) & mask] << shift;
        }
        out[value] = static_cast<uint8_t>(translated);
    }
}

// Realizing a palette of the system's own entries, each in its own slot, brings the
// hardware palette into a known state before the identity palette is fitted to it.
void RefreshSystemPalette(platform::DrawContext* screen, const PaletteEntry entries[256]) {
    platform::Palette* refresh = platform::CreateLogicalPalette(entries, kTableEntries);
    if (refresh == nullptr) {
        return;
    }
    // The earlier palette is selected back before the deletion, so that refresh is no longer in
    // use by the context when it goes.
    platform::Palette* previous = platform::SelectPalette(screen, refresh, false);
    platform::RealizePalette(screen);
    platform::SelectPalette(screen, previous, false);
    platform::DeletePalette(refresh);
}

void SetEntry(PaletteEntry* entry, const ColorEntry& color, uint8_t flags) {
    entry->red = color.red;
    entry->green = color.green;
    entry->blue = color.blue;
    entry->flags = flags;
}

// A palette display keeps `half` static colours at both ends; the bitmap's colours go in
// between, animatable.
void FitAroundStaticColors(PaletteEntry entries[256], const ColorEntry* own, int32_t n,
                           int32_t half) {
    // With half 10 and n 256, entries 0 to 9 and 246 to 255 keep the system colours already in
    // them, and 10 to 245 take the bitmap's. The bitmap's own colours at both ends are not used.
    for (int32_t i = 0; i < half; ++i) {
        entries[i].flags = 0;
    }
    for (int32_t i = half; i < n - half; ++i) {
        SetEntry(&entries[i], own[i], mBitmap::kAnimatedEntryFlags);
    }
    // Slots the bitmap has no colour for keep the system colour but become animatable. The lower
    // bound matters for small tables: with n 16 and half 10, n - half is 6, and starting there
    // would mark the static entries 6 to 9 as animatable.
    for (int32_t i = std::max(half, n - half); i < kTableEntries - half; ++i) {
        entries[i].flags = mBitmap::kAnimatedEntryFlags;
    }
    for (int32_t i = kTableEntries - half; i < kTableEntries; ++i) {
        entries[i].flags = 0;
    }
}

// Without static colours every entry is the bitmap's, except a fixed black and white.
void FitWithoutStaticColors(PaletteEntry entries[256], const ColorEntry* own, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        SetEntry(&entries[i], own[i], platform::kPaletteReserved);
    }
    for (int32_t i = n; i < kTableEntries; ++i) {
        entries[i].flags = platform::kPaletteReserved;
    }
    // Written after the loops so that black and white win over the bitmap's own first and last
    // colours.
    entries[0] = PaletteEntry{0, 0, 0, 0};
    entries[kTableEntries - 1] = PaletteEntry{255, 255, 255, 0};
}

// Fills table from a RIFF "PAL " resource: a data chunk holding a 16-bit version, a 16-bit
// entry count and red, green, blue, flags per entry. False when the bytes are not one.
bool ReadPaletteResource(const platform::ResourceBytes& resource, ColorEntry table[256]) {
    // A RIFF header and one chunk header at the least; mFile would otherwise be asked for
    // bytes the block does not have.
    constexpr uint32_t kSmallestPalette = 12 + 8 + 4;
    if (resource.data == nullptr || resource.size < kSmallestPalette || resource.size > INT32_MAX) {
        return false;
    }
    mFile reader;
    reader.OpenMemory(resource.data, static_cast<int32_t>(resource.size));
    bool read = false;
    if (reader.OpenRiff("PAL ") && reader.FindChunk("data")) {
        const FileState& state = reader.file;
        // Trust neither the chunk size nor the entry count beyond the bytes really there.
        const int64_t inBlock = state.dataEnd - state.readPtr;
        const int64_t chunkBytes = std::min<int64_t>(reader.lastChunkSize, inBlock);
        // The version and the count take four bytes, which must be there before the count is read.
        // The count is stored low byte first.
        if (chunkBytes >= 4) {
            const uint8_t* data = state.readPtr;
            const int64_t declared = data[2] | (data[3] << 8);
            // The smallest of the three limits holds: a count of 256 in a chunk of 44 bytes yields
            // (44 - 4) / 4, or 10 entries. Entries past that are left as the caller set them.
            const int64_t count =
                std::min<int64_t>({declared, (chunkBytes - 4) / 4, kTableEntries});
            for (int64_t i = 0; i < count; ++i) {
                const uint8_t* entry = data + 4 + 4 * i;
                // The file stores red first and ColorEntry blue first; the flags byte is dropped.
                table[i] = ColorEntry{entry[2], entry[1], entry[0], 0};
            }
            read = true;
        }
    }
    reader.Close();
    return read;
}

// The record's size, depth and row order for a layout whose pixels start at pixels.
void ApplyLayout(const Layout& layout, uint8_t* pixels, BitmapFormat& format) {
    format.width = layout.width;
    format.height = layout.height;
    format.bitsPerPixel = layout.bits;
    format.planes = 1;
    format.stride = layout.stride;
    format.topDown = layout.topDown;
    // Adding rowStep always moves one row down the picture. For a bottom-up 130 x 130 bitmap at 8
    // bits the stride is 132, so topRow lies 129 * 132 = 17028 bytes into the pixels and rowStep
    // is -132.
    format.rowStep = layout.topDown ? layout.stride : -layout.stride;
    format.pixels = pixels;
    format.topRow = layout.topDown
                        ? pixels
                        : pixels + static_cast<ptrdiff_t>(layout.height - 1) * layout.stride;
}

}  // namespace

mBitmap::mBitmap() : format(bitmapFormat) {
    SetEmptyState();
}

mBitmap::mBitmap(int32_t width, int32_t height, int32_t bits) : format(bitmapFormat) {
    // Create looks at the old colour table and calls Reset, so the members must hold the empty
    // state before it runs.
    SetEmptyState();
    Create(width, height, bits);
}

mBitmap::~mBitmap() {
    if (useCount != 0) {
        Warning(kClassBitmap, kErrorStillInUse);
        useCount = 0;  // the root would report it a second time
    }
    Reset();
}

int32_t mBitmap::ColorCount() const {
    return ColorsFor(format.bitsPerPixel);
}

// Only overwrites the members and frees nothing, so owned storage must be released first, as Reset
// does. The 1 x 1 placeholder gives the row pointers real memory to point at. The transparent
// value and the blit flags are not touched and therefore survive a Reset or a new Create.
void mBitmap::SetEmptyState() {
    format.width = 1;
    format.height = 1;
    format.bitsPerPixel = 8;
    format.planes = 1;
    format.stride = 1;
    format.rowStep = 1;
    format.topDown = 1;
    std::memset(placeholderPixel, 0, sizeof(placeholderPixel));
    format.pixels = placeholderPixel;
    format.topRow = placeholderPixel;
    format.colorTable = nullptr;
    format.paletteVersion = 0;
    format.remapTable = nullptr;
    format.remapNeeded = 0;
    format.dc = nullptr;
    format.header = nullptr;
    storage = nullptr;
    section = nullptr;
    previousObject = nullptr;
    remapStorage = nullptr;
    remapTarget = nullptr;
    remapTargetVersion = 0;
}

// Returns false so that a failing method can report and return in one statement.
bool mBitmap::ReportOutOfMemory() {
    Error(kClassBitmap, kErrorOutOfMemory);
    return false;
}

bool mBitmap::RefuseLayout(bool tooLarge) {
    if (tooLarge) {
        return ReportOutOfMemory();
    }
    Error(kClassBitmap, kErrorBitmap);
    return false;
}

// The previous contents are dropped even when the request is refused. On success one block holds
// header, colour table and pixels in that order: 130 x 130 at 8 bits takes 40 + 1024 + 17160 =
// 18224 bytes.
bool mBitmap::Create(int32_t width, int32_t height, int32_t bits) {
    Layout layout = {};
    const LayoutCheck check = MakeLayout(width, height, bits, &layout);

    // A re-created bitmap keeps its colours.
    ColorEntry colors[kTableEntries];
    if (check == LayoutCheck::Ok && layout.colors > 0) {
        // Copied to the stack now, because Reset frees the memory the old table lies in.
        StartingColors(format.colorTable, format.colorTable ? ColorCount() : 0, colors);
    }
    Reset();
    if (check != LayoutCheck::Ok) {
        return RefuseLayout(check == LayoutCheck::TooLarge);
    }

    const size_t tableBytes = sizeof(ColorEntry) * static_cast<size_t>(layout.colors);
    const size_t pixelBytes = static_cast<size_t>(layout.stride) * layout.height;
    platform::MemoryBlock* block = platform::AllocateBlock(kHeaderBytes + tableBytes + pixelBytes);
    uint8_t* base = block ? static_cast<uint8_t*>(platform::LockBlock(block)) : nullptr;
    if (base == nullptr) {
        platform::FreeBlock(block);
        return ReportOutOfMemory();
    }

    storage = block;
    ApplyLayout(layout, base + kHeaderBytes + tableBytes, format);
    format.header = reinterpret_cast<BitmapInfoHeader*>(base);
    *format.header = HeaderFor(layout);
    // Above 8 bits the pointer stays null, which is how the colour methods recognise a bitmap
    // without a table.
    format.colorTable =
        layout.colors > 0 ? reinterpret_cast<ColorEntry*>(base + kHeaderBytes) : nullptr;
    if (format.colorTable != nullptr) {
        std::memcpy(format.colorTable, colors, tableBytes);
    }
    return true;
}

// A depth of 0 means 8 bits. The section supplies the pixels, so only the colour table needs a
// block of its own, and format.header stays null; DrawTo then goes through the context instead.
bool mBitmap::CreateSection(int32_t width, int32_t height, int32_t bits) {
    if (bits == 0) {
        bits = 8;
    }
    Layout layout = {};
    const LayoutCheck check = MakeLayout(width, height, bits, &layout);
    const BitmapInfoHeader header = HeaderFor(layout);
    ColorEntry colors[kTableEntries];
    StartingColors(format.colorTable, format.colorTable ? ColorCount() : 0, colors);

    Reset();
    if (check != LayoutCheck::Ok) {
        return RefuseLayout(check == LayoutCheck::TooLarge);
    }

    ColorEntry* table = nullptr;
    if (layout.colors > 0) {
        // The table has room for 256 entries at every depth up to 8 bits, though ColorCount may
        // report fewer.
        storage = platform::AllocateBlock(sizeof(ColorEntry) * kTableEntries);
        table = storage ? static_cast<ColorEntry*>(platform::LockBlock(storage)) : nullptr;
        if (table == nullptr) {
            Reset();
            return ReportOutOfMemory();
        }
    }

    platform::DrawContext* screen = platform::GetScreenContext();
    platform::DrawContext* context = platform::CreateMemoryContext();
    if (screen != nullptr) {
        platform::ReleaseScreenContext(screen);
    }
    if (context == nullptr) {
        Reset();
        Error(kClassBitmap, kErrorNoDC);
        return false;
    }
    // Stored at once, so that the Reset on the failure path below deletes the context.
    format.dc = context;

    uint8_t* pixels = nullptr;
    section = platform::CreateSection(&header, colors, &pixels);
    if (section == nullptr || pixels == nullptr) {
        // Without a section the bitmap has no storage and must not claim the asked size.
        Reset();
        return ReportOutOfMemory();
    }
    // The object displaced here must be kept: Reset selects it back before it deletes the section.
    previousObject = platform::SelectSection(context, section);

    ApplyLayout(layout, pixels, format);
    format.colorTable = table;
    if (table != nullptr) {
        std::memcpy(table, colors, sizeof(ColorEntry) * kTableEntries);
    }
    return true;
}

// The order counts: the section leaves the context before it is deleted, and the context goes
// after it. The table and header pointers lead into storage and are cleared with the rest at the
// end, so a second call finds nothing to free.
void mBitmap::Reset() {
    FreeRemap();
    if (section != nullptr) {
        platform::SelectSection(format.dc, previousObject);
        platform::DeleteSection(section);
    }
    if (format.dc != nullptr) {
        platform::DeleteMemoryContext(format.dc);
    }
    if (storage != nullptr) {
        platform::UnlockBlock(storage);
        platform::FreeBlock(storage);
    }
    SetEmptyState();
}

void mBitmap::FreeRemap() {
    if (remapStorage != nullptr) {
        platform::UnlockBlock(remapStorage);
        platform::FreeBlock(remapStorage);
    }
    remapStorage = nullptr;
    format.remapTable = nullptr;
    format.remapNeeded = 0;
    remapTarget = nullptr;
}

void mBitmap::SetColorTable(const ColorEntry* entries, int32_t first, int32_t count) {
    const int32_t n = ColorCount();
    if (entries == nullptr || format.colorTable == nullptr || first < 0 || first > n) {
        return;
    }
    // Clamped to the table: with 16 colours, first 10 and count 256 copy 6 entries, and a negative
    // count copies none. MakeIdentityPalette relies on this when it passes 256 for a smaller
    // table.
    const int32_t copied = std::max(0, std::min(count, n - first));
    // The source may overlap the bitmap's own table, hence memmove.
    std::memmove(format.colorTable + first, entries, sizeof(ColorEntry) * copied);
    if (format.dc != nullptr) {
        // The section received its colours separately at creation, so the changed table has to be
        // handed to it again.
        platform::SetSectionColors(format.dc, 0, static_cast<uint32_t>(n), format.colorTable);
    }
    // A remap table built from the old colours no longer belongs to a target. The raised version
    // marks the change for bitmaps that map onto this one, which noted the old value in
    // remapTargetVersion.
    remapTarget = nullptr;
    ++format.paletteVersion;
}

// Changes the colours but moves each pixel to the index that now comes closest to its old colour,
// so the picture keeps its look as far as the new table allows. The old table is copied first
// because SetColorTable overwrites it.
void mBitmap::SetColorTableAndRemap(const ColorEntry* entries, int32_t first, int32_t count) {
    if (format.bitsPerPixel > 8 || format.colorTable == nullptr) {
        return;
    }
    const int32_t n = ColorCount();
    ColorEntry old[kTableEntries];
    std::memcpy(old, format.colorTable, sizeof(ColorEntry) * n);
    SetColorTable(entries, first, count);

    uint8_t newIndex[kTableEntries];
    bool moved = false;
    for (int32_t i = 0; i < n; ++i) {
        // An index whose colour did not change stays put, even if an equal colour stands earlier
        // in the table; asking NearestColor alone would merge such duplicates into the first one.
        const bool kept = SameColor(format.colorTable[i], old[i]);
        newIndex[i] = static_cast<uint8_t>(kept ? i : NearestColor(old[i]));
        moved = moved || newIndex[i] != i;
    }
    if (!moved) {
        return;
    }

    uint8_t translation[kTableEntries];
    if (format.bitsPerPixel == 8) {
        // At 8 bits all 256 entries of newIndex are filled. At lower depths only the first n are,
        // and ByteTranslation masks its lookups to those.
        std::memcpy(translation, newIndex, sizeof(translation));
    } else {
        ByteTranslation(newIndex, format.bitsPerPixel, translation);
    }
    // Every stored byte, row-end filler included.
    uint8_t* byte = format.pixels;
    // The bytes are walked in stored order, since the row order makes no difference to a
    // translation.
    uint8_t* const end = byte + static_cast<ptrdiff_t>(format.stride) * format.height;
    for (; byte < end; ++byte) {
        *byte = translation[*byte];
    }
    // The transparent index moves along with the pixels, or the background would turn opaque. A
    // key outside the table is left alone.
    const uint32_t key = format.transparentValue & 0xFF;
    if (key < static_cast<uint32_t>(n)) {
        format.transparentValue = newIndex[key];
    }
}

// Returns the index with the smallest sum of squared channel differences, and the lowest index on
// a tie. The sum is at most 3 * 255 * 255 = 195075. Because the search stops at a distance of 1,
// an entry off by one in one channel wins over an exact match further on. Without a table the
// answer is 0.
int32_t mBitmap::NearestColor(ColorEntry entry) const {
    if (format.bitsPerPixel > 8 || format.colorTable == nullptr) {
        return 0;
    }
    const int32_t n = ColorCount();
    int32_t best = 0;
    int32_t bestDistance = INT32_MAX;
    for (int32_t i = 0; i < n; ++i) {
        const ColorEntry& c = format.colorTable[i];
        const int32_t distance =
            Square(c.red - entry.red) + Square(c.green - entry.green) + Square(c.blue - entry.blue);
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
            // Close enough: matching a palette against itself stops at once.
            if (distance <= 1) {
                return best;
            }
        }
    }
    return best;
}

// True means that at least one index changes. False covers both a failure and a table that maps
// every index to itself; in either case remapNeeded is 0.
bool mBitmap::BuildRemap(mBitmap* target) {
    if (target == nullptr) {
        FreeRemap();
        return false;
    }
    if (format.bitsPerPixel > 8 || format.colorTable == nullptr ||
        target->format.colorTable == nullptr) {
        format.remapNeeded = 0;  // no stale table may be used for this target
        return false;
    }
    // The table is allocated once and refilled for later targets until FreeRemap releases it.
    if (remapStorage == nullptr) {
        // Always 256 bytes: any byte value a blitter meets indexes inside the table.
        platform::MemoryBlock* block = platform::AllocateBlock(kTableEntries);
        uint8_t* table = block ? static_cast<uint8_t*>(platform::LockBlock(block)) : nullptr;
        if (table == nullptr) {
            platform::FreeBlock(block);
            format.remapNeeded = 0;
            return ReportOutOfMemory();
        }
        remapStorage = block;
        format.remapTable = table;
    }

    const int32_t n = ColorCount();
    const int32_t targetCount = target->ColorCount();
    uint32_t needed = 0;
    for (int32_t i = 0; i < kTableEntries; ++i) {
        int32_t mapped = i;
        if (i < n) {
            const ColorEntry& own = format.colorTable[i];
            // The same index is preferred when its colour matches, so duplicate colours in the
            // target do not force a translation.
            const bool same = i < targetCount && SameColor(own, target->format.colorTable[i]);
            mapped = same ? i : target->NearestColor(own);
            // NearestColor may still answer i for a near match, which then counts as unchanged.
            needed |= mapped != i ? 1 : 0;
        }
        format.remapTable[i] = static_cast<uint8_t>(mapped);
    }
    format.remapNeeded = needed;
    remapTarget = target;
    remapTargetVersion = target->format.paletteVersion;
    return needed != 0;
}

// Fits the bitmap's colours into the system palette, writes the outcome back to the bitmap's table
// and builds a logical palette from the same entries, so that a pixel value and its palette slot
// agree. The caller receives the new palette; null means there was no colour table, or that the
// palette could not be made.
platform::Palette* mBitmap::MakeIdentityPalette(bool remapPixels) {
    if (format.bitsPerPixel > 8 || format.colorTable == nullptr) {
        return nullptr;
    }
    const int32_t n = ColorCount();

    PaletteEntry entries[kTableEntries];
    platform::GetSystemPalette(entries);
    for (PaletteEntry& entry : entries) {
        entry.flags = platform::kPaletteNoCollapse;
    }
    platform::DrawContext* screen = platform::GetScreenContext();
    RefreshSystemPalette(screen, entries);

    const platform::DisplayCaps caps = platform::GetDisplayCaps();
    if (caps.systemPaletteUse != platform::kSystemPaletteNoStatic && caps.hasPalette) {
        FitAroundStaticColors(entries, format.colorTable, n, StaticColorsPerEnd());
    } else {
        FitWithoutStaticColors(entries, format.colorTable, n);
    }
    if (screen != nullptr) {
        platform::ReleaseScreenContext(screen);
    }

    ColorEntry colors[kTableEntries] = {};
    // Read back from the fitted entries, because the static slots may now hold colours other than
    // the bitmap's.
    for (int32_t i = 0; i < n; ++i) {
        colors[i] = ColorEntry{entries[i].blue, entries[i].green, entries[i].red, 0};
    }
    // With remapping, pixels move to wherever their old colour is best matched; without it they
    // keep their indexes and take on whatever colour now stands there.
    if (remapPixels) {
        SetColorTableAndRemap(colors, 0, kTableEntries);
    } else {
        SetColorTable(colors, 0, kTableEntries);
    }
    return platform::CreateLogicalPalette(entries, kTableEntries);
}

int32_t mBitmap::StaticColorsPerEnd() {
    const platform::DisplayCaps caps = platform::GetDisplayCaps();
    if (!caps.hasPalette || caps.systemPaletteUse == platform::kSystemPaletteNoStatic) {
        return 0;
    }
    // A palette display that answers no usable count (some systems say -1) still keeps the
    // usual static colours.
    const int32_t statics =
        caps.numColors < 0 ? kUsualStaticColors : std::min(caps.numColors, kTableEntries);
    return statics / 2;
}

void mBitmap::LoadDefaultPalette(ColorEntry table[256]) {
    // The built-in table first: a resource with fewer entries leaves the rest defined.
    for (int32_t i = 0; i < kTableEntries; ++i) {
        const RgbTriple& c = kDefaultPalette[i];
        table[i] = ColorEntry{c.blue, c.green, c.red, 0};
    }
    platform::ResourceBytes resource = {};
    if (resourceModule != nullptr &&
        platform::FindResourceByName(resourceModule, "default", "PALETTE", &resource)) {
        // The result can be ignored, as a resource that is not a palette leaves the built-in
        // colours in place.
        ReadPaletteResource(resource, table);
    }
}

void mBitmap::SetRowOrder(bool topDown) {
    const uint32_t wanted = topDown ? 1 : 0;
    // A section's row order belongs to the display's idea of it and cannot flip.
    if (format.topDown == wanted || section != nullptr) {
        return;
    }
    const ptrdiff_t stride = format.stride;
    // Rows are swapped from both ends inwards: with 5 rows, 0 and 4, then 1 and 3, while row 2
    // stays. The picture is the same afterwards; only its storage order differs.
    for (int32_t i = 0; i < format.height / 2; ++i) {
        uint8_t* upper = format.pixels + i * stride;
        uint8_t* lower = format.pixels + (format.height - 1 - i) * stride;
        std::swap_ranges(upper, upper + stride, lower);
    }
    format.topDown = wanted;
    format.rowStep = -format.rowStep;
    format.topRow = wanted ? format.pixels : format.pixels + (format.height - 1) * stride;
    if (format.header != nullptr) {
        // DrawDib is given this header, so its sign must follow the new order.
        format.header->height = wanted ? -format.height : format.height;
    }
}

// Setting a colour also switches transparency on. SetTransparent leaves the value alone, so it can
// be switched off and on again without naming the colour anew.
void mBitmap::SetTransparentColour(uint32_t value) {
    format.transparentValue = value;
    format.blitFlags |= kBlitTransparent;
}

void mBitmap::SetTransparent(bool on) {
    format.blitFlags =
        on ? format.blitFlags | kBlitTransparent : format.blitFlags & ~kBlitTransparent;
}

// Sets only the wish to remap; the table itself comes from BuildRemap.
void mBitmap::SetRemap(bool on) {
    format.blitFlags = on ? format.blitFlags | kBlitRemap : format.blitFlags & ~kBlitRemap;
}

void mBitmap::FillRects(uint32_t value, const Rect* rectangles, int32_t count) {
    if (rectangles == nullptr || format.bitsPerPixel != 8) {
        return;
    }
    const int fill = static_cast<int>(value & 0xFF);
    for (int32_t i = 0; i < count; ++i) {
        // The callers clip; clipping again costs nothing and keeps every store inside.
        const int32_t left = std::max(rectangles[i].left, 0);
        const int32_t top = std::max(rectangles[i].top, 0);
        const int32_t right = std::min(rectangles[i].right, format.width);
        const int32_t bottom = std::min(rectangles[i].bottom, format.height);
        if (left >= right || top >= bottom) {
            continue;
        }
        // The top of a rectangle counts from the top of the picture, whatever the stored row
        // order.
        uint8_t* row = format.topRow + static_cast<ptrdiff_t>(top) * format.rowStep + left;
        FillRows(row, format.rowStep, right - left, bottom - top, static_cast<uint8_t>(fill));
    }
}

void mBitmap::DrawTo(platform::DrawContext* windowContext, const Rect& rect, int32_t x, int32_t y) {
    if (windowContext == nullptr || IsEmpty(rect)) {
        return;
    }
    // Keep the source inside the bitmap; the destination moves with any cut edge.
    int64_t dx = rect.left;
    int64_t dy = rect.top;
    int64_t sx = x;
    int64_t sy = y;
    int64_t w = static_cast<int64_t>(rect.right) - rect.left;
    int64_t h = static_cast<int64_t>(rect.bottom) - rect.top;
    // A negative source start is cut off and the destination shifted by as much: x -5 with
    // rect.left 10 and width 100 gives dx 15, w 95 and sx 0. The 64-bit arithmetic keeps extreme
    // rectangles from overflowing.
    if (sx < 0) {
        dx -= sx;
        w += sx;
        sx = 0;
    }
    if (sy < 0) {
        dy -= sy;
        h += sy;
        sy = 0;
    }
    // A start beyond the right or bottom edge makes the size zero or negative, which the next test
    // catches.
    w = std::min<int64_t>(w, format.width - sx);
    h = std::min<int64_t>(h, format.height - sy);
    if (w <= 0 || h <= 0 || dx > INT32_MAX || dy > INT32_MAX) {
        return;
    }
    const int width = static_cast<int>(w);
    const int height = static_cast<int>(h);
    // A bitmap from CreateSection has a context and one from Create a header; the empty state has
    // neither and draws nothing.
    if (format.dc != nullptr) {
        platform::CopyRect(windowContext, static_cast<int>(dx), static_cast<int>(dy), width, height,
                           format.dc, static_cast<int>(sx), static_cast<int>(sy));
    } else if (format.header != nullptr) {
        // The platform counts source rows from the first stored one: the bottom row of a
        // bottom-up bitmap.
        const int top = static_cast<int>(sy);
        // For a bottom-up bitmap 100 rows high, 20 rows from row 10 down start at stored row 100 -
        // 10 - 20 = 70.
        const int storedY = format.topDown ? top : format.height - top - height;
        platform::DrawDib(windowContext, static_cast<int>(dx), static_cast<int>(dy), width, height,
                          static_cast<int>(sx), storedY, width, height, format.header,
                          format.colorTable, format.pixels);
    }
}
