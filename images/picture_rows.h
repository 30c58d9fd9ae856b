// What the single-picture readers (BMP, PCX, DCX) share when they draw: the visible part of a
// picture placed in a target, the colour cube through which deep-colour pixels find the
// target's palette, and the conversion of one stored row into 8-bit colour indices.
//
// Ownership: a PictureScratch owns the row buffer and the colour cube of one Draw; the cube
// lies in the image's workBuffer only while the scratch lives.
#pragma once

#include <cstdint>

#include "core/bitmap.h"
#include "core/file.h"
#include "images/image.h"
#include "platform/platform.h"

// The part of a width x height picture at (x, y) that a Draw touches: picture columns
// [c0, c1) and rows [r0, r1), counted from the picture's top-left corner.
struct VisibleArea {
    int64_t c0 = 0;
    int64_t c1 = 0;
    int64_t r0 = 0;
    int64_t r1 = 0;
};

// The clip rectangle (null: the whole target) cut to the target, then the picture's visible
// columns and rows. False when nothing of the picture is visible.
bool FindVisibleArea(const BitmapFormat& target, int32_t x, int32_t y, const Rect* clip,
                     int32_t width, int32_t height, VisibleArea* out);

// Where a Draw of the image's whole picture lands: -1 (reported under readerClass) without a
// target, 0 when the target has no pixels or nothing of the picture is visible, 1 with the
// visible part in *out.
int PlacePicture(mImage& image, ClassId readerClass, int32_t x, int32_t y, const Rect* clip,
                 VisibleArea* out);

// True when ConvertRow has a rule for this pixel format (anything else converts to nothing).
bool ConvertsToIndices(int32_t bitsPerPixel, int32_t planes);

// Writes count 8-bit colour indices to destination from the row at source, starting with the
// row's pixel firstPixel (a pixel inside the first source byte for depths below 8). Planes lie
// planeStride bytes apart. Deep pixels go through the colour cube in image.workBuffer (nothing
// is written for them without one). Returns the number of indices written: count or 0.
int32_t ConvertRow(const mImage& image, const uint8_t* source, uint8_t* destination, int32_t count,
                   int32_t planeStride, int32_t firstPixel = 0);

// Copies count pixels of a depth below 8 bits from pixel sourcePixel of source to pixel
// targetPixel of destination, leaving the other pixels of the destination bytes as they were.
void CopyPackedPixels(const uint8_t* source, int64_t sourcePixel, uint8_t* destination,
                      int64_t targetPixel, int64_t count, int32_t bits);

// How a picture's colour indices go into an 8-bit target row: with the image's transparency
// on, its transparent index leaves the target pixel as it was; with remap on, each index of
// a palette picture becomes the target's colour nearest to the image's palette entry.
class IndexWriter {
  public:
    explicit IndexWriter(const mImage& image);
    // True when Put is a plain copy, so indices may go straight into the target.
    bool Plain() const { return !keyed_ && !remapped_; }
    void Put(const uint8_t* indices, uint8_t* destination, int32_t count) const;

  private:
    bool keyed_ = false;
    uint8_t key_ = 0;
    bool remapped_ = false;
    uint8_t table_[256] = {};
};

class PictureScratch {
  public:
    explicit PictureScratch(mImage& image) : image_(image) {}
    ~PictureScratch();
    PictureScratch(const PictureScratch&) = delete;
    PictureScratch& operator=(const PictureScratch&) = delete;

    // The colour cube for the image and its current target: when the image's pixels carry
    // more than 8 bits and the target's at most 8, 4096 nearest colours of the target, indexed
    // by the top four bits of red, green and blue; otherwise none. False when memory fails.
    bool BuildColorCube();
    // A zero-filled buffer of at least bytes bytes for this Draw; null when memory fails.
    uint8_t* RowBuffer(int64_t bytes);

  private:
    mImage& image_;
    platform::MemoryBlock* cube_ = nullptr;
    platform::MemoryBlock* row_ = nullptr;
};
