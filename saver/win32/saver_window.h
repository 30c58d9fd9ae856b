// The saver window's procedures. HostWindowProc is the class procedure: it keeps what the
// host decides (cursor, input context, password check, the system commands it swallows) and
// passes the rest to the scene. The scene ends every message with DefaultSaverProc, which
// turns input into close requests.
#pragma once

#include <windows.h>

constexpr UINT kVerifyRequest = 0x8000;  // sent to the saver window to run the verifier
constexpr int kMouseThreshold = 50;      // pixels, horizontal plus vertical distance

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefaultSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Hands the scene the host's module and DefaultSaverProc as its default handling.
void ConnectScene(HINSTANCE module);

// The saver shows no cursor.
void HideCursor();
// Posts the window a close message.
void RequestClose(HWND window);
