// Shared by the harnesses: what a finding is (a trap the fuzzer reports), and the check that
// a draw wrote nothing outside its clip.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/bitmap.h"
#include "fuzz/fuzz_input.h"

namespace fuzz {

inline void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// The height of the 40 x 30 8-bit stage: negative (stored top-down) as the input chooses.
inline int32_t ChosenStageHeight(Mixer& mix) {
    return (mix.Next() & 1) ? -30 : 30;
}

// Attaches the stage to a movie reader, with transparency and remap as the input chooses.
template <typename Movie>
void AttachStage(Movie& image, mBitmap& stage, Mixer& mix) {
    image.SetTarget(&stage);
    image.SetTransparent(mix.Next() & 1);
    image.SetRemap((mix.Next() & 3) == 0);
    image.MatchPalette();
}

// Plays forward through the last frame and round to the first again, as the screen saver
// plays an animation, drawing each frame at a place the input chooses; afterDraw runs after
// every draw.
template <typename Movie, typename AfterDraw>
void PlayThroughLoop(Movie& image, Mixer& mix, AfterDraw afterDraw) {
    const int32_t frames = image.imageInfo.frameCount;
    for (int32_t k = 1; k <= frames && k < 24; ++k) {
        image.SeekFrame(k < frames ? k : 0, 0);
        image.Draw(static_cast<int32_t>(mix.Next() % 64) - 20, -3, nullptr);
        afterDraw();
    }
}

// A seek chosen by one random word: any mode, frames from a few before the first to far
// past the last.
template <typename Movie>
void SeekChosen(Movie& image, uint32_t r) {
    image.SeekFrame(static_cast<int32_t>((r >> 4) % 40) - 4, static_cast<int32_t>(r % 3));
}

// A clip chosen by one random word, reaching past every edge of the small targets.
inline Rect ClipFrom(uint32_t r) {
    return Rect{static_cast<int32_t>(r >> 8 & 31) - 8, static_cast<int32_t>(r >> 13 & 31) - 8,
                static_cast<int32_t>(r >> 18 & 63), static_cast<int32_t>(r >> 24 & 63)};
}

// Draws at a place chosen by the same word, from well off the top left to past the clip.
template <typename Image>
void DrawChosen(Image& image, uint32_t r, const Rect* clip) {
    image.Draw(static_cast<int32_t>(r >> 3 & 63) - 30, static_cast<int32_t>(r >> 9 & 63) - 30,
               clip);
}

// The value every target pixel starts with, so a stray write shows.
constexpr uint8_t kUntouched = 0xA5;

inline void Fill(mBitmap& bitmap) {
    const BitmapFormat& f = bitmap.format;
    for (int32_t y = 0; y < f.height; ++y) {
        uint8_t* row = f.topRow + static_cast<ptrdiff_t>(y) * f.rowStep;
        for (int32_t x = 0; x < f.stride; ++x) {
            row[x] = kUntouched;
        }
    }
}

// Pixels of an 8-bit target outside the clip keep their value.
inline void CheckOutside(const mBitmap& bitmap, const Rect& clip) {
    const BitmapFormat& f = bitmap.format;
    for (int32_t y = 0; y < f.height; ++y) {
        const uint8_t* row = f.topRow + static_cast<ptrdiff_t>(y) * f.rowStep;
        for (int32_t x = 0; x < f.width; ++x) {
            const bool inside =
                x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
            Check(inside || row[x] == kUntouched);
        }
    }
}

}  // namespace fuzz
