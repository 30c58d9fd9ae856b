// Headless backend: window classes, windows with framebuffers, and one thread's message queue.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/headless/state.h"
#include "platform/headless/surface.h"
#include "platform/native/message_queue.h"
#include "platform/platform.h"

namespace platform {

// The record behind a window handle. WindowState owns it through a unique_ptr, so its address
// stays put while the list grows, and callers hold that address as the handle. Code that receives
// a handle passes it through Live before reading any field.
struct Window {
    Module* module = nullptr;
    std::string className;
    WindowProcedure procedure = nullptr;
    uint32_t style = 0;
    Window* parent = nullptr;  // the parent of a child window, the owner of any other
    int x = 0;                 // where the client area starts: on the screen for a top-level
    int y = 0;                 // window, in its parent's client area for a child
    // Cleared only at the end of DestroyAppWindow. The record itself stays in the list, which is
    // how Live tells a destroyed window from a live one.
    bool alive = true;
    // Set before any handler runs during destruction, so a handler that destroys the same window
    // again returns at once instead of recursing. The window is still alive meanwhile and still
    // receives messages.
    bool destroying = false;
    // A flag instead of a queued message: several invalidations before the next look yield one
    // kMsgPaint, which PeekWindowMessage makes up on the spot.
    bool needsPaint = false;
    headless::Surface surface;
};

}  // namespace platform

namespace headless {
namespace {

using platform::Message;
using platform::Window;

constexpr int kMaxClientSide = 8192;  // keeps a framebuffer within 256 MiB

struct WindowClass {
    platform::Module* module;
    std::string name;
    platform::WindowProcedure procedure;
};

struct WindowState {
    std::vector<WindowClass> classes;
    // Destroyed windows stay until Reset, so a stale handle never names a newer window.
    std::vector<std::unique_ptr<Window>> windows;
    native::MessageQueue queue;
    // What tests read of the quit message; it stays after the message is taken.
    bool quitPosted = false;
    int exitCode = 0;
};

// The state is built on the first call, so no other static object can reach it too early, and
// ResetWindows can replace it whole.
WindowState& Windows() {
    static WindowState state;
    return state;
}

bool SameName(const std::string& a, const char* b) {
    const size_t length = std::strlen(b);
    if (a.size() != length) {
        return false;
    }
    // Equal lengths are established by now, so the index stays inside both strings.
    for (size_t i = 0; i < length; ++i) {
        // std::tolower is undefined for negative values other than EOF, so a plain char above 127
        // must become unsigned first.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The result points into the class vector and holds only until the next registration, which may
// move the elements. CreateAppWindow therefore copies the name and procedure before it runs a
// handler.
const WindowClass* FindClass(platform::Module* module, const char* name) {
    for (const WindowClass& c : Windows().classes) {
        if (c.module == module && SameName(c.name, name)) {
            return &c;
        }
    }
    return nullptr;
}

Window* Live(Window* window) {
    if (window == nullptr) {
        return nullptr;
    }
    // The handle is compared by address and never dereferenced until it is found in the list, so a
    // pointer that is not listed gives null instead of a bad read.
    for (const auto& w : Windows().windows) {
        if (w.get() == window) {
            return w->alive ? w.get() : nullptr;
        }
    }
    return nullptr;
}

bool IsChild(const Window* window) {
    return (window->style & platform::kStyleChild) != 0;
}

// A message for `target` passes a filter on `filter` when it is addressed to the filter window
// or to one of its child windows; only an unfiltered look takes thread messages.
bool Matches(Window* filter, Window* target) {
    if (filter == nullptr) {
        return true;
    }
    // The climb goes on only from child windows, because the parent of any other window is merely
    // its owner. With child C in popup P owned by O, a filter on P takes messages for C, but a
    // filter on O does not. A null target never enters the loop and fails.
    for (Window* w = target; w != nullptr; w = IsChild(w) ? w->parent : nullptr) {
        if (w == filter) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The pointer leads into the window's own record, so a later resize or destruction changes the
// surface it shows.
Surface* WindowSurface(platform::Window* window) {
    Window* live = Live(window);
    return live == nullptr ? nullptr : &live->surface;
}

void ClearSurfaces() {
    for (const auto& w : Windows().windows) {
        std::fill(w->surface.cells.begin(), w->surface.cells.end(), 0u);
    }
}

void ResetWindows() {
    // Nothing is sent to the windows: no procedure sees kMsgDestroy, and every window pointer
    // handed out before is dangling afterwards.
    Windows() = WindowState();
}

Framebuffer WindowPixels(platform::Window* window) {
    Framebuffer frame;
    const Surface* surface = WindowSurface(window);
    if (surface == nullptr) {
        return frame;
    }
    frame.width = surface->width;
    frame.height = surface->height;
    frame.pixels.resize(surface->cells.size());
    std::transform(surface->cells.begin(), surface->cells.end(), frame.pixels.begin(), CellColor);
    return frame;
}

void ResizeWindow(platform::Window* window, int width, int height) {
    Window* live = Live(window);
    if (live == nullptr) {
        return;
    }
    live->surface.width = std::clamp(width, 0, kMaxClientSide);
    live->surface.height = std::clamp(height, 0, kMaxClientSide);
    // The old picture is not kept; all cells restart at zero, even when the size is unchanged.
    live->surface.cells.assign(static_cast<size_t>(live->surface.width) * live->surface.height, 0u);
    // Width goes in the low 16 bits and height in the high 16, so 640 x 480 gives 0x01E00280. The
    // clamp to kMaxClientSide keeps the halves from overlapping.
    const uint32_t size = static_cast<uint32_t>(live->surface.width) |
                          static_cast<uint32_t>(live->surface.height) << 16;
    platform::SendWindowMessage(window, platform::kMsgSize, 0, static_cast<intptr_t>(size));
}

Framebuffer MonitorPixels(size_t index) {
    Framebuffer frame;
    if (index >= Monitors().size()) {
        return frame;
    }
    const Rect monitor = Monitors()[index];
    frame.width = monitor.right - monitor.left;
    frame.height = monitor.bottom - monitor.top;
    frame.pixels.assign(static_cast<size_t>(frame.width) * frame.height, kDesktopColor);
    // Windows are painted in creation order, so where two overlap the later one shows. Child
    // windows are skipped, and their surfaces do not appear in this picture.
    for (const auto& w : Windows().windows) {
        if (!w->alive || IsChild(w.get()) || (w->style & platform::kStyleVisible) == 0) {
            continue;
        }
        // The window's part of the monitor, in 64 bits: positions and sizes may add up past int.
        const Surface& surface = w->surface;
        // With a monitor starting at 0, a window at x = -10 and 100 wide covers columns 0 to 89,
        // read from surface column 10 on. A window off the monitor gives right <= left or bottom
        // <= top, and the loops do nothing.
        const int64_t left = std::max<int64_t>(w->x, monitor.left);
        const int64_t top = std::max<int64_t>(w->y, monitor.top);
        const int64_t right = std::min<int64_t>(int64_t{w->x} + surface.width, monitor.right);
        const int64_t bottom = std::min<int64_t>(int64_t{w->y} + surface.height, monitor.bottom);
        for (int64_t y = top; y < bottom; ++y) {
            for (int64_t x = left; x < right; ++x) {
                const uint32_t cell = surface.cells[(y - w->y) * surface.width + (x - w->x)];
                frame.pixels[(y - monitor.top) * frame.width + (x - monitor.left)] =
                    CellColor(cell);
            }
        }
    }
    return frame;
}

int PumpMessages(int limit) {
    int delivered = 0;
    Message message{};
    // The first look leaves the message in place so that a quit message can be recognised without
    // being taken. Messages that handlers post meanwhile count towards the same limit, which also
    // stops a window that invalidates itself on every paint.
    while (delivered < limit && platform::PeekWindowMessage(&message, nullptr, false)) {
        if (message.window == nullptr && message.message == platform::kMsgQuit) {
            break;  // the loop ends here; the quit message stays for whoever looks next
        }
        platform::PeekWindowMessage(&message, nullptr, true);
        platform::DispatchWindowMessage(&message);
        ++delivered;
    }
    return delivered;
}

size_t QueuedMessages() {
    // Windows waiting to be painted are not counted, since their paint messages never enter the
    // queue.
    return Windows().queue.Size();
}

bool QuitPosted(int* exitCode) {
    // Without a posted quit, the caller's exitCode is left untouched.
    if (exitCode != nullptr && Windows().quitPosted) {
        *exitCode = Windows().exitCode;
    }
    return Windows().quitPosted;
}

size_t LiveWindows() {
    const auto& windows = Windows().windows;
    return static_cast<size_t>(
        std::count_if(windows.begin(), windows.end(), [](const auto& w) { return w->alive; }));
}

}  // namespace headless

namespace platform {

using headless::Live;
using headless::Windows;

bool RegisterWindowClass(Module* module, const char* className, WindowProcedure procedure) {
    // FindClass ignores case, so a module cannot register "Main" and "MAIN" both, while another
    // module may reuse either name.
    if (className == nullptr || className[0] == '\0' || procedure == nullptr ||
        headless::FindClass(module, className) != nullptr) {
        return false;
    }
    Windows().classes.push_back({module, className, procedure});
    return true;
}

// The client area is the given size for every style: no frames or captions are modelled.
Window* CreateAppWindow(Module* module, const char* className, const char* title, uint32_t style,
                        uint32_t exStyle, int x, int y, int width, int height, Window* parent) {
    const headless::WindowClass* windowClass =
        className == nullptr ? nullptr : headless::FindClass(module, className);
    if (windowClass == nullptr || (parent != nullptr && Live(parent) == nullptr) ||
        ((style & kStyleChild) && parent == nullptr)) {
        return nullptr;
    }
    auto created = std::make_unique<Window>();
    created->module = module;
    created->className = windowClass->name;
    created->procedure = windowClass->procedure;
    created->style = style;
    created->parent = parent;
    created->x = x;
    created->y = y;
    created->surface.width = std::clamp(width, 0, headless::kMaxClientSide);
    created->surface.height = std::clamp(height, 0, headless::kMaxClientSide);
    created->surface.cells.assign(
        static_cast<size_t>(created->surface.width) * created->surface.height, 0u);
    Window* window = created.get();
    // The window must be in the list before kMsgCreate is sent, because SendWindowMessage reaches
    // only windows that Live finds.
    Windows().windows.push_back(std::move(created));

    // As on the system, a create handler that answers -1 gets the window destroyed again.
    if (SendWindowMessage(window, kMsgCreate, 0, 0) == -1) {
        DestroyAppWindow(window);
        return nullptr;
    }
    // The create handler may have destroyed the window itself and still answered something other
    // than -1.
    return window->alive ? window : nullptr;
}

// Owned windows go first, then the window gets kMsgDestroy, then its children get theirs.
void DestroyAppWindow(Window* window) {
    Window* live = Live(window);
    if (live == nullptr || live->destroying) {
        return;
    }
    live->destroying = true;
    auto& windows = Windows().windows;
    // Handlers run inside this loop may create windows and so reallocate the vector; an index and
    // a freshly read size survive that, iterators would not. Entries already destroyed are turned
    // away by Live in the nested call.
    for (size_t i = 0; i < windows.size(); ++i) {
        if (windows[i]->parent == live && !headless::IsChild(windows[i].get())) {
            DestroyAppWindow(windows[i].get());
        }
    }
    // The window is still alive here, with its surface and children intact, so its handler can use
    // them.
    SendWindowMessage(live, kMsgDestroy, 0, 0);
    for (size_t i = 0; i < windows.size(); ++i) {
        if (windows[i]->parent == live && headless::IsChild(windows[i].get())) {
            DestroyAppWindow(windows[i].get());
        }
    }
    live->alive = false;
    live->needsPaint = false;
    live->surface = headless::Surface();
    // Done after all handlers have run, so messages they posted to this window go as well and no
    // later look returns one for it.
    Windows().queue.DropMessagesOf(live);
}

bool IsWindowAlive(Window* window) {
    return Live(window) != nullptr;
}

intptr_t DefaultWindowProcedure(Window* window, uint32_t message, uintptr_t wParam,
                                intptr_t lParam) {
    Window* live = Live(window);
    if (live == nullptr) {
        return 0;
    }
    switch (message) {
        case kMsgClose:
            DestroyAppWindow(live);
            return 0;
        case kMsgPaint:
            live->needsPaint = false;  // what painting does: the window is valid again
            return 0;
        case kMsgEraseBackground:
            return 1;
        default:
            return 0;
    }
}

int WindowClassName(Window* window, char* buffer, int capacity) {
    Window* live = Live(window);
    return live == nullptr ? 0 : native::CopyClassName(live->className, buffer, capacity);
}

bool GetClientSize(Window* window, int* width, int* height) {
    Window* live = Live(window);
    if (live == nullptr) {
        return false;
    }
    if (width != nullptr) {
        *width = live->surface.width;
    }
    if (height != nullptr) {
        *height = live->surface.height;
    }
    return true;
}

void InvalidateWindow(Window* window) {
    Window* live = Live(window);
    if (live != nullptr) {
        live->needsPaint = true;
    }
}

bool PostWindowMessage(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // A null window is accepted and makes a thread message, which DispatchWindowMessage delivers
    // to no one.
    if (window != nullptr && Live(window) == nullptr) {
        return false;
    }
    return Windows().queue.Post({window, message, wParam, lParam});
}

// Calls the procedure directly, ahead of anything queued, and returns its answer. The 0 for a dead
// window looks the same as a handler's own 0.
intptr_t SendWindowMessage(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    Window* live = Live(window);
    if (live == nullptr) {
        return 0;
    }
    return live->procedure(live, message, wParam, lParam);
}

// Posted messages come first, in order; then the quit message (unfiltered looks only); then a
// paint message for an invalidated window, which taking it validates.
bool PeekWindowMessage(Message* out, Window* window, bool remove) {
    if (window != nullptr && Live(window) == nullptr) {
        return false;
    }
    headless::WindowState& state = Windows();
    if (state.queue.TakePosted(out, remove, [window](const Message& m) {
            return headless::Matches(window, m.window);
        })) {
        return true;
    }
    if (window == nullptr && state.queue.TakeQuit(out, remove)) {
        return true;
    }
    // The earliest created match wins, and a look that does not remove finds the same window again
    // next time.
    for (const auto& w : state.windows) {
        if (w->alive && w->needsPaint && headless::Matches(window, w.get())) {
            if (out != nullptr) {
                *out = Message{w.get(), kMsgPaint, 0, 0};
            }
            if (remove) {
                w->needsPaint = false;
            }
            return true;
        }
    }
    return false;
}

void DispatchWindowMessage(const Message* message) {
    if (message != nullptr && message->window != nullptr) {
        // A window destroyed since the message was taken is caught by the Live check in
        // SendWindowMessage, so its procedure is not called.
        SendWindowMessage(message->window, message->message, message->wParam, message->lParam);
    }
}

void PostQuit(int exitCode) {
    headless::WindowState& state = Windows();
    state.queue.PostQuit(exitCode);
    // Kept apart from the queue for QuitPosted; a second call replaces the exit code reported
    // there.
    state.quitPosted = true;
    state.exitCode = exitCode;
}

}  // namespace platform
