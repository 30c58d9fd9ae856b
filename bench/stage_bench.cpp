// The director under the saver's full-screen load: a 1920 x 1080 stage with 30 moving image
// sprites (10 of the 130 x 130 animation, 20 of the 70 x 70 one, each kind sharing one
// image). One step moves every sprite and runs the director's phases; the palette case
// changes the stage palette, which composes nothing (no index changes) and presents the whole
// stage again on a true-colour display.
//
// Compose (the framework's work) and present are reported apart. The present is the native
// display's write into the window's framebuffer, all of it but the host's put
// (bench/present_bench.cpp measures the two together as the saver runs them).
#include <benchmark/benchmark.h>

#include "bench/stage_fixture.h"

namespace {

// The director's phases with compose and present timed apart, in microseconds.
class TimedStage : public stage_bench::StageScene {
  public:
    void RunTimedPhases() {
        const stage_bench::PhaseTimes times = RunPhases();
        composedPixels += times.pixels;
        composeSeconds += times.compose;
        presentSeconds += times.present;
    }

    // Per iteration: compose and present time, and the pixels composed.
    void Report(benchmark::State& state) const {
        const double n = static_cast<double>(state.iterations());
        state.counters["compose_us"] = 1e6 * composeSeconds / n;
        state.counters["present_us"] = 1e6 * presentSeconds / n;
        state.counters["composed_px"] = static_cast<double>(composedPixels) / n;
    }

  private:
    double composeSeconds = 0;
    double presentSeconds = 0;
    int64_t composedPixels = 0;
};

void BM_StageStep(benchmark::State& state) {
    TimedStage scene;
    if (!scene.Build()) {
        state.SkipWithError("no stage or no sprite animations");
        return;
    }
    for (auto _ : state) {
        scene.Move();
        scene.RunTimedPhases();
    }
    scene.Report(state);
}
BENCHMARK(BM_StageStep)->Unit(benchmark::kMicrosecond);

// A palette change alone: compose_us and composed_px stay 0, the present is the whole stage.
void BM_StagePaletteStep(benchmark::State& state) {
    TimedStage scene;
    if (!scene.Build()) {
        state.SkipWithError("no stage or no sprite animations");
        return;
    }
    ColorEntry tables[2][256];
    const ColorEntry* current = scene.director->GetColorTable();
    for (int i = 0; i < 256; ++i) {
        tables[0][i] = current[i];
        tables[1][i] = ColorEntry{current[i].green, current[i].red, current[i].blue, 0};
    }
    int which = 1;
    for (auto _ : state) {
        scene.director->SetPaletteEntries(tables[which], 0, 256);
        which ^= 1;
        scene.RunTimedPhases();
    }
    scene.Report(state);
}
BENCHMARK(BM_StagePaletteStep)->Unit(benchmark::kMicrosecond);

}  // namespace
