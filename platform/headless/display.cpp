// Headless backend: the host of the native display (platform/native/host.h). Every window has
// a framebuffer in memory that tests read, one 32-bit cell per pixel: the colour itself
// (0x00RRGGBB) on the true-colour display, a hardware palette slot on the palette display.
// Nothing is shown anywhere, and no events come from outside: tests post what they need.
#include <algorithm>
#include <new>

#include "platform/headless/headless.h"
#include "platform/headless/state.h"
#include "platform/native/host.h"
#include "platform/native/window_record.h"

namespace native {

// The cells of a window's framebuffer.
struct HostWindow {
    // The window's framebuffer.pixels points into this storage, so anything that resizes it must
    // also refresh the framebuffer.
    std::vector<uint32_t> cells;
};

// Defined here because HostWindow is a complete type only in this part of the program, and delete
// needs the complete type.
void HostWindowDeleter::operator()(HostWindow* host) const {
    delete host;
}

const int kMaxClientSide = 8192;  // keeps a framebuffer within 256 MiB

// Null when memory fails; the nothrow form keeps an exception from reaching the caller.
HostWindow* OpenHostWindow(platform::Window*) {
    return new (std::nothrow) HostWindow();
}
// Nothing was opened outside the process; the cells go with FreeFramebuffer or with the host
// itself.
void CloseHostWindow(platform::Window*) {}

bool MakeFramebuffer(platform::Window* window, int width, int height) {
    Framebuffer& frame = window->framebuffer;
    // Emptied first, so that a window without a host is left with no pixels and not with the old
    // ones.
    frame = Framebuffer();
    if (window->host == nullptr) {
        return false;
    }
    std::vector<uint32_t>& cells = window->host->cells;
    // Every cell becomes 0. The call may move the storage, so the pixel pointer is taken only
    // afterwards. Widening the width first makes the product a size_t, not an int.
    cells.assign(static_cast<size_t>(width) * height, 0u);
    frame.pixels = reinterpret_cast<uint8_t*>(cells.data());
    frame.width = width;
    frame.height = height;
    // Counted in bytes, four to a cell: a window 640 wide has a stride of 2560.
    frame.stride = static_cast<ptrdiff_t>(width) * 4;
    return true;
}

// Nothing to copy out, because readers take the cells directly from memory.
void PutFramebuffer(platform::Window*, const Rect&) {}

void FreeFramebuffer(platform::Window* window) {
    if (window->host != nullptr) {
        // Assigning a new vector gives the memory back, which clear() would not promise. The
        // framebuffer is reset below so that its pointer does not outlive the cells.
        window->host->cells = std::vector<uint32_t>();
    }
    window->framebuffer = Framebuffer();
}

void PumpEvents() {}

}  // namespace native

namespace headless {
namespace {

constexpr int kDefaultWidth = 1920;
constexpr int kDefaultHeight = 1080;
constexpr int32_t kStaticColors = 20;

struct DisplayChoice {
    DisplayKind kind = DisplayKind::TrueColor;
    // Tells a chosen answer from none, since numColors may be set to any value, -1 and 0 included.
    bool numColorsSet = false;
    int32_t numColors = 0;
    int32_t dpi = 96;
};

// A static inside the function is built on first use, so it is ready when initialDisplay's
// constructor runs before main.
DisplayChoice& Choice() {
    static DisplayChoice state;
    return state;
}

// Builds the whole setup from the stored choices each time, so changing one of them keeps the
// others.
void ApplySetup() {
    const DisplayChoice& d = Choice();
    native::DisplaySetup setup;
    setup.paletteDevice = d.kind == DisplayKind::Palette8Static20;
    // A set answer wins; otherwise the palette display reports 20 and the true-colour display -1.
    setup.numColors = d.numColorsSet ? d.numColors : setup.paletteDevice ? kStaticColors : -1;
    setup.dpi = d.dpi;
    native::SetUpDisplay(setup);
}

uint32_t Cell(const native::Framebuffer& frame, int64_t x, int64_t y) {
    // The stride counts bytes and x counts cells: at a stride of 2560, cell (3, 2) starts at byte
    // 5120 + 12.
    return reinterpret_cast<const uint32_t*>(frame.pixels + y * frame.stride)[x];
}

// What the cells show now, as 0x00RRGGBB: on the palette display through the hardware palette.
class CellColors {
  public:
    // Takes the hardware palette once, at construction. Each picture of the screen therefore needs
    // a fresh object, or palette changes made since would not show.
    CellColors() {
        if (native::IsPaletteDevice()) {
            platform::GetSystemPalette(hardware_);
        }
    }
    uint32_t operator()(uint32_t cell) const {
        if (!native::IsPaletteDevice()) {
            return cell & 0xFFFFFFu;
        }
        // Only the low byte names the slot, which also keeps the index inside the 256 entries.
        const PaletteEntry& c = hardware_[cell & 0xFF];
        return (uint32_t{c.red} << 16) | (uint32_t{c.green} << 8) | c.blue;
    }

  private:
    PaletteEntry hardware_[256] = {};
};

// The display starts as Reset leaves it, also for programs that never call Reset.
struct InitialDisplay {
    InitialDisplay() { ResetDisplay(); }
} initialDisplay;

}  // namespace

void ResetDisplay() {
    // The choices go back first, because ApplySetup reads them.
    Choice() = DisplayChoice();
    native::ForgetDisplayObjects();
    ApplySetup();
    native::SetMonitors({Rect{0, 0, kDefaultWidth, kDefaultHeight}});
}

void ResetWindows() {
    native::ForgetWindows();
}

// A colour count or dpi set earlier stays in force; only ResetDisplay drops them. The previous
// monitors give way to a single one at 0, 0.
void SetDisplay(DisplayKind kind, int width, int height) {
    Choice().kind = kind;
    ApplySetup();
    native::SetMonitors({Rect{0, 0, width, height}});
    native::ClearFramebuffers();
}

void SetMonitors(const std::vector<Rect>& monitors) {
    native::SetMonitors(monitors.empty() ? std::vector<Rect>{{0, 0, kDefaultWidth, kDefaultHeight}}
                                         : monitors);
    native::ClearFramebuffers();
}

const std::vector<Rect>& Monitors() {
    return native::Monitors();
}

void SetNumColorsAnswer(int32_t numColors) {
    Choice().numColorsSet = true;
    Choice().numColors = numColors;
    ApplySetup();
}

void SetDpi(int32_t dpi) {
    Choice().dpi = std::clamp(dpi, 1, 9600);
    ApplySetup();
}

void SystemPalette(PaletteEntry out[256]) {
    platform::GetSystemPalette(out);
}

Framebuffer WindowPixels(platform::Window* window) {
    Framebuffer frame;
    // The handle is looked up before use, so an unknown or destroyed window yields an empty frame.
    const platform::Window* live = native::LiveWindow(window);
    if (live == nullptr) {
        return frame;
    }
    const native::Framebuffer& cells = live->framebuffer;
    const CellColors color;
    frame.width = cells.width;
    frame.height = cells.height;
    frame.pixels.reserve(static_cast<size_t>(frame.width) * frame.height);
    for (int y = 0; y < cells.height; ++y) {
        for (int x = 0; x < cells.width; ++x) {
            frame.pixels.push_back(color(Cell(cells, x, y)));
        }
    }
    return frame;
}

void ResizeWindow(platform::Window* window, int width, int height) {
    platform::Window* live = native::LiveWindow(window);
    if (live == nullptr) {
        return;
    }
    native::ResizeClient(live, width, height);
    // Packs the size the window really has after the resize, width in the low 16 bits and height
    // above: 640 x 480 becomes 0x01E00280.
    const uint32_t size = static_cast<uint32_t>(live->width) | static_cast<uint32_t>(live->height)
                                                                   << 16;
    platform::SendWindowMessage(live, platform::kMsgSize, 0, static_cast<intptr_t>(size));
}

Framebuffer MonitorPixels(size_t index) {
    Framebuffer frame;
    if (index >= Monitors().size()) {
        return frame;
    }
    const Rect monitor = Monitors()[index];
    const CellColors color;
    frame.width = monitor.right - monitor.left;
    frame.height = monitor.bottom - monitor.top;
    // Starts as bare desktop; windows are then painted over it in list order, so a later one
    // covers an earlier one.
    frame.pixels.assign(static_cast<size_t>(frame.width) * frame.height, kDesktopColor);
    for (const auto& w : native::AllWindows()) {
        if (!w->alive || native::IsChildWindow(*w) || (w->style & platform::kStyleVisible) == 0) {
            continue;
        }
        // The window's part of the monitor, in 64 bits: positions and sizes may add up past int.
        const native::Framebuffer& cells = w->framebuffer;
        // Cuts the window to the monitor. With a monitor spanning 1920 to 3840 and a window 400
        // wide at x = 1800, columns 1920 to 2199 are copied, the first from window column 120 to
        // frame column 0. A window elsewhere leaves left at or past right, or top at or past
        // bottom, and the loops copy nothing.
        const int64_t left = std::max<int64_t>(w->x, monitor.left);
        const int64_t top = std::max<int64_t>(w->y, monitor.top);
        const int64_t right = std::min<int64_t>(int64_t{w->x} + cells.width, monitor.right);
        const int64_t bottom = std::min<int64_t>(int64_t{w->y} + cells.height, monitor.bottom);
        for (int64_t y = top; y < bottom; ++y) {
            for (int64_t x = left; x < right; ++x) {
                frame.pixels[(y - monitor.top) * frame.width + (x - monitor.left)] =
                    color(Cell(cells, x - w->x, y - w->y));
            }
        }
    }
    return frame;
}

}  // namespace headless
