// The saver window's procedures and state. HostWindowProc is the class procedure: it keeps
// what the host decides (cursor, input context, password check, the system commands it
// swallows) and passes the rest to the scene. The scene ends every message with
// DefaultSaverProc, which turns input into close requests. Both find the window's state in
// the window itself: the creation parameter, kept as its user data.
//
// Ownership: the state borrows its verifier; whoever creates the window keeps both alive
// until the window is destroyed.
#pragma once

#include <windows.h>

#include "saver/win32/password.h"

constexpr int kMouseThreshold = 50;  // pixels, horizontal plus vertical distance

using InputContext = HANDLE;
using AssociateFunction = InputContext(WINAPI*)(HWND window, InputContext context);

struct SaverWindowState {
    SaverWindowState(PasswordVerifier& passwords, bool inPreview)
        : verifier(passwords), preview(inPreview) {}

    PasswordVerifier& verifier;
    bool preview;
    bool closing = false;       // a close was granted; input no longer asks for one
    POINT lastCursor = {0, 0};  // where mouse movement is measured from
    // The input-method library is only borrowed: used when the process has it loaded already.
    HMODULE imeModule = nullptr;
    AssociateFunction associateFunction = nullptr;
    InputContext savedInputContext = nullptr;
};

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefaultSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Ties state to window, as creating the window with &state as its parameter does.
void AttachSaverState(HWND window, SaverWindowState* state);
// Whether a close asked of window goes ahead. On the Windows 95 family the full-screen saver
// asks the verifier first; a granted close marks the state closing.
bool GrantClose(SaverWindowState& state, HWND window);

// Hands the scene the host's module and DefaultSaverProc as its default handling.
void ConnectScene(HINSTANCE module);

// The saver shows no cursor.
void HideCursor();
// Posts the window a close message.
void RequestClose(HWND window);
