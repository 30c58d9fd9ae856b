// Internal to the headless backend: each service file resets its own state.
#pragma once

namespace headless {

void ResetDisplay();
void ResetWindows();
void ResetStore();

}  // namespace headless
