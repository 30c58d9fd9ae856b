// Transparent blits and fills against memcpy of the same bytes, for each kernel set, at the
// saver's large sprite size (130 x 130) onto a 1920 x 1080 stage. A plain program without the
// benchmark library, so the i686 build runs it under Wine as well:
//   orrelin_blit_timing [REPEATS]
// Prints, per kernel set, nanoseconds per call (the best of the repeats) and the ratio to
// memcpy.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/bitmap.h"
#include "core/blit_kernels.h"

namespace {

constexpr int kSprite = 130;
constexpr int kCalls = 2000;

uint8_t& PixelAt(mBitmap& bitmap, int x, int y) {
    return bitmap.format.topRow[static_cast<ptrdiff_t>(y) * bitmap.format.rowStep + x];
}

// A disc of picture colours on the transparent index 0, as the sprite frames are.
void DrawSprite(mBitmap& sprite) {
    const int c = kSprite / 2;
    for (int y = 0; y < kSprite; ++y) {
        for (int x = 0; x < kSprite; ++x) {
            const bool inside = (x - c) * (x - c) + (y - c) * (y - c) < (c - 2) * (c - 2);
            PixelAt(sprite, x, y) = inside ? static_cast<uint8_t>(10 + (x * 7 + y) % 236) : 0;
        }
    }
}

template <typename Work>
double BestNanoseconds(int repeats, Work work) {
    double best = 1e30;
    for (int r = 0; r < repeats; ++r) {
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 0; i < kCalls; ++i) {
            work(i);
        }
        const auto end = std::chrono::steady_clock::now();
        best =
            std::min(best, std::chrono::duration<double, std::nano>(end - begin).count() / kCalls);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    mBitmap stage(1920, 1080, 8);
    mBitmap sprite(kSprite, kSprite, 8);
    DrawSprite(sprite);
    sprite.SetTransparentColour(0);
    // An odd column, as sprites land anywhere.
    auto place = [](int) { return Rect{101, 53, 101 + kSprite, 53 + kSprite}; };

    const double copy = BestNanoseconds(repeats, [&](int i) {
        const Rect r = place(i);
        for (int y = 0; y < kSprite; ++y) {
            std::memcpy(&PixelAt(stage, r.left, r.top + y), &PixelAt(sprite, 0, y), kSprite);
        }
    });
    std::printf("%-10s %-12s %10s %8s\n", "kernels", "operation", "ns/call", "/memcpy");
    std::printf("%-10s %-12s %10.0f %8.2f\n", "-", "memcpy", copy, 1.0);
    struct Set {
        const char* name;
        BlitKernelSet set;
    };
    const Set sets[] = {{"best", BlitKernelSet::Best},
                        {"sse2", BlitKernelSet::Sse2},
                        {"portable", BlitKernelSet::Portable}};
    for (const Set& s : sets) {
        SelectBlitKernels(s.set);
        const double blit = BestNanoseconds(
            repeats, [&](int i) { sprite.BlitTransparent(&stage, place(i), 0, 0); });
        const double fill = BestNanoseconds(repeats, [&](int i) {
            const Rect r = place(i);
            stage.FillRects(0, &r, 1);
        });
        std::printf("%-10s %-12s %10.0f %8.2f\n", s.name, "transparent", blit, blit / copy);
        std::printf("%-10s %-12s %10.0f %8.2f\n", s.name, "fill", fill, fill / copy);
    }
    SelectBlitKernels(BlitKernelSet::Best);
    return 0;
}
