// Window classes, windows with their framebuffers, and one thread's message queue. The host
// gives a window its own part and its framebuffer (host.h) and feeds the queue from its
// events; everything else a window does is here, the same on every host.
#include "platform/native/windows.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/native/host.h"
#include "platform/native/window_record.h"

namespace native {
namespace {

using platform::Message;
using platform::Window;

// Module and name together identify a class. AddWindow copies the fields into the window, which
// keeps no reference to this record.
struct WindowClass {
    platform::Module* module;
    std::string name;
    platform::WindowProcedure procedure;
};

// A destroyed window's record stays in `windows` with alive false until ForgetWindows, so raw
// Window pointers held during message handling still point at a record. Holding the records by
// unique_ptr keeps their addresses fixed while the vector grows.
struct WindowState {
    std::vector<WindowClass> classes;
    std::vector<std::unique_ptr<Window>> windows;
    MessageQueue queue;
};

WindowState& Windows() {
    static WindowState state;
    return state;
}

// Class names compare without regard to case, as the system's do.
bool SameName(const std::string& a, const char* b) {
    const size_t length = std::strlen(b);
    if (a.size() != length) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        // The casts matter for bytes above 127: std::tolower is undefined for negative values
        // other than EOF, and plain char may be signed.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The result points into the classes vector, and registering another class may move it. Use it
// before any window procedure gets a chance to run.
const WindowClass* FindClass(platform::Module* module, const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    for (const WindowClass& c : Windows().classes) {
        if (c.module == module && SameName(c.name, name)) {
            return &c;
        }
    }
    return nullptr;
}

// A message for `target` passes a filter on `filter` when it is addressed to the filter window
// or to one of its child windows; only an unfiltered look takes thread messages.
bool Matches(Window* filter, Window* target) {
    if (filter == nullptr) {
        return true;
    }
    // The walk climbs from the target through child links and stops at the first window that is
    // not a child. A button inside a panel of the filter window matches; a window merely owned by
    // the filter window does not, although its parent field names it. A null target never enters
    // the loop.
    for (Window* w = target; w != nullptr; w = IsChildWindow(*w) ? w->parent : nullptr) {
        if (w == filter) {
            return true;
        }
    }
    return false;
}

int ClientSide(int side) {
    return std::clamp(side, 0, kMaxClientSide);
}

// The list owns the new record and the caller gets a plain pointer. A negative width or height is
// stored as 0.
Window* AddWindow(const WindowClass& windowClass, uint32_t style, uint32_t exStyle, int x, int y,
                  int width, int height, Window* parent) {
    auto window = std::make_unique<Window>();
    window->module = windowClass.module;
    window->className = windowClass.name;
    window->procedure = windowClass.procedure;
    window->style = style;
    window->exStyle = exStyle;
    window->parent = parent;
    window->x = x;
    window->y = y;
    window->width = ClientSide(width);
    window->height = ClientSide(height);
    Windows().windows.push_back(std::move(window));
    return Windows().windows.back().get();
}

// Gives the window its framebuffer and its kMsgCreate. As on the system, a create handler that
// answers -1 gets the window destroyed again.
Window* Open(Window* window) {
    // The framebuffer comes before kMsgCreate so that the create handler can already draw. A false
    // result is not an error: the window then simply has no picture.
    MakeFramebuffer(window, window->width, window->height);
    if (platform::SendWindowMessage(window, platform::kMsgCreate, 0, 0) == -1) {
        platform::DestroyAppWindow(window);
        return nullptr;
    }
    // The create handler may have destroyed the window itself without answering -1; looking it up
    // again turns that case into null.
    return LiveWindow(window);
}

// CloseHostWindow expects the framebuffer to be freed already and still needs the host part, so
// the part is deleted last. The Window record itself stays in the list.
void Release(Window* window) {
    FreeFramebuffer(window);
    CloseHostWindow(window);
    window->host.reset();
}

}  // namespace

// The argument is compared by address and not read until a record matches, so a pointer left over
// from before ForgetWindows is not dereferenced here. Destroyed windows are found but answered
// with null.
Window* LiveWindow(Window* window) {
    if (window == nullptr) {
        return nullptr;
    }
    for (const auto& w : Windows().windows) {
        if (w.get() == window) {
            return w->alive ? w.get() : nullptr;
        }
    }
    return nullptr;
}

const std::vector<std::unique_ptr<Window>>& AllWindows() {
    return Windows().windows;
}

bool IsChildWindow(const Window& window) {
    return (window.style & platform::kStyleChild) != 0;
}

// The old picture is lost and the new framebuffer starts black. No message is sent and needsPaint
// is left alone, so a repaint has to be requested separately.
void ResizeClient(Window* window, int width, int height) {
    Window* live = LiveWindow(window);
    if (live == nullptr) {
        return;
    }
    FreeFramebuffer(live);
    live->width = ClientSide(width);
    live->height = ClientSide(height);
    MakeFramebuffer(live, live->width, live->height);
}

void ClearFramebuffers() {
    for (const auto& w : Windows().windows) {
        const Framebuffer& frame = w->framebuffer;
        // On a palette device pixels are slot numbers, and slot 0 is the static black. On true
        // colour black may carry the format's opaque bits, so zero would not always do.
        const uint32_t black =
            IsPaletteDevice() ? 0 : PixelOf(ColorEntry{0, 0, 0, 0}, frame.format);
        // The null test in the condition skips windows without a framebuffer, destroyed ones among
        // them.
        for (int y = 0; frame.pixels != nullptr && y < frame.height; ++y) {
            uint8_t* row = frame.pixels + y * frame.stride;
            if (frame.format.bytesPerPixel == 4) {
                std::fill_n(reinterpret_cast<uint32_t*>(row), frame.width, black);
            } else {
                std::fill_n(reinterpret_cast<uint16_t*>(row), frame.width,
                            static_cast<uint16_t>(black));
            }
        }
    }
}

// Windows go without kMsgDestroy, so no window procedure runs here. Destroyed windows were
// released in DestroyAppWindow, hence the alive test. Replacing the state also clears the classes,
// the queue and the quit flags, and invalidates each Window pointer.
void ForgetWindows() {
    for (const auto& w : Windows().windows) {
        if (w->alive) {
            Release(w.get());
        }
    }
    Windows() = WindowState();
}

MessageQueue& Queue() {
    return Windows().queue;
}

int PumpMessages(int limit) {
    int delivered = 0;
    Message message{};
    // The first look leaves the message in place so that a quit message can be recognised without
    // being taken.
    while (delivered < limit && platform::PeekWindowMessage(&message, nullptr, false)) {
        if (message.window == nullptr && message.message == platform::kMsgQuit) {
            break;  // the loop ends here; the quit message stays for whoever looks next
        }
        // This look pumps the host again, and a message posted meanwhile overtakes a paint
        // message. Refilling `message` makes sure that what is dispatched is what was removed.
        platform::PeekWindowMessage(&message, nullptr, true);
        platform::DispatchWindowMessage(&message);
        ++delivered;
    }
    return delivered;
}

size_t QueuedMessages() {
    return Windows().queue.Size();
}

bool QuitPosted(int* exitCode) {
    return Windows().queue.QuitPosted(exitCode);
}

size_t LiveWindows() {
    const auto& windows = Windows().windows;
    return static_cast<size_t>(
        std::count_if(windows.begin(), windows.end(), [](const auto& w) { return w->alive; }));
}

}  // namespace native

namespace platform {

using native::LiveWindow;
using native::Windows;

// With "Main" registered, "MAIN" is refused for the same module but accepted for another.
bool RegisterWindowClass(Module* module, const char* className, WindowProcedure procedure) {
    if (className == nullptr || className[0] == '\0' || procedure == nullptr ||
        native::FindClass(module, className) != nullptr) {
        return false;
    }
    Windows().classes.push_back({module, className, procedure});
    return true;
}

// The client area is the given size for every style: no frames or captions are modelled.
Window* CreateAppWindow(Module* module, const char* className, const char* title, uint32_t style,
                        uint32_t exStyle, int x, int y, int width, int height, Window* parent) {
    const native::WindowClass* windowClass = native::FindClass(module, className);
    // A child needs a live parent; any other window may have none, but an owner that is given must
    // be alive.
    if (windowClass == nullptr || (parent != nullptr && LiveWindow(parent) == nullptr) ||
        ((style & kStyleChild) && parent == nullptr)) {
        return nullptr;
    }
    // The record must be in the list before Open: SendWindowMessage reaches listed windows only,
    // so kMsgCreate would otherwise be dropped.
    Window* window = native::AddWindow(*windowClass, style, exStyle, x, y, width, height, parent);
    window->host.reset(native::OpenHostWindow(window));
    return native::Open(window);
}

// Owned windows go first, then the window gets kMsgDestroy, then its children get theirs.
void DestroyAppWindow(Window* window) {
    Window* live = LiveWindow(window);
    if (live == nullptr || live->destroying) {
        return;
    }
    // The window stays alive while its handlers run, so it can still receive messages; this flag
    // makes a nested destroy from one of them return at once.
    live->destroying = true;
    auto& windows = Windows().windows;
    // Handlers run inside this loop may create windows and grow the vector, which would invalidate
    // iterators; an index with the size read anew keeps working. Records already destroyed still
    // name their parent, but the recursive call returns on them.
    for (size_t i = 0; i < windows.size(); ++i) {
        if (windows[i]->parent == live && !native::IsChildWindow(*windows[i])) {
            DestroyAppWindow(windows[i].get());
        }
    }
    SendWindowMessage(live, kMsgDestroy, 0, 0);
    for (size_t i = 0; i < windows.size(); ++i) {
        if (windows[i]->parent == live && native::IsChildWindow(*windows[i])) {
            DestroyAppWindow(windows[i].get());
        }
    }
    // From here on PostWindowMessage refuses the window, so the final drop also catches whatever
    // its handlers posted and nothing new can follow.
    live->alive = false;
    live->needsPaint = false;
    native::Release(live);
    Windows().queue.DropMessagesOf(live);
}

bool IsWindowAlive(Window* window) {
    return LiveWindow(window) != nullptr;
}

intptr_t DefaultWindowProcedure(Window* window, uint32_t message, uintptr_t wParam,
                                intptr_t lParam) {
    Window* live = LiveWindow(window);
    if (live == nullptr) {
        return 0;
    }
    switch (message) {
        case kMsgClose:
            // Closing destroys by default; a procedure that wants to keep its window must answer
            // kMsgClose without coming here.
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
    Window* live = LiveWindow(window);
    if (live == nullptr || buffer == nullptr || capacity <= 0) {
        return 0;
    }
    // The capacity includes the terminator: "Button" with capacity 5 is cut to "Butt" and 4 is
    // returned.
    const size_t length = std::min(live->className.size(), static_cast<size_t>(capacity - 1));
    std::memcpy(buffer, live->className.data(), length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

bool GetClientSize(Window* window, int* width, int* height) {
    Window* live = LiveWindow(window);
    if (live == nullptr) {
        return false;
    }
    if (width != nullptr) {
        *width = live->width;
    }
    if (height != nullptr) {
        *height = live->height;
    }
    return true;
}

// Only a flag is set, so several invalidations before the next paint merge into one paint message,
// and a full queue cannot lose it.
void InvalidateWindow(Window* window) {
    Window* live = LiveWindow(window);
    if (live != nullptr) {
        live->needsPaint = true;
    }
}

// A null window posts a thread message, which filtered looks pass over. False means a dead window
// or a full queue.
bool PostWindowMessage(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (window != nullptr && LiveWindow(window) == nullptr) {
        return false;
    }
    return Windows().queue.Post({window, message, wParam, lParam});
}

// The procedure is called directly, ahead of anything queued. It may destroy the window, so
// callers must look the window up again afterwards; a 0 can also mean that the window was already
// dead.
intptr_t SendWindowMessage(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    Window* live = LiveWindow(window);
    if (live == nullptr) {
        return 0;
    }
    return live->procedure(live, message, wParam, lParam);
}

// Posted messages come first, in order; then the quit message (unfiltered looks only); then a
// paint message for an invalidated window, which taking it validates.
bool PeekWindowMessage(Message* out, Window* window, bool remove) {
    native::PumpEvents();
    if (window != nullptr && LiveWindow(window) == nullptr) {
        return false;
    }
    native::WindowState& state = Windows();
    if (state.queue.TakePosted(out, remove, [window](const Message& m) {
            return native::Matches(window, m.window);
        })) {
        return true;
    }
    if (window == nullptr && state.queue.TakeQuit(out, remove)) {
        return true;
    }
    // Paint messages are made up here from the flags, in order of creation. Without `remove` the
    // flag stays set, and the next look can find the same window again.
    for (const auto& w : state.windows) {
        if (w->alive && w->needsPaint && native::Matches(window, w.get())) {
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

// Thread messages have no procedure to go to and are dropped; a window destroyed since the message
// was taken is caught by SendWindowMessage.
void DispatchWindowMessage(const Message* message) {
    if (message != nullptr && message->window != nullptr) {
        SendWindowMessage(message->window, message->message, message->wParam, message->lParam);
    }
}

void PostQuit(int exitCode) {
    Windows().queue.PostQuit(exitCode);
}

}  // namespace platform
