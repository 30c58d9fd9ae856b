/*
 * Turns rows of a decoded picture into 8-bit colour indices and puts them at the right place in a
 * target. A Draw first asks PlacePicture for the visible columns and rows, then has a
 * PictureScratch build the colour cube and a row buffer. ConvertRow reads that cube through the
 * image's workBuffer, so for deep pixels BuildColorCube has to run first and the scratch has to
 * outlive the last row. An IndexWriter then stores the indices, applying transparency and remap.
 * CopyPackedPixels is the separate path for pixels below 8 bits that keep their format.
 */
#include "images/picture_rows.h"

#include <algorithm>

namespace {

// One entry for each combination of three four-bit levels: 16 * 16 * 16.
constexpr int32_t kCubeEntries = 4096;

// Keeps the top four bits of each component, red highest: 0xFF, 0x80, 0x10 gives 0xF81.
// BuildColorCube takes an index apart in the same layout, so the two must change together.
int CubeIndex(uint32_t red, uint32_t green, uint32_t blue) {
    return static_cast<int>((red >> 4) << 8 | (green >> 4) << 4 | (blue >> 4));
}

}  // namespace

bool FindVisibleArea(const BitmapFormat& target, int32_t x, int32_t y, const Rect* clip,
                     int32_t width, int32_t height, VisibleArea* out) {
    // Works in 64 bits so that subtracting a far-off position cannot overflow. A picture 100 wide
    // at x = -30 in a target 50 wide gives c0 = 0 + 30 and c1 = min(50 + 30, 100), columns 30 to
    // 79.
    int64_t left = 0;
    int64_t top = 0;
    int64_t right = target.width;
    int64_t bottom = target.height;
    if (clip != nullptr) {
        left = std::max<int64_t>(clip->left, 0);
        top = std::max<int64_t>(clip->top, 0);
        right = std::min<int64_t>(clip->right, target.width);
        bottom = std::min<int64_t>(clip->bottom, target.height);
    }
    out->c0 = std::max<int64_t>(left - x, 0);
    out->c1 = std::min<int64_t>(right - x, width);
    out->r0 = std::max<int64_t>(top - y, 0);
    out->r1 = std::min<int64_t>(bottom - y, height);
    return out->c0 < out->c1 && out->r0 < out->r1;
}

int PlacePicture(mImage& image, ClassId readerClass, int32_t x, int32_t y, const Rect* clip,
                 VisibleArea* out) {
    if (image.target == nullptr) {
        image.Error(readerClass, kErrorBitmap);
        return -1;
    }
    const BitmapFormat& to = image.target->format;
    // A target without pixels is no error: it answers 0, like a picture wholly outside the clip.
    if (to.topRow == nullptr ||
        !FindVisibleArea(to, x, y, clip, image.imageInfo.width, image.imageInfo.height, out)) {
        return 0;
    }
    return 1;
}

bool ConvertsToIndices(int32_t bits, int32_t planes) {
    switch (bits) {
        case 1:
            return planes >= 1 && planes <= 4;
        case 4:
        case 16:
        case 24:
            return planes == 1;
        case 8:
            // Any plane count passes here: ConvertRow takes three planes as red, green and blue,
            // and with any other count copies the first plane as indices.
            return true;
        default:
            return false;
    }
}

int32_t ConvertRow(const mImage& image, const uint8_t* source, uint8_t* destination, int32_t count,
                   int32_t planeStride, int32_t firstPixel) {
    const int32_t bits = image.frameInfo.bitsPerPixel;
    const int32_t planes = image.frameInfo.planes;
    const auto* cube = static_cast<const uint8_t*>(image.workBuffer);
    if (!ConvertsToIndices(bits, planes) || count <= 0) {
        return 0;
    }
    if (bits == 1) {
        for (int32_t i = 0; i < count; ++i) {
            const int32_t p = firstPixel + i;
            // The leftmost pixel sits in the top bit: pixel 10 is in byte 1 at shift 5.
            const int shift = 7 - (p & 7);
            uint8_t value = 0;
            for (int32_t k = 0; k < planes; ++k) {
                const uint8_t byte = source[static_cast<int64_t>(k) * planeStride + (p >> 3)];
                // Plane k supplies bit k of the index, so plane bits 1, 0, 1, 0 from the first
                // plane on make index 5.
                value = static_cast<uint8_t>(value | ((byte >> shift) & 1) << k);
            }
            destination[i] = value;
        }
        return count;
    }
    if (bits == 4) {
        for (int32_t i = 0; i < count; ++i) {
            const int32_t p = firstPixel + i;
            const uint8_t byte = source[p >> 1];
            // The even pixel of a pair is the high half of the byte.
            destination[i] = static_cast<uint8_t>((p & 1) ? byte & 0x0F : byte >> 4);
        }
        return count;
    }
    if (bits == 8 && planes != 3) {
        std::copy(source, source + count, destination);
        return count;
    }
    // Deep pixels need the cube.
    if (cube == nullptr) {
        return 0;
    }
    if (bits == 8) {
        const uint8_t* red = source;
        const uint8_t* green = source + planeStride;
        const uint8_t* blue = source + 2 * static_cast<int64_t>(planeStride);
        for (int32_t i = 0; i < count; ++i) {
            destination[i] = cube[CubeIndex(red[i], green[i], blue[i])];
        }
    } else if (bits == 16) {
        for (int32_t i = 0; i < count; ++i) {
            // The pixel is stored low byte first, with five bits per component and red on top:
            // 0x7C00, full red, yields 15, 0, 0 and cube entry 0xF00.
            const uint32_t word = source[2 * i] | source[2 * i + 1] << 8;
            // The top four of each five-bit field.
            const uint32_t red = (word >> 11) & 15;
            const uint32_t green = (word >> 6) & 15;
            const uint32_t blue = (word >> 1) & 15;
            destination[i] = cube[red << 8 | green << 4 | blue];
        }
    } else {
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t* p = source + 3 * static_cast<int64_t>(i);
            // The three bytes are stored blue first, so they are handed over in reverse.
            destination[i] = cube[CubeIndex(p[2], p[1], p[0])];
        }
    }
    return count;
}

void CopyPackedPixels(const uint8_t* source, int64_t sourcePixel, uint8_t* destination,
                      int64_t targetPixel, int64_t count, int32_t bits) {
    // The arithmetic needs a depth that divides 8 evenly. At 4 bits, pixel 3 lies in byte 1 at
    // shift 0, pixel 2 in the same byte at shift 4.
    const int perByte = 8 / bits;
    const uint32_t mask = (1u << bits) - 1;
    for (int64_t i = 0; i < count; ++i) {
        const int64_t s = sourcePixel + i;
        const int64_t t = targetPixel + i;
        const int sourceShift = static_cast<int>(8 - bits * (s % perByte + 1));
        const int targetShift = static_cast<int>(8 - bits * (t % perByte + 1));
        const uint32_t value = (source[s / perByte] >> sourceShift) & mask;
        uint8_t& out = destination[t / perByte];
        // Clears only this pixel's bits before setting them, so neighbours sharing the byte at
        // either end of the run survive.
        out = static_cast<uint8_t>((out & ~(mask << targetShift)) | value << targetShift);
    }
}

// Copies the switches and the colour table once, so a later change to the image's settings, its
// palette or the target needs a new writer.
IndexWriter::IndexWriter(const mImage& image) {
    const FrameInfo& info = image.frameInfo;
    keyed_ = info.transparent != 0;
    key_ = static_cast<uint8_t>(info.transparentIndex);
    // Deep pixels already find the target's colours through the cube.
    remapped_ = info.remap != 0 && info.palette != nullptr && image.target != nullptr &&
                int64_t{info.bitsPerPixel} * info.planes <= 8;
    // Reads 256 palette entries whatever the picture's depth, so the palette must hold that many.
    for (int32_t i = 0; remapped_ && i < 256; ++i) {
        table_[i] = static_cast<uint8_t>(image.target->NearestColor(info.palette[i]));
    }
}

void IndexWriter::Put(const uint8_t* indices, uint8_t* destination, int32_t count) const {
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t index = indices[i];
        // The key is compared before the remap, since it names an index of the picture and not a
        // colour of the target.
        if (!keyed_ || index != key_) {
            destination[i] = remapped_ ? table_[index] : index;
        }
    }
}

PictureScratch::~PictureScratch() {
    // The image must not keep a pointer into the cube once its block is released.
    if (cube_ != nullptr) {
        image_.workBuffer = nullptr;
    }
    ReleaseBlock(cube_);
    ReleaseBlock(row_);
}

// A true answer means only that memory did not fail: with no target, or with formats that need no
// cube, workBuffer stays null.
bool PictureScratch::BuildColorCube() {
    ReleaseBlock(cube_);
    image_.workBuffer = nullptr;
    const int64_t imageBits = int64_t{image_.frameInfo.bitsPerPixel} * image_.frameInfo.planes;
    if (image_.target == nullptr) {
        return true;
    }
    const BitmapFormat& to = image_.target->format;
    const int64_t targetBits = int64_t{to.bitsPerPixel} * to.planes;
    if (imageBits <= 8 || targetBits > 8) {
        return true;
    }
    cube_ = platform::AllocateBlock(kCubeEntries);
    auto* cube = cube_ != nullptr ? static_cast<uint8_t*>(platform::LockBlock(cube_)) : nullptr;
    if (cube == nullptr) {
        ReleaseBlock(cube_);
        return false;
    }
    for (int32_t i = 0; i < kCubeEntries; ++i) {
        ColorEntry color{};
        // Each entry stands for the darkest colour of its cell: index 0xF81 asks the target for
        // 240, 128, 16.
        color.red = static_cast<uint8_t>(((i >> 8) & 15) * 16);
        color.green = static_cast<uint8_t>(((i >> 4) & 15) * 16);
        color.blue = static_cast<uint8_t>((i & 15) * 16);
        cube[i] = static_cast<uint8_t>(image_.target->NearestColor(color));
    }
    image_.workBuffer = cube;
    return true;
}

// Another call releases the previous row, so only the latest pointer may be used.
uint8_t* PictureScratch::RowBuffer(int64_t bytes) {
    ReleaseBlock(row_);
    if (bytes <= 0 || static_cast<uint64_t>(bytes) > SIZE_MAX / 2) {
        bytes = 1;
    }
    row_ = platform::AllocateBlock(static_cast<size_t>(bytes));
    auto* row = row_ != nullptr ? static_cast<uint8_t*>(platform::LockBlock(row_)) : nullptr;
    if (row == nullptr) {
        ReleaseBlock(row_);
    }
    return row;
}
