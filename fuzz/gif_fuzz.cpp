// The GIF reader over arbitrary bytes, from a memory block and from a disk file with a small
// buffer: open, play forward as the screen saver does, then seek (backwards too) and draw with
// transparency and remap as the input chooses. Nothing may be written outside the clip.
#include <cstddef>
#include <cstdint>

#include "core/bitmap.h"
#include "core/bounded_reader.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/target_checks.h"
#include "images/gif.h"

namespace {

using fuzz::Check;
using fuzz::CheckOutside;
using fuzz::Fill;

void CheckFrameInfo(const mImageGIF& image) {
    const FrameInfo& info = image.frameInfo;
    const int32_t frames = image.imageInfo.frameCount;
    Check(image.lastDecoded >= -1 && image.lastDecoded < frames);
    Check(info.changedRect.left >= 0 && info.changedRect.right <= info.width);
    Check(info.changedRect.top >= 0 && info.changedRect.bottom <= info.height);
    Check(image.transparentSlot >= -1 && image.transparentSlot < 256);
    Check(info.delay >= 10);
    Check(info.palette == image.frameBitmap->format.colorTable);
}

void Play(mImageGIF& image, fuzz::Mixer& mix) {
    if (!image.Open()) {
        return;
    }
    mBitmap stage(40, fuzz::ChosenStageHeight(mix), 8);
    fuzz::AttachStage(image, stage, mix);
    fuzz::PlayThroughLoop(image, mix, [&image] { CheckFrameInfo(image); });
    for (int step = 0; step < 12; ++step) {
        const uint32_t r = mix.Next();
        fuzz::SeekChosen(image, r);
        const Rect clip = fuzz::ClipFrom(r);
        Fill(stage);
        fuzz::DrawChosen(image, r, &clip);
        CheckOutside(stage, clip);
        CheckFrameInfo(image);
    }
    if (mix.Next() & 1) {
        delete image.CreateFrameBitmap(false);
    }
    image.SetTarget(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Screens of many megapixels only make each run slow; the size cap has its own unit test.
    if (size >= 10 && uint32_t{LoadLE16(data + 6)} * LoadLE16(data + 8) > (1u << 20)) {
        return 0;
    }
    fuzz::PlayFromMemoryAndFile<mImageGIF>("gif", data, size, Play);
    return 0;
}
