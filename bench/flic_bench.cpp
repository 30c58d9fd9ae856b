// FLIC decoding: frames per second played forward through the ring frame and round again,
// as the screen saver plays, on the large sprite (130 x 130, line-delta frames) and on a
// 320 x 200 sample from the corpus. Each is decoded alone and decoded plus drawn with
// transparency into a stage.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/bitmap.h"
#include "images/flic.h"
#include "platform/headless/headless.h"

namespace {

// Returns an empty vector when the resource is missing, which PlayLoop turns into a skipped
// benchmark.
std::vector<uint8_t> LargeSprite() {
    platform::ResourceBytes bytes{};
    if (!platform::FindResourceById(platform::ProgramModule(), 116, "FLIC", &bytes)) {
        return {};
    }
    // The copy is made while PlayLoop's argument is evaluated, so before its headless::Reset.
    return std::vector<uint8_t>(bytes.data, bytes.data + bytes.size);
}

std::vector<uint8_t> CorpusSample() {
    // The sample is found relative to this source file as the compiler was given its path, so the
    // source tree must still be there at run time.
    std::string path = __FILE__;
    path = path.substr(0, path.find_last_of('/')) + "/../tests/corpus/flic/pillow/2422.flc";
    std::vector<uint8_t> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) {
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        std::fclose(f);
    }
    return bytes;
}

void PlayLoop(benchmark::State& state, const std::vector<uint8_t>& bytes, bool draw) {
    headless::Reset();
    if (bytes.empty()) {
        state.SkipWithError("animation not found");
        return;
    }
    mBitmap stage(640, 480, 8);
    {
        mImageFlic image;
        // The caller's vector lives until PlayLoop returns, so this pointer stays valid for the
        // image's whole life.
        image.OpenMemory(bytes.data(), static_cast<int32_t>(bytes.size()));
        if (!image.Open()) {
            state.SkipWithError("animation does not open");
            return;
        }
        image.SetTarget(&stage);
        image.SetTransparent(true);
        const int32_t frames = image.imageInfo.frameCount;
        // Runs from 1 to frames, where frames stands for the step back round to 0. With 3 frames
        // the seeks go 1, 2, 0, 1, 2, 0; with one frame every seek is to 0.
        int32_t next = 1;
        for (auto _ : state) {
            image.SeekFrame(next < frames ? next : 0, 0);
            if (draw) {
                image.Draw(100, 100, nullptr);
            }
            next = next < frames ? next + 1 : 1;
            benchmark::DoNotOptimize(image.lastDecoded);
        }
        // Each iteration seeks one frame, so the iteration count is the frame count; kIsRate
        // divides it by the measured time, 1000 iterations in 0.5 s giving 2000.
        state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
        // Detaches the image while the stage still exists; the image is destroyed at the end of
        // this block.
        image.SetTarget(nullptr);
    }
}

// The bytes are loaded before the timed loop starts, so fetching them is not measured.
void BM_LargeSpriteDecode(benchmark::State& state) {
    PlayLoop(state, LargeSprite(), false);
}
void BM_LargeSpriteDecodeDraw(benchmark::State& state) {
    PlayLoop(state, LargeSprite(), true);
}
void BM_Corpus2422Decode(benchmark::State& state) {
    PlayLoop(state, CorpusSample(), false);
}
void BM_Corpus2422DecodeDraw(benchmark::State& state) {
    PlayLoop(state, CorpusSample(), true);
}

BENCHMARK(BM_LargeSpriteDecode);
BENCHMARK(BM_LargeSpriteDecodeDraw);
BENCHMARK(BM_Corpus2422Decode);
BENCHMARK(BM_Corpus2422DecodeDraw);

}  // namespace
