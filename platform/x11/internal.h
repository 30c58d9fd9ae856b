// Internal to the Linux backend: the X connection, the windows' images, and what the host
// functions of platform/native/host.h, the events and the wave output share.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/native/display.h"
#include "platform/platform.h"

namespace x11 {

// How a window's pixels are laid out: its visual's channels and depth, and the bits that every
// pixel carries besides the colour (the alpha byte of a depth-32 visual, always opaque).
struct PixelFormat {
    Visual* visual = nullptr;
    int depth = 0;
    uint32_t opaque = 0;
};

// A window's picture as the server will get it: one image of the window's size in the
// window's pixel format, in shared memory where the server takes it. The display writes into
// it (it is the window's framebuffer) and presents send the changed rectangles; an exposure is
// answered from it.
struct Frame {
    PixelFormat format;
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    bool shared = false;
    int width = 0;
    int height = 0;
};

struct Connection {
    Display* display = nullptr;
    Visual* visual = nullptr;
    int screen = 0;
    int depth = 0;
    // One graphics context per depth drawn into, made at its first use: a context serves
    // only drawables of its own depth.
    std::vector<std::pair<int, GC>> contexts;
    bool sharedMemory = false;
    bool putsPending = false;  // shared images sent and not yet known to be read
    Atom deleteWindow = 0;
};

Connection& X();

// The latest error the server reported since ClearXError (0: none).
void ClearXError();
int LastXError();

// The screen's own format, which the program's windows are made in.
PixelFormat ScreenFormat();
// The format of a window of another program; false, with a sentence in *error, when its
// visual is not one the frames can be written in (TrueColor of depth 16, 24 or 32).
bool WindowFormat(const XWindowAttributes& attributes, PixelFormat* format, std::string* error);
// The visual class as Xlib names it ("PseudoColor").
const char* VisualClassName(int visualClass);

// The format's pixels as the display writes them.
native::PixelFormat DisplayFormat(const PixelFormat& format, int bitsPerPixel);
// A graphics context for drawables of the format's depth: white on black.
GC ContextFor(const PixelFormat& format);
// A black frame of the given size and format (after Release, for a resize); false when no
// image can be had.
bool MakeFrame(Frame* frame, const PixelFormat& format, int width, int height);
void ReleaseFrame(Frame* frame);
// Sends a rectangle of the frame to the window (clipped to the frame).
void PutFrame(const Frame& frame, unsigned long window, int x, int y, int width, int height);

// The X window of a live window; 0 for a hidden one or one whose X window is gone.
unsigned long WindowXid(platform::Window* window);
// Turns pending X events into messages (windows.cpp).
void ReadEvents();

// Input as the system's messages say it (input.cpp): the virtual-key code of a key event, and
// the mouse-message key-state flags of a pointer state.
uintptr_t VirtualKey(XKeyEvent* event);
uintptr_t PointerKeyState(unsigned int state);

// Delivers finished wave buffers' notices (wave.cpp); called by the message pump.
void PollWave();
// Closes the audio subsystem (wave.cpp).
void ShutdownWave();

}  // namespace x11

namespace native {

// The Linux host's part of a window: its X window (the program's own, or another program's)
// and the image behind it.
struct HostWindow {
    ::Window xid = 0;      // 0: the X window is gone
    bool foreign = false;  // another program's window: never destroyed here
    x11::PixelFormat format;
    x11::Frame frame;
};

}  // namespace native
