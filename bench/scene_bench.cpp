// CPU per animation step of the saver's full-screen scene: 1920 x 1080, 10 large and 20 small
// sprites; with colours turning also at 3840 x 2160, where the scene runs at scale 2 (sprites
// of twice the size, steps twice as long), so the pair shows what a 4K screen costs. A step moves
// every sprite, lets the director tick, compose and present; with colour animation on, every sixth
// step also turns the hue, which recolours the stage without composing it. The present is the
// headless backend's test stand-in, so these figures are the scene's own work plus that copy:
// bench/stage_bench.cpp reports the two apart, and bench/wine_cpu.sh measures what the saver really
// spends under Wine.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/scene_fixture.h"

namespace {

// Starts the scene, or marks the benchmark as skipped when it cannot be set up.
bool Started(SceneRun& run, const SceneSettings& settings, benchmark::State& state) {
    if (!run.Start(settings)) {
        state.SkipWithError("the scene could not be set up");
        return false;
    }
    return true;
}

SceneSettings Animated() {
    SceneSettings settings;
    settings.animate = 1;
    return settings;
}

void BM_SceneStep(benchmark::State& state) {
    SceneRun run;
    if (!Started(run, SceneSettings{}, state)) {
        return;
    }
    for (auto _ : state) {
        run.Step();
    }
    state.SetLabel("with the headless stand-in present");
    state.counters["steps/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SceneStep)->Unit(benchmark::kMicrosecond);

// Only the steps that turn the hue are timed; the five in between run untimed.
void BM_ScenePaletteStep(benchmark::State& state) {
    SceneRun run;
    if (!Started(run, Animated(), state)) {
        return;
    }
    for (auto _ : state) {
        while (!run.PaletteStepNext()) {
            run.Step();
        }
        auto begin = std::chrono::steady_clock::now();
        run.Step();
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    }
}
BENCHMARK(BM_ScenePaletteStep)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Steps with animation on, averaged: what the saver spends per step over time, on a desktop
// of range(0) x range(1).
void BM_SceneStepAnimated(benchmark::State& state) {
    SceneSettings settings = Animated();
    settings.width = static_cast<int>(state.range(0));
    settings.height = static_cast<int>(state.range(1));
    SceneRun run;
    if (!Started(run, settings, state)) {
        return;
    }
    for (auto _ : state) {
        run.Step();
    }
    state.SetLabel(run.Scale() == 2 ? "scale 2" : "scale 1");
}
BENCHMARK(BM_SceneStepAnimated)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
