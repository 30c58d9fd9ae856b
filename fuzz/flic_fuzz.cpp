// The FLIC reader over arbitrary bytes, from a memory block and from a disk file with a small
// buffer: open, play forward through the loop, then seek and draw as the input chooses.
#include <cstddef>
#include <cstdint>

#include "core/bitmap.h"
#include "core/bounded_reader.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/target_checks.h"
#include "images/flic.h"

namespace {

using fuzz::Check;

void Play(mImageFlic& image, fuzz::Mixer& mix) {
    if (!image.Open()) {
        return;
    }
    mBitmap stage(40, fuzz::ChosenStageHeight(mix), 8);
    fuzz::AttachStage(image, stage, mix);
    const int32_t frames = image.imageInfo.frameCount;
    // Through the last frame and into the ring frame.
    fuzz::PlayThroughLoop(image, mix, [] {});
    for (int step = 0; step < 16; ++step) {
        const uint32_t r = mix.Next();
        fuzz::SeekChosen(image, r);
        const Rect clip = fuzz::ClipFrom(r);
        fuzz::DrawChosen(image, r, (r & 8) ? &clip : nullptr);
        const FrameInfo& info = image.frameInfo;
        Check(image.lastDecoded >= -1 && image.lastDecoded < (frames > 0 ? frames : 1));
        Check(info.changedRect.left >= 0 && info.changedRect.right <= info.width);
        Check(info.changedRect.top >= 0 && info.changedRect.bottom <= info.height);
    }
    if (mix.Next() & 1) {
        delete image.CreateFrameBitmap(false);
    }
    image.SetTarget(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Frames of many megapixels only make each run slow; the size cap has its own unit test.
    if (size >= 12 && uint32_t{LoadLE16(data + 8)} * LoadLE16(data + 10) > (1u << 20)) {
        return 0;
    }
    fuzz::PlayFromMemoryAndFile<mImageFlic>("flic", data, size, Play);
    return 0;
}
