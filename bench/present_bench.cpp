// The saver's path from sprite to screen pixel, in nanoseconds per changed pixel: the
// full-screen load (1920 x 1080, 10 large and 20 small sprites moving, the hue turned one notch
// every sixth step as the colour animation does), one step being the hue step when due, the
// moves and the director's frame step (ticks and FLIC frames, composition, the present into the
// window's framebuffer). A changed pixel is one of the rectangles the step recomposes and
// presents. ns_per_px is the whole step's cost, present_ns_per_px the present's alone (the
// stage's pixels mapped into the 32-bit framebuffer). The host's put to the screen is not part
// of it (bench/linux_cpu.sh measures what the X server spends).
//
// "warm" runs the steps back to back. "cold" writes a buffer larger than the processor's last
// cache before each step, untimed, as the saver meets its data after sleeping 30 ms beside
// other programs. The argument says whether the colours turn (1) or stay (0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "bench/stage_fixture.h"
#include "saver/color_animation.h"

namespace {

constexpr int kHueStepEvery = 6;
constexpr size_t kEvictBytes = size_t{48} << 20;

class PresentRun : public stage_bench::StageScene {
  public:
    bool Start(bool turning) {
        if (!Build()) {
            return false;
        }
        turn = turning;
        const ColorEntry* colors = director->GetColorTable();
        base.assign(colors, colors + 256);
        return true;
    }

    // One step, timed; its changed pixels are counted.
    void Step() {
        const auto begin = Clock::now();
        if (turn && steps % kHueStepEvery == 0) {
            TurnHue();
        }
        ++steps;
        Move();
        const double moving = std::chrono::duration<double>(Clock::now() - begin).count();
        const stage_bench::PhaseTimes times = RunPhases();
        changedPixels += times.pixels;
        seconds += moving + times.tick + times.compose + times.present;
        presentSeconds += times.present;
    }

    void Report(benchmark::State& state) const {
        state.counters["ns_per_px"] = 1e9 * seconds / static_cast<double>(changedPixels);
        state.counters["present_ns_per_px"] =
            1e9 * presentSeconds / static_cast<double>(changedPixels);
        state.counters["changed_px"] =
            static_cast<double>(changedPixels) / static_cast<double>(steps);
        state.counters["step_us"] = 1e6 * seconds / static_cast<double>(steps);
    }

    double seconds = 0;
    double presentSeconds = 0;

  private:
    using Clock = std::chrono::steady_clock;

    void TurnHue() {
        ++hue;
        ColorEntry table[256];
        for (int i = 0; i < 256; ++i) {
            table[i] = i >= kFirstPictureColor && i <= kLastPictureColor
                           ? HueShift(base[i], hue, true)
                           : base[i];
        }
        director->SetPaletteEntries(table, 0, 256);
    }

    bool turn = false;
    int32_t hue = 0;
    int64_t steps = 0;
    int64_t changedPixels = 0;
    std::vector<ColorEntry> base;
};

void Evict() {
    static std::vector<uint8_t> buffer(kEvictBytes);
    static uint8_t value = 0;
    std::memset(buffer.data(), ++value, buffer.size());
    benchmark::ClobberMemory();
}

void BM_Present(benchmark::State& state, bool cold) {
    PresentRun run;
    if (!run.Start(state.range(0) != 0)) {
        state.SkipWithError("no stage or no sprite animations");
        return;
    }
    for (auto _ : state) {
        if (cold) {
            Evict();
        }
        const double before = run.seconds;
        run.Step();
        state.SetIterationTime(run.seconds - before);
    }
    run.Report(state);
}
BENCHMARK_CAPTURE(BM_Present, warm, false)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
// Each cold step costs a cache's worth of writing besides: a fixed number of them.
BENCHMARK_CAPTURE(BM_Present, cold, true)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(240)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
