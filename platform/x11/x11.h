// Controls of the Linux backend that only the Linux front end (and its tests) use: the X
// connection, windows that another program made, the settings file and the run's overrides.
// Nothing here names an Xlib type, so callers need no Xlib headers.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace x11 {

struct ConnectOptions {
    const char* displayName = nullptr;  // null: $DISPLAY
    bool useSharedMemory = true;        // false: plain image transfers, as to a remote display
};

// Opens the display. False, with a sentence in *error, when there is none or its default
// visual is not TrueColor of depth 24 or 16 (the kinds the program's own windows are made
// with); the sentence names the visual it found.
bool Connect(const ConnectOptions& options, std::string* error);
// Destroys every window, releases the shared-memory images and closes the display.
void Disconnect();
bool Connected();
// Whether the windows' images go through shared memory (false after a refused attach).
bool UsingSharedMemory();

// Wraps a window another program owns (the daemon's, the root window, a test's) as a window
// of className: its size is followed, it is drawn into but never moved, mapped or destroyed,
// in its own visual (TrueColor of depth 16, 24 or 32, as compositing toolkits and the daemon's
// "best:" programs make them). Sends kMsgCreate before returning, as CreateAppWindow does.
// Null, with a sentence in *error, for an unknown id or a visual that cannot be drawn.
platform::Window* AdoptWindow(platform::Module* module, const char* className, unsigned long id,
                              std::string* error);
unsigned long RootWindowId();
// The size of any window of the display; false for an unknown id.
bool WindowSize(unsigned long id, int* width, int* height);
// The X id of a window (0 for a hidden one).
unsigned long WindowId(platform::Window* window);

// The desktop (GetDesktopRect, GetDesktopSize) from now on: 0, 0 to width, height; 0 x 0
// returns to the screen's size, which spans every monitor already.
void SetDesktopSize(int width, int height);

// Waits until the display or a wave device has something, or timeout milliseconds pass, or a
// signal arrives.
void WaitForEvents(int timeoutMilliseconds);
// The pointer's position on the screen; false without a display.
bool PointerPosition(int* x, int* y);
// White text on black at (x, y) of the window (y is the baseline), straight to the screen.
void DrawText(platform::Window* window, int x, int y, const char* text);

// ---- Settings file ----------------------------------------------------------------------

// Where the per-user store lives: $XDG_CONFIG_HOME/orrelin/settings, or
// ~/.config/orrelin/settings without it. Read afresh at every call.
std::string SettingsPath();
// Reads of this value answer `value` for the rest of the run, and writes of it change only
// the run's value, so an option on the command line never changes what is stored.
void OverrideSetting(const char* name, int32_t value);
// The same for a text value.
void OverrideTextSetting(const char* name, const std::string& text);
// From now on the settings file is neither read nor written: every value is the run's own
// (an override, or what the run wrote) or missing, so the caller's default applies.
void UseRunSettingsOnly();

}  // namespace x11
