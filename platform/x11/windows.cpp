// Linux backend: the host's windows (platform/native/host.h). A visible window of the program
// is an X window whose framebuffer is its image (connection.cpp); another program's window is
// adopted as it is. X events become the windows' messages.
#include <X11/Xatom.h>

#include <cstdio>
#include <string>
#include <utility>

#include "platform/native/host.h"
#include "platform/native/window_record.h"
#include "platform/native/windows.h"
#include "platform/x11/internal.h"
#include "platform/x11/x11.h"

namespace x11 {
namespace {

using native::HostWindow;
using platform::Message;
using platform::Window;

constexpr long kOwnEvents =
    ExposureMask | StructureNotifyMask | KeyPressMask | ButtonPressMask | PointerMotionMask;
// X lets only one client at a time select button presses on a window, so asking for them on
// another program's window could fail. Exposure and structure events have no such limit.
constexpr long kForeignEvents = ExposureMask | StructureNotifyMask;

// The live window over an X window.
Window* ByXid(::Window xid) {
    for (const auto& window : native::AllWindows()) {
        if (window->alive && window->host != nullptr && window->host->xid == xid && xid != 0) {
            return window.get();
        }
    }
    return nullptr;
}

// Puts y in the high 16 bits and x in the low 16: (5, 3) gives 0x00030005. A negative coordinate
// keeps its low 16 bits, so (-1, 2) gives 0x0002FFFF.
intptr_t PackPoint(int x, int y) {
    return static_cast<intptr_t>((static_cast<uint32_t>(y & 0xFFFF) << 16) |
                                 static_cast<uint32_t>(x & 0xFFFF));
}

void Post(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    platform::PostWindowMessage(window, message, wParam, lParam);
}

// A burst of resizes ends in one size message: the newest size is all that matters.
void PostSize(Window* window) {
    native::Queue().Drop([window](const Message& m) {
        return m.window == window && m.message == platform::kMsgSize;
    });
    Post(window, platform::kMsgSize, 0, PackPoint(window->width, window->height));
}

void Resize(Window* window, int width, int height) {
    if (width == window->width && height == window->height) {
        return;
    }
    native::ResizeClient(window, width, height);
    PostSize(window);
}

// The button's message, and its own flag among the mouse messages' key-state flags.
struct ButtonDown {
    uint32_t message;
    uintptr_t flag;
};

ButtonDown ButtonMessage(unsigned int button) {
    switch (button) {
        case Button1:
            return {platform::kMsgLeftButtonDown, PointerKeyState(Button1Mask)};
        case Button2:
            return {platform::kMsgMiddleButtonDown, PointerKeyState(Button2Mask)};
        case Button3:
            return {platform::kMsgRightButtonDown, PointerKeyState(Button3Mask)};
        default:
            return {0, 0};  // the wheel
    }
}

void Translate(XEvent& event) {
    Window* window = ByXid(event.xany.window);
    if (window == nullptr) {
        return;
    }
    HostWindow& host = *window->host;
    switch (event.type) {
        case Expose:
            PutFrame(host.frame, host.xid, event.xexpose.x, event.xexpose.y, event.xexpose.width,
                     event.xexpose.height);
            break;
        case ConfigureNotify:
            Resize(window, event.xconfigure.width, event.xconfigure.height);
            break;
        case DestroyNotify:
            // The owner took the window away: nothing is left to draw into.
            native::FreeFramebuffer(window);
            host.xid = 0;
            Post(window, platform::kMsgClose, 0, 0);
            break;
        case KeyPress:
            // A repeat count of one; the scan code is not known.
            Post(window, platform::kMsgKeyDown, VirtualKey(&event.xkey), 1);
            break;
        case ButtonPress:
            // The state is the one before the press: the pressed button is down now as well.
            if (const ButtonDown down = ButtonMessage(event.xbutton.button); down.message != 0) {
                Post(window, down.message, PointerKeyState(event.xbutton.state) | down.flag,
                     PackPoint(event.xbutton.x, event.xbutton.y));
            }
            break;
        case MotionNotify:
            Post(window, platform::kMsgMouseMove, PointerKeyState(event.xmotion.state),
                 PackPoint(event.xmotion.x, event.xmotion.y));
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

// The full-screen saver shows no pointer: a cursor of one transparent pixel.
void HidePointer(::Window id) {
    Connection& c = X();
    static const char kNoBits[1] = {0};
    // The same zero bitmap serves as shape and as mask. A zero mask bit draws nothing, so the
    // colour has no effect.
    const Pixmap blank = XCreateBitmapFromData(c.display, id, kNoBits, 1, 1);
    XColor black{};
    const Cursor cursor = XCreatePixmapCursor(c.display, blank, blank, &black, &black, 0, 0);
    XDefineCursor(c.display, id, cursor);
    // The server keeps the cursor while a window uses it, so both handles can be freed here.
    XFreeCursor(c.display, cursor);
    XFreePixmap(c.display, blank);
}

::Window MakeXWindow(const Window& window) {
    Connection& c = X();
    const ::Window parentId =
        WindowXid(window.parent) != 0 ? WindowXid(window.parent) : RootWindow(c.display, c.screen);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(c.display, c.screen);
    attributes.event_mask = kOwnEvents;
    const ::Window id =
        XCreateWindow(c.display, parentId, window.x, window.y, static_cast<unsigned>(window.width),
                      static_cast<unsigned>(window.height), 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    XStoreName(c.display, id, "Orrelin");
    XSetWMProtocols(c.display, id, &c.deleteWindow, 1);
    if (window.exStyle & platform::kExStyleTopmost) {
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

// Another program's window that the next window made is to take as its own.
struct Adopted {
    ::Window xid = 0;
    PixelFormat format;
};

Adopted& Adoption() {
    static Adopted adopted;
    return adopted;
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

unsigned long WindowXid(Window* window) {
    Window* live = native::LiveWindow(window);
    return live != nullptr && live->host != nullptr ? live->host->xid : 0;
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
    // XPending flushes the output and returns without waiting, so XNextEvent is called only when
    // an event is there and never blocks.
    while (XPending(c.display) > 0) {
        XEvent event;
        XNextEvent(c.display, &event);
        Translate(event);
    }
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
    XWindowAttributes attributes{};
    PixelFormat format;
    char text[64];
    std::snprintf(text, sizeof text, "window 0x%lx", id);
    if (!WindowAttributes(id, &attributes)) {
        *error = std::string("no ") + text + " on this display";
        return nullptr;
    }
    if (!WindowFormat(attributes, &format, error)) {
        *error = std::string(text) + " cannot be drawn: " + *error;
        return nullptr;
    }
    // The window is made as any other, over this X window: the first window made takes it
    // (OpenHostWindow), not those its create handler makes.
    Adoption() = Adopted{id, format};
    platform::Window* window =
        platform::CreateAppWindow(module, className, "", platform::kStyleVisible, 0, 0, 0,
                                  attributes.width, attributes.height, nullptr);
    Adoption() = Adopted{};
    if (window == nullptr) {
        *error = std::string("no ") + text + " on this display";
    }
    return window;
}

}  // namespace x11

namespace native {

// X takes window sides of 16 bits.
const int kMaxClientSide = 32767;

// Only visible windows reach the screen; hidden ones (the preview path's render window, the
// sound player's notice window) live in memory, without a picture. An adopted window is
// another program's: its size is followed, it is drawn into but never moved, mapped or
// destroyed.
HostWindow* OpenHostWindow(platform::Window* window) {
    const x11::Adopted adopted = std::exchange(x11::Adoption(), x11::Adopted{});
    if (adopted.xid != 0) {
        XSelectInput(x11::X().display, adopted.xid, x11::kForeignEvents);
        return new HostWindow{adopted.xid, true, adopted.format, x11::Frame()};
    }
    if ((window->style & platform::kStyleVisible) == 0 || !x11::Connected() || window->width <= 0 ||
        window->height <= 0) {
        return nullptr;
    }
    return new HostWindow{x11::MakeXWindow(*window), false, x11::ScreenFormat(), x11::Frame()};
}

void HostWindowDeleter::operator()(HostWindow* host) const {
    delete host;
}

void CloseHostWindow(platform::Window* window) {
    const HostWindow* host = window->host.get();
    if (host == nullptr) {
        return;
    }
    Display* display = x11::X().display;
    if (display != nullptr && host->xid != 0) {
        if (host->foreign) {
            XSelectInput(display, host->xid, NoEventMask);
        } else {
            XDestroyWindow(display, host->xid);
        }
    }
}

// The window's image is its framebuffer, shown black at once (what an adopted window showed
// before belongs to the other program; the stage starts black).
bool MakeFramebuffer(platform::Window* window, int width, int height) {
    HostWindow* host = window->host.get();
    window->framebuffer = Framebuffer();
    if (host == nullptr || host->xid == 0 ||
        !x11::MakeFrame(&host->frame, host->format, width, height)) {
        return false;
    }
    const XImage* image = host->frame.image;
    if (image->bits_per_pixel != 32 && image->bits_per_pixel != 16) {
        x11::ReleaseFrame(&host->frame);
        return false;
    }
    Framebuffer& frame = window->framebuffer;
    frame.pixels = reinterpret_cast<uint8_t*>(image->data);
    frame.width = width;
    frame.height = height;
    frame.stride = image->bytes_per_line;
    frame.format = x11::DisplayFormat(host->format, image->bits_per_pixel);
    x11::PutFrame(host->frame, host->xid, 0, 0, width, height);
    return true;
}

void PutFramebuffer(platform::Window* window, const Rect& rect) {
    const HostWindow* host = window->host.get();
    if (host != nullptr) {
        x11::PutFrame(host->frame, host->xid, rect.left, rect.top, rect.right - rect.left,
                      rect.bottom - rect.top);
    }
}

void FreeFramebuffer(platform::Window* window) {
    if (window->host != nullptr) {
        x11::ReleaseFrame(&window->host->frame);
    }
    window->framebuffer = Framebuffer();
}

void PumpEvents() {
    x11::ReadEvents();
    x11::PollWave();
}

}  // namespace native
