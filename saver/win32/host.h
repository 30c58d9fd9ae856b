// The screen-saver host: the program's entry and its side of the system's screen-saver
// conventions. It picks a mode from the command line, runs the full-screen saver or the
// preview in a window of the class "WindowsScreenSaverClass", and ends the saver on input,
// asking the password verifier first on the systems that have one.
//
// Ownership: one HostState per process. It owns the loaded verifier library; the input-method
// library is only borrowed (it is used when the process has it loaded already, never loaded).
#pragma once

#include <windows.h>

#include <cstdint>

constexpr char kSaverClassName[] = "WindowsScreenSaverClass";
constexpr char kSaverTitle[] = "Screen Saver";
constexpr char kPreviewTitle[] = "Preview";
constexpr char kProductCaption[] = "Orrelin";
constexpr WORD kProgramIcon = 100;

constexpr DWORD kNoVerifyTime = 0xFFFFFFFFu;  // no password dialog has ended yet

using VerifyFunction = BOOL(WINAPI*)(HWND window);
using InputContext = HANDLE;
using AssociateFunction = InputContext(WINAPI*)(HWND window, InputContext context);

struct HostState {
    HINSTANCE module = nullptr;
    bool win9x = false;  // the system has a screen-saver password (platform id 1)
    bool preview = false;
    bool closing = false;  // a close was granted; input no longer asks for one
    bool inVerify = false;
    POINT lastCursor = {0, 0};  // where mouse movement is measured from
    HWND mainWindow = nullptr;
    HMODULE verifierModule = nullptr;
    VerifyFunction verifyFunction = nullptr;
    DWORD lastVerifyTime = kNoVerifyTime;
    HMODULE imeModule = nullptr;
    AssociateFunction associateFunction = nullptr;
    InputContext savedInputContext = nullptr;
};

// A library entry under its real type (GetProcAddress answers with a generic one).
template <typename Function>
Function FindEntry(HMODULE library, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

// The process's host state.
HostState& Host();

// Reads the command line, runs the chosen mode and ends the process with its exit code.
[[noreturn]] void HostMain();
// Runs the mode the arguments (the command line after the program name) ask for.
int Dispatch(HINSTANCE module, const char* arguments);
// The saver window as a child of parent (the preview), or full screen without one. Returns
// the quit message's exit code; -1 when no window could be made.
int RunSaver(HWND parent);
// The settings dialog, owned by parent (may be null). Returns the dialog's result.
int ShowSettings(HWND parent);

// Whether GetVersionExA reports a system of the Windows 95 family.
bool IsWin9x();
