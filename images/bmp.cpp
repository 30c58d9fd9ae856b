#include "images/bmp.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/bytes.h"

// How malformed data is handled. A file that is not "BM", a header that is cut short, an
// information header of a size this reader does not know, a depth or compression it does not
// decode, bit-field masks that overlap or have gaps and run-length rows stored top down are
// "File type error", with a detail naming what is wrong; a picture of more pixels than any
// frame may have is "Value out of range" with its size. Nothing is kept of such a file. A short
// file is not detected in the pixels: uncompressed rows that are not there leave the target as it
// was, and rows that begin past the end of the data are not drawn. Run-length data is read through
// a reader bounded by the data: runs are clipped to their row, and pixels the data does not
// reach (skipped by a delta, or past its end) are colour index 0. Colour counts above 256 read
// the first 256 entries; a colour table cut short keeps the entries it has.

namespace {

constexpr int32_t kPaletteBytes = 1024;

bool RunLength(uint32_t compression) {
    return compression == mImageBMP::kCompressionRle8 || compression == mImageBMP::kCompressionRle4;
}

bool BitFields(uint32_t compression) {
    return compression == mImageBMP::kCompressionBitFields ||
           compression == mImageBMP::kCompressionAlphaBitFields;
}

// The depths each compression goes with.
bool DecodesDepth(uint32_t compression, int32_t bits) {
    switch (compression) {
        case mImageBMP::kCompressionNone:
            return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 ||
                   bits == 32;
        case mImageBMP::kCompressionRle8:
            return bits == 8;
        case mImageBMP::kCompressionRle4:
            return bits == 4;
        default:
            return bits == 16 || bits == 32;
    }
}

// One colour of a bit-field pixel: where its bits lie and their largest value.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t largest = 0;
    int width = 0;
};

Channel ChannelOf(uint32_t mask) {
    Channel c;
    c.mask = mask;
    if (mask == 0) {
        return c;
    }
    while (((mask >> c.shift) & 1) == 0) {
        ++c.shift;
    }
    c.largest = mask >> c.shift;
    for (uint32_t v = c.largest; v != 0; v >>= 1) {
        ++c.width;
    }
    return c;
}

// The channel's value scaled to 0 ... 255.
uint32_t Scale(uint32_t pixel, const Channel& c) {
    if (c.largest == 0) {
        return 0;
    }
    const uint32_t v = (pixel & c.mask) >> c.shift;
    return c.width >= 8 ? v >> (c.width - 8) : v * 255 / c.largest;
}

// Each mask one run of set bits inside the pixel, no two sharing a bit, some colour present.
bool UsableMasks(const uint32_t (&masks)[4], int32_t bits) {
    const uint64_t inside = (uint64_t{1} << bits) - 1;
    uint32_t seen = 0;
    for (uint32_t mask : masks) {
        const Channel c = ChannelOf(mask);
        if (mask > inside || (mask & seen) != 0 || (c.largest & (c.largest + 1)) != 0) {
            return false;
        }
        seen |= mask;
    }
    return (masks[0] | masks[1] | masks[2]) != 0;
}

// The stored lines of a run-length picture, bottom line first. A pair of bytes paints a run
// of count pixels (at 4 bits alternating the value's two halves); a zero count escapes: 0 ends
// the line, 1 the picture, 2 moves right and up by the next two bytes, 3-255 that many literal
// pixels padded to a whole 16-bit word.
class RunLengthLines {
  public:
    // Only the columns [first, last) of each line are kept; runs are still counted from 0.
    RunLengthLines(mFile& file, int64_t budget, int64_t first, int64_t last, bool fourBits)
        : in_(file, budget), first_(first), last_(last), fourBits_(fourBits) {}

    // Passes over up to n lines known to be blank (after a move up, or once the data has
    // ended) without decoding; returns how many.
    int64_t SkipBlank(int64_t n) {
        const int64_t k = ended_ ? n : std::min<int64_t>(blank_, n);
        if (!ended_) {
            blank_ -= static_cast<int32_t>(k);
        }
        return k;
    }

    // Decodes the next line's kept columns into line; pixels the data does not set are 0.
    void Next(uint8_t* line) {
        FillBytes(line, 0, static_cast<int32_t>(last_ - first_));
        if (ended_) {
            return;
        }
        if (blank_ > 0) {
            --blank_;
            return;
        }
        while (!ended_) {
            const uint8_t* pair = in_.Take(2);
            if (pair == nullptr) {
                ended_ = true;
                return;
            }
            if (pair[0] != 0) {
                PaintRun(line, pair[0], pair[1]);
                continue;
            }
            switch (pair[1]) {
                case 0:
                    x_ = 0;
                    return;
                case 1:
                    ended_ = true;
                    return;
                case 2:
                    if (Move()) {
                        return;
                    }
                    break;
                default:
                    PaintLiterals(line, pair[1]);
                    break;
            }
        }
    }

  private:
    void Put(uint8_t* line, int64_t column, uint8_t value) const {
        if (column >= first_ && column < last_) {
            line[column - first_] = value;
        }
    }

    void PaintRun(uint8_t* line, int32_t count, uint8_t value) {
        for (int32_t i = 0; i < count && x_ + i < last_; ++i) {
            const uint8_t pixel = !fourBits_ ? value : (i & 1) ? value & 0x0F : value >> 4;
            Put(line, x_ + i, pixel);
        }
        x_ += count;
    }

    void PaintLiterals(uint8_t* line, int32_t count) {
        const int32_t bytes = fourBits_ ? (count + 1) / 2 : count;
        const int32_t padded = bytes + (bytes & 1);
        const uint8_t* p = in_.HaveData(padded) ? in_.Take(padded) : in_.Take(bytes);
        if (p == nullptr) {
            ended_ = true;
            return;
        }
        for (int32_t i = 0; i < count && x_ + i < last_; ++i) {
            const uint8_t pixel = !fourBits_ ? p[i]
                                  : (i & 1)  ? p[i / 2] & 0x0F
                                             : static_cast<uint8_t>(p[i / 2] >> 4);
            Put(line, x_ + i, pixel);
        }
        x_ += count;
        ended_ = in_.Failed();
    }

    // True when the move leaves this line (the lines passed over stay blank).
    bool Move() {
        const uint8_t* d = in_.Take(2);
        if (d == nullptr) {
            ended_ = true;
            return true;
        }
        x_ += d[0];
        if (d[1] == 0) {
            return false;
        }
        blank_ = d[1] - 1;
        return true;
    }

    BoundedReader in_;
    int64_t first_;
    int64_t last_;
    bool fourBits_;
    int64_t x_ = 0;
    int32_t blank_ = 0;
    bool ended_ = false;
};

// Four pixels a byte, the leftmost in the top bits.
void UnpackTwoBits(const uint8_t* source, int32_t firstPixel, uint8_t* destination, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const int32_t p = firstPixel + i;
        destination[i] = static_cast<uint8_t>((source[p >> 2] >> (6 - 2 * (p & 3))) & 3);
    }
}

// What the headers say, gathered before anything of the image changes.
struct Headers {
    uint32_t pixelOffset = 0;  // from the file header, counted from the "BM"
    int32_t headerSize = 0;    // the information header's size, which names its version
    int32_t width = 0;
    int32_t height = 0;  // rows, always positive
    bool topDown = false;
    int32_t bits = 0;
    uint32_t compression = mImageBMP::kCompressionNone;
    uint32_t colorsUsed = 0;
    bool masksInHeader = false;  // a v2 header or later holds the masks
    uint32_t masks[4] = {};      // red, green, blue, alpha
};

// 14 bytes: "BM", the file's size and two reserved words (none of them used), and where the
// pixels begin. False when it is not there or not "BM".
bool ReadFileHeader(BoundedReader& in, Headers& h) {
    const uint16_t magic = in.TakeLE16();
    in.Skip(8);  // the file's size, two reserved words
    h.pixelOffset = in.TakeLE32();
    return !in.Failed() && magic == mImageBMP::kMagic;
}

// The rows and their order: a negative height stores the top row first.
void SetHeight(Headers& h, int64_t stored) {
    h.topDown = stored < 0;
    h.height = static_cast<int32_t>(std::min<int64_t>(std::llabs(stored), INT32_MAX));
}

// The versions of the information header after its size field. Each version is the one it
// extends with fields added at the end, so each reads the fields of that one first.

// Core (12 bytes): 16-bit width and height, planes, bits per pixel.
void ReadCoreHeader(BoundedReader& in, Headers& h) {
    h.width = in.TakeLE16();
    SetHeight(h, in.TakeLE16());
    in.Skip(2);  // planes: always one
    h.bits = in.TakeLE16();
}

// Information (40 bytes): signed 32-bit width and height, planes, bits per pixel, compression,
// the pixels' size and resolution (rows are sized by their pixels here; the stage has no
// physical size), the colours used and the important ones (every colour used is read).
void ReadInformationHeader(BoundedReader& in, Headers& h) {
    h.width = static_cast<int32_t>(in.TakeLE32());
    SetHeight(h, static_cast<int32_t>(in.TakeLE32()));
    in.Skip(2);  // planes
    h.bits = in.TakeLE16();
    h.compression = in.TakeLE32();
    in.Skip(12);  // the pixels' size, pixels per metre across and down
    h.colorsUsed = in.TakeLE32();
    in.Skip(4);  // important colours
}

// V2 (52 bytes): the information header and the red, green and blue masks.
void ReadV2Header(BoundedReader& in, Headers& h) {
    ReadInformationHeader(in, h);
    for (int32_t i = 0; i < 3; ++i) {
        h.masks[i] = in.TakeLE32();
    }
    h.masksInHeader = true;
}

// V3 (56 bytes): v2 and the alpha mask.
void ReadV3Header(BoundedReader& in, Headers& h) {
    ReadV2Header(in, h);
    h.masks[3] = in.TakeLE32();
}

// V4 (108 bytes): v3 and the colour space (its type, end points and gammas); colours go
// through the colour cube as they are stored.
void ReadV4Header(BoundedReader& in, Headers& h) {
    ReadV3Header(in, h);
    in.Skip(4 + 36 + 12);
}

// V5 (124 bytes): v4 and the rendering intent and an embedded profile's place and size, which
// are not applied either.
void ReadV5Header(BoundedReader& in, Headers& h) {
    ReadV4Header(in, h);
    in.Skip(16);
}

// OS/2 2.x (64 bytes): the information header and OS/2's own fields (units, recording and
// rendering algorithms, colour encoding, an identifier), none of them used.
void ReadOs2Header(BoundedReader& in, Headers& h) {
    ReadInformationHeader(in, h);
    in.Skip(24);
}

// The versions by their sizes.
struct HeaderVersion {
    int32_t size;
    void (*read)(BoundedReader& in, Headers& h);
};
constexpr HeaderVersion kHeaderVersions[] = {
    {mImageBMP::kCoreHeaderSize, ReadCoreHeader},
    {mImageBMP::kInfoHeaderSize, ReadInformationHeader},
    {mImageBMP::kV2HeaderSize, ReadV2Header},
    {mImageBMP::kV3HeaderSize, ReadV3Header},
    {mImageBMP::kOs2InfoHeaderSize, ReadOs2Header},
    {mImageBMP::kV4HeaderSize, ReadV4Header},
    {mImageBMP::kV5HeaderSize, ReadV5Header},
};

// The information header of the version its size names; false for a size not known here.
bool ReadInformationHeaderOfSize(BoundedReader& in, Headers& h) {
    for (const HeaderVersion& version : kHeaderVersions) {
        if (version.size == h.headerSize) {
            version.read(in, h);
            return true;
        }
    }
    return false;
}

// Why the picture the headers describe cannot be drawn, in the report's words; empty when it
// can.
std::string Undecodable(const Headers& h) {
    char detail[40];
    // OS/2 2.x numbers its codings differently from 3 on (Huffman, 24-bit run-length): none of
    // them is decoded here.
    const bool os2Coding = h.headerSize == mImageBMP::kOs2InfoHeaderSize && h.compression >= 3;
    const bool coreDepth = h.bits == 1 || h.bits == 4 || h.bits == 8 || h.bits == 24;
    if (!DecodesDepth(h.compression, h.bits) || os2Coding ||
        (h.headerSize == mImageBMP::kCoreHeaderSize && !coreDepth)) {
        if (os2Coding || h.compression > mImageBMP::kCompressionAlphaBitFields ||
            h.compression == 4 || h.compression == 5) {
            std::snprintf(detail, sizeof detail, "compression %u", h.compression);
        } else {
            std::snprintf(detail, sizeof detail, "%d bits per pixel, compression %u", h.bits,
                          h.compression);
        }
        return detail;
    }
    if (h.width < 0) {
        std::snprintf(detail, sizeof detail, "width %d", h.width);
        return detail;
    }
    if (RunLength(h.compression) && h.topDown) {
        return "run-length rows stored top down";
    }
    return {};
}

// The masks of 16 and 32-bit pixels: bit fields take theirs from a v2 or later header, or
// from the 12 (16 with alpha) bytes after a 40-byte one; other pixels of those depths are
// 5-5-5 and 8-8-8. False when the masks after the header are cut short.
bool TakeMasks(BoundedReader& in, Headers& h) {
    if (!BitFields(h.compression)) {
        const uint32_t none[4] = {};
        const uint32_t fiveFiveFive[4] = {0x7C00, 0x03E0, 0x001F, 0};
        const uint32_t eightEightEight[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0};
        const uint32_t* masks = h.bits == 16 ? fiveFiveFive : h.bits == 32 ? eightEightEight : none;
        std::copy(masks, masks + 4, h.masks);
        return true;
    }
    if (!h.masksInHeader) {
        const int32_t count = h.compression == mImageBMP::kCompressionAlphaBitFields ? 4 : 3;
        for (int32_t i = 0; i < count; ++i) {
            h.masks[i] = in.TakeLE32();
        }
        if (in.Failed()) {
            return false;
        }
    }
    // An alpha mask outside the pixel means no alpha; alpha is not drawn anyway.
    if (h.masks[3] > (uint64_t{1} << h.bits) - 1) {
        h.masks[3] = 0;
    }
    return true;
}

// The colour table's entries: the header's count (at most 256 are read) or 2 to the power of
// the depth. A core header has no count of its own: a shorter table ends where the pixels
// begin.
int32_t ColorCount(const Headers& h) {
    if (h.bits > 8) {
        return 0;
    }
    const int32_t count = h.colorsUsed != 0
                              ? static_cast<int32_t>(std::min<uint32_t>(h.colorsUsed, 256))
                              : 1 << h.bits;
    const int64_t tableStart = mImageBMP::kFileHeaderSize + mImageBMP::kCoreHeaderSize;
    if (h.headerSize != mImageBMP::kCoreHeaderSize || h.pixelOffset < tableStart) {
        return count;
    }
    return static_cast<int32_t>(
        std::min<int64_t>(count, (int64_t{h.pixelOffset} - tableStart) / 3));
}

// The file header, the information header of the version its size names and the bit-field
// masks, checked: empty when the picture can be drawn, else why not, in the report's words.
std::string ReadCheckedHeaders(BoundedReader& in, Headers& h) {
    if (!ReadFileHeader(in, h)) {
        return "not a BM file";
    }
    h.headerSize = static_cast<int32_t>(std::min<uint32_t>(in.TakeLE32(), INT32_MAX));
    if (in.Failed()) {
        return "header cut short";
    }
    if (!ReadInformationHeaderOfSize(in, h)) {
        char detail[40];
        std::snprintf(detail, sizeof detail, "%d-byte information header", h.headerSize);
        return detail;
    }
    if (in.Failed()) {
        return "header cut short";
    }
    const std::string undecodable = Undecodable(h);
    if (!undecodable.empty()) {
        return undecodable;
    }
    if (!TakeMasks(in, h)) {
        return "bit-field masks cut short";
    }
    if (BitFields(h.compression) && !UsableMasks(h.masks, h.bits)) {
        return "bit-field masks";
    }
    return {};
}

// How Draw brings the stored rows into its target, chosen once per Draw.
enum class RowPath {
    kNone,        // the target's depth is none these pixels can be shown in
    kRead,        // same depth in whole bytes: rows are read straight into the target
    kCopyPacked,  // same depth below 8 bits: read, then copied from the first visible pixel
    kMasked,      // 16 and 32-bit pixels through their masks and the colour cube, to indices
    kTwoBits,     // 2-bit indices, which ConvertRow has no rule for
    kConvert,     // every other depth through ConvertRow, to indices
};

// plainIndices: the image's indices reach an 8-bit target unchanged (no key, no remap).
RowPath ChooseRowPath(int32_t bits, uint32_t compression, const BitmapFormat& to,
                      bool plainIndices) {
    // Same-depth rows are copied as they are, unless 8-bit indices are keyed or remapped.
    if (bits == to.bitsPerPixel && to.planes == 1 && compression == mImageBMP::kCompressionNone &&
        (plainIndices || bits != 8)) {
        return bits < 8 ? RowPath::kCopyPacked : RowPath::kRead;
    }
    // Conversion writes 8-bit indices; other targets of another depth get nothing.
    if (to.bitsPerPixel != 8 || to.planes != 1) {
        return RowPath::kNone;
    }
    if (bits == 16 || bits == 32) {
        return RowPath::kMasked;
    }
    if (bits == 2) {
        return RowPath::kTwoBits;
    }
    return ConvertsToIndices(bits, 1) ? RowPath::kConvert : RowPath::kNone;
}

}  // namespace

mImageBMP::mImageBMP() {
    writeRefusal = {kClassImageBMP, false, 0};
}

mImageBMP::~mImageBMP() {
    frameInfo.palette = nullptr;
    ReleaseBlock(paletteMemory);
    if (file.isOpen) {
        Close();
    }
}

bool mImageBMP::Refuse(const char* what) {
    Error(kClassImageBMP, kErrorFileType, what);
    return false;
}

bool mImageBMP::Open() {
    // Users open an image every time they take it up, so an open bitmap reads from its own
    // start again, wherever Draw or SeekFrame left the file.
    if (imageInfo.typeTag == kTypeBmp && file.isOpen) {
        MoveTo(bitmapStart);
        return ReadHeaders(bitmapStart);
    }
    return ReadHeaders(file.isOpen ? ReadOffset() : 0);
}

bool mImageBMP::ReadHeaders(int64_t start) {
    BoundedReader in(*this, int64_t{file.size} - start);
    Headers h;
    const std::string refusal = ReadCheckedHeaders(in, h);
    if (!refusal.empty()) {
        return Refuse(refusal.c_str());
    }
    // Checked before anything is kept or allocated: offsets into the pixel array then fit
    // easily in 64 bits, and the array itself in a 32-bit file.
    if (!FrameSizeAllowed(kClassImageBMP, h.width, h.height)) {
        return false;
    }
    const int32_t colorCount = ColorCount(h);
    const int32_t entryBytes = h.headerSize == kCoreHeaderSize ? 3 : 4;
    if (colorCount != 0 && !ReadColorTable(in, colorCount, entryBytes)) {
        return false;
    }
    frameInfo.paletteChanged = colorCount != 0 ? 1 : 0;

    frameInfo.currentFrame = 0;
    frameInfo.delay = 0;
    frameInfo.width = h.width;
    frameInfo.height = h.height;
    frameInfo.bitsPerPixel = h.bits;
    frameInfo.planes = 1;
    frameInfo.offsetX = 0;
    frameInfo.offsetY = 0;
    frameInfo.changedRect = Rect{0, 0, h.width, h.height};
    rowStride = static_cast<int32_t>((int64_t{h.width} * h.bits + 31) / 32 * 4);
    headerSize = h.headerSize;
    compression = h.compression;
    std::copy(h.masks, h.masks + 4, masks);
    topDown = h.topDown;

    imageInfo.width = h.width;
    imageInfo.height = h.height;
    imageInfo.frameCount = 1;
    imageInfo.typeTag = kTypeBmp;
    bitmapStart = static_cast<int32_t>(start);
    pixelOffset = static_cast<int32_t>(std::min<int64_t>(start + h.pixelOffset, INT32_MAX));
    return true;
}

// The table follows the information header (and the masks of a 40-byte bit-field header);
// entries it does not name keep their colours (zero on first use).
bool mImageBMP::ReadColorTable(BoundedReader& in, int32_t colorCount, int32_t entryBytes) {
    if (paletteMemory == nullptr) {
        paletteMemory = platform::AllocateBlock(kPaletteBytes);
        void* address = paletteMemory != nullptr ? platform::LockBlock(paletteMemory) : nullptr;
        if (address == nullptr) {
            platform::FreeBlock(paletteMemory);
            paletteMemory = nullptr;
            Error(kClassImageBMP, kErrorOutOfMemory);
            return false;
        }
        frameInfo.palette = static_cast<ColorEntry*>(address);
    }
    for (int32_t i = 0; i < colorCount; ++i) {
        const uint8_t* entry = in.Take(entryBytes);
        if (entry == nullptr) {
            break;
        }
        frameInfo.palette[i] =
            ColorEntry{entry[0], entry[1], entry[2], entryBytes == 4 ? entry[3] : uint8_t{0}};
    }
    return true;
}

std::string mImageBMP::VariantText() const {
    if (imageInfo.typeTag != kTypeBmp) {
        return "not open";
    }
    char text[160];
    const char* kind = "uncompressed";
    if (compression == kCompressionRle8) {
        kind = "run-length 8-bit";
    } else if (compression == kCompressionRle4) {
        kind = "run-length 4-bit";
    } else if (BitFields(compression)) {
        kind = "bit fields";
    }
    int n = std::snprintf(text, sizeof text, "%d-byte %s header, %s", headerSize,
                          headerSize == kCoreHeaderSize ? "core" : "information", kind);
    if (frameInfo.bitsPerPixel == 16 || frameInfo.bitsPerPixel == 32) {
        n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n),
                           " (red %08X, green %08X, blue %08X, alpha %08X)", masks[0], masks[1],
                           masks[2], masks[3]);
    }
    std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ", %s",
                  topDown ? "top-down" : "bottom-up");
    return text;
}

int mImageBMP::Draw(int32_t x, int32_t y, const Rect* clip) {
    if (imageInfo.typeTag != kTypeBmp && !Open()) {
        return -1;
    }
    VisibleArea area;
    const int placed = PlacePicture(*this, kClassImageBMP, x, y, clip, &area);
    if (placed <= 0) {
        return placed;
    }
    const BitmapFormat& to = target->format;
    if (RunLength(compression)) {
        return DrawRunLength(to, x, y, area);
    }
    return DrawRows(to, x, y, area);
}

int mImageBMP::DrawRows(const BitmapFormat& to, int32_t x, int32_t y, const VisibleArea& area) {
    const int32_t bits = frameInfo.bitsPerPixel;
    const IndexWriter writer(*this);
    const RowPath path = ChooseRowPath(bits, compression, to, writer.Plain());
    if (path == RowPath::kNone) {
        return 0;
    }
    const int64_t b0 = area.c0 * bits / 8;
    const int64_t b1 = (area.c1 * bits + 7) / 8;
    const int32_t span = static_cast<int32_t>(b1 - b0);
    // The visible bytes start inside a byte only below 8 bits.
    const int32_t firstPixel =
        bits < 8 ? static_cast<int32_t>((area.c0 * bits - b0 * 8) / bits) : 0;
    const int32_t count = static_cast<int32_t>(area.c1 - area.c0);
    const int64_t column = int64_t{x} + area.c0;

    // Conversions write indices, through the writer's own buffer when it keys or remaps them.
    const bool converts = path != RowPath::kRead && path != RowPath::kCopyPacked;
    const bool throughWriter = converts && !writer.Plain();
    PictureScratch scratch(*this);
    PictureScratch indexScratch(*this);
    uint8_t* rowBuffer = path != RowPath::kRead ? scratch.RowBuffer(span) : nullptr;
    uint8_t* indices = throughWriter ? indexScratch.RowBuffer(count) : nullptr;
    if ((path != RowPath::kRead && rowBuffer == nullptr) || (throughWriter && indices == nullptr) ||
        (converts && !scratch.BuildColorCube())) {
        Error(kClassImageBMP, kErrorOutOfMemory);
        return -1;
    }
    // In the order the file stores the rows, so the reads move forward.
    const int64_t rows = area.r1 - area.r0;
    for (int64_t i = 0; i < rows; ++i) {
        const int64_t r = topDown ? area.r0 + i : area.r1 - 1 - i;
        const int64_t stored = topDown ? r : imageInfo.height - 1 - r;
        const int64_t offset = int64_t{pixelOffset} + stored * rowStride + b0;
        if (offset >= file.size) {
            break;  // every later row lies further on
        }
        MoveTo(offset);
        uint8_t* row = to.topRow + static_cast<ptrdiff_t>(y + r) * to.rowStep;
        if (path == RowPath::kRead) {
            Read(row + column * bits / 8, span);
            continue;
        }
        if (Read(rowBuffer, span) <= 0) {
            continue;
        }
        if (path == RowPath::kCopyPacked) {
            CopyPackedPixels(rowBuffer, firstPixel, row, column, count, bits);
            continue;
        }
        uint8_t* out = throughWriter ? indices : row + column;
        if (path == RowPath::kMasked) {
            ConvertMasked(rowBuffer, out, count);
        } else if (path == RowPath::kTwoBits) {
            UnpackTwoBits(rowBuffer, firstPixel, out, count);
        } else {
            ConvertRow(*this, rowBuffer, out, count, span, firstPixel);
        }
        if (throughWriter) {
            writer.Put(indices, row + column, count);
        }
    }
    return 0;
}

// 16 and 32-bit pixels through their masks and the colour cube.
void mImageBMP::ConvertMasked(const uint8_t* source, uint8_t* destination, int32_t count) const {
    const auto* cube = static_cast<const uint8_t*>(workBuffer);
    if (cube == nullptr) {
        return;
    }
    const Channel red = ChannelOf(masks[0]);
    const Channel green = ChannelOf(masks[1]);
    const Channel blue = ChannelOf(masks[2]);
    const int32_t bytes = frameInfo.bitsPerPixel / 8;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* p = source + static_cast<ptrdiff_t>(i) * bytes;
        const uint32_t pixel = bytes == 2 ? LoadLE16(p) : LoadLE32(p);
        destination[i] = cube[(Scale(pixel, red) >> 4) << 8 | (Scale(pixel, green) >> 4) << 4 |
                              Scale(pixel, blue) >> 4];
    }
}

// The lines are decoded from the first one; the visible ones are drawn as 8-bit indices.
int mImageBMP::DrawRunLength(const BitmapFormat& to, int32_t x, int32_t y,
                             const VisibleArea& area) {
    if (to.bitsPerPixel != 8 || to.planes != 1) {
        return 0;
    }
    PictureScratch scratch(*this);
    const int32_t count = static_cast<int32_t>(area.c1 - area.c0);
    uint8_t* line = scratch.RowBuffer(count);
    if (line == nullptr) {
        Error(kClassImageBMP, kErrorOutOfMemory);
        return -1;
    }
    MoveTo(pixelOffset);
    RunLengthLines lines(*this, int64_t{file.size} - ReadOffset(), area.c0, area.c1,
                         compression == kCompressionRle4);
    const int64_t column = int64_t{x} + area.c0;
    const IndexWriter writer(*this);
    // Stored line k is picture row height - 1 - k.
    for (int64_t r = int64_t{imageInfo.height} - 1; r >= area.r0; --r) {
        // Blank lines below the visible ones have nothing to draw.
        const int64_t skipped = r >= area.r1 ? lines.SkipBlank(r - area.r1 + 1) : 0;
        if (skipped > 0) {
            r -= skipped - 1;
            continue;
        }
        lines.Next(line);
        if (r < area.r1) {
            uint8_t* row = to.topRow + static_cast<ptrdiff_t>(y + r) * to.rowStep;
            writer.Put(line, row + column, count);
        }
    }
    return 0;
}

int mImageBMP::SeekFrame(int32_t, int32_t) {
    if (imageInfo.typeTag != 0) {
        MoveTo(pixelOffset);
    }
    return 0;
}
