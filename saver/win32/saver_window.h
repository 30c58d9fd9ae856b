// The saver window's procedures and state. HostWindowProc is the class procedure: it keeps
// what the host decides (cursor, input context, password check, the system commands it
// swallows), starts the window's scene at its creation with the settings read for the run,
// and passes the rest to the scene. The scene ends every message with DefaultSaverProc,
// which turns input into close requests. Both find the window's state in the window itself:
// the creation parameter, kept as its user data.
//
// Ownership: the state owns the scene the window shows and borrows its verifier; whoever
// creates the window keeps the state and the verifier alive until the window is destroyed.
#pragma once

#include <windows.h>

#include "saver/scene.h"
#include "saver/win32/password.h"

constexpr int kMouseThreshold = 50;  // pixels, horizontal plus vertical distance

using InputContext = HANDLE;
using AssociateFunction = InputContext(WINAPI*)(HWND window, InputContext context);

// How a saver window runs its scene: every message ends in DefaultSaverProc, and full screen
// the stage is the window's client area.
SceneHost SaverSceneHost(bool preview);

struct SaverWindowState {
    SaverWindowState(PasswordVerifier& passwords, bool inPreview)
        : verifier(passwords), preview(inPreview), scene(SaverSceneHost(inPreview)) {}

    PasswordVerifier& verifier;
    bool preview;
    Scene scene;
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

// The saver shows no cursor.
void HideCursor();
// Posts the window a close message.
void RequestClose(HWND window);
