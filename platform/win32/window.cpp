// Window classes, windows and messages over user32. A portable window procedure is not a
// WNDPROC, so every class registered here gets one forwarding procedure that finds the
// portable one by the window's class atom.
#include "platform/win32/handles.h"

#include <vector>

namespace platform {

using win32::FromWindow;
using win32::ToModule;
using win32::ToWindow;

namespace {

// One entry per class atom: Remember replaces the procedure of an atom it already holds, so the
// lookup can stop at the first match.
struct ClassProcedure {
    ATOM atom;
    WindowProcedure procedure;
};

// A function-local static is built on first use, so the table exists however early a class is
// registered.
std::vector<ClassProcedure>& Procedures() {
    static std::vector<ClassProcedure> procedures;
    return procedures;
}

WindowProcedure ProcedureFor(ATOM atom) {
    for (const ClassProcedure& entry : Procedures()) {
        if (entry.atom == atom) {
            return entry.procedure;
        }
    }
    return nullptr;
}

void Remember(ATOM atom, WindowProcedure procedure) {
    for (ClassProcedure& entry : Procedures()) {
        if (entry.atom == atom) {
            entry.procedure = procedure;
            return;
        }
    }
    Procedures().push_back({atom, procedure});
}

// Looks the procedure up anew for each message, so a change made by Remember also reaches windows
// that already exist. A class with no entry gets the system's default handling.
LRESULT CALLBACK ForwardingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The class is known from the window's first message on (WM_GETMINMAXINFO, WM_NCCREATE).
    const ATOM atom = static_cast<ATOM>(GetClassWord(window, GCW_ATOM));
    if (WindowProcedure procedure = ProcedureFor(atom)) {
        return procedure(FromWindow(window), message, wParam, lParam);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

// Must succeed before CreateAppWindow is called with this class name. Null arguments and a
// registration the system refuses both give false.
bool RegisterWindowClass(Module* module, const char* className, WindowProcedure procedure) {
    if (className == nullptr || procedure == nullptr) {
        return false;
    }
    HINSTANCE instance = ToModule(module);
    // Registering a class again through here only changes its procedure: the class itself
    // would be refused by the system, and a second scene in one process needs the new one.
    WNDCLASSEXA existing = {};
    existing.cbSize = sizeof existing;
    const ATOM known = static_cast<ATOM>(GetClassInfoExA(instance, className, &existing));
    // Comparing the procedure tells a class registered here from one of the same name that belongs
    // to someone else. A foreign class is not taken over; it goes on to RegisterClassA, whose
    // refusal is reported.
    if (known != 0 && existing.lpfnWndProc == ForwardingProcedure) {
        Remember(known, procedure);
        return true;
    }
    WNDCLASSA windowClass = {};
    // These styles redraw the whole client area when its width or height changes, not just the
    // newly exposed part.
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = ForwardingProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = className;
    const ATOM atom = RegisterClassA(&windowClass);
    if (atom == 0) {
        return false;
    }
    // The atom is known only once the class is registered, and no window of the class exists
    // before that, so no message can miss its entry.
    Remember(atom, procedure);
    return true;
}

Window* CreateAppWindow(Module* module, const char* className, const char* title, uint32_t style,
                        uint32_t exStyle, int x, int y, int width, int height, Window* parent) {
    if (className == nullptr) {
        return nullptr;
    }
    return FromWindow(CreateWindowExA(exStyle, className, title ? title : "", style, x, y, width,
                                      height, ToWindow(parent), nullptr, ToModule(module),
                                      nullptr));
}

void DestroyAppWindow(Window* window) {
    if (window) {
        DestroyWindow(ToWindow(window));
    }
}

bool IsWindowAlive(Window* window) {
    return window && IsWindow(ToWindow(window));
}

intptr_t DefaultWindowProcedure(Window* window, uint32_t message, uintptr_t wParam,
                                intptr_t lParam) {
    return DefWindowProcA(ToWindow(window), message, wParam, lParam);
}

// Returns the number of characters copied, without the terminator, or 0 on failure. The buffer is
// emptied first so that it holds a valid string even if the call fails.
int WindowClassName(Window* window, char* buffer, int capacity) {
    if (window == nullptr || buffer == nullptr || capacity <= 0) {
        return 0;
    }
    buffer[0] = '\0';
    return GetClassNameA(ToWindow(window), buffer, capacity);
}

// Either output may be null if the caller does not need it. On failure neither is written.
bool GetClientSize(Window* window, int* width, int* height) {
    RECT client;
    if (window == nullptr || !GetClientRect(ToWindow(window), &client)) {
        return false;
    }
    if (width) {
        *width = client.right - client.left;
    }
    if (height) {
        *height = client.bottom - client.top;
    }
    return true;
}

// Covers all monitors, so left and top can be negative. With a 1920-pixel monitor to the left of
// an equal primary one, left is -1920, the width 3840 and right 1920; right and bottom lie just
// outside the area.
Rect GetDesktopRect() {
    const int32_t left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int32_t top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    return Rect{left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

void GetDesktopSize(int* width, int* height) {
    const Rect desktop = GetDesktopRect();
    if (width) {
        *width = desktop.right - desktop.left;
    }
    if (height) {
        *height = desktop.bottom - desktop.top;
    }
}

// The manifest declares the saver DPI-aware, so these are the monitor's own pixels; the
// screen's logical DPI is the system's, which follows the primary monitor.
MonitorInfo GetPrimaryMonitor() {
    // The 96 stays if no screen context can be had or it reports no usable value.
    MonitorInfo monitor{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 96};
    HDC screen = GetDC(nullptr);
    if (screen != nullptr) {
        const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
        if (dpi > 0) {
            monitor.dpi = dpi;
        }
        ReleaseDC(nullptr, screen);
    }
    return monitor;
}

void InvalidateWindow(Window* window) {
    if (window) {
        InvalidateRect(ToWindow(window), nullptr, FALSE);
    }
}

// Queues the message and returns at once, whereas SendWindowMessage returns only after the
// window's procedure has handled it. A null window posts to the calling thread's own queue.
bool PostWindowMessage(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return PostMessageA(ToWindow(window), message, wParam, lParam) != 0;
}

intptr_t SendWindowMessage(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return SendMessageA(ToWindow(window), message, wParam, lParam);
}

// Does not wait: false means that nothing is queued. A null window accepts messages for any window
// of the thread. WM_QUIT comes back as an ordinary message with a true result, so the caller has
// to look for it.
bool PeekWindowMessage(Message* out, Window* window, bool remove) {
    if (out == nullptr) {
        return false;
    }
    MSG message;
    if (!PeekMessageA(&message, ToWindow(window), 0, 0, remove ? PM_REMOVE : PM_NOREMOVE)) {
        return false;
    }
    out->window = FromWindow(message.hwnd);
    out->message = message.message;
    out->wParam = message.wParam;
    out->lParam = message.lParam;
    return true;
}

// Rebuilds a native message from the four fields that PeekWindowMessage copied out. The time was
// not among them, so it is taken from the thread's last retrieved message.
void DispatchWindowMessage(const Message* message) {
    if (message == nullptr) {
        return;
    }
    MSG native = {};
    native.hwnd = ToWindow(message->window);
    native.message = message->message;
    native.wParam = message->wParam;
    native.lParam = message->lParam;
    native.time = GetMessageTime();
    // Has to see key messages before they are dispatched: it posts the character messages made
    // from them, which a later peek then returns.
    TranslateMessage(&native);
    DispatchMessageA(&native);
}

void PostQuit(int exitCode) {
    PostQuitMessage(exitCode);
}

}  // namespace platform
