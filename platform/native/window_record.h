// What the native windows keep of each window, for the windows and the hosts (a host reads the
// client size and places, and keeps the framebuffer and its own part).
#pragma once

#include <memory>
#include <string>

#include "platform/native/display.h"
#include "platform/platform.h"

namespace native {
struct HostWindow;
// Deletes the host's part (the host defines it, where the part is a complete type).
struct HostWindowDeleter {
    void operator()(HostWindow* host) const;
};
}  // namespace native

namespace platform {

struct Window {
    Module* module = nullptr;
    std::string className;
    WindowProcedure procedure = nullptr;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    Window* parent = nullptr;  // the parent of a child window, the owner of any other
    int x = 0;                 // where the client area starts: on the screen for a top-level
    int y = 0;                 // window, in its parent's client area for a child
    int width = 0;             // the client size
    int height = 0;
    bool alive = true;
    bool destroying = false;
    bool needsPaint = false;
    native::Framebuffer framebuffer;  // made and freed by the host
    std::unique_ptr<native::HostWindow, native::HostWindowDeleter> host;  // the host's own part
};

}  // namespace platform
