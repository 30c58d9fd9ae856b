// The PCX and DCX readers over arbitrary bytes, from a memory block and from a disk file with
// a small buffer: open, select pages, and draw into 8-bit and same-depth targets at places and
// clips the input chooses. Nothing may be written outside the clip.
#include <cstddef>
#include <cstdint>

#include "core/bitmap.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/target_checks.h"
#include "images/dcx.h"
#include "images/pcx.h"

namespace {

using fuzz::Check;
using fuzz::CheckOutside;
using fuzz::Fill;

// Line buffers of many megabytes only make each run slow; their size is bounded by the
// header's 8-bit plane count times its 16-bit bytes per line.
bool Slow(mImagePCX& image) {
    return image.lineBytes > (1 << 16);
}

void Play(mImagePCX& image, fuzz::Mixer& mix, bool pages) {
    if (!image.Open() || Slow(image)) {
        return;
    }
    mBitmap stage(40, fuzz::ChosenStageHeight(mix), 8);
    image.SetTarget(&stage);
    // Deep colours build a 4096-entry colour cube on every Draw: fewer draws keep runs fast.
    const bool deep = int64_t{image.frameInfo.bitsPerPixel} * image.frameInfo.planes > 8;
    const int steps = deep ? 1 : 6;
    for (int step = 0; step < steps; ++step) {
        const uint32_t r = mix.Next();
        if (pages) {
            const int32_t page =
                image.SeekFrame(static_cast<int32_t>(r >> 4 & 7) - 2, static_cast<int32_t>(r % 3));
            Check(page >= 0 && page < image.imageInfo.frameCount);
            if (Slow(image)) {
                break;
            }
        } else {
            Check(image.SeekFrame(static_cast<int32_t>(r), 0) == 0);
        }
        const Rect clip = fuzz::ClipFrom(r);
        Fill(stage);
        fuzz::DrawChosen(image, r, &clip);
        Check(image.workBuffer == nullptr);
        Check(image.ReadOffset() >= 0 && image.ReadOffset() <= image.file.size);
        CheckOutside(stage, clip);
    }
    const int32_t bits = image.frameInfo.bitsPerPixel;
    if (image.frameInfo.planes == 1 && (bits == 1 || bits == 2 || bits == 4) && !Slow(image)) {
        mBitmap packed(23, 9, bits);
        image.SetTarget(&packed);
        image.Draw(static_cast<int32_t>(mix.Next() % 16) - 8, -2, nullptr);
        image.SetTarget(nullptr);  // before the bitmap goes
    }
    image.SetTarget(nullptr);
}

template <typename Reader>
void Run(const uint8_t* data, size_t size, bool pages) {
    const auto play = [pages](mImagePCX& image, fuzz::Mixer& mix) { Play(image, mix, pages); };
    fuzz::PlayFromMemoryAndFile<Reader>(pages ? "dcx" : "pcx", data, size, play);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Run<mImagePCX>(data, size, false);
    // Inputs that start like a DCX header also go through the page reader.
    if (size >= 4 && data[0] == 0xB1 && data[1] == 0x68 && data[2] == 0xDE && data[3] == 0x3A) {
        Run<mImageDCX>(data, size, true);
    }
    return 0;
}
