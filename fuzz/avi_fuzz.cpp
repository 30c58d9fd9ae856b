// The AVI reader over arbitrary bytes, from a disk file with a small buffer (sound played
// and fed as the frames pass) and from a memory block: open, play forward, then seek and draw
// as the input chooses. Frames of the own decoders' formats and of the codec library's (the
// seeds hold 16-bit MS Video 1 and 24-bit uncompressed movies) are decoded. Afterwards no
// decompressor, window or device may be left behind.
#include <cstddef>
#include <cstdint>

#include "core/bitmap.h"
#include "core/bounded_reader.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/target_checks.h"
#include "images/avi.h"
#include "platform/headless/headless.h"

namespace {

using fuzz::Check;

void Play(mImageAVI& image, fuzz::Mixer& mix) {
    if (!image.Open()) {
        return;
    }
    mBitmap stage(40, fuzz::ChosenStageHeight(mix), 8);
    fuzz::AttachStage(image, stage, mix);
    if (mix.Next() & 1) {
        image.Play(0, 0);
    }
    const int32_t frames = image.imageInfo.frameCount;
    fuzz::PlayThroughLoop(image, mix, [&mix] {
        headless::AdvanceClock(mix.Next() % 50);
        headless::PumpMessages(1000);
    });
    for (int step = 0; step < 16; ++step) {
        const uint32_t r = mix.Next();
        if ((r & 31) == 0) {
            image.SelectTrack(static_cast<int>(r >> 5) % 3);
        }
        fuzz::SeekChosen(image, r);
        const Rect clip = fuzz::ClipFrom(r);
        image.SetAutoAdvance(r & 16);
        fuzz::DrawChosen(image, r, (r & 8) ? &clip : nullptr);
        Check(image.lastDecoded >= -1 && image.lastDecoded < (frames > 0 ? frames : 1));
        Check(image.frameInfo.currentFrame >= 0);
    }
    if (mix.Next() & 1) {
        delete image.CreateFrameBitmap(false);
    }
    image.Stop();
    image.SetTarget(nullptr);
}

// Pictures of many megapixels only make each run slow; the size limits have their own tests.
bool SmallPicture(const uint8_t* data, size_t size) {
    for (size_t i = 0; i + 48 <= size; ++i) {
        if (LoadLE32(data + i) == FourCC("avih")) {
            const uint64_t width = LoadLE32(data + i + 8 + 32);
            return width * LoadLE32(data + i + 8 + 36) <= (1u << 20);
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!SmallPicture(data, size)) {
        return 0;
    }
    headless::ClearReports();
    fuzz::PlayFromFile<mImageAVI>("avi", data, size, Play);
    fuzz::PlayFromMemory<mImageAVI>(data, size, Play);
    headless::PumpMessages(10000);
    Check(headless::DecompressorState().open == 0);
    Check(headless::WaveState().opened == 0);
    Check(headless::LiveWindows() == 0);
    headless::ClearReports();
    return 0;
}
