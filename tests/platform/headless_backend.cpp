// The platform contract tests on the headless backend: pictures are its framebuffers.
#include <utility>

#include "platform/headless/headless.h"
#include "tests/platform/backend.h"

namespace backend {

void Reset() {
    headless::Reset();
}

Picture Shown(platform::Window* window) {
    headless::Framebuffer frame = headless::WindowPixels(window);
    return Picture{frame.width, frame.height, std::move(frame.pixels)};
}

platform::Module* OtherModule() {
    return headless::TestModule();
}

}  // namespace backend
