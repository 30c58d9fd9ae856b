#include "images/flic.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/bounded_reader.h"
#include "core/bytes.h"

// How malformed data is handled. A read that would pass the end of its chunk or of the file's
// data ends that chunk; runs, copies and skips are clipped to the current row (their source
// bytes are still consumed); a line outside the frame, or a palette entry past 255, ends or is
// dropped from the chunk. The pixels decoded so far stay, the reader then moves on to chunk
// start + size (at most the end of the data), and the frame counts as decoded. Such a frame is
// marked changed as a whole and reported once, as warning "Value out of range". A chunk header
// that is cut off or whose size is below its own 6 bytes ends the frame there; a frame record
// that is not there at all is "Bad frame header".

namespace {

constexpr int32_t kChunkHeaderSize = 6;
constexpr int32_t kFrameHeaderSize = 16;

// Pixels of a run of n starting at column col that lie inside a row of the given width.
int32_t FitInRow(int64_t col, int64_t n, int32_t width) {
    if (col >= width || n <= 0) {
        return 0;
    }
    return static_cast<int32_t>(std::min<int64_t>(n, width - col));
}

}  // namespace

// The frame bitmap as the decoders see it.
struct FlicCanvas {
    uint8_t* topRow;
    int32_t rowStep;
    int32_t width;
    int32_t height;
    ColorEntry* colors;  // 256 entries
    Rect* changed;
    mImageFlic::DirtyRows* dirty;
    bool clipped = false;  // something had to be clipped or dropped

    uint8_t* Row(int32_t y) const { return topRow + static_cast<ptrdiff_t>(y) * rowStep; }

    mImageFlic::DirtySpan& Touch(int32_t y) {
        mImageFlic::DirtySpan& span = dirty->spans[static_cast<size_t>(y)];
        if (!span.listed) {
            span.listed = 1;
            dirty->rows.push_back(y);
        }
        return span;
    }

    void MarkWritten(int32_t y, int64_t col, int32_t n) {
        mImageFlic::DirtySpan& span = Touch(y);
        if (span.left >= span.right) {
            span.left = static_cast<int32_t>(col);
            span.right = static_cast<int32_t>(col + n);
        } else {
            span.left = std::min(span.left, static_cast<int32_t>(col));
            span.right = std::max(span.right, static_cast<int32_t>(col + n));
        }
    }

    void SetLastPixel(int32_t y, uint8_t value) {
        Row(y)[width - 1] = value;
        Touch(y).lastPixel = 1;
    }

    // Every pixel := 0, touching only what was written since the last clear.
    void ClearToBlack() {
        for (int32_t y : dirty->rows) {
            mImageFlic::DirtySpan& span = dirty->spans[static_cast<size_t>(y)];
            FillBytes(Row(y) + span.left, 0, span.right - span.left);
            if (span.lastPixel) {
                Row(y)[width - 1] = 0;
            }
            span = mImageFlic::DirtySpan{};
        }
        dirty->rows.clear();
    }

    // Copies count source bytes to row y from column col, clipped to the row.
    bool CopyToRow(BoundedReader& in, int32_t y, int64_t col, int64_t count) {
        const int32_t fit = FitInRow(col, count, width);
        if (fit < count) {
            clipped = true;
        }
        if (fit > 0) {
            MarkWritten(y, col, fit);
        }
        return in.Copy(fit > 0 ? Row(y) + col : nullptr, count, fit);
    }

    void FillRowBytes(int32_t y, int64_t col, int64_t count, uint8_t value) {
        const int32_t fit = FitInRow(col, count, width);
        if (fit < count) {
            clipped = true;
        }
        if (fit > 0) {
            FillBytes(Row(y) + col, value, fit);
            MarkWritten(y, col, fit);
        }
    }

    // count copies of a two-pixel pattern, clipped to the row (the cut may split a pair).
    void FillRowWords(int32_t y, int64_t col, int64_t count, uint16_t pattern) {
        const int32_t fit = FitInRow(col, 2 * count, width);
        if (fit < 2 * count) {
            clipped = true;
        }
        if (fit <= 0) {
            return;
        }
        MarkWritten(y, col, fit);
        uint8_t* out = Row(y) + col;
        FillWords(out, pattern, fit / 2);
        if (fit & 1) {
            out[fit - 1] = static_cast<uint8_t>(pattern & 0xFF);
        }
    }

    void Widen(int32_t left, int32_t top, int32_t right, int32_t bottom) {
        changed->left = std::min(changed->left, left);
        changed->top = std::min(changed->top, top);
        changed->right = std::max(changed->right, right);
        changed->bottom = std::max(changed->bottom, bottom);
    }

    void WholeFrame() { *changed = Rect{0, 0, width, height}; }
};

namespace {

int32_t Clamp32(int64_t value) {
    return static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, value)));
}

// Colour-256 and colour-64 chunks: packets of (skip, count) followed by count triples; a
// count of 0 means 256. Colour-64 components are shifted left by 2 (63 becomes 252).
void DecodeColors(BoundedReader& in, FlicCanvas& canvas, int shift) {
    const uint8_t* p = in.Take(2);
    if (p == nullptr) {
        return;
    }
    const int32_t packets = LoadLE16(p);
    int32_t index = 0;
    for (int32_t k = 0; k < packets; ++k) {
        if ((p = in.Take(2)) == nullptr) {
            return;
        }
        index += p[0];
        const int32_t count = p[1] == 0 ? 256 : p[1];
        for (int32_t i = 0; i < count; ++i, ++index) {
            const uint8_t* rgb = in.Take(3);
            if (rgb == nullptr) {
                return;
            }
            if (index > 255) {
                canvas.clipped = true;
                continue;
            }
            ColorEntry& entry = canvas.colors[index];
            entry.red = static_cast<uint8_t>(rgb[0] << shift);
            entry.green = static_cast<uint8_t>(rgb[1] << shift);
            entry.blue = static_cast<uint8_t>(rgb[2] << shift);
            entry.spare = 0;
        }
    }
}

// One coded line of a line-delta chunk: its packets at line y. Returns false when the chunk
// ran out. *left and *right receive the line's changed columns.
bool DecodeDeltaLine(BoundedReader& in, FlicCanvas& canvas, int32_t y, int32_t packets,
                     int64_t* left, int64_t* right) {
    int64_t col = 0;
    for (int32_t k = 0; k < packets; ++k) {
        const uint8_t* p = in.Take(2);
        if (p == nullptr) {
            return false;
        }
        col += p[0];
        if (k == 0) {
            *left = p[0];
        }
        const int8_t count = static_cast<int8_t>(p[1]);
        if (count >= 0) {
            if (!canvas.CopyToRow(in, y, col, 2 * count)) {
                return false;
            }
            col += 2 * count;
        } else {
            const uint8_t* pair = in.Take(2);
            if (pair == nullptr) {
                return false;
            }
            canvas.FillRowWords(y, col, -count, LoadLE16(pair));
            col += 2 * -count;
        }
    }
    *right = packets > 0 ? col : 0;
    return true;
}

// Line-delta chunk (FLC): word-oriented changes to some lines. Before each line's packet
// count come optional words: 11xxxxxx skips lines, 10xxxxxx sets the last pixel of the line
// (odd widths cannot reach it with whole words).
void DecodeLineDelta(BoundedReader& in, FlicCanvas& canvas) {
    const uint8_t* p = in.Take(2);
    if (p == nullptr) {
        return;
    }
    const int32_t lines = LoadLE16(p);
    int64_t line = 0;
    int64_t skipped = 0;
    int64_t topCandidate = 0;
    bool firstSkipSeen = false;
    for (int32_t coded = 0; coded < lines; ++coded) {
        int16_t word;
        for (;;) {
            if ((p = in.Take(2)) == nullptr) {
                return;
            }
            word = LoadSignedLE16(p);
            if (word >= 0) {
                break;
            }
            if (word & 0x4000) {
                if (coded == 0 && !firstSkipSeen) {
                    topCandidate = -word;
                }
                firstSkipSeen = true;
                line += -word;
                skipped += -word;
            } else {
                if (line >= canvas.height) {
                    canvas.clipped = true;
                    return;
                }
                canvas.SetLastPixel(static_cast<int32_t>(line), static_cast<uint8_t>(word & 0xFF));
                canvas.changed->right = canvas.width;
            }
        }
        if (line >= canvas.height) {
            canvas.clipped = true;
            return;
        }
        int64_t left = 0;
        int64_t right = 0;
        if (!DecodeDeltaLine(in, canvas, static_cast<int32_t>(line), word, &left, &right)) {
            return;
        }
        canvas.Widen(Clamp32(left), canvas.changed->top, Clamp32(right), canvas.changed->bottom);
        line += 1;
    }
    canvas.Widen(canvas.changed->left, Clamp32(topCandidate), canvas.changed->right,
                 Clamp32(lines + skipped));
}

// Byte-delta chunk (FLI): a band of lines starting at a first line, each with byte packets.
void DecodeByteDelta(BoundedReader& in, FlicCanvas& canvas) {
    const uint8_t* p = in.Take(4);
    if (p == nullptr) {
        return;
    }
    const int32_t first = LoadSignedLE16(p);
    const int32_t count = LoadSignedLE16(p + 2);
    canvas.Widen(canvas.changed->left, first, canvas.changed->right, first + count);
    if (count > 0 && first < 0) {
        canvas.clipped = true;
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        const int32_t y = first + i;
        if (y >= canvas.height) {
            canvas.clipped = true;
            return;
        }
        if ((p = in.Take(1)) == nullptr) {
            return;
        }
        const int32_t packets = p[0];
        int64_t col = 0;
        int64_t left = 0;
        for (int32_t k = 0; k < packets; ++k) {
            if ((p = in.Take(2)) == nullptr) {
                return;
            }
            col += p[0];
            if (k == 0) {
                left = p[0];
            }
            const int8_t n = static_cast<int8_t>(p[1]);
            if (n > 0) {
                if (!canvas.CopyToRow(in, y, col, n)) {
                    return;
                }
                col += n;
            } else {
                // A count of 0 consumes its value byte and writes nothing.
                const uint8_t* value = in.Take(1);
                if (value == nullptr) {
                    return;
                }
                canvas.FillRowBytes(y, col, -n, *value);
                col += -n;
            }
        }
        if (packets > 0) {
            canvas.Widen(Clamp32(left), canvas.changed->top, Clamp32(col), canvas.changed->bottom);
        }
    }
}

void DecodeBlack(FlicCanvas& canvas) {
    canvas.ClearToBlack();
    canvas.WholeFrame();
}

// Run-length chunk: the whole frame. The per-line packet count is not trusted; each line
// is decoded until its width is produced.
void DecodeRunLength(BoundedReader& in, FlicCanvas& canvas) {
    canvas.WholeFrame();
    for (int32_t y = 0; y < canvas.height; ++y) {
        if (in.Take(1) == nullptr) {
            return;
        }
        int64_t x = 0;
        while (x < canvas.width) {
            const uint8_t* p = in.Take(1);
            if (p == nullptr) {
                return;
            }
            const int8_t count = static_cast<int8_t>(*p);
            if (count >= 0) {
                const uint8_t* value = in.Take(1);
                if (value == nullptr) {
                    return;
                }
                canvas.FillRowBytes(y, x, count, *value);
                x += count;
            } else {
                if (!canvas.CopyToRow(in, y, x, -count)) {
                    return;
                }
                x += -count;
            }
        }
    }
}

// Literal chunk: the whole frame uncompressed. Lines are taken in pieces, so a frame wider
// than the wrap area reads from a disk file too.
void DecodeLiteral(BoundedReader& in, FlicCanvas& canvas) {
    canvas.WholeFrame();
    for (int32_t y = 0; y < canvas.height; ++y) {
        if (!canvas.CopyToRow(in, y, 0, canvas.width)) {
            return;
        }
    }
}

}  // namespace

mImageFlic::mImageFlic() {
    writeRefusal = {kClassImageFlic, true, -1};
    frameInfo.currentFrame = 0;
}

mImageFlic::~mImageFlic() {
    ReleaseFrames();
    if (useCount != 0) {
        Warning(kClassImageFlic, kErrorStillInUse);
        useCount = 0;
    }
}

void mImageFlic::ReleaseFrames() {
    delete frameBitmap;
    frameBitmap = nullptr;
    frameFormat = nullptr;
    frameInfo.palette = nullptr;
    if (file.isOpen) {
        Close();
    }
    imageInfo.typeTag = 0;
    lastDecoded = -1;
}

bool mImageFlic::Open() {
    if (!file.isOpen || imageInfo.typeTag != 0) {
        return false;
    }
    std::memset(header, 0, sizeof(header));
    Read(header, kHeaderSize);
    const uint16_t magic = LoadLE16(header + 4);
    if (magic != kMagicFli && magic != kMagicFlc) {
        imageInfo.typeTag = 0;
        Error(kClassImageFlic, kErrorFileType, file.name);
        ReleaseFrames();
        return false;
    }
    const int32_t width = LoadLE16(header + 8);
    const int32_t height = LoadLE16(header + 10);
    if (width == 0 || height == 0) {
        Error(kClassImageFlic, kErrorFileType, file.name);
        ReleaseFrames();
        return false;
    }
    // Validated before anything is allocated.
    if (!FrameSizeAllowed(kClassImageFlic, width, height)) {
        ReleaseFrames();
        return false;
    }
    const bool isFlc = magic == kMagicFlc;
    imageInfo.typeTag = isFlc ? kTypeFlc : kTypeFli;
    literalWarned = false;

    // FLI headers have no frame offsets; in FLC a 0 means "right after the header". Offsets
    // past the data leave the read position at its end, where the frame is then missing.
    const int32_t here = ReadOffset();
    const uint32_t first = isFlc ? LoadLE32(header + 80) : 0;
    const uint32_t second = isFlc ? LoadLE32(header + 84) : 0;
    firstFrameOffset = first != 0 ? Clamp32(std::min<int64_t>(first, file.size)) : here;
    secondFrameOffset = second != 0 ? Clamp32(std::min<int64_t>(second, file.size)) : here;
    if (firstFrameOffset != here) {
        MoveTo(firstFrameOffset);
    }

    imageInfo.frameCount = LoadLE16(header + 6);
    imageInfo.width = width;
    imageInfo.height = height;
    // FLI speed is in 1/70 s, the VGA refresh; FLC speed is in milliseconds.
    const uint32_t speed = LoadLE32(header + 16);
    frameInfo.delay = isFlc ? Clamp32(speed) : Clamp32(int64_t{speed} * 100 / 7);
    frameInfo.width = width;
    frameInfo.height = height;
    frameInfo.bitsPerPixel = LoadLE16(header + 12);
    frameInfo.planes = 1;
    frameInfo.offsetX = 0;
    frameInfo.offsetY = 0;
    frameInfo.currentFrame = 0;

    if (!CreateFrameStorage()) {
        ReleaseFrames();
        return false;
    }

    seeking = 1;
    Draw(0, 0, nullptr);
    seeking = 0;
    frameInfo.currentFrame = 0;
    // Without a second-frame offset in the header, the second frame follows the first.
    if (second == 0 && lastDecoded == 0) {
        secondFrameOffset = ReadOffset();
    }
    return true;
}

// A frame bitmap that cannot be had leaves the image unopened ("Out of memory" comes from
// the bitmap itself).
bool mImageFlic::CreateFrameStorage() {
    delete frameBitmap;
    frameBitmap = new mBitmap();
    const bool topDown = target != nullptr && target->format.topDown != 0;
    if (!frameBitmap->Create(imageInfo.width, topDown ? -imageInfo.height : imageInfo.height, 8) ||
        frameBitmap->format.colorTable == nullptr) {
        return false;
    }
    if (frameInfo.transparent) {
        frameBitmap->SetTransparentColour(static_cast<uint32_t>(frameInfo.transparentIndex));
    }
    if (frameInfo.remap) {
        frameBitmap->SetRemap(true);
    }
    frameFormat = &frameBitmap->format;
    frameInfo.palette = frameBitmap->format.colorTable;
    // A new bitmap is all 0: black, nothing to clear yet.
    dirty.spans.assign(static_cast<size_t>(imageInfo.height), DirtySpan{});
    dirty.rows.clear();
    return true;
}

bool mImageFlic::TargetUsable() const {
    return target != nullptr && target->format.bitsPerPixel == 8 && target->format.planes == 1;
}

int mImageFlic::Draw(int32_t x, int32_t y, const Rect* clip) {
    if (imageInfo.typeTag == 0 && !Open()) {
        return -1;
    }
    if (!seeking) {
        frameInfo.paletteChanged = 0;
    }
    if (frameInfo.currentFrame != lastDecoded && !DecodeFrame()) {
        return -1;
    }
    if (frameInfo.autoAdvance && !seeking) {
        const int32_t last = std::max(imageInfo.frameCount - 1, 0);
        frameInfo.currentFrame = std::min(frameInfo.currentFrame + 1, last);
    }
    // A target of another format stays attached after SetTarget refused it; never draw there.
    if (seeking || !TargetUsable()) {
        return lastDecoded;
    }
    const BitmapFormat& to = target->format;
    Rect area = clip != nullptr ? *clip : Rect{0, 0, to.width, to.height};
    // Clipped here once, to the target and the frame's placement; the blitters trust it.
    const int64_t left = std::max<int64_t>({area.left, 0, x});
    const int64_t top = std::max<int64_t>({area.top, 0, y});
    const int64_t right =
        std::min<int64_t>({area.right, to.width, int64_t{x} + frameFormat->width});
    const int64_t bottom =
        std::min<int64_t>({area.bottom, to.height, int64_t{y} + frameFormat->height});
    if (left >= right || top >= bottom) {
        return lastDecoded;
    }
    const Rect destination{static_cast<int32_t>(left), static_cast<int32_t>(top),
                           static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
    const int32_t sourceX = static_cast<int32_t>(left - x);
    const int32_t sourceY = static_cast<int32_t>(top - y);
    switch (frameFormat->blitFlags) {
        case 0:
            frameBitmap->BlitOpaque(target, destination, sourceX, sourceY);
            break;
        case kBlitTransparent:
            frameBitmap->BlitTransparent(target, destination, sourceX, sourceY);
            break;
        case kBlitRemap:
            frameBitmap->BlitRemapped(target, destination, sourceX, sourceY);
            break;
        case kBlitRemap | kBlitTransparent:
            frameBitmap->BlitRemappedTransparent(target, destination, sourceX, sourceY);
            break;
        default:
            break;
    }
    return lastDecoded;
}

void mImageFlic::MarkWholeFrameChanged() {
    frameInfo.changedRect = Rect{0, 0, imageInfo.width, imageInfo.height};
}

bool mImageFlic::DecodeFrame() {
    frameInfo.changedRect = Rect{imageInfo.width, imageInfo.height, 0, 0};
    if (!file.isOpen || frameBitmap == nullptr) {
        Error(kClassImageFlic, kErrorBadFrameHeader, file.name);
        return false;
    }
    const int64_t start = ReadOffset();
    if (start + kFrameHeaderSize > file.size || !Ensure(kFrameHeaderSize) ||
        file.dataEnd - file.readPtr < kFrameHeaderSize ||
        LoadLE16(file.readPtr + 4) != kFrameMagic) {
        Error(kClassImageFlic, kErrorBadFrameHeader, file.name);
        return false;
    }
    const int32_t chunkCount = LoadLE16(file.readPtr + 6);
    file.readPtr += kFrameHeaderSize;
    const bool complete = DecodeChunks(chunkCount);
    file.position = ReadOffset();
    lastDecoded = frameInfo.currentFrame;

    if (complete) {
        Rect& r = frameInfo.changedRect;
        r.left = std::max(r.left, 0);
        r.top = std::max(r.top, 0);
        r.right = std::min(r.right, imageInfo.width);
        r.bottom = std::min(r.bottom, imageInfo.height);
    } else {
        MarkWholeFrameChanged();
        Warning(kClassImageFlic, kErrorOutOfRange, file.name);
    }
    if (autoTransparent) {
        const int32_t wasTransparent = frameInfo.transparent;
        SetTransparentColour(frameFormat->topRow[0]);
        SetTransparent(wasTransparent != 0);
    }
    return true;
}

bool mImageFlic::DecodeChunks(int32_t chunkCount) {
    FlicCanvas canvas{frameFormat->topRow,
                      frameFormat->rowStep,
                      frameFormat->width,
                      frameFormat->height,
                      frameFormat->colorTable,
                      &frameInfo.changedRect,
                      &dirty};
    bool complete = true;
    for (int32_t i = 0; i < chunkCount; ++i) {
        const int64_t start = ReadOffset();
        if (start + kChunkHeaderSize > file.size || !Ensure(kChunkHeaderSize) ||
            file.dataEnd - file.readPtr < kChunkHeaderSize) {
            return false;
        }
        const uint32_t size = LoadLE32(file.readPtr);
        const uint16_t type = LoadLE16(file.readPtr + 4);
        file.readPtr += kChunkHeaderSize;
        if (type == kChunkBlack) {
            // Its size field is not trusted: only the header is consumed.
            DecodeBlack(canvas);
            MoveTo(start + kChunkHeaderSize);
            continue;
        }
        if (size < kChunkHeaderSize) {
            return false;
        }
        int64_t end = start + size;
        if (end > file.size) {
            complete = false;
            end = file.size;
        }
        BoundedReader reader(*this, end - (start + kChunkHeaderSize));
        if (!DecodeChunk(type, reader, canvas) || reader.Failed() || canvas.clipped) {
            complete = false;
            canvas.clipped = false;
        }
        MoveTo(end);
    }
    return complete;
}

bool mImageFlic::DecodeChunk(uint16_t type, BoundedReader& reader, FlicCanvas& canvas) {
    switch (type) {
        case kChunkColor256:
        case kChunkColor64:
            DecodeColors(reader, canvas, type == kChunkColor64 ? 2 : 0);
            // Written in place: hand the table back to the bitmap so its palette version
            // rises and a remap table built for the old colours is rebuilt.
            frameBitmap->SetColorTable(frameFormat->colorTable, 0, 256);
            if (!frameInfo.remap) {
                frameInfo.paletteChanged = 1;
            }
            return true;
        case kChunkLineDelta:
            DecodeLineDelta(reader, canvas);
            return true;
        case kChunkByteDelta:
            DecodeByteDelta(reader, canvas);
            return true;
        case kChunkRunLength:
            DecodeRunLength(reader, canvas);
            return true;
        case kChunkLiteral:
            if (!literalWarned) {
                literalWarned = true;
                Warning(kClassImageFlic, kErrorNotTested, "LITERAL");
            }
            DecodeLiteral(reader, canvas);
            return true;
        case kChunkStamp:
            return true;  // a thumbnail for file browsers; nothing to show
        default:
            Warning(kClassImageFlic, kErrorBadChunkType, file.name);
            return true;
    }
}

int mImageFlic::SeekFrame(int32_t frame, int32_t mode) {
    int64_t wanted = frame;
    if (mode == 1) {
        wanted = int64_t{lastDecoded} + frame;
    } else if (mode == 2) {
        wanted = int64_t{imageInfo.frameCount} - frame;
    }
    // Beyond the last frame, and before the first, nothing changes.
    if (wanted >= imageInfo.frameCount || wanted < 0) {
        return frameInfo.currentFrame;
    }
    const int32_t targetFrame = static_cast<int32_t>(wanted);
    if (targetFrame == lastDecoded) {
        frameInfo.currentFrame = targetFrame;
        return targetFrame;
    }
    const int32_t wasSeeking = seeking;
    seeking = 1;
    if (targetFrame == lastDecoded + 1) {
        frameInfo.currentFrame = targetFrame;
        Draw(0, 0, nullptr);
        seeking = wasSeeking;
        return targetFrame;
    }
    if (targetFrame == 0 && lastDecoded == imageInfo.frameCount - 1) {
        // The ring frame turns the last frame into frame 0; frame 1 is then read again.
        frameInfo.currentFrame = 0;
        if (Draw(0, 0, nullptr) >= 0) {
            MoveTo(secondFrameOffset);
            seeking = wasSeeking;
            return 0;
        }
        // No usable ring frame: start again from the first frame record instead.
    }
    if (lastDecoded < targetFrame) {
        frameInfo.currentFrame = lastDecoded;
    } else {
        RestartFromFirstFrame();
    }
    while (frameInfo.currentFrame < targetFrame) {
        if (Draw(0, 0, nullptr) < 0) {
            break;  // reported; the next Draw tries this frame again
        }
        frameInfo.currentFrame += 1;
    }
    MarkWholeFrameChanged();
    seeking = wasSeeking;
    return 0;
}

// Frame 0 may be a delta: it must meet the picture and palette a fresh Open gives it.
void mImageFlic::RestartFromFirstFrame() {
    const BitmapFormat& f = *frameFormat;
    for (int32_t y = 0; y < f.height; ++y) {
        FillBytes(f.topRow + static_cast<ptrdiff_t>(y) * f.rowStep, 0, f.width);
    }
    dirty.spans.assign(static_cast<size_t>(f.height), DirtySpan{});
    dirty.rows.clear();
    ColorEntry fresh[256];
    mBitmap::LoadDefaultPalette(fresh);
    frameBitmap->SetColorTable(fresh, 0, 256);
    if (!frameInfo.remap) {
        frameInfo.paletteChanged = 1;
    }
    frameInfo.currentFrame = 0;
    lastDecoded = -1;
    MoveTo(firstFrameOffset);
}

void mImageFlic::MatchPalette() {
    if (imageInfo.typeTag != 0 && frameInfo.remap && target != nullptr && frameBitmap != nullptr) {
        frameBitmap->BuildRemap(target);
    }
}

bool mImageFlic::SetTarget(mBitmap* bitmap) {
    mImage::SetTarget(bitmap);
    if (bitmap == nullptr) {
        return true;
    }
    // Frames are always decoded as 8-bit pixels, whatever depth the header names.
    if (bitmap->format.bitsPerPixel != 8 || bitmap->format.planes != 1) {
        Error(kClassImageFlic, kErrorBitmap, "Bitmap wrong format");
        return false;
    }
    if (frameBitmap != nullptr) {
        // The picture seen through topRow stays the same, so the dirty rows stay valid.
        frameBitmap->SetRowOrder(bitmap->format.topDown != 0);
    }
    return true;
}

void mImageFlic::SetTransparent(bool on) {
    mImage::SetTransparent(on);
    if (frameBitmap != nullptr) {
        frameBitmap->SetTransparent(on);
    }
}

void mImageFlic::SetTransparentColour(int32_t index) {
    mImage::SetTransparentColour(index);
    if (frameBitmap != nullptr) {
        frameBitmap->SetTransparentColour(static_cast<uint32_t>(index));
    }
    autoTransparent = 0;
}

void mImageFlic::SetRemap(bool on) {
    mImage::SetRemap(on);
    if (frameBitmap != nullptr) {
        frameBitmap->SetRemap(on);
    }
    frameInfo.paletteChanged = on ? 0 : 1;
}
