/*
 * Holds the format-independent half of image reading: the target bitmap and its use count, the
 * draw switches kept in frameInfo, and helpers readers share for clipping, seeking and size
 * limits. Readers supply Open, Draw and SeekFrame. CreateFrameBitmap ties them together by opening
 * the image if needed, making a fresh bitmap the target for one Draw, then putting the earlier
 * target back.
 */
#include "images/image.h"

#include <algorithm>
#include <cstdio>

namespace {

// The value of the top-left pixel, whatever the bitmap's depth.
uint32_t TopLeftValue(const BitmapFormat& format) {
    const uint8_t* row = format.topRow;
    if (row == nullptr) {
        return 0;
    }
    if (format.bitsPerPixel < 8) {
        // The leftmost pixel sits in the high bits: at 4 bits per pixel a first byte of 0xA3 gives
        // 10.
        return row[0] >> (8 - format.bitsPerPixel);
    }
    uint32_t value = 0;
    int bytes = format.bitsPerPixel / 8;
    if (bytes > 4) {
        bytes = 4;
    }
    for (int i = 0; i < bytes; ++i) {
        // The lowest byte comes first, so the 16-bit pixel bytes 0x34, 0x12 give 0x1234.
        value |= static_cast<uint32_t>(row[i]) << (8 * i);
    }
    return value;
}

}  // namespace

void BlitFrameBitmap(mBitmap& frame, mBitmap& target, int32_t x, int32_t y, const Rect* clip) {
    const BitmapFormat& to = target.format;
    const Rect area = clip != nullptr ? *clip : Rect{0, 0, to.width, to.height};
    // The edges are 64-bit because x plus the frame's width can pass the 32-bit range; after
    // clipping they fit again.
    const int64_t left = std::max<int64_t>({area.left, 0, x});
    const int64_t top = std::max<int64_t>({area.top, 0, y});
    const int64_t right =
        std::min<int64_t>({area.right, to.width, int64_t{x} + frame.format.width});
    const int64_t bottom =
        std::min<int64_t>({area.bottom, to.height, int64_t{y} + frame.format.height});
    if (left >= right || top >= bottom) {
        return;
    }
    const Rect rect{static_cast<int32_t>(left), static_cast<int32_t>(top),
                    static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
    // The source corner moves by whatever was cut off: at x = -5 with no clip, left is 0 and
    // copying starts at frame column 5.
    frame.Blit(&target, rect, static_cast<int32_t>(left - x), static_cast<int32_t>(top - y));
}

int32_t SeekGoal(int32_t frame, int32_t mode, int32_t from, int32_t count) {
    int64_t wanted = frame;
    if (mode == 1) {
        wanted = int64_t{from} + frame;
    } else if (mode == 2) {
        // Counting back starts one past the end: of 10 frames, 1 gives frame 9, 10 gives frame 0,
        // and 0 gives 10, which is outside and yields -1.
        wanted = int64_t{count} - frame;
    }
    return wanted >= 0 && wanted < count ? static_cast<int32_t>(wanted) : -1;
}

void ReleaseBlock(platform::MemoryBlock*& block) {
    if (block != nullptr) {
        platform::UnlockBlock(block);
        platform::FreeBlock(block);
        block = nullptr;
    }
}

mImage::mImage() : imageInfo{}, frameInfo{} {
    frameInfo.currentFrame = -1;
}

mImage::~mImage() {
    if (target != nullptr) {
        target->useCount -= 1;
        target = nullptr;
        targetFormat = nullptr;
    }
}

bool mImage::SetTarget(mBitmap* bitmap) {
    // Take the new use before letting go of the old one, so re-setting the same bitmap
    // leaves its count as it was.
    if (bitmap != nullptr) {
        bitmap->useCount += 1;
    }
    if (target != nullptr) {
        target->useCount -= 1;
    }
    target = bitmap;
    // This points into the bitmap itself, so it must change together with target.
    targetFormat = bitmap != nullptr ? &bitmap->format : nullptr;
    return true;
}

void mImage::SetAutoAdvance(bool on) {
    frameInfo.autoAdvance = on ? 1 : 0;
}

void mImage::SetTransparent(bool on) {
    frameInfo.transparent = on ? 1 : 0;
}

void mImage::SetTransparentColour(int32_t index) {
    frameInfo.transparentIndex = index;
    // Choosing an index also switches transparency on.
    frameInfo.transparent = 1;
}

void mImage::SetRemap(bool on) {
    frameInfo.remap = on ? 1 : 0;
}

mBitmap* mImage::CreateFrameBitmap(bool useImageDepth) {
    // A zero typeTag means not open yet, so the first call opens the image.
    if (imageInfo.typeTag == 0 && !Open()) {
        return nullptr;
    }
    const int32_t depth = useImageDepth ? frameInfo.bitsPerPixel : 8;
    mBitmap* bitmap = new mBitmap();
    if (!bitmap->Create(frameInfo.width, frameInfo.height, depth)) {
        delete bitmap;
        return nullptr;
    }
    if (frameInfo.palette != nullptr) {
        bitmap->SetColorTable(frameInfo.palette, 0, 256);
    }
    // SetTarget only counts uses, so switching away and back leaves both counts as they were.
    mBitmap* previous = target;
    SetTarget(bitmap);
    Draw(0, 0, nullptr);
    // The key is read from the drawn pixels, so this has to follow Draw.
    bitmap->SetTransparentColour(TopLeftValue(bitmap->format));
    SetTarget(previous);
    return bitmap;
}

void mImage::MatchPalette() {}

int mImage::WriteHeader() {
    Error(writeRefusal.readerClass, kErrorNotImplemented,
          writeRefusal.namesOperation ? "WriteHeader()" : nullptr);
    return 0;
}

int mImage::WriteFrame(int32_t, int32_t, int32_t) {
    Error(writeRefusal.readerClass, kErrorNotImplemented,
          writeRefusal.namesOperation ? "WriteFrame()" : nullptr);
    return writeRefusal.frameResult;
}

// Dividing the limit instead of multiplying the sides avoids overflow. For width 10000 the
// quotient is 6710, so a height of 7000 is refused.
bool mImage::FrameSizeAllowed(ClassId readerClass, int64_t width, int64_t height) {
    // A side of no pixels makes an empty frame, which readers judge for themselves.
    if (width <= 0 || height <= 0 || height <= kMostFramePixels / width) {
        return true;
    }
    // The size comes first: a report shows only the start of a long detail.
    char detail[300];
    // A long file name is cut to fit the buffer, terminator included.
    std::snprintf(detail, sizeof detail, "%lld x %lld%s%s", static_cast<long long>(width),
                  static_cast<long long>(height), file.name != nullptr ? " " : "",
                  file.name != nullptr ? file.name : "");
    Error(readerClass, kErrorOutOfRange, detail);
    return false;
}
