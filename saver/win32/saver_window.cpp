#include "saver/win32/saver_window.h"

#include <cstdlib>

#include "platform/win32/handles.h"
#include "saver/scene.h"
#include "saver/win32/host.h"
#include "saver/win32/password.h"

namespace {

LRESULT ToSceneProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ProcessScene().SceneWindowProc(platform::win32::FromWindow(window), message, wParam,
                                          lParam);
}

intptr_t SceneDefault(platform::Window* window, uint32_t message, uintptr_t wParam,
                      intptr_t lParam) {
    return DefaultSaverProc(platform::win32::ToWindow(window), message, wParam, lParam);
}

void DetachInputContext(HWND window) {
    HostState& host = Host();
    // Only a library the process already has: loading it here would bring the input method in.
    host.imeModule = GetModuleHandleA("IMM32.DLL");
    if (host.imeModule == nullptr) {
        return;
    }
    host.associateFunction = FindEntry<AssociateFunction>(host.imeModule, "ImmAssociateContext");
    if (host.associateFunction != nullptr) {
        host.savedInputContext = host.associateFunction(window, nullptr);
    }
}

void RestoreInputContext(HWND window) {
    HostState& host = Host();
    if (host.imeModule != nullptr && host.associateFunction != nullptr &&
        host.savedInputContext != nullptr) {
        host.associateFunction(window, host.savedInputContext);
    }
}

POINT CursorPosition() {
    POINT position = {0, 0};
    GetCursorPos(&position);
    return position;
}

LRESULT OnClose(HWND window, WPARAM wParam, LPARAM lParam) {
    HostState& host = Host();
    if (!host.preview && host.win9x && !host.closing && !VerifyOnClose(window)) {
        // Refused: measure the next movement from here, and keep the scene running.
        host.lastCursor = CursorPosition();
        return 0;
    }
    return ToSceneProc(window, WM_CLOSE, wParam, lParam);
}

LRESULT OnHelp(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!Host().preview) {
        return ToSceneProc(window, message, wParam, lParam);
    }
    // The control panel answers help for its preview monitor.
    HWND parent = GetParent(window);
    if (parent != nullptr && IsWindow(parent)) {
        PostMessageA(parent, message, reinterpret_cast<WPARAM>(parent), lParam);
    }
    return 1;
}

bool SwallowedCommand(WPARAM command) {
    switch (command & 0xFFF0) {
        case SC_NEXTWINDOW:
        case SC_PREVWINDOW:
        case SC_SCREENSAVE:  // a saver is running already
            return true;
        default:
            return false;
    }
}

LRESULT OnMouseMove(HWND window, WPARAM wParam, LPARAM lParam) {
    HostState& host = Host();
    // The message's own coordinates are client-relative and may be synthetic; the cursor is
    // what the user moved.
    const POINT now = CursorPosition();
    if (std::abs(now.x - host.lastCursor.x) + std::abs(now.y - host.lastCursor.y) >
        kMouseThreshold) {
        RequestClose(window);
        host.lastCursor = now;
    }
    return DefWindowProcA(window, WM_MOUSEMOVE, wParam, lParam);
}

}  // namespace

void ConnectScene(HINSTANCE module) {
    Scene& scene = ProcessScene();
    scene.module = platform::win32::FromModule(module);
    scene.defaultHandler = SceneDefault;
}

void HideCursor() {
    SetCursor(nullptr);
}

void RequestClose(HWND window) {
    PostMessageA(window, WM_CLOSE, 0, 0);
}

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    HostState& host = Host();
    switch (message) {
        case WM_CREATE:
            DetachInputContext(window);
            host.lastCursor = CursorPosition();
            if (!host.preview) {
                HideCursor();
            }
            break;
        case WM_DESTROY:
            RestoreInputContext(window);
            PostQuitMessage(0);
            break;
        case WM_CLOSE:
            return OnClose(window, wParam, lParam);
        case WM_SETTEXT:
            return 0;
        case WM_PAINT:
            if (host.closing) {
                return DefWindowProcA(window, message, wParam, lParam);
            }
            if (!host.preview) {
                HideCursor();
            }
            break;
        case WM_HELP:
        case WM_CONTEXTMENU:
            return OnHelp(window, message, wParam, lParam);
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            if (host.closing) {
                return DefWindowProcA(window, message, wParam, lParam);
            }
            break;
        case WM_SYSCOMMAND:
            if (!host.preview && SwallowedCommand(wParam)) {
                return 0;
            }
            break;
        case WM_TIMER:
            if (host.closing) {
                return 0;
            }
            Sleep(0);
            break;
        default:
            break;
    }
    return ToSceneProc(window, message, wParam, lParam);
}

LRESULT DefaultSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    HostState& host = Host();
    if (host.preview || host.closing || message == WM_CLOSE) {
        // The password check for a close has run in HostWindowProc already.
        return DefWindowProcA(window, message, wParam, lParam);
    }
    if (message == kVerifyRequest) {
        if (!host.win9x) {
            return DefWindowProcA(window, message, wParam, lParam);
        }
        return host.verifyFunction != nullptr ? host.verifyFunction(window) : 1;
    }
    if (host.inVerify) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    switch (message) {
        case WM_SHOWWINDOW:
            if (wParam != 0) {
                HideCursor();
            }
            break;
        case WM_ACTIVATEAPP:
            if (wParam == 0) {
                // Another application came to the front: the user is back.
                RequestClose(window);
                return 0;
            }
            break;
        case WM_SETCURSOR:
            HideCursor();
            return 1;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            RequestClose(window);
            break;
        case WM_MOUSEMOVE:
            return OnMouseMove(window, wParam, lParam);
        default:
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
