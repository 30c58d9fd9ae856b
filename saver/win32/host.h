// The screen-saver host: the program's entry and its side of the system's screen-saver
// conventions. It picks a mode from the command line, runs the full-screen saver or the
// preview in a window of the class "WindowsScreenSaverClass", and ends the saver on input,
// asking the password verifier first on the systems that have one.
//
// Ownership: RunSaver owns the password verifier and the saver window's state for as long as
// the window lives; nothing of the host outlives a call.
#pragma once

#include <windows.h>

constexpr char kSaverClassName[] = "WindowsScreenSaverClass";
constexpr char kSaverTitle[] = "Screen Saver";
constexpr char kPreviewTitle[] = "Preview";
constexpr char kProductCaption[] = "Orrelin";
constexpr WORD kProgramIcon = 100;

// Reads the command line, runs the chosen mode and ends the process with its exit code.
[[noreturn]] void HostMain();
// Runs the mode the arguments (the command line after the program name) ask for.
int Dispatch(HINSTANCE module, const char* arguments);
// The saver window as a child of parent (the preview), or full screen without one. Returns
// the quit message's exit code; -1 when no window could be made.
int RunSaver(HINSTANCE module, bool win9x, HWND parent);
// The owner of a dialog the command line names a window for ("/c:N", "/a N"): window N when
// it is a window, else the foreground window (also when named is null).
HWND OwnerWindow(HWND named);
// The settings dialog, owned by parent (may be null). Returns the dialog's result.
int ShowSettings(HINSTANCE module, HWND parent);

// Whether GetVersionExA reports a system of the Windows 95 family.
bool IsWin9x();
