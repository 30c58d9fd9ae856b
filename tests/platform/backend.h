// The backend the platform contract tests run against: the headless one (headless_backend.cpp)
// or the Linux one on an X server (x11/backend.cpp). Besides platform.h the tests need only
// these, and the native display's and windows' own controls (platform/native/).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace backend {

// Everything back as at the start: no windows, classes or display objects, an empty queue,
// a true-colour display, an empty per-user store.
void Reset();

// What a window shows, as 0x00RRGGBB per pixel, row by row from the top; empty for a window
// that is not alive.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
Picture Shown(platform::Window* window);

// A module besides ProgramModule(), for window classes of the same name.
platform::Module* OtherModule();

}  // namespace backend
