// The BMP reader over arbitrary bytes, from a memory block and from a disk file with a small
// buffer: open (every header variant, run-length and bit-field pixels), then draw into 8-bit
// and same-depth targets at places and clips the input chooses, with transparency and remap
// as it chooses. Nothing may be written outside the clip, and an open image opens again.
#include <cstddef>
#include <cstdint>

#include "core/bitmap.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/target_checks.h"
#include "images/bmp.h"

namespace {

using fuzz::Check;
using fuzz::CheckOutside;
using fuzz::Fill;

void Play(mImageBMP& image, fuzz::Mixer& mix) {
    if (!image.Open()) {
        return;
    }
    mBitmap stage(40, fuzz::ChosenStageHeight(mix), 8);
    image.SetTarget(&stage);
    const uint32_t switches = mix.Next();
    if (switches & 1) {
        image.SetTransparentColour(static_cast<int32_t>(switches >> 8 & 255));
    }
    image.SetRemap(switches & 2);
    Check(!image.VariantText().empty());
    // Deep colours build a 4096-entry colour cube on every Draw: fewer draws keep runs fast.
    const bool deep = int64_t{image.frameInfo.bitsPerPixel} * image.frameInfo.planes > 8;
    const int steps = deep ? 1 : 6;
    for (int step = 0; step < steps; ++step) {
        const uint32_t r = mix.Next();
        const Rect clip = fuzz::ClipFrom(r);
        Fill(stage);
        image.SeekFrame(0, 0);
        fuzz::DrawChosen(image, r, &clip);
        Check(image.workBuffer == nullptr);
        CheckOutside(stage, clip);
    }
    // A target of the picture's own depth, where the reader copies rows as they are.
    const int32_t bits = image.frameInfo.bitsPerPixel;
    if (bits == 1 || bits == 4 || bits == 16 || bits == 24) {
        mBitmap sameDepth(23, 9, bits);
        image.SetTarget(&sameDepth);
        image.Draw(static_cast<int32_t>(mix.Next() % 16) - 8, -2, nullptr);
        image.SetTarget(nullptr);  // before the bitmap goes
    }
    image.SetTarget(nullptr);
    if (!deep && (mix.Next() & 1)) {
        delete image.CreateFrameBitmap(false);
    }
    // Again, from wherever the file now is: the bitmap's own start is read once more.
    Check(image.Open());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::PlayFromMemoryAndFile<mImageBMP>("bmp", data, size, Play);
    return 0;
}
