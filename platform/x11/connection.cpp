// Linux backend: the X connection, the screen's pixel format and the windows' images.
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/native/window_record.h"
#include "platform/native/windows.h"
#include "platform/x11/internal.h"
#include "platform/x11/x11.h"

namespace x11 {
namespace {

// Errors the server reports about a request (a refused shared-memory attach, a foreign
// window that went away) must not end the program, as Xlib's default handler would.
int gLastError = 0;
// Only stores the code. Errors arrive some time after the request that caused them, so code that
// wants the result of one request clears gLastError, sends it, calls XSync and then reads the
// value.
int RecordError(Display*, XErrorEvent* event) {
    gLastError = event->error_code;
    return 0;
}

// The bits of a depth-32 pixel outside its colour channels hold alpha: set, so the window
// shows opaque where a compositor blends it.
uint32_t OpaqueBits(const Visual* visual, int depth) {
    if (depth != 32) {
        return 0;
    }
    // With masks 0xFF0000, 0xFF00 and 0xFF the result is 0xFF000000.
    return ~static_cast<uint32_t>(visual->red_mask | visual->green_mask | visual->blue_mask);
}

// Builds the frame in steps: image header, segment, our mapping, then the server's. Each failure
// undoes the steps before it and returns false, which lets MakeFrame go on to a plain frame.
bool MakeSharedFrame(Connection& x, Frame* frame, int width, int height) {
    const PixelFormat& format = frame->format;
    XImage* image = XShmCreateImage(x.display, format.visual, static_cast<unsigned>(format.depth),
                                    ZPixmap, nullptr, &frame->segment, static_cast<unsigned>(width),
                                    static_cast<unsigned>(height));
    if (image == nullptr) {
        return false;
    }
    // Xlib may pad the rows, so the size comes from the image's own bytes_per_line and the image
    // has to be created before the segment.
    const size_t bytes = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height);
    frame->segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (frame->segment.shmid < 0) {
        XDestroyImage(image);
        return false;
    }
    void* address = shmat(frame->segment.shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(frame->segment.shmid, IPC_RMID, nullptr);
        XDestroyImage(image);
        return false;
    }
    frame->segment.shmaddr = static_cast<char*>(address);
    frame->segment.readOnly = False;
    image->data = frame->segment.shmaddr;
    // XShmAttach only queues a request, and its return value does not tell whether the server
    // could attach. XSync waits until the server has handled it, so a refusal is in gLastError by
    // the time it is tested. Clearing first keeps an older error from counting.
    gLastError = 0;
    const bool attached = XShmAttach(x.display, &frame->segment) != 0;
    XSync(x.display, False);
    // Marked for removal at once: the segment goes with the last detach, even if the program
    // is killed, so none is ever left behind.
    shmctl(frame->segment.shmid, IPC_RMID, nullptr);
    if (!attached || gLastError != 0) {
        // A server that cannot reach our memory (another machine): plain transfers from now on.
        x.sharedMemory = false;
        shmdt(frame->segment.shmaddr);
        image->data = nullptr;
        XDestroyImage(image);
        frame->segment = XShmSegmentInfo{};
        return false;
    }
    frame->image = image;
    frame->shared = true;
    return true;
}

bool MakePlainFrame(Connection& x, Frame* frame, int width, int height) {
    const PixelFormat& format = frame->format;
    XImage* image =
        XCreateImage(x.display, format.visual, static_cast<unsigned>(format.depth), ZPixmap, 0,
                     nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (image == nullptr) {
        return false;
    }
    // The pixels must come from the C heap because XDestroyImage releases them with free.
    image->data = static_cast<char*>(
        std::calloc(static_cast<size_t>(image->bytes_per_line), static_cast<size_t>(height)));
    if (image->data == nullptr) {
        XDestroyImage(image);
        return false;
    }
    // The pixels are written as this machine's integers; Xlib swaps them for the server.
    const uint16_t probe = 1;
    image->byte_order = *reinterpret_cast<const uint8_t*>(&probe) == 1 ? LSBFirst : MSBFirst;
    frame->image = image;
    frame->shared = false;
    return true;
}

// Fills the frame with the format's black (opaque where the format has alpha).
void FillBlack(const Frame& frame) {
    XImage* image = frame.image;
    const uint32_t black = frame.format.opaque;
    // Without opaque bits black is all zeros at any pixel size, so one memset covers the rows and
    // their padding.
    if (black == 0 || image->bits_per_pixel != 32) {
        std::memset(image->data, 0,
                    static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(frame.height));
        return;
    }
    // Rows are found by bytes_per_line, since width * 4 would be wrong if they were padded.
    for (int y = 0; y < frame.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image->data +
                                                static_cast<ptrdiff_t>(y) * image->bytes_per_line);
        std::fill(row, row + frame.width, black);
    }
}

// The dots per inch desktops set for their programs: the Xft.dpi line of the resources the
// server holds (xrdb), else 96. The screen's physical size is not used: servers and monitors
// report made-up millimetres too often.
int32_t ResourceDpi(Display* display) {
    constexpr int32_t kDefaultDpi = 96;
    const char* resources = XResourceManagerString(display);
    if (resources == nullptr) {
        return kDefaultDpi;
    }
    constexpr char kName[] = "Xft.dpi:";
    // Goes line by line so that the name matches only at the start of a line. The first match
    // decides, even if its number is unusable.
    for (const char* line = resources; *line != '\0';) {
        const char* end = std::strchr(line, '\n');
        if (std::strncmp(line, kName, sizeof kName - 1) == 0) {
            const double dpi = std::strtod(line + sizeof kName - 1, nullptr);
            // The range test turns down the 0 that strtod gives for text that is no number, and
            // keeps the cast within int32_t. Adding 0.5 rounds to the nearest whole number: 119.6
            // becomes 120.
            return dpi >= 1 && dpi <= 9600 ? static_cast<int32_t>(dpi + 0.5) : kDefaultDpi;
        }
        if (end == nullptr) {
            break;
        }
        line = end + 1;
    }
    return kDefaultDpi;
}

}  // namespace

// The single connection state that the functions here share. A null display means not connected.
Connection& X() {
    static Connection connection;
    return connection;
}

// If a connection is already open, returns true and ignores the new options. On failure *error
// gets a message for the user and the state is left unconnected, so a later call can try again.
bool Connect(const ConnectOptions& options, std::string* error) {
    Connection& x = X();
    if (x.display != nullptr) {
        return true;
    }
    x.display = XOpenDisplay(options.displayName);
    if (x.display == nullptr) {
        const char* name = options.displayName ? options.displayName : std::getenv("DISPLAY");
        *error = std::string("cannot open display '") + (name ? name : "") + "'";
        return false;
    }
    // The handler applies to the whole process and is in place before the first request whose
    // failure has to be survived.
    XSetErrorHandler(RecordError);
    x.screen = DefaultScreen(x.display);
    x.visual = DefaultVisual(x.display, x.screen);
    x.depth = DefaultDepth(x.display, x.screen);
    if (x.visual->c_class != TrueColor || (x.depth != 24 && x.depth != 16)) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "the display's visual is %s of depth %d; a TrueColor visual of depth 24 or "
                      "16 is needed",
                      VisualClassName(x.visual->c_class), x.depth);
        *error = text;
        XCloseDisplay(x.display);
        // Without this reset the closed display's pointer would stay behind, and the next Connect
        // would report success.
        x = Connection();
        return false;
    }
    x.sharedMemory = options.useSharedMemory && XShmQueryExtension(x.display);
    x.deleteWindow = XInternAtom(x.display, "WM_DELETE_WINDOW", False);
    native::DisplaySetup setup;
    setup.bitsPerPixel = x.depth;
    setup.dpi = ResourceDpi(x.display);
    native::SetUpDisplay(setup);
    // Zero sizes select the screen's own size, which is read from the display opened above.
    SetDesktopSize(0, 0);
    return true;
}

// Windows and sound are shut down while the display is still open, and the graphics contexts are
// freed before the display they belong to is closed. The reset then lets Connect start afresh.
// Without a connection the display steps are skipped.
void Disconnect() {
    Connection& x = X();
    native::ForgetWindows();
    ShutdownWave();
    if (x.display != nullptr) {
        for (const auto& [depth, context] : x.contexts) {
            XFreeGC(x.display, context);
        }
        XCloseDisplay(x.display);
    }
    x = Connection();
    native::SetMonitors({});
}

void ClearXError() {
    gLastError = 0;
}
int LastXError() {
    return gLastError;
}

bool Connected() {
    return X().display != nullptr;
}
bool UsingSharedMemory() {
    return X().sharedMemory;
}

unsigned long RootWindowId() {
    Connection& x = X();
    return x.display ? RootWindow(x.display, x.screen) : 0;
}

// The screen is the rectangle around every monitor already: the desktop is one of its size.
void SetDesktopSize(int width, int height) {
    const Connection& x = X();
    // If either size is not positive, both are replaced by the screen's. Without a display they
    // become 0 and the monitor list is set empty.
    if (width <= 0 || height <= 0) {
        width = x.display != nullptr ? DisplayWidth(x.display, x.screen) : 0;
        height = x.display != nullptr ? DisplayHeight(x.display, x.screen) : 0;
    }
    native::SetMonitors(width > 0 && height > 0 ? std::vector<Rect>{{0, 0, width, height}}
                                                : std::vector<Rect>{});
}

const char* VisualClassName(int visualClass) {
    switch (visualClass) {
        case StaticGray:
            return "StaticGray";
        case GrayScale:
            return "GrayScale";
        case StaticColor:
            return "StaticColor";
        case PseudoColor:
            return "PseudoColor";
        case TrueColor:
            return "TrueColor";
        case DirectColor:
            return "DirectColor";
        default:
            return "an unknown visual class";
    }
}

// The opaque bits are 0 because Connect accepts only screens of depth 16 or 24, which have no
// alpha to set.
PixelFormat ScreenFormat() {
    const Connection& x = X();
    return PixelFormat{x.visual, x.depth, 0};
}

// Also accepts depth 32, which Connect refuses for the screen, since a single window may have a
// visual with alpha. On failure *format is left alone and *error says why.
bool WindowFormat(const XWindowAttributes& attributes, PixelFormat* format, std::string* error) {
    const Visual* visual = attributes.visual;
    const int depth = attributes.depth;
    if (visual == nullptr || visual->c_class != TrueColor ||
        (depth != 16 && depth != 24 && depth != 32)) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "its visual is %s of depth %d; only TrueColor windows of depth 16, 24 or 32 "
                      "can be drawn",
                      visual ? VisualClassName(visual->c_class) : "unknown", depth);
        *error = text;
        return false;
    }
    *format = PixelFormat{attributes.visual, depth, OpaqueBits(visual, depth)};
    return true;
}

// bitsPerPixel is the storage size, not the depth: a depth-24 pixel kept in 32 bits gives 4 bytes.
native::PixelFormat DisplayFormat(const PixelFormat& format, int bitsPerPixel) {
    native::PixelFormat pixels;
    pixels.bytesPerPixel = bitsPerPixel / 8;
    pixels.redMask = static_cast<uint32_t>(format.visual->red_mask);
    pixels.greenMask = static_cast<uint32_t>(format.visual->green_mask);
    pixels.blueMask = static_cast<uint32_t>(format.visual->blue_mask);
    pixels.opaque = format.opaque;
    return pixels;
}

// Returns the cached context for the format's depth, making it on first use. X accepts a context
// only for drawables of the depth it was made for, hence one per depth. The cache owns them until
// Disconnect, so callers must not free the result.
GC ContextFor(const PixelFormat& format) {
    Connection& x = X();
    for (const auto& [depth, context] : x.contexts) {
        if (depth == format.depth) {
            return context;
        }
    }
    // A context is made for a drawable of its depth; a scratch pixmap stands in for it.
    const Pixmap scratch = XCreatePixmap(x.display, RootWindow(x.display, x.screen), 1, 1,
                                         static_cast<unsigned>(format.depth));
    const GC context = XCreateGC(x.display, scratch, 0, nullptr);
    // The context does not depend on the pixmap once it is made.
    XFreePixmap(x.display, scratch);
    const native::PixelFormat pixels = DisplayFormat(format, 32);
    // White on black: DrawText draws with these two colours.
    XSetForeground(x.display, context, native::PixelOf(ColorEntry{255, 255, 255, 0}, pixels));
    XSetBackground(x.display, context, native::PixelOf(ColorEntry{0, 0, 0, 0}, pixels));
    x.contexts.emplace_back(format.depth, context);
    return context;
}

// Overwrites *frame without releasing it, so a frame in use has to go through ReleaseFrame first.
// Width and height are set only on success.
bool MakeFrame(Frame* frame, const PixelFormat& format, int width, int height) {
    Connection& x = X();
    *frame = Frame();
    frame->format = format;
    if (x.display == nullptr || format.visual == nullptr || width <= 0 || height <= 0) {
        return false;
    }
    // A refused attach clears x.sharedMemory, so later frames go straight to plain ones. If only
    // the segment could not be made, the flag stays and the next frame tries shared memory again.
    const bool made = (x.sharedMemory && MakeSharedFrame(x, frame, width, height)) ||
                      MakePlainFrame(x, frame, width, height);
    if (made) {
        frame->width = width;
        frame->height = height;
        FillBlack(*frame);
    }
    return made;
}

// Needs the display still open for a shared frame, so it has to run before Disconnect. Releasing
// an empty frame just resets it.
void ReleaseFrame(Frame* frame) {
    Connection& x = X();
    if (frame->image != nullptr) {
        if (frame->shared) {
            XShmDetach(x.display, &frame->segment);
            // Makes the server finish the puts still queued and the detach before our own mapping
            // goes.
            XSync(x.display, False);
            shmdt(frame->segment.shmaddr);
            frame->image->data = nullptr;
        }
        XDestroyImage(frame->image);  // frees a plain image's pixels
    }
    *frame = Frame();
}

// Copies a rectangle of the frame to the same position in the window, clipped to the frame. With
// x0 = -10 and width 50, columns 0 to 39 are sent; a rectangle wholly outside sends nothing.
void PutFrame(const Frame& frame, unsigned long window, int x0, int y0, int width, int height) {
    Connection& x = X();
    if (frame.image == nullptr || window == 0) {
        return;
    }
    const int left = x0 < 0 ? 0 : x0;
    const int top = y0 < 0 ? 0 : y0;
    const int right = x0 + width > frame.width ? frame.width : x0 + width;
    const int bottom = y0 + height > frame.height ? frame.height : y0 + height;
    if (left >= right || top >= bottom) {
        return;
    }
    const auto w = static_cast<unsigned>(right - left);
    const auto h = static_cast<unsigned>(bottom - top);
    const GC context = ContextFor(frame.format);
    if (frame.shared) {
        // The server reads the pixels from the segment when it gets to the request, not during
        // this call. putsPending records that such a read may be outstanding. XPutImage below
        // needs no such mark, as Xlib copies the pixels into the request.
        XShmPutImage(x.display, window, context, frame.image, left, top, left, top, w, h, False);
        x.putsPending = true;
    } else {
        XPutImage(x.display, window, context, frame.image, left, top, left, top, w, h);
    }
}

void WaitForEvents(int timeoutMilliseconds) {
    Connection& x = X();
    if (x.display != nullptr) {
        // Requests still in Xlib's buffer have to go out first, or the wait could be for an answer
        // to something never sent.
        XFlush(x.display);
        // Events that Xlib has already read no longer show on the socket, so polling alone could
        // sleep while they wait in its queue.
        if (XPending(x.display) > 0) {
            return;
        }
        pollfd descriptor{ConnectionNumber(x.display), POLLIN, 0};
        poll(&descriptor, 1, timeoutMilliseconds);
        return;
    }
    // With no connection there is nothing to watch, and this is a plain sleep.
    poll(nullptr, 0, timeoutMilliseconds);
}

// The position is relative to the root window. The result is also false when the pointer is on
// another screen of the display.
bool PointerPosition(int* px, int* py) {
    Connection& x = X();
    if (x.display == nullptr) {
        return false;
    }
    Window root = 0;
    Window child = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned int buttons = 0;
    return XQueryPointer(x.display, RootWindow(x.display, x.screen), &root, &child, px, py,
                         &windowX, &windowY, &buttons) != 0;
}

// px and py give the start of the text's baseline, not its top left corner. XDrawImageString also
// fills the box behind the characters, so new text covers what stood there.
void DrawText(platform::Window* window, int px, int py, const char* text) {
    Connection& x = X();
    const unsigned long id = WindowXid(window);
    if (x.display == nullptr || id == 0 || text == nullptr) {
        return;
    }
    XDrawImageString(x.display, id, ContextFor(window->host->format), px, py, text,
                     static_cast<int>(std::strlen(text)));
}

}  // namespace x11
