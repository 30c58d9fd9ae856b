#include "images/gif.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "core/bounded_reader.h"

// How malformed data is handled. A signature other than GIF87a or GIF89a, a logical screen of
// no pixels, or a global colour table cut off is "File type error"; a screen of more pixels
// than any frame may have is "Value out of range" with its size. Open walks every block once;
// the file ends where the data ends or a block of an unknown kind begins (warned as "Bad chunk
// type"), and a block cut off there ("File read error", a warning) ends it too. A file without
// a frame is "Bad frame header". Frames are placed on the screen clipped to it; colour values
// past the frame's colour table are black. A frame's LZW data is read only inside its
// sub-blocks: a code the table does not hold yet, or a minimum code size outside 1 to 11, ends
// the frame's pixels ("Value out of range", "Bad frame header"), and so does the end of the
// data ("File read error"); pixels decoded before stay, and the ones not decoded show what was
// there before. These are errors of the frame. Data that ends before the frame's last pixel
// (or values past the table) is a warning, "Value out of range"; pixels past the frame's last
// one are passed over. Each frame's damage is reported the first time the frame is composed
// after Open, not again when seeking replays it.

namespace {

constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kTrailer = 0x3B;
constexpr uint8_t kGraphicControlLabel = 0xF9;
constexpr uint8_t kApplicationLabel = 0xFF;
constexpr uint8_t kPlainTextLabel = 0x01;
constexpr int32_t kDescriptorSize = 9;
constexpr int32_t kLongestCode = 12;  // bits
constexpr int32_t kTableEntries = 1 << kLongestCode;
constexpr int32_t kLargestMinimumCodeSize = kLongestCode - 1;
constexpr int32_t kPastTable = 256;  // frameSlots' entry for every value past the table

bool SameColor(const ColorEntry& a, const ColorEntry& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

Rect UnionOf(const Rect& a, const Rect& b) {
    if (IsEmpty(a) || IsEmpty(b)) {
        return IsEmpty(a) ? b : a;
    }
    return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// Reads count colour-table entries (red, green, blue each) into table.
bool ReadColorTable(BoundedReader& in, int32_t count, ColorEntry* table) {
    uint8_t rgb[3 * 256];
    if (!in.Copy(rgb, 3 * count, 3 * count)) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        table[i] = ColorEntry{rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i], 0};
    }
    return true;
}

// The next byte, or -1 at the end of the data. Bytes are copied out at once: a later read may
// refill the buffer they lie in.
int32_t TakeByte(BoundedReader& in) {
    const uint8_t* p = in.Take(1);
    return p != nullptr ? *p : -1;
}

// Consumes data sub-blocks up to their terminator; false when the data ends first.
bool SkipSubBlocks(BoundedReader& in) {
    for (;;) {
        const int32_t size = TakeByte(in);
        if (size <= 0) {
            return size == 0;
        }
        if (!in.Skip(size)) {
            return false;
        }
    }
}

// The bytes of a frame's data sub-blocks, one at a time. Where the data is cut off inside a
// sub-block, the bytes that are there are still given.
class SubBlockBytes {
  public:
    explicit SubBlockBytes(BoundedReader& in) : in_(in) {}

    // The next byte, or -1 at the terminator or the end of the data.
    int32_t Next() {
        if (at_ == end_ && !Fill()) {
            return -1;
        }
        return *at_++;
    }
    // Passes the rest of the sub-blocks; false when the data ends before the terminator.
    bool SkipRest() {
        at_ = end_;
        while (Fill()) {
            at_ = end_;
        }
        return terminated_;
    }
    bool Cut() const { return cut_; }

  private:
    bool Fill() {
        if (ended_) {
            return false;
        }
        int32_t n = TakeByte(in_);
        if (n <= 0) {
            ended_ = true;
            terminated_ = n == 0;
            cut_ = n < 0;
            return false;
        }
        if (n > in_.Remaining()) {
            n = static_cast<int32_t>(in_.Remaining());
            cut_ = true;
            ended_ = true;
        }
        const uint8_t* data = n > 0 ? in_.Take(n) : nullptr;
        if (data == nullptr) {
            ended_ = true;
            cut_ = true;
            return false;
        }
        at_ = data;
        end_ = data + n;
        return true;
    }

    BoundedReader& in_;
    const uint8_t* at_ = nullptr;
    const uint8_t* end_ = nullptr;
    bool ended_ = false;
    bool terminated_ = false;
    bool cut_ = false;
};

// The variable-length LZW codes of a frame, decoded into strings of colour values. Codes grow
// from minimum + 1 bits to 12; a full table stays as it is until a clear code.
class LzwDecoder {
  public:
    enum Outcome { kString, kEndCode, kDataEnd, kBadCode };

    explicit LzwDecoder(int32_t minimumCodeSize)
        : minimum_(minimumCodeSize), clear_(1 << minimumCodeSize), end_(clear_ + 1) {
        for (int32_t i = 0; i < clear_; ++i) {
            prefix_[i] = 0;
            suffix_[i] = static_cast<uint16_t>(i);
            first_[i] = static_cast<uint16_t>(i);
        }
        Restart();
    }

    // The next string: *values points at *length values, valid until the next call.
    Outcome Next(SubBlockBytes& bytes, const uint16_t** values, int32_t* length) {
        for (;;) {
            const int32_t code = ReadCode(bytes);
            if (code < 0) {
                return kDataEnd;
            }
            if (code == clear_) {
                Restart();
                continue;
            }
            if (code == end_) {
                return kEndCode;
            }
            if (previous_ < 0) {
                // The first code after a clear names a single value.
                if (code > clear_) {
                    return kBadCode;
                }
            } else if (code < next_) {
                Add(first_[code]);
            } else if (code == next_ && next_ < kTableEntries) {
                Add(first_[previous_]);  // the string about to be defined
            } else {
                return kBadCode;
            }
            previous_ = code;
            *length = Expand(code, values);
            return kString;
        }
    }

  private:
    void Restart() {
        codeSize_ = minimum_ + 1;
        next_ = clear_ + 2;
        previous_ = -1;
    }

    int32_t ReadCode(SubBlockBytes& bytes) {
        while (bits_ < codeSize_) {
            const int32_t byte = bytes.Next();
            if (byte < 0) {
                return -1;
            }
            accumulator_ |= static_cast<uint32_t>(byte) << bits_;
            bits_ += 8;
        }
        const int32_t code = static_cast<int32_t>(accumulator_ & ((1u << codeSize_) - 1));
        accumulator_ >>= codeSize_;
        bits_ -= codeSize_;
        return code;
    }

    // The previous code's string followed by value, as the next entry.
    void Add(uint16_t value) {
        if (next_ >= kTableEntries) {
            return;
        }
        prefix_[next_] = static_cast<uint16_t>(previous_);
        suffix_[next_] = value;
        first_[next_] = first_[previous_];
        next_ += 1;
        if (next_ == (1 << codeSize_) && codeSize_ < kLongestCode) {
            codeSize_ += 1;
        }
    }

    // Entries name older entries only, so a string has at most kTableEntries values.
    int32_t Expand(int32_t code, const uint16_t** values) {
        int32_t n = 0;
        for (int32_t c = code;; c = prefix_[c]) {
            stack_[kTableEntries - 1 - n] = suffix_[c];
            n += 1;
            if (c < clear_) {
                break;
            }
        }
        *values = stack_ + kTableEntries - n;
        return n;
    }

    const int32_t minimum_;
    const int32_t clear_;
    const int32_t end_;
    int32_t codeSize_ = 0;
    int32_t next_ = 0;
    int32_t previous_ = -1;
    uint32_t accumulator_ = 0;
    int32_t bits_ = 0;
    uint16_t prefix_[kTableEntries];
    uint16_t suffix_[kTableEntries];
    uint16_t first_[kTableEntries];
    uint16_t stack_[kTableEntries];
};

// Where each decoded value of a frame goes: rows in stream order (interlaced frames in four
// passes), columns left to right, on the screen only where the frame lies inside it.
class FramePlacer {
  public:
    FramePlacer(const BitmapFormat& screen, int32_t left, int32_t top, int32_t width,
                int32_t height, bool interlaced)
        : screen_(screen),
          left_(left),
          top_(top),
          width_(width),
          height_(height),
          interlaced_(interlaced),
          remaining_(int64_t{width} * height) {
        StartRow();
    }

    bool Done() const { return remaining_ <= 0; }
    // The screen pixel of the current value, or null when it lies outside the screen.
    uint8_t* Pixel() const {
        const int32_t x = left_ + column_;
        return row_ != nullptr && x < screen_.width ? row_ + x : nullptr;
    }
    void Advance() {
        remaining_ -= 1;
        column_ += 1;
        if (column_ < width_) {
            return;
        }
        column_ = 0;
        NextRow();
        StartRow();
    }

  private:
    void NextRow() {
        if (!interlaced_) {
            frameRow_ += 1;
            return;
        }
        static constexpr int32_t kStart[4] = {0, 4, 2, 1};
        static constexpr int32_t kStep[4] = {8, 8, 4, 2};
        frameRow_ += kStep[pass_];
        while (frameRow_ >= height_ && pass_ < 3) {
            pass_ += 1;
            frameRow_ = kStart[pass_];
        }
    }
    void StartRow() {
        const int32_t y = top_ + frameRow_;
        row_ = frameRow_ < height_ && y < screen_.height
                   ? screen_.topRow + static_cast<ptrdiff_t>(y) * screen_.rowStep
                   : nullptr;
    }

    const BitmapFormat& screen_;
    const int32_t left_;
    const int32_t top_;
    const int32_t width_;
    const int32_t height_;
    const bool interlaced_;
    int64_t remaining_;
    int32_t column_ = 0;
    int32_t frameRow_ = 0;
    int32_t pass_ = 0;
    uint8_t* row_ = nullptr;
};

// Walks a frame's decoded values over the screen: visit(pixel, entry) for each one that lands
// on the screen and is not the frame's transparent value (entry: the value, kPastTable for
// every value past 255). Returns how the codes ended.
template <typename Visit>
LzwDecoder::Outcome WalkFramePixels(LzwDecoder& lzw, SubBlockBytes& bytes, FramePlacer& placer,
                                    int32_t transparent, Visit visit) {
    LzwDecoder::Outcome outcome = LzwDecoder::kString;
    while (!placer.Done()) {
        const uint16_t* values = nullptr;
        int32_t length = 0;
        outcome = lzw.Next(bytes, &values, &length);
        if (outcome != LzwDecoder::kString) {
            break;
        }
        for (int32_t i = 0; i < length && !placer.Done(); ++i, placer.Advance()) {
            uint8_t* pixel = placer.Pixel();
            if (pixel != nullptr && values[i] != transparent) {
                visit(pixel, std::min<int32_t>(values[i], kPastTable));
            }
        }
    }
    return outcome;
}

}  // namespace

// A frame's image descriptor with its colour table and LZW minimum code size.
struct GifFrameHeader {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool interlaced = false;
    int32_t minimumCodeSize = 0;
    int32_t colorCount = 0;  // 0 without a local colour table
    ColorEntry colors[256] = {};
};

// What a graphic control extension says of the frame that follows it.
struct GifFrameControl {
    int32_t delay = 0;  // hundredths of a second
    int32_t disposal = mImageGIF::kDisposeNone;
    int32_t transparent = -1;  // the frame's transparent colour value; -1 without one
};

namespace {

bool ReadFrameHeader(BoundedReader& in, GifFrameHeader* frame) {
    const uint8_t* p = in.Take(kDescriptorSize);
    if (p == nullptr) {
        return false;
    }
    frame->left = LoadLE16(p);
    frame->top = LoadLE16(p + 2);
    frame->width = LoadLE16(p + 4);
    frame->height = LoadLE16(p + 6);
    frame->interlaced = (p[8] & 0x40) != 0;
    frame->colorCount = (p[8] & 0x80) != 0 ? 2 << (p[8] & 7) : 0;
    if (frame->colorCount > 0 && !ReadColorTable(in, frame->colorCount, frame->colors)) {
        return false;
    }
    frame->minimumCodeSize = TakeByte(in);
    return frame->minimumCodeSize >= 0;
}

bool IsLoopingExtension(const uint8_t* id, int32_t size) {
    return size == 11 &&
           (std::memcmp(id, "NETSCAPE2.0", 11) == 0 || std::memcmp(id, "ANIMEXTS1.0", 11) == 0);
}

// An extension after its introducer: the graphic control extension fills control, the
// looping extension loopCount (when asked for); every other kind is passed over. False when
// the data ends inside it.
bool ReadExtension(BoundedReader& in, GifFrameControl* control, int32_t* loopCount) {
    const int32_t label = TakeByte(in);
    if (label < 0) {
        return false;
    }
    bool looping = false;
    for (int32_t block = 0;; ++block) {
        const int32_t size = TakeByte(in);
        if (size <= 0) {
            if (size < 0) {
                return false;
            }
            break;
        }
        const uint8_t* data = in.Take(size);
        if (data == nullptr) {
            return false;
        }
        if (label == kGraphicControlLabel && block == 0 && size >= 4) {
            const int32_t disposal = (data[0] >> 2) & 7;
            control->disposal = disposal <= mImageGIF::kDisposePrevious ? disposal : 0;
            control->delay = LoadLE16(data + 1);
            control->transparent = (data[0] & 1) != 0 ? data[3] : -1;
        } else if (label == kApplicationLabel && block == 0) {
            looping = IsLoopingExtension(data, size);
        } else if (looping && loopCount != nullptr && size >= 3 && data[0] == 1) {
            *loopCount = LoadLE16(data + 1);
        }
    }
    if (label == kPlainTextLabel) {
        *control = GifFrameControl{};  // the text, which is not shown, took the control
    }
    return true;
}

}  // namespace

mImageGIF::mImageGIF() {
    writeRefusal = {kClassImageGIF, true, 0};
    frameInfo.currentFrame = 0;
    frameInfo.transparentIndex = -1;
}

mImageGIF::~mImageGIF() {
    ReleaseFrames();
    if (useCount != 0) {
        Warning(kClassImageGIF, kErrorStillInUse);
        useCount = 0;
    }
}

void mImageGIF::ReleaseFrames() {
    delete frameBitmap;
    frameBitmap = nullptr;
    delete previousBitmap;
    previousBitmap = nullptr;
    frameInfo.palette = nullptr;
    if (file.isOpen) {
        Close();
    }
    imageInfo.typeTag = 0;
    lastDecoded = -1;
}

bool mImageGIF::Open() {
    if (!file.isOpen || imageInfo.typeTag != 0) {
        return false;
    }
    reportedThrough = -1;
    heldReport = kErrorNone;
    loopCount = -1;
    if (!ReadScreen() || !ScanFrames() || !CreateFrameStorage()) {
        ReleaseFrames();
        return false;
    }
    imageInfo.typeTag = kTypeGif;
    frameInfo.width = imageInfo.width;
    frameInfo.height = imageInfo.height;
    frameInfo.bitsPerPixel = 8;
    frameInfo.planes = 1;
    frameInfo.offsetX = 0;
    frameInfo.offsetY = 0;
    RestartComposition();
    // Frame 0 is composed now, so its colours and delay are known; its damage is said when
    // it is first sought or drawn, where users of a frame look for it.
    holdingReports = true;
    seeking = 1;
    Draw(0, 0, nullptr);
    seeking = 0;
    holdingReports = false;
    frameInfo.currentFrame = 0;
    return true;
}

bool mImageGIF::ReadScreen() {
    uint8_t header[kHeaderSize] = {};
    BoundedReader in(*this, int64_t{file.size} - ReadOffset());
    const bool whole = in.Copy(header, kHeaderSize, kHeaderSize);
    if (!whole ||
        (std::memcmp(header, "GIF87a", 6) != 0 && std::memcmp(header, "GIF89a", 6) != 0)) {
        Error(kClassImageGIF, kErrorFileType, file.name);
        return false;
    }
    imageInfo.width = LoadLE16(header + 6);
    imageInfo.height = LoadLE16(header + 8);
    if (imageInfo.width == 0 || imageInfo.height == 0) {
        Error(kClassImageGIF, kErrorFileType, file.name);
        return false;
    }
    if (!FrameSizeAllowed(kClassImageGIF, imageInfo.width, imageInfo.height)) {
        return false;
    }
    globalColorCount = (header[10] & 0x80) != 0 ? 2 << (header[10] & 7) : 0;
    if (globalColorCount > 0 && !ReadColorTable(in, globalColorCount, globalColors)) {
        Error(kClassImageGIF, kErrorFileType, file.name);
        return false;
    }
    const int32_t backgroundIndex = header[11];
    backgroundColor =
        backgroundIndex < globalColorCount ? globalColors[backgroundIndex] : ColorEntry{0, 0, 0, 0};
    firstBlockOffset = ReadOffset();
    return true;
}

bool mImageGIF::ScanFrames() {
    MoveTo(firstBlockOffset);
    BoundedReader in(*this, int64_t{file.size} - firstBlockOffset);
    int32_t frames = 0;
    bool restores = false;
    int32_t firstKey = -1;
    GifFrameControl control;
    for (;;) {
        const int32_t introducer = TakeByte(in);
        if (introducer < 0 || introducer == kTrailer) {
            break;  // a file without its trailer ends where its data does
        }
        if (introducer == kExtensionIntroducer) {
            if (!ReadExtension(in, &control, &loopCount)) {
                Warning(kClassImageGIF, kErrorFileRead, file.name);
                break;
            }
            continue;
        }
        if (introducer != kImageSeparator) {
            Warning(kClassImageGIF, kErrorBadChunkType, file.name);
            break;
        }
        GifFrameHeader frame;
        if (!ReadFrameHeader(in, &frame)) {
            Warning(kClassImageGIF, kErrorFileRead, file.name);
            break;
        }
        frames += 1;
        if (control.transparent >= 0 && firstKey < 0) {
            firstKey = control.transparent;
        }
        restores |= control.disposal == kDisposePrevious;
        control = GifFrameControl{};
        // A frame cut off inside its pixels counts: composing it reports the damage.
        if (!SkipSubBlocks(in)) {
            break;
        }
    }
    if (frames == 0) {
        Error(kClassImageGIF, kErrorBadFrameHeader, file.name);
        return false;
    }
    imageInfo.frameCount = frames;
    // The file's first transparent colour value keeps its index in the composed palette.
    firstTransparentSlot = firstKey >= 0            ? firstKey
                           : globalColorCount < 256 ? globalColorCount
                                                    : 255;
    // previousBitmap is made only for files that need it.
    delete previousBitmap;
    previousBitmap = restores ? new mBitmap() : nullptr;
    return true;
}

// A bitmap that cannot be had leaves the image unopened ("Out of memory" comes from the
// bitmap itself).
bool mImageGIF::CreateFrameStorage() {
    delete frameBitmap;
    frameBitmap = new mBitmap();
    if (!frameBitmap->Create(imageInfo.width, -imageInfo.height, 8) ||
        frameBitmap->format.colorTable == nullptr) {
        return false;
    }
    if (previousBitmap != nullptr &&
        !previousBitmap->Create(imageInfo.width, -imageInfo.height, 8)) {
        return false;
    }
    frameInfo.palette = frameBitmap->format.colorTable;
    return true;
}

void mImageGIF::RestartComposition() {
    ColorEntry* palette = frameBitmap->format.colorTable;
    for (int32_t i = 0; i < 256; ++i) {
        palette[i] = i < globalColorCount ? globalColors[i] : ColorEntry{0, 0, 0, 0};
    }
    // The empty screen is transparent, in the background colour.
    SetTransparentSlot(firstTransparentSlot);
    palette[transparentSlot] = backgroundColor;
    const Rect whole{0, 0, imageInfo.width, imageInfo.height};
    frameBitmap->FillRects(static_cast<uint32_t>(transparentSlot), &whole, 1);
    frameBitmap->SetColorTable(palette, 0, 256);
    std::fill(std::begin(slotUses), std::end(slotUses), 0);
    std::fill(std::begin(slotsKept), std::end(slotsKept), 0);
    slotUses[transparentSlot] = imageInfo.width * imageInfo.height;
    pendingDisposal = kDisposeNone;
    pendingArea = Rect{0, 0, 0, 0};
    lastDecoded = -1;
    nextBlockOffset = firstBlockOffset;
    if (!frameInfo.remap) {
        frameInfo.paletteChanged = 1;
    }
}

bool mImageGIF::TargetUsable() const {
    return target != nullptr && target->format.bitsPerPixel == 8 && target->format.planes == 1;
}

int mImageGIF::Draw(int32_t x, int32_t y, const Rect* clip) {
    if (imageInfo.typeTag == 0 && !Open()) {
        return -1;
    }
    RaiseHeldReport();
    if (!seeking) {
        frameInfo.paletteChanged = 0;
    }
    const int32_t goal = frameInfo.currentFrame;
    if (goal < lastDecoded) {
        RestartComposition();
    }
    while (lastDecoded < goal) {
        if (!DecodeNextFrame()) {
            return -1;  // reported; the next Draw tries this frame again
        }
    }
    if (frameInfo.autoAdvance && !seeking) {
        frameInfo.currentFrame = std::min(frameInfo.currentFrame + 1, imageInfo.frameCount - 1);
    }
    // A target of another format stays attached after SetTarget refused it; never draw there.
    if (!seeking && TargetUsable()) {
        BlitFrameBitmap(*frameBitmap, *target, x, y, clip);
    }
    return lastDecoded;
}

int mImageGIF::SeekFrame(int32_t frame, int32_t mode) {
    const int32_t goal = SeekGoal(frame, mode, lastDecoded, imageInfo.frameCount);
    if (goal < 0 || imageInfo.typeTag == 0) {
        return frameInfo.currentFrame;
    }
    RaiseHeldReport();
    const bool oneStep = goal == lastDecoded + 1;
    frameInfo.currentFrame = goal;
    if (goal == lastDecoded) {
        return goal;
    }
    const int32_t wasSeeking = seeking;
    seeking = 1;
    Draw(0, 0, nullptr);
    seeking = wasSeeking;
    if (!oneStep) {
        frameInfo.changedRect = Rect{0, 0, imageInfo.width, imageInfo.height};
    }
    return goal;
}

bool mImageGIF::DecodeNextFrame() {
    const int32_t frame = lastDecoded + 1;
    if (frameBitmap == nullptr || MoveTo(nextBlockOffset) < 0) {
        return false;
    }
    BoundedReader in(*this, int64_t{file.size} - nextBlockOffset);
    GifFrameControl control;
    GifFrameHeader header;
    for (;;) {
        const int32_t introducer = TakeByte(in);
        if (introducer == kExtensionIntroducer && ReadExtension(in, &control, nullptr)) {
            continue;
        }
        // Open counted this frame; only data that changed since can lose it.
        if (introducer != kImageSeparator || !ReadFrameHeader(in, &header)) {
            Error(kClassImageGIF, kErrorBadFrameHeader, file.name);
            return false;
        }
        break;
    }
    Rect changed = frame == 0 ? Rect{0, 0, imageInfo.width, imageInfo.height} : Rect{0, 0, 0, 0};
    if (pendingDisposal == kDisposeBackground || pendingDisposal == kDisposePrevious) {
        changed = UnionOf(changed, pendingArea);
    }
    ApplyPendingDisposal();
    const Rect area{std::min(header.left, imageInfo.width), std::min(header.top, imageInfo.height),
                    std::min(header.left + header.width, imageInfo.width),
                    std::min(header.top + header.height, imageInfo.height)};
    if (control.disposal == kDisposePrevious) {
        KeepWhatFrameCovers(area);
    }
    decodingFrame = frame;
    paletteTouched = false;
    DecodePixels(header, control);
    nextBlockOffset = ReadOffset();
    pendingDisposal = control.disposal;
    pendingArea = area;
    lastDecoded = frame;
    reportedThrough = std::max(reportedThrough, frame);
    frameInfo.delay = control.delay <= 1 ? kShortDelayShownAs : control.delay * 10;
    frameInfo.changedRect = UnionOf(changed, area);
    if (paletteTouched) {
        frameBitmap->SetColorTable(frameBitmap->format.colorTable, 0, 256);
        if (!frameInfo.remap) {
            frameInfo.paletteChanged = 1;
        }
    }
    return true;
}

bool mImageGIF::TableKeepsIndices(int32_t transparent) const {
    const ColorEntry* palette = frameBitmap->format.colorTable;
    for (int32_t value = 0; value < frameColorCount; ++value) {
        if (value == transparent) {
            continue;
        }
        if (value == transparentSlot || !SameColor(palette[value], frameColors[value])) {
            return false;
        }
    }
    return true;
}

ColorEntry mImageGIF::FrameColor(int32_t entry) const {
    return entry < frameColorCount ? frameColors[entry] : ColorEntry{0, 0, 0, 0};
}

void mImageGIF::DecodePixels(const GifFrameHeader& frame, const GifFrameControl& control) {
    if (frame.colorCount > 0) {
        frameColors = frame.colors;
        frameColorCount = frame.colorCount;
    } else if (globalColorCount > 0) {
        frameColors = globalColors;
        frameColorCount = globalColorCount;
    } else {
        // Neither table: the decoder's own colours, as the format leaves it to.
        mBitmap::LoadDefaultPalette(defaultColors);
        frameColors = defaultColors;
        frameColorCount = 256;
    }
    std::fill(std::begin(frameSlots), std::end(frameSlots), int16_t{-1});
    std::fill(std::begin(claimed), std::end(claimed), false);
    const int32_t dataStart = ReadOffset();
    const int64_t budget = int64_t{file.size} - dataStart;
    if (frame.minimumCodeSize < 1 || frame.minimumCodeSize > kLargestMinimumCodeSize) {
        BoundedReader in(*this, budget);
        SubBlockBytes(in).SkipRest();
        ReportDamage(true, kErrorBadFrameHeader);
        return;
    }
    const BitmapFormat& screen = frameBitmap->format;
    // A table that holds the palette's colours at their own indices maps as it goes; any
    // other is surveyed first, so its colours take the entries that the frame leaves unused.
    if (!TableKeepsIndices(control.transparent)) {
        BoundedReader in(*this, budget);
        SubBlockBytes bytes(in);
        LzwDecoder lzw(frame.minimumCodeSize);
        FramePlacer placer(screen, frame.left, frame.top, frame.width, frame.height,
                           frame.interlaced);
        int32_t survivors[256];
        std::copy(std::begin(slotUses), std::end(slotUses), survivors);
        bool used[kPastTable + 1] = {};
        WalkFramePixels(lzw, bytes, placer, control.transparent,
                        [&](uint8_t* pixel, int32_t entry) {
                            survivors[*pixel] -= 1;
                            used[entry] = true;
                        });
        MapFrameColors(used, survivors);
        MoveTo(dataStart);
    }
    BoundedReader in(*this, budget);
    SubBlockBytes bytes(in);
    LzwDecoder lzw(frame.minimumCodeSize);
    FramePlacer placer(screen, frame.left, frame.top, frame.width, frame.height, frame.interlaced);
    bool valuesPastTable = false;
    const LzwDecoder::Outcome outcome = WalkFramePixels(
        lzw, bytes, placer, control.transparent, [&](uint8_t* pixel, int32_t entry) {
            if (frameSlots[entry] < 0) {
                valuesPastTable |= entry >= frameColorCount;
                frameSlots[entry] = SlotFor(entry, FrameColor(entry), slotUses);
            }
            PutPixel(pixel, static_cast<uint8_t>(frameSlots[entry]));
        });
    bytes.SkipRest();
    frameColors = nullptr;
    for (int32_t entry = frameColorCount; entry <= kPastTable; ++entry) {
        valuesPastTable |= frameSlots[entry] >= 0;
    }
    if (outcome == LzwDecoder::kBadCode) {
        ReportDamage(true, kErrorOutOfRange);
    } else if (bytes.Cut()) {
        ReportDamage(true, kErrorFileRead);
    } else if (!placer.Done() || valuesPastTable) {
        ReportDamage(false, kErrorOutOfRange);
    }
}

void mImageGIF::ReportDamage(bool error, ErrorCode code) {
    if (decodingFrame <= reportedThrough) {
        return;
    }
    if (holdingReports) {
        heldReport = code;
        heldIsError = error;
        return;
    }
    if (error) {
        Error(kClassImageGIF, code, file.name);
    } else {
        Warning(kClassImageGIF, code, file.name);
    }
}

void mImageGIF::RaiseHeldReport() {
    if (holdingReports || heldReport == kErrorNone) {
        return;
    }
    const ErrorCode code = heldReport;
    heldReport = kErrorNone;
    if (heldIsError) {
        Error(kClassImageGIF, code, file.name);
    } else {
        Warning(kClassImageGIF, code, file.name);
    }
}

int32_t mImageGIF::SlotHolding(int32_t value, ColorEntry color) {
    const ColorEntry* palette = frameBitmap->format.colorTable;
    int32_t slot = -1;
    if (value < 256 && value != transparentSlot && SameColor(palette[value], color)) {
        slot = value;
    }
    for (int32_t s = 0; s < 256 && slot < 0; ++s) {
        slot = s != transparentSlot && SameColor(palette[s], color) ? s : -1;
    }
    if (slot >= 0) {
        claimed[slot] = true;
    }
    return slot;
}

bool mImageGIF::SlotUnused(int32_t slot, const int32_t* uses) const {
    return slot != transparentSlot && uses[slot] == 0 && slotsKept[slot] == 0 && !claimed[slot];
}

uint8_t mImageGIF::Claim(int32_t slot, ColorEntry color) {
    ColorEntry* palette = frameBitmap->format.colorTable;
    claimed[slot] = true;
    if (!SameColor(palette[slot], color)) {
        palette[slot] = ColorEntry{color.blue, color.green, color.red, 0};
        paletteTouched = true;
    }
    return static_cast<uint8_t>(slot);
}

bool mImageGIF::TakeOwnSlot(int32_t value, const int32_t* uses) {
    if (value >= 256) {
        return false;
    }
    if (value == transparentSlot && uses[value] == 0 && slotsKept[value] == 0) {
        SetTransparentSlot(-1);  // no transparent pixel is left to need it
    }
    return SlotUnused(value, uses);
}

uint8_t mImageGIF::AnySlot(ColorEntry color, const int32_t* uses) {
    for (int32_t slot = 0; slot < 256; ++slot) {
        if (SlotUnused(slot, uses)) {
            return Claim(slot, color);
        }
    }
    // No transparent pixel is left: its entry can take a colour.
    if (transparentSlot >= 0 && uses[transparentSlot] == 0 && slotsKept[transparentSlot] == 0) {
        const int32_t slot = transparentSlot;
        SetTransparentSlot(-1);
        return Claim(slot, color);
    }
    // More colours on the screen than an 8-bit palette holds: the nearest one shown.
    return static_cast<uint8_t>(NearestSlot(color, -1));
}

uint8_t mImageGIF::SlotFor(int32_t value, ColorEntry color, const int32_t* uses) {
    const int32_t holding = SlotHolding(value, color);
    if (holding >= 0) {
        return static_cast<uint8_t>(holding);
    }
    if (TakeOwnSlot(value, uses)) {
        return Claim(value, color);
    }
    return AnySlot(color, uses);
}

// In rounds, so one colour's choice never takes what another needs more: colours the palette
// holds stay where they are, then new colours take their own index where it is free, then
// any entry the frame leaves unused.
void mImageGIF::MapFrameColors(const bool* used, const int32_t* survivors) {
    for (int32_t entry = 0; entry <= kPastTable; ++entry) {
        if (used[entry]) {
            frameSlots[entry] = static_cast<int16_t>(SlotHolding(entry, FrameColor(entry)));
        }
    }
    for (int32_t entry = 0; entry < 256; ++entry) {
        if (used[entry] && frameSlots[entry] < 0 && TakeOwnSlot(entry, survivors)) {
            frameSlots[entry] = Claim(entry, FrameColor(entry));
        }
    }
    for (int32_t entry = 0; entry <= kPastTable; ++entry) {
        if (used[entry] && frameSlots[entry] < 0) {
            frameSlots[entry] = AnySlot(FrameColor(entry), survivors);
        }
    }
}

int32_t mImageGIF::NearestSlot(ColorEntry color, int32_t except) const {
    const ColorEntry* palette = frameBitmap->format.colorTable;
    int32_t best = -1;
    int64_t bestDistance = INT64_MAX;
    for (int32_t slot = 0; slot < 256; ++slot) {
        if (slot == transparentSlot || slot == except) {
            continue;
        }
        const int64_t red = palette[slot].red - color.red;
        const int64_t green = palette[slot].green - color.green;
        const int64_t blue = palette[slot].blue - color.blue;
        const int64_t distance = red * red + green * green + blue * blue;
        if (distance < bestDistance) {
            best = slot;
            bestDistance = distance;
        }
    }
    return best;
}

void mImageGIF::SetTransparentSlot(int32_t slot) {
    transparentSlot = slot;
    if (autoTransparent) {
        frameInfo.transparentIndex = slot;
    }
    ApplyDrawingFlags();
}

// An entry for transparent pixels again: an unused one, else the least used colour that no
// restore keeps, its pixels drawn in the colour nearest to it.
void mImageGIF::TakeTransparentSlot() {
    int32_t slot = -1;
    for (int32_t s = 0; s < 256 && slot < 0; ++s) {
        slot = slotUses[s] == 0 && slotsKept[s] == 0 ? s : -1;
    }
    if (slot < 0) {
        for (int32_t s = 0; s < 256; ++s) {
            if (slotsKept[s] == 0 && (slot < 0 || slotUses[s] < slotUses[slot])) {
                slot = s;
            }
        }
        if (slot < 0) {
            return;  // every entry is kept for a restore: nothing can be transparent
        }
        ColorEntry* palette = frameBitmap->format.colorTable;
        const uint8_t nearest = static_cast<uint8_t>(NearestSlot(palette[slot], slot));
        const BitmapFormat& screen = frameBitmap->format;
        for (int32_t y = 0; y < screen.height && slotUses[slot] > 0; ++y) {
            uint8_t* row = screen.topRow + static_cast<ptrdiff_t>(y) * screen.rowStep;
            for (int32_t x = 0; x < screen.width; ++x) {
                if (row[x] == slot) {
                    PutPixel(row + x, nearest);
                }
            }
        }
    }
    frameBitmap->format.colorTable[slot] = backgroundColor;
    paletteTouched = true;
    SetTransparentSlot(slot);
}

void mImageGIF::PutPixel(uint8_t* pixel, uint8_t slot) {
    if (*pixel != slot) {
        slotUses[*pixel] -= 1;
        slotUses[slot] += 1;
        *pixel = slot;
    }
}

void mImageGIF::ApplyPendingDisposal() {
    const BitmapFormat& screen = frameBitmap->format;
    const Rect& area = pendingArea;
    if (pendingDisposal == kDisposeBackground && !IsEmpty(area) && transparentSlot < 0) {
        TakeTransparentSlot();
    }
    const bool toBackground = pendingDisposal == kDisposeBackground && transparentSlot >= 0;
    const bool toPrevious = pendingDisposal == kDisposePrevious && previousBitmap != nullptr;
    if (toBackground || toPrevious) {
        for (int32_t y = area.top; y < area.bottom; ++y) {
            uint8_t* row = screen.topRow + static_cast<ptrdiff_t>(y) * screen.rowStep;
            const uint8_t* kept = previousBitmap != nullptr ? previousBitmap->format.topRow +
                                                                  static_cast<ptrdiff_t>(y) *
                                                                      previousBitmap->format.rowStep
                                                            : nullptr;
            for (int32_t x = area.left; x < area.right; ++x) {
                PutPixel(row + x, toBackground ? static_cast<uint8_t>(transparentSlot) : kept[x]);
            }
        }
    }
    std::fill(std::begin(slotsKept), std::end(slotsKept), 0);
    pendingDisposal = kDisposeNone;
}

void mImageGIF::KeepWhatFrameCovers(const Rect& area) {
    if (previousBitmap == nullptr) {
        return;
    }
    const BitmapFormat& screen = frameBitmap->format;
    const BitmapFormat& kept = previousBitmap->format;
    for (int32_t y = area.top; y < area.bottom; ++y) {
        const uint8_t* row = screen.topRow + static_cast<ptrdiff_t>(y) * screen.rowStep;
        uint8_t* copy = kept.topRow + static_cast<ptrdiff_t>(y) * kept.rowStep;
        for (int32_t x = area.left; x < area.right; ++x) {
            copy[x] = row[x];
            slotsKept[row[x]] += 1;
        }
    }
}

int32_t mImageGIF::DrawingKey() const {
    return autoTransparent ? transparentSlot : frameInfo.transparentIndex;
}

void mImageGIF::ApplyDrawingFlags() {
    if (frameBitmap == nullptr) {
        return;
    }
    const int32_t key = DrawingKey();
    frameBitmap->SetTransparentColour(static_cast<uint32_t>(key >= 0 ? key : 0));
    frameBitmap->SetTransparent(frameInfo.transparent != 0 && key >= 0);
    frameBitmap->SetRemap(frameInfo.remap != 0);
}

mBitmap* mImageGIF::CreateFrameBitmap(bool) {
    if (imageInfo.typeTag == 0 && !Open()) {
        return nullptr;
    }
    SeekFrame(frameInfo.currentFrame, 0);
    mBitmap* bitmap = new mBitmap();
    if (!bitmap->Create(imageInfo.width, imageInfo.height, 8)) {
        delete bitmap;
        return nullptr;
    }
    bitmap->SetColorTable(frameBitmap->format.colorTable, 0, 256);
    frameBitmap->BlitOpaque(bitmap, Rect{0, 0, imageInfo.width, imageInfo.height}, 0, 0);
    // Transparent only where the frame has transparent pixels (or the user chose a key).
    const int32_t key = DrawingKey();
    const bool keyed = key >= 0 && (!autoTransparent || slotUses[key] > 0);
    bitmap->SetTransparentColour(static_cast<uint32_t>(key >= 0 ? key : 0));
    bitmap->SetTransparent(keyed);
    return bitmap;
}

void mImageGIF::MatchPalette() {
    if (imageInfo.typeTag != 0 && frameInfo.remap && target != nullptr && frameBitmap != nullptr) {
        frameBitmap->BuildRemap(target);
    }
}

bool mImageGIF::SetTarget(mBitmap* bitmap) {
    mImage::SetTarget(bitmap);
    if (bitmap != nullptr && (bitmap->format.bitsPerPixel != 8 || bitmap->format.planes != 1)) {
        Error(kClassImageGIF, kErrorBitmap, "Bitmap wrong format");
        return false;
    }
    return true;
}

void mImageGIF::SetTransparent(bool on) {
    mImage::SetTransparent(on);
    ApplyDrawingFlags();
}

void mImageGIF::SetTransparentColour(int32_t index) {
    mImage::SetTransparentColour(index);
    autoTransparent = 0;
    ApplyDrawingFlags();
}

void mImageGIF::SetRemap(bool on) {
    mImage::SetRemap(on);
    ApplyDrawingFlags();
    frameInfo.paletteChanged = on ? 0 : 1;
}
