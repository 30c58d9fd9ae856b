// Internal to the headless backend: each service file resets its own state.
#pragma once

#include <cstdint>

namespace headless {

void ResetDisplay();
void ResetWindows();
void ResetStore();
void ResetWave();
// The virtual clock moved on by this much: the wave device plays for as long.
void WaveClockAdvanced(uint32_t milliseconds);

}  // namespace headless
