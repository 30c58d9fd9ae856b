// Linux backend: window classes, windows over X windows (own, or adopted from another
// program), and one message queue fed by the program and by X events.
#include <X11/Xatom.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/native/message_queue.h"
#include "platform/x11/internal.h"
#include "platform/x11/x11.h"

namespace platform {

struct Window {
    std::string className;
    WindowProcedure procedure = nullptr;
    ::Window xid = 0;      // 0: a hidden window, drawn into but never shown
    bool foreign = false;  // another program's window: never destroyed here
    int width = 0;
    int height = 0;
    bool alive = true;
    x11::PixelFormat format;  // the X window's, which every frame of it is made in
    x11::Frame frame;
};

}  // namespace platform

namespace x11 {
namespace {

using platform::Message;
using platform::Window;

constexpr long kOwnEvents =
    ExposureMask | StructureNotifyMask | KeyPressMask | ButtonPressMask | PointerMotionMask;
constexpr long kForeignEvents = ExposureMask | StructureNotifyMask;

struct WindowClass {
    std::string name;
    platform::WindowProcedure procedure;
};

struct WindowState {
    std::vector<WindowClass> classes;
    // Destroyed windows stay until the display closes, so a stale handle never names a newer one.
    std::vector<std::unique_ptr<Window>> windows;
    native::MessageQueue queue;
};

WindowState& Windows() {
    static WindowState state;
    return state;
}

Window* Live(Window* window) {
    return window != nullptr && window->alive ? window : nullptr;
}

const WindowClass* FindClass(const char* name) {
    for (const WindowClass& c : Windows().classes) {
        if (c.name == name) {
            return &c;
        }
    }
    return nullptr;
}

Window* ByXid(::Window xid) {
    for (auto& window : Windows().windows) {
        if (window->alive && window->xid == xid && xid != 0) {
            return window.get();
        }
    }
    return nullptr;
}

intptr_t PackPoint(int x, int y) {
    return static_cast<intptr_t>((static_cast<uint32_t>(y & 0xFFFF) << 16) |
                                 static_cast<uint32_t>(x & 0xFFFF));
}

void Post(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    platform::PostWindowMessage(window, message, wParam, lParam);
}

// A burst of resizes ends in one size message: the newest size is all that matters.
void PostSize(Window* window) {
    Windows().queue.Drop([window](const Message& m) {
        return m.window == window && m.message == platform::kMsgSize;
    });
    Post(window, platform::kMsgSize, 0, PackPoint(window->width, window->height));
}

void Resize(Window* window, int width, int height) {
    if (width == window->width && height == window->height) {
        return;
    }
    ReleaseFrame(&window->frame);
    window->width = width;
    window->height = height;
    if (MakeFrame(&window->frame, window->format, width, height)) {
        PutFrame(window->frame, window->xid, 0, 0, width, height);
    }
    PostSize(window);
}

uint32_t ButtonMessage(unsigned int button) {
    switch (button) {
        case Button1:
            return platform::kMsgLeftButtonDown;
        case Button2:
            return platform::kMsgMiddleButtonDown;
        case Button3:
            return platform::kMsgRightButtonDown;
        default:
            return 0;  // the wheel
    }
}

void Translate(const XEvent& event) {
    Window* window = ByXid(event.xany.window);
    if (window == nullptr) {
        return;
    }
    switch (event.type) {
        case Expose:
            PutFrame(window->frame, window->xid, event.xexpose.x, event.xexpose.y,
                     event.xexpose.width, event.xexpose.height);
            break;
        case ConfigureNotify:
            Resize(window, event.xconfigure.width, event.xconfigure.height);
            break;
        case DestroyNotify:
            // The owner took the window away: nothing is left to draw into.
            window->xid = 0;
            Post(window, platform::kMsgClose, 0, 0);
            break;
        case KeyPress:
            Post(window, platform::kMsgKeyDown, event.xkey.keycode, 0);
            break;
        case ButtonPress:
            if (const uint32_t message = ButtonMessage(event.xbutton.button)) {
                Post(window, message, 0, PackPoint(event.xbutton.x, event.xbutton.y));
            }
            break;
        case MotionNotify:
            Post(window, platform::kMsgMouseMove, 0, PackPoint(event.xmotion.x, event.xmotion.y));
            break;
        case ClientMessage:
            if (static_cast<Atom>(event.xclient.data.l[0]) == X().deleteWindow) {
                Post(window, platform::kMsgClose, 0, 0);
            }
            break;
        default:
            break;
    }
}

Window* AddWindow(const WindowClass& windowClass, int width, int height) {
    auto window = std::make_unique<Window>();
    window->className = windowClass.name;
    window->procedure = windowClass.procedure;
    window->width = width;
    window->height = height;
    Windows().windows.push_back(std::move(window));
    return Windows().windows.back().get();
}

// The full-screen saver shows no pointer: a cursor of one transparent pixel.
void HidePointer(::Window id) {
    Connection& c = X();
    static const char kNoBits[1] = {0};
    const Pixmap blank = XCreateBitmapFromData(c.display, id, kNoBits, 1, 1);
    XColor black{};
    const Cursor cursor = XCreatePixmapCursor(c.display, blank, blank, &black, &black, 0, 0);
    XDefineCursor(c.display, id, cursor);
    XFreeCursor(c.display, cursor);
    XFreePixmap(c.display, blank);
}

::Window MakeXWindow(Window* parent, uint32_t exStyle, int x, int y, int width, int height) {
    Connection& c = X();
    const ::Window parentId =
        parent != nullptr && parent->xid != 0 ? parent->xid : RootWindow(c.display, c.screen);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(c.display, c.screen);
    attributes.event_mask = kOwnEvents;
    const ::Window id = XCreateWindow(c.display, parentId, x, y, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                                      CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    XStoreName(c.display, id, "Orrelin");
    XSetWMProtocols(c.display, id, &c.deleteWindow, 1);
    if (exStyle & platform::kExStyleTopmost) {
        const Atom state = XInternAtom(c.display, "_NET_WM_STATE", False);
        const Atom full = XInternAtom(c.display, "_NET_WM_STATE_FULLSCREEN", False);
        XChangeProperty(c.display, id, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&full), 1);
        HidePointer(id);
    }
    XMapRaised(c.display, id);
    XFlush(c.display);
    return id;
}

bool WindowAttributes(::Window id, XWindowAttributes* attributes) {
    Connection& c = X();
    if (c.display == nullptr || id == 0) {
        return false;
    }
    ClearXError();
    return XGetWindowAttributes(c.display, id, attributes) != 0 && LastXError() == 0;
}

}  // namespace

Frame* WindowFrame(Window* window) {
    Window* live = Live(window);
    return live != nullptr && live->xid != 0 ? &live->frame : nullptr;
}

unsigned long WindowXid(Window* window) {
    Window* live = Live(window);
    return live != nullptr ? live->xid : 0;
}

unsigned long WindowId(Window* window) {
    return WindowXid(window);
}

void ReadEvents() {
    Connection& c = X();
    if (c.display == nullptr) {
        return;
    }
    if (c.putsPending) {
        // The shared images may be written again only once the server has read them.
        XSync(c.display, False);
        c.putsPending = false;
    }
    while (XPending(c.display) > 0) {
        XEvent event;
        XNextEvent(c.display, &event);
        Translate(event);
    }
}

void ForgetWindows() {
    Connection& c = X();
    WindowState& state = Windows();
    for (auto& window : state.windows) {
        ReleaseFrame(&window->frame);
        if (c.display != nullptr && window->xid != 0 && !window->foreign && window->alive) {
            XDestroyWindow(c.display, window->xid);
        }
    }
    state = WindowState();
}

bool WindowSize(unsigned long id, int* width, int* height) {
    XWindowAttributes attributes{};
    if (!WindowAttributes(id, &attributes)) {
        return false;
    }
    *width = attributes.width;
    *height = attributes.height;
    return true;
}

platform::Window* AdoptWindow(platform::Module* module, const char* className, unsigned long id,
                              std::string* error) {
    Connection& c = X();
    const WindowClass* windowClass = className ? FindClass(className) : nullptr;
    XWindowAttributes attributes{};
    PixelFormat format;
    char text[64];
    std::snprintf(text, sizeof text, "window 0x%lx", id);
    if (windowClass == nullptr || !WindowAttributes(id, &attributes)) {
        *error = std::string("no ") + text + " on this display";
        return nullptr;
    }
    if (!WindowFormat(attributes, &format, error)) {
        *error = std::string(text) + " cannot be drawn: " + *error;
        return nullptr;
    }
    Window* window = AddWindow(*windowClass, attributes.width, attributes.height);
    window->xid = id;
    window->foreign = true;
    window->format = format;
    XSelectInput(c.display, id, kForeignEvents);
    if (MakeFrame(&window->frame, format, window->width, window->height)) {
        // What was there before belongs to the other program; the stage starts black.
        PutFrame(window->frame, id, 0, 0, window->width, window->height);
    }
    platform::SendWindowMessage(window, platform::kMsgCreate, 0, 0);
    return Live(window);
}

}  // namespace x11

namespace platform {

using x11::Windows;

bool RegisterWindowClass(Module* module, const char* className, WindowProcedure procedure) {
    if (className == nullptr || procedure == nullptr) {
        return false;
    }
    if (x11::FindClass(className) != nullptr) {
        return false;  // as the system answers for a class that exists
    }
    Windows().classes.push_back({className, procedure});
    return true;
}

Window* CreateAppWindow(Module* module, const char* className, const char* title, uint32_t style,
                        uint32_t exStyle, int x, int y, int width, int height, Window* parent) {
    const x11::WindowClass* windowClass = className ? x11::FindClass(className) : nullptr;
    if (windowClass == nullptr || width < 0 || height < 0) {
        return nullptr;
    }
    Window* window = x11::AddWindow(*windowClass, width, height);
    // Only visible windows reach the screen; hidden ones (the preview path's render window,
    // the sound player's notice window) live in memory.
    if ((style & kStyleVisible) && x11::Connected() && width > 0 && height > 0) {
        window->xid = x11::MakeXWindow(x11::Live(parent), exStyle, x, y, width, height);
        window->format = x11::ScreenFormat();
        x11::MakeFrame(&window->frame, window->format, width, height);
    }
    SendWindowMessage(window, kMsgCreate, 0, 0);
    return x11::Live(window);
}

void DestroyAppWindow(Window* window) {
    if (x11::Live(window) == nullptr) {
        return;
    }
    SendWindowMessage(window, kMsgDestroy, 0, 0);
    window->alive = false;
    x11::ReleaseFrame(&window->frame);
    if (window->xid != 0 && !window->foreign) {
        XDestroyWindow(x11::X().display, window->xid);
    } else if (window->xid != 0) {
        XSelectInput(x11::X().display, window->xid, NoEventMask);
    }
    window->xid = 0;
    Windows().queue.DropMessagesOf(window);
}

bool IsWindowAlive(Window* window) {
    return x11::Live(window) != nullptr;
}

intptr_t DefaultWindowProcedure(Window* window, uint32_t message, uintptr_t wParam,
                                intptr_t lParam) {
    if (message == kMsgClose) {
        DestroyAppWindow(window);
    }
    return 0;
}

int WindowClassName(Window* window, char* buffer, int capacity) {
    return x11::Live(window) == nullptr
               ? 0
               : native::CopyClassName(window->className, buffer, capacity);
}

bool GetClientSize(Window* window, int* width, int* height) {
    if (x11::Live(window) == nullptr) {
        return false;
    }
    *width = window->width;
    *height = window->height;
    return true;
}

void GetDesktopSize(int* width, int* height) {
    const x11::Connection& c = x11::X();
    if (c.desktopWidth > 0 && c.desktopHeight > 0) {
        *width = c.desktopWidth;
        *height = c.desktopHeight;
    } else if (c.display != nullptr) {
        *width = DisplayWidth(c.display, c.screen);
        *height = DisplayHeight(c.display, c.screen);
    } else {
        *width = 0;
        *height = 0;
    }
}

void InvalidateWindow(Window*) {
    // Exposures are answered from the window's frame; nothing waits for a repaint.
}

bool PostWindowMessage(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return x11::Live(window) != nullptr && Windows().queue.Post({window, message, wParam, lParam});
}

intptr_t SendWindowMessage(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (x11::Live(window) == nullptr) {
        return 0;
    }
    return window->procedure(window, message, wParam, lParam);
}

bool PeekWindowMessage(Message* out, Window* window, bool remove) {
    x11::ReadEvents();
    x11::PollWave();
    native::MessageQueue& queue = Windows().queue;
    return queue.TakePosted(out, remove, [window](const Message& m) {
        return window == nullptr || m.window == window;
    }) || (window == nullptr && queue.TakeQuit(out, remove));
}

void DispatchWindowMessage(const Message* message) {
    if (message != nullptr && x11::Live(message->window) != nullptr) {
        message->window->procedure(message->window, message->message, message->wParam,
                                   message->lParam);
    }
}

void PostQuit(int exitCode) {
    Windows().queue.PostQuit(exitCode);
}

}  // namespace platform
