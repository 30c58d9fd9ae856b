// The blitters and FillRects on the sprite sizes (130 x 130, 70 x 70) and a full 1920 x 1080
// stage, each beside memcpy of the same rows. The transparent blitters draw a sprite as the
// saver's are: a filled disc on a key-coloured background.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>

#include "core/bitmap.h"
#include "core/blit_kernels.h"
#include "platform/headless/headless.h"

namespace {

constexpr uint8_t kKey = 0;

struct Scene {
    std::unique_ptr<mBitmap> source;
    std::unique_ptr<mBitmap> target;
    Rect rect;
};

uint8_t& PixelAt(mBitmap& bitmap, int x, int y) {
    return bitmap.format.topRow[static_cast<ptrdiff_t>(y) * bitmap.format.rowStep + x];
}

// A w x h source holding a disc of opaque pixels on the key, and a stage-sized target whose
// colours are the source's in reverse (so remapping translates every index).
Scene MakeScene(int w, int h) {
    headless::Reset();
    Scene scene;
    scene.source = std::make_unique<mBitmap>(w, h, 8);
    scene.target = std::make_unique<mBitmap>(1920, 1080, 8);
    ColorEntry reversed[256];
    for (int i = 0; i < 256; ++i) {
        reversed[i] = scene.target->format.colorTable[255 - i];
    }
    scene.source->SetColorTable(reversed, 0, 256);
    scene.source->SetTransparentColour(kKey);

    std::mt19937 random(7);
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    const double radius = std::min(w, h) / 2.0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double dx = x - cx, dy = y - cy;
            const bool inside = dx * dx + dy * dy <= radius * radius;
            PixelAt(*scene.source, x, y) = inside ? static_cast<uint8_t>(1 + random() % 255) : kKey;
        }
    }
    // An odd target column, as sprites land anywhere.
    const int left = w < 1920 ? 101 : 0;
    const int top = h < 1080 ? 53 : 0;
    scene.rect = Rect{left, top, left + w, top + h};
    return scene;
}

const char* KernelLabel(BlitKernelSet set) {
    if (!UsingWideBlitKernels()) {
        return "portable kernels";
    }
    return set == BlitKernelSet::Best ? "best kernels" : "sse2 kernels";
}

void Count(benchmark::State& state, int w, int h) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w * h);
}

template <void (mBitmap::*Blit)(mBitmap*, const Rect&, int32_t, int32_t),
          BlitKernelSet kKernels = BlitKernelSet::Best>
void BM_Blit(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    Scene scene = MakeScene(w, h);
    SelectBlitKernels(kKernels);
    state.SetLabel(KernelLabel(kKernels));
    for (auto _ : state) {
        ((*scene.source).*Blit)(scene.target.get(), scene.rect, 0, 0);
        benchmark::ClobberMemory();
    }
    SelectBlitKernels(BlitKernelSet::Best);
    Count(state, w, h);
}

void BM_Memcpy(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    Scene scene = MakeScene(w, h);
    for (auto _ : state) {
        for (int y = 0; y < h; ++y) {
            std::memcpy(&PixelAt(*scene.target, scene.rect.left, scene.rect.top + y),
                        &PixelAt(*scene.source, 0, y), static_cast<size_t>(w));
        }
        benchmark::ClobberMemory();
    }
    Count(state, w, h);
}

template <BlitKernelSet kKernels = BlitKernelSet::Best>
void BM_FillRects(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    Scene scene = MakeScene(w, h);
    SelectBlitKernels(kKernels);
    state.SetLabel(KernelLabel(kKernels));
    for (auto _ : state) {
        scene.target->FillRects(0x2A, &scene.rect, 1);
        benchmark::ClobberMemory();
    }
    SelectBlitKernels(BlitKernelSet::Best);
    Count(state, w, h);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({130, 130})->Args({70, 70})->Args({1920, 1080});
}

BENCHMARK(BM_Memcpy)->Apply(Sizes);
BENCHMARK(BM_Blit<&mBitmap::BlitOpaque>)->Name("BM_BlitOpaque")->Apply(Sizes);
BENCHMARK(BM_Blit<&mBitmap::BlitTransparent>)->Name("BM_BlitTransparent")->Apply(Sizes);
BENCHMARK(BM_Blit<&mBitmap::BlitRemapped>)->Name("BM_BlitRemapped")->Apply(Sizes);
BENCHMARK(BM_Blit<&mBitmap::BlitRemappedTransparent>)
    ->Name("BM_BlitRemappedTransparent")
    ->Apply(Sizes);
BENCHMARK(BM_FillRects<>)->Name("BM_FillRects")->Apply(Sizes);

// The kernels of a processor with SSE2 but not AVX2 (any i686 PC the saver meets).
constexpr BlitKernelSet kSse2 = BlitKernelSet::Sse2;
BENCHMARK(BM_Blit<&mBitmap::BlitTransparent, kSse2>)->Name("BM_BlitTransparentSse2")->Apply(Sizes);
BENCHMARK(BM_FillRects<kSse2>)->Name("BM_FillRectsSse2")->Apply(Sizes);

// The kernels processors without any vector set run.
constexpr BlitKernelSet kPortable = BlitKernelSet::Portable;
BENCHMARK(BM_Blit<&mBitmap::BlitTransparent, kPortable>)
    ->Name("BM_BlitTransparentPortable")
    ->Apply(Sizes);
BENCHMARK(BM_Blit<&mBitmap::BlitRemapped, kPortable>)
    ->Name("BM_BlitRemappedPortable")
    ->Apply(Sizes);
BENCHMARK(BM_Blit<&mBitmap::BlitRemappedTransparent, kPortable>)
    ->Name("BM_BlitRemappedTransparentPortable")
    ->Apply(Sizes);

}  // namespace
