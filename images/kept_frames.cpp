#include "images/kept_frames.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/bitmap.h"
#include "images/image.h"
#include "images/image_bitmap.h"

namespace {

// What a frame record takes over from the source's FrameInfo besides the pixels.
struct FrameTiming {
    uint32_t delay;
    int32_t offsetX;
    int32_t offsetY;
};

// The rows a sheet may have: a bitmap's limit on either side.
constexpr int64_t kMostSheetRows = 32768;

// The frames lie in a grid of `columns` columns, row after row: frame f's place in the sheet.
struct Grid {
    int32_t columns;
    int32_t width;  // of a frame
    int32_t height;
    Rect Place(int32_t f) const {
        const int32_t left = f % columns * width;
        const int32_t top = f / columns * height;
        return Rect{left, top, left + width, top + height};
    }
};

// Where frame b of the sheet differs from frame a: the smallest rectangle, in frame
// coordinates, holding every differing pixel; empty when they are equal.
Rect Difference(const BitmapFormat& sheet, const Grid& grid, int32_t a, int32_t b) {
    const Rect placeA = grid.Place(a);
    const Rect placeB = grid.Place(b);
    Rect found{grid.width, grid.height, 0, 0};
    for (int32_t y = 0; y < grid.height; ++y) {
        const uint8_t* rowA =
            sheet.topRow + static_cast<ptrdiff_t>(placeA.top + y) * sheet.rowStep + placeA.left;
        const uint8_t* rowB =
            sheet.topRow + static_cast<ptrdiff_t>(placeB.top + y) * sheet.rowStep + placeB.left;
        if (std::memcmp(rowA, rowB, static_cast<size_t>(grid.width)) == 0) {
            continue;
        }
        int32_t left = 0;
        while (left < grid.width && rowA[left] == rowB[left]) {
            ++left;
        }
        if (left == grid.width) {
            continue;
        }
        int32_t right = grid.width;
        while (rowA[right - 1] == rowB[right - 1]) {
            --right;
        }
        found = Rect{std::min(found.left, left), std::min(found.top, y),
                     std::max(found.right, right), y + 1};
    }
    return found;
}

// Draws the source's frames, up to count, each into its place of the sheet, in order; the
// sheet takes the first frame's colours and transparent index. Returns what each drawn frame
// brings besides its pixels. A reader that moves on by itself at each Draw (automatic advance)
// is not sought: a forward-only one then decodes each frame once, and a frame it cannot
// decode is tried (and reported) once.
std::vector<FrameTiming> DrawFrames(mImage& source, mBitmap& sheet, const Grid& grid,
                                    int32_t count) {
    source.SetTarget(&sheet);
    source.SetTransparent(false);
    source.SetRemap(false);
    source.SetAutoAdvance(true);
    std::vector<FrameTiming> drawn;
    for (int32_t f = 0; f < count; ++f) {
        if (source.frameInfo.currentFrame != f) {
            source.SeekFrame(f, 0);
        }
        // What the frame brings, read before Draw moves on to the next.
        const FrameInfo& info = source.frameInfo;
        if (f == 0) {
            if (info.palette != nullptr) {
                sheet.SetColorTable(info.palette, 0, 256);
            }
            sheet.SetTransparentColour(static_cast<uint32_t>(info.transparentIndex));
        }
        const FrameTiming timing{info.delay > 0 ? static_cast<uint32_t>(info.delay) : 0u,
                                 info.offsetX, info.offsetY};
        const Rect place = grid.Place(f);
        if (source.Draw(place.left, place.top, &place) != f) {
            break;
        }
        drawn.push_back(timing);
    }
    source.SetAutoAdvance(false);
    source.SetTarget(nullptr);
    return drawn;
}

}  // namespace

mImageBitmap* KeepFrames(mImage& source) {
    if (source.imageInfo.typeTag == 0) {
        source.Open();
    }
    const int32_t count = source.imageInfo.frameCount;
    const int32_t width = source.imageInfo.width;
    const int32_t height = source.imageInfo.height;
    if (count <= 0 || width <= 0 || height <= 0) {
        ReportFailure(kSeverityError, kClassImageBitmap, kErrorBadFrameHeader, "no frames to keep");
        return nullptr;
    }
    if (int64_t{width} * height * count > kMostFramePixels) {
        char detail[64];
        std::snprintf(detail, sizeof detail, "%d frames of %d x %d", count, width, height);
        ReportFailure(kSeverityError, kClassImageBitmap, kErrorOutOfRange, detail);
        return nullptr;
    }
    auto* sheet = new (std::nothrow) mBitmap();
    auto* kept = new (std::nothrow) mImageBitmap();
    if (sheet == nullptr || kept == nullptr) {
        ReportFailure(kSeverityError, kClassImageBitmap, kErrorOutOfMemory, nullptr);
        delete sheet;
        delete kept;
        return nullptr;
    }
    // One column where the bitmap's height allows it: each frame's rows then lie one after
    // another in memory, which keeps the sprites that draw different frames at every step
    // cheap to feed (a frame spread over rows of a wider sheet costs a partly used cache line
    // at each end of each row). Taller animations take as few columns as fit.
    const auto framesPerColumn =
        static_cast<int32_t>(std::max<int64_t>(1, kMostSheetRows / height));
    const int32_t columns = (count + framesPerColumn - 1) / framesPerColumn;
    const Grid grid{columns, width, height};
    const int32_t rows = (count + columns - 1) / columns;
    // Rows top-down; a bitmap without its storage has reported it.
    std::vector<FrameTiming> frames;
    if (sheet->Create(columns * width, -rows * height, 8) && sheet->format.colorTable != nullptr) {
        frames = DrawFrames(source, *sheet, grid, count);
    }
    const auto drawn = static_cast<int32_t>(frames.size());
    for (int32_t f = 0; f < drawn; ++f) {
        const Rect place = grid.Place(f);
        const Rect change = Difference(sheet->format, grid, (f + drawn - 1) % drawn, f);
        // A frame equal to the one before changes nothing; the set takes no empty rectangle,
        // so it counts as wholly changed, which only redraws more.
        const FrameTiming& t = frames[static_cast<size_t>(f)];
        if (!kept->AddFrame(sheet, &place, t.offsetX, t.offsetY, t.delay,
                            IsEmpty(change) ? nullptr : &change)) {
            break;
        }
    }
    if (kept->imageInfo.frameCount == 0) {
        delete kept;
        delete sheet;
        return nullptr;
    }
    return kept;
}
