#include "images/image_bitmap.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "images/image_loader.h"

const char* const mImageBitmap::kKeywords[kKeywordCount + 1] = {
    "FILE", "RECT", "TILE", "SOURCEFRAME", "ORIGIN", "TIME", "DELTA", "END", "",
};

namespace {

// The keyword reader never hands out more of a line than this.
constexpr int32_t kTextLimit = mFile::kArgumentLimit;  // paths as long as the platform takes

bool IsLineEndByte(uint8_t c) {
    return c == '\0' || c == '\r' || c == '\n';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The keyword's text, copied out of the file without moving the read position: the next
// search passes over these words itself. A memory block's last line has no terminator.
std::string TextAt(const mFile& file) {
    const FileState& state = file.file;
    std::string text;
    for (const uint8_t* p = state.readPtr;
         p < state.dataEnd && !IsLineEndByte(*p) && text.size() < kTextLimit; ++p) {
        text += static_cast<char>(*p);
    }
    return text;
}

// A path as written, without the blanks that may trail it on the line.
std::string PathOf(std::string text) {
    while (!text.empty() && IsBlank(text.back())) {
        text.pop_back();
    }
    return text;
}

// One decimal conversion the way the C library's scanning does it: leading blanks, an
// optional sign, at least one digit. The magnitude is held at limit.
bool ScanNumber(const char*& p, uint64_t limit, bool* negative, uint64_t* magnitude) {
    const char* q = p;
    while (IsBlank(*q)) {
        ++q;
    }
    *negative = false;
    if (*q == '+' || *q == '-') {
        *negative = *q == '-';
        ++q;
    }
    if (*q < '0' || *q > '9') {
        return false;
    }
    uint64_t value = 0;
    for (; *q >= '0' && *q <= '9'; ++q) {
        value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(*q - '0'), limit);
    }
    *magnitude = value;
    p = q;
    return true;
}

// "%d,%d,...": fills the leading values that match and leaves the rest as they were. Values
// beyond 32 bits are held at the nearer end. Returns how many matched.
int ScanIntegers(const std::string& text, int32_t* const* values, int count) {
    const char* p = text.c_str();
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            if (*p != ',') {
                return i;
            }
            ++p;
        }
        bool negative = false;
        uint64_t magnitude = 0;
        if (!ScanNumber(p, uint64_t{1} << 31, &negative, &magnitude)) {
            return i;
        }
        const int64_t value = negative
                                  ? -static_cast<int64_t>(magnitude)
                                  : std::min<int64_t>(static_cast<int64_t>(magnitude), INT32_MAX);
        *values[i] = static_cast<int32_t>(value);
    }
    return count;
}

// "%lu" of a 32-bit unsigned long: a minus sign negates modulo 2^32, too large a value
// holds at the largest.
bool ScanUnsigned(const std::string& text, uint32_t* value) {
    const char* p = text.c_str();
    bool negative = false;
    uint64_t magnitude = 0;
    if (!ScanNumber(p, UINT32_MAX, &negative, &magnitude)) {
        return false;
    }
    if (magnitude == UINT32_MAX) {
        *value = UINT32_MAX;
    } else {
        const uint32_t low = static_cast<uint32_t>(magnitude);
        *value = negative ? 0u - low : low;
    }
    return true;
}

// A frame that changed nothing from the one before has an empty changed rectangle, which as
// a delta would be a "Bad rectangle" and lose the frame: such frames count as wholly changed.
Rect ChangedPart(const FrameInfo& info) {
    return IsEmpty(info.changedRect) ? Rect{0, 0, INT32_MAX, INT32_MAX} : info.changedRect;
}

// What differs between the set's frame `before` and a frame of `bitmap` at `source` with the
// given origin, relative to source's corner. A different size, place or palette changes the
// whole frame, and so does no difference at all (an empty delta would lose the frame).
Rect ChangedFrom(const ImageSetFrame* before, const mBitmap& bitmap, const Rect& source,
                 int32_t originX, int32_t originY) {
    const int32_t width = source.right - source.left;
    const int32_t height = source.bottom - source.top;
    const Rect whole{0, 0, width, height};
    if (before == nullptr || before->originX != originX || before->originY != originY) {
        return whole;
    }
    const BitmapFormat& a = before->bitmap->format;
    const BitmapFormat& b = bitmap.format;
    const Rect& from = before->sourceRect;
    if (from.right - from.left != width || from.bottom - from.top != height ||
        a.bitsPerPixel != 8 || b.bitsPerPixel != 8 || a.colorTable == nullptr ||
        b.colorTable == nullptr ||
        std::memcmp(a.colorTable, b.colorTable, 256 * sizeof(ColorEntry)) != 0) {
        return whole;
    }
    Rect changed{width, height, 0, 0};
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* rowA =
            a.topRow + static_cast<ptrdiff_t>(from.top + y) * a.rowStep + from.left;
        const uint8_t* rowB =
            b.topRow + static_cast<ptrdiff_t>(source.top + y) * b.rowStep + source.left;
        for (int32_t x = 0; x < width; ++x) {
            if (rowA[x] != rowB[x]) {
                changed = Rect{std::min(changed.left, x), std::min(changed.top, y),
                               std::max(changed.right, x + 1), std::max(changed.bottom, y + 1)};
            }
        }
    }
    return IsEmpty(changed) ? whole : changed;
}

// r clipped to (0, 0, width, height).
Rect ClipTo(const Rect& r, int32_t width, int32_t height) {
    return Rect{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, width),
                std::min(r.bottom, height)};
}

// The reading state that lives from one keyword to the next.
class ImageSetReader {
  public:
    explicit ImageSetReader(mImageBitmap& owner) : set(owner) {}
    ~ImageSetReader() { DropSource(); }

    bool Read(mFile& definition);

  private:
    enum class Pending { None, File, Frame };

    // FILE and END: the frames still owed by the source, then the source is let go.
    void FinishSource();
    void OpenSource(const std::string& path);
    bool SourceFrame(const std::string& text);
    bool Rectangle(const std::string& text);
    bool Tiles(const std::string& text);
    // Takes the current frame of the source as the new source bitmap, with its offsets,
    // delay and changed rectangle. False when no bitmap could be made.
    bool TakeSourceFrame();
    // The frame's offsets, delay and changed rectangle as origin, time and delta.
    void TakeFrameDetails(const FrameInfo& info);
    void HoldBitmap(mBitmap* bitmap);
    void DropSource();
    bool AddCurrent() { return set.AddFrame(bitmap, &sourceRect, originX, originY, time, &delta); }
    bool NeedSource(const char* keyword) {
        if (source != nullptr) {
            return true;
        }
        set.Error(kClassImageBitmap, kErrorFileType, keyword);
        return false;
    }

    mImageBitmap& set;
    mImage* source = nullptr;
    mBitmap* bitmap = nullptr;  // the current source bitmap; the reader holds one use
    Rect sourceRect{0, 0, 0, 0};
    int32_t originX = 0;
    int32_t originY = 0;
    uint32_t time = 0;
    Rect delta{0, 0, 0, 0};
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    int32_t sourceFrame = 0;
    Pending pending = Pending::None;
};

bool ImageSetReader::Read(mFile& definition) {
    for (;;) {
        const int32_t index = definition.ReadKeywordLine(mImageBitmap::kKeywords);
        const std::string text = index >= 0 ? TextAt(definition) : std::string();
        switch (index) {
            case mImageBitmap::kKeywordFile:
                FinishSource();
                OpenSource(PathOf(text));
                break;
            case mImageBitmap::kKeywordRect:
                if (!Rectangle(text)) {
                    return false;
                }
                break;
            case mImageBitmap::kKeywordTile:
                if (!Tiles(text)) {
                    return false;
                }
                break;
            case mImageBitmap::kKeywordSourceFrame:
                if (!SourceFrame(text)) {
                    return false;
                }
                break;
            case mImageBitmap::kKeywordOrigin: {
                int32_t* const values[] = {&originX, &originY};
                ScanIntegers(text, values, 2);
                break;
            }
            case mImageBitmap::kKeywordTime:
                ScanUnsigned(text, &time);
                break;
            case mImageBitmap::kKeywordDelta: {
                int32_t* const values[] = {&delta.left, &delta.top, &delta.right, &delta.bottom};
                ScanIntegers(text, values, 4);
                break;
            }
            default:
                // END, and the end of the text, which counts as END.
                FinishSource();
                return true;
        }
    }
}

void ImageSetReader::FinishSource() {
    if (source == nullptr) {
        return;
    }
    if (pending != Pending::None) {
        AddCurrent();
    }
    if (pending == Pending::File) {
        const int32_t count = source->imageInfo.frameCount;
        for (int32_t n = 1; n < count; ++n) {
            source->SeekFrame(n, 0);
            mBitmap* next = source->CreateFrameBitmap(false);
            if (next == nullptr) {
                break;  // reported by the bitmap or the reader
            }
            HoldBitmap(next);
            // Left and top stay where the FILE line put them.
            sourceRect.right = next->format.width;
            sourceRect.bottom = next->format.height;
            TakeFrameDetails(source->frameInfo);
            AddCurrent();
        }
    }
    DropSource();
}

void ImageSetReader::OpenSource(const std::string& path) {
    mImage* image = NewImageForFile(path.c_str());
    if (image == nullptr) {
        return;
    }
    if (!image->OpenFile(path.c_str(), platform::kFileRead)) {
        delete image;
        return;
    }
    source = image;
    if (!TakeSourceFrame()) {
        // A file its reader refuses (reported by the reader) is no source.
        DropSource();
        return;
    }
    pending = Pending::File;
}

bool ImageSetReader::TakeSourceFrame() {
    mBitmap* frameBitmap = source->CreateFrameBitmap(false);
    if (frameBitmap == nullptr) {
        return false;
    }
    HoldBitmap(frameBitmap);
    sourceRect = Rect{0, 0, frameBitmap->format.width, frameBitmap->format.height};
    TakeFrameDetails(source->frameInfo);
    // The source's changed area is against its own previous frame, which need not be the
    // set's; the set's first frame follows its last when it loops.
    const ImageSetFrame* last = set.FrameRecord(set.imageInfo.frameCount - 1);
    delta = ChangedFrom(last, *frameBitmap, sourceRect, originX, originY);
    return true;
}

void ImageSetReader::TakeFrameDetails(const FrameInfo& info) {
    originX = info.offsetX;
    originY = info.offsetY;
    if (info.delay != 0) {
        time = static_cast<uint32_t>(info.delay);  // a frame without a delay keeps the time
    }
    delta = ChangedPart(info);
}

bool ImageSetReader::SourceFrame(const std::string& text) {
    if (!NeedSource(mImageBitmap::kKeywords[mImageBitmap::kKeywordSourceFrame])) {
        return false;
    }
    if (pending == Pending::Frame) {
        AddCurrent();
    }
    // Without a number the frame of the last SOURCEFRAME line (0 at first) is taken again.
    int32_t* const values[] = {&sourceFrame};
    ScanIntegers(text, values, 1);
    source->SeekFrame(sourceFrame, 0);
    // When no bitmap can be made the previous one stays, with nothing pending.
    pending = TakeSourceFrame() ? Pending::Frame : Pending::None;
    return true;
}

bool ImageSetReader::Rectangle(const std::string& text) {
    if (!NeedSource(mImageBitmap::kKeywords[mImageBitmap::kKeywordRect])) {
        return false;
    }
    pending = Pending::None;
    int32_t* const values[] = {&sourceRect.left, &sourceRect.top, &sourceRect.right,
                               &sourceRect.bottom};
    ScanIntegers(text, values, 4);
    AddCurrent();
    return true;
}

bool ImageSetReader::Tiles(const std::string& text) {
    const char* keyword = mImageBitmap::kKeywords[mImageBitmap::kKeywordTile];
    if (!NeedSource(keyword)) {
        return false;
    }
    pending = Pending::None;
    int32_t* const values[] = {&tileWidth, &tileHeight};
    const int matched = ScanIntegers(text, values, 2);
    if (tileWidth < 1 || tileHeight < 1) {
        // A size of 0 would never get past the first tile.
        set.Error(kClassImageBitmap, matched < 2 ? kErrorMissingParameter : kErrorOutOfRange,
                  keyword);
        return true;
    }
    const int64_t width = bitmap->format.width;
    const int64_t height = bitmap->format.height;
    for (int64_t top = 0; top + tileHeight <= height; top += tileHeight) {
        for (int64_t left = 0; left + tileWidth <= width; left += tileWidth) {
            const Rect tile{static_cast<int32_t>(left), static_cast<int32_t>(top),
                            static_cast<int32_t>(left + tileWidth),
                            static_cast<int32_t>(top + tileHeight)};
            // Tiles lie inside the bitmap, so only a failed allocation stops one.
            if (!set.AddFrame(bitmap, &tile, originX, originY, time, nullptr)) {
                return true;
            }
        }
    }
    return true;
}

void ImageSetReader::HoldBitmap(mBitmap* next) {
    // A bitmap no frame took up goes with the reader's use.
    Use(next);
    Release(bitmap);
    bitmap = next;
}

void ImageSetReader::DropSource() {
    Release(bitmap);
    bitmap = nullptr;
    if (source != nullptr) {
        source->Close();
        delete source;
        source = nullptr;
    }
    pending = Pending::None;
}

}  // namespace

// ---- The image --------------------------------------------------------------------------

mImageBitmap::mImageBitmap() {
    writeRefusal = {kClassImageBitmap, true, 0};
    imageInfo.typeTag = kTypeBitmapSet;
}

mImageBitmap::~mImageBitmap() {
    frameInfo.palette = nullptr;
    ImageSetFrame* record = frames;
    for (int32_t i = 0; record != nullptr && i < imageInfo.frameCount; ++i) {
        ImageSetFrame* next = record->next;
        Release(record->bitmap);
        platform::MemoryBlock* storage = record->storage;
        record->~ImageSetFrame();
        platform::UnlockBlock(storage);
        platform::FreeBlock(storage);
        record = next;
    }
    frames = currentRecord = nullptr;
    if (file.isOpen) {
        Close();
    }
}

bool mImageBitmap::Open() {
    if (frames == nullptr) {
        return true;
    }
    // Taking up the set starts it afresh: frame 0, wholly new, its colours offered again.
    Select(frames, 0);
    frameInfo.changedRect = Rect{0, 0, frameInfo.width, frameInfo.height};
    frameInfo.paletteChanged = frameInfo.palette != nullptr ? 1 : 0;
    return true;
}

int mImageBitmap::Draw(int32_t x, int32_t y, const Rect* clip) {
    if (currentRecord == nullptr || target == nullptr) {
        return -1;
    }
    const int32_t drawn = frameInfo.currentFrame;
    const Rect& source = currentRecord->sourceRect;
    // In 64 bits: a frame placed near the ends of the coordinate range must not wrap.
    int64_t left = x;
    int64_t top = y;
    int64_t right = left + (int64_t{source.right} - source.left);
    int64_t bottom = top + (int64_t{source.bottom} - source.top);
    const Rect limit = clip != nullptr ? ClipTo(*clip, target->format.width, target->format.height)
                                       : Rect{0, 0, target->format.width, target->format.height};
    const int64_t drawLeft = std::max<int64_t>(left, limit.left);
    const int64_t drawTop = std::max<int64_t>(top, limit.top);
    right = std::min<int64_t>(right, limit.right);
    bottom = std::min<int64_t>(bottom, limit.bottom);
    if (drawLeft < right && drawTop < bottom) {
        const Rect rect{static_cast<int32_t>(drawLeft), static_cast<int32_t>(drawTop),
                        static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
        currentRecord->bitmap->Blit(target, rect,
                                    static_cast<int32_t>(source.left + (drawLeft - left)),
                                    static_cast<int32_t>(source.top + (drawTop - top)));
    }
    if (frameInfo.autoAdvance != 0 && drawn + 1 < imageInfo.frameCount) {
        SeekFrame(1, 1);
    }
    return drawn;
}

int mImageBitmap::SeekFrame(int32_t frame, int32_t mode) {
    const int32_t index = SeekGoal(frame, mode, frameInfo.currentFrame, imageInfo.frameCount);
    if (index < 0) {
        return frameInfo.currentFrame;
    }
    Select(RecordAt(index), index);
    return index;
}

void mImageBitmap::MatchPalette() {
    if (frameInfo.remap == 0 || target == nullptr) {
        return;
    }
    ForEachBitmap([this](mBitmap* bitmap) { bitmap->BuildRemap(target); });
}

void mImageBitmap::SetTransparent(bool on) {
    mImage::SetTransparent(on);
    ForEachBitmap([this](mBitmap* bitmap) { PassFlags(bitmap); });
}

void mImageBitmap::SetTransparentColour(int32_t index) {
    mImage::SetTransparentColour(index);
    keyed = true;
    ForEachBitmap([this](mBitmap* bitmap) { PassFlags(bitmap); });
}

void mImageBitmap::SetRemap(bool on) {
    mImage::SetRemap(on);
    ForEachBitmap([this](mBitmap* bitmap) { PassFlags(bitmap); });
}

bool mImageBitmap::ReadImageSet(mFile* definition) {
    if (definition == nullptr || definition->file.isOpen == 0) {
        return false;
    }
    ImageSetReader reader(*this);
    return reader.Read(*definition);
}

bool mImageBitmap::AddFrame(mBitmap* bitmap, const Rect* source, int32_t originX, int32_t originY,
                            uint32_t time, const Rect* delta) {
    if (bitmap == nullptr) {
        return false;
    }
    const int32_t width = bitmap->format.width;
    const int32_t height = bitmap->format.height;
    const Rect sourceRect =
        source != nullptr ? ClipTo(*source, width, height) : Rect{0, 0, width, height};
    if (IsEmpty(sourceRect)) {
        Error(kClassImageBitmap, kErrorBadRectangle);
        return false;
    }
    const int32_t frameWidth = sourceRect.right - sourceRect.left;
    const int32_t frameHeight = sourceRect.bottom - sourceRect.top;
    const Rect deltaRect = delta != nullptr ? ClipTo(*delta, frameWidth, frameHeight)
                                            : Rect{0, 0, frameWidth, frameHeight};
    if (IsEmpty(deltaRect)) {
        Error(kClassImageBitmap, kErrorBadRectangle);
        return false;
    }
    platform::MemoryBlock* storage =
        imageInfo.frameCount < INT32_MAX ? platform::AllocateBlock(sizeof(ImageSetFrame)) : nullptr;
    void* memory = storage != nullptr ? platform::LockBlock(storage) : nullptr;
    if (memory == nullptr) {
        platform::FreeBlock(storage);
        Error(kClassImageBitmap, kErrorOutOfMemory);
        return false;
    }
    Use(bitmap);
    auto* record = new (memory) ImageSetFrame{bitmap, sourceRect, deltaRect, originX, originY,
                                              time,   nullptr,    nullptr,   storage};
    imageInfo.frameCount += 1;
    imageInfo.width = std::max(imageInfo.width, frameWidth);
    imageInfo.height = std::max(imageInfo.height, frameHeight);
    PassFlags(bitmap);
    if (frames == nullptr) {
        record->next = record->previous = record;
        frames = record;
    } else {
        ImageSetFrame* last = frames->previous;
        record->previous = last;
        record->next = frames;
        last->next = record;
        frames->previous = record;
    }
    // The frame just added becomes current, whichever frame was selected before.
    const int32_t index = imageInfo.frameCount - 1;
    Select(record, index);
    return true;
}

const ImageSetFrame* mImageBitmap::FrameRecord(int32_t index) const {
    return RecordAt(index);
}

ImageSetFrame* mImageBitmap::RecordAt(int32_t index) const {
    if (frames == nullptr || index < 0 || index >= imageInfo.frameCount) {
        return nullptr;
    }
    // Round the circle the shorter way, from the head or from the current record.
    const int32_t count = imageInfo.frameCount;
    ImageSetFrame* record = frames;
    int32_t forward = index;
    if (currentRecord != nullptr && frameInfo.currentFrame >= 0 && frameInfo.currentFrame < count) {
        const int32_t fromCurrent =
            static_cast<int32_t>((int64_t{index} - frameInfo.currentFrame + count) % count);
        if (std::min(fromCurrent, count - fromCurrent) < std::min(forward, count - forward)) {
            record = currentRecord;
            forward = fromCurrent;
        }
    }
    if (forward <= count - forward) {
        for (int32_t i = 0; i < forward; ++i) {
            record = record->next;
        }
    } else {
        for (int32_t i = 0; i < count - forward; ++i) {
            record = record->previous;
        }
    }
    return record;
}

void mImageBitmap::Select(ImageSetFrame* record, int32_t index) {
    if (record == nullptr) {
        return;
    }
    // The delta rectangle tells what changed from the frame before; after any other move the
    // whole frame may have changed.
    const bool successor =
        currentRecord != nullptr && currentRecord->next == record && frameInfo.currentFrame >= 0;
    currentRecord = record;
    const Rect& source = record->sourceRect;
    const int32_t width = source.right - source.left;
    const int32_t height = source.bottom - source.top;
    const BitmapFormat& format = record->bitmap->format;
    frameInfo.currentFrame = index;
    frameInfo.delay = static_cast<int32_t>(std::min<uint32_t>(record->time, INT32_MAX));
    frameInfo.width = width;
    frameInfo.height = height;
    frameInfo.bitsPerPixel = format.bitsPerPixel;
    frameInfo.planes = format.planes;
    frameInfo.offsetX = record->originX;
    frameInfo.offsetY = record->originY;
    frameInfo.changedRect = successor ? record->deltaRect : Rect{0, 0, width, height};
    frameInfo.palette = format.colorTable;
    // New colours for the stage when the frame comes from another bitmap, or its bitmap's
    // colours were changed since they were last shown.
    frameInfo.paletteChanged =
        format.colorTable != nullptr &&
                (record->bitmap != shownBitmap || format.paletteVersion != shownVersion)
            ? 1
            : 0;
    shownBitmap = record->bitmap;
    shownVersion = format.paletteVersion;
}

void mImageBitmap::PassFlags(mBitmap* bitmap) const {
    if (keyed) {
        bitmap->SetTransparentColour(static_cast<uint32_t>(frameInfo.transparentIndex));
    }
    bitmap->SetTransparent(frameInfo.transparent != 0);
    bitmap->SetRemap(frameInfo.remap != 0);
}

template <typename Action>
void mImageBitmap::ForEachBitmap(Action action) const {
    const ImageSetFrame* record = frames;
    for (int32_t i = 0; record != nullptr && i < imageInfo.frameCount; ++i) {
        action(record->bitmap);
        record = record->next;
    }
}
