// The host interface: what a native host (platform/headless/, platform/x11/) supplies to the
// software display and the windows of platform/native/, which implement the display, windows
// and messages, disk files and video decompressors of platform.h once for both.
//
// A host implements the functions below, and besides them the sections of platform.h that are
// its own: report boxes and string resources, module resources, memory blocks, clocks (the
// headless host's clock is virtual), the per-user store (where the settings live: an in-memory
// tree, or a file), wave output (the sound device) and the run's wait for events (the Linux
// front end's x11::WaitForEvents). The display calls into the host only through this header;
// the host reaches the display through platform/native/display.h and the windows through
// platform/native/windows.h.
#pragma once

#include "platform/native/display.h"
#include "platform/platform.h"

namespace native {

// The host's own part of a window (an X window and its image); null where it needs none.
struct HostWindow;

// ---- Windows ------------------------------------------------------------------------------

// The largest client width and height the host makes; larger ones are cut to it.
extern const int kMaxClientSide;

// The host's part for a window CreateAppWindow is making, called before the window's
// framebuffer is made and before kMsgCreate; null for none. The window owns it (the host
// defines HostWindowDeleter, window_record.h).
HostWindow* OpenHostWindow(platform::Window* window);
// The window is destroyed (or forgotten with every other): what its part holds outside the
// program (an X window) goes, before the part is deleted. Its framebuffer is already freed.
void CloseHostWindow(platform::Window* window);

// ---- Framebuffers -------------------------------------------------------------------------

// Makes window->framebuffer for a client area of width x height, black and as large as that,
// in the host's pixel format. False, with the framebuffer left empty, when the window shows
// nothing (a hidden window on a host that keeps no picture of it) or none can be had; the
// display then draws nothing into the window.
bool MakeFramebuffer(platform::Window* window, int width, int height);
// Shows a rectangle of window->framebuffer, already clipped to it. This is where a present
// leaves the display: every copy and stretch ends in one call of it.
void PutFramebuffer(platform::Window* window, const Rect& rect);
// Frees window->framebuffer and leaves it empty.
void FreeFramebuffer(platform::Window* window);

// ---- Events -------------------------------------------------------------------------------

// Turns what the host has waiting (input, exposures, resizes, finished sound buffers) into
// messages; every PeekWindowMessage calls it first.
void PumpEvents();

// ---- Failure injection ----------------------------------------------------------------------

enum class Failure { DiskRead, DiskSeek, Section, MemoryContext };
// True when this operation is to fail before it starts: the headless host's test switches
// (headless.h); the Linux host never fails one.
bool Fails(Failure what);

}  // namespace native
