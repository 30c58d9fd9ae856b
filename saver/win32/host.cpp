#include "saver/win32/host.h"

#include "platform/platform.h"
#include "saver/win32/command_line.h"
#include "saver/win32/password.h"
#include "saver/win32/saver_window.h"
#include "saver/win32/settings_dialog.h"

namespace {

constexpr UINT kSaverClassStyle = CS_OWNDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
constexpr DWORD kPreviewStyle = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;
// Bit 4 is the class-specific style the saver window has always carried.
constexpr DWORD kFullScreenStyle = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | 4;

bool RegisterSaverClass(HINSTANCE module) {
    WNDCLASSA windowClass = {};
    windowClass.style = kSaverClassStyle;
    windowClass.lpfnWndProc = HostWindowProc;
    windowClass.hInstance = module;
    windowClass.hIcon = LoadIconA(module, MAKEINTRESOURCEA(kProgramIcon));
    // With no class cursor the system does not put an arrow back by itself; the window's own
    // handlers decide what is shown.
    windowClass.hCursor = nullptr;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = kSaverClassName;
    return RegisterClassA(&windowClass) != 0;
}

int RunMessageLoop() {
    MSG message = {};
    // GetMessageA gives 0 for WM_QUIT and -1 for an error, and both end the loop. After an error
    // the message is not WM_QUIT, so the result is -1.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return message.message == WM_QUIT ? static_cast<int>(message.wParam) : -1;
}

}  // namespace

bool IsWin9x() {
    OSVERSIONINFOA version = {};
    // GetVersionExA fails unless the structure's size is filled in first.
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

void HostMain() {
    ExitProcess(static_cast<UINT>(
        Dispatch(GetModuleHandleA(nullptr), ProgramArguments(GetCommandLineA()))));
}

int Dispatch(HINSTANCE module, const char* arguments) {
    const bool win9x = IsWin9x();
    const ModeChoice choice = ChooseMode(arguments, win9x);
    // Window handles have only 32 significant bits, even in a 64-bit process, so the parsed number
    // is wide enough.
    HWND named = reinterpret_cast<HWND>(static_cast<UINT_PTR>(choice.handle));
    switch (choice.mode) {
        case SaverMode::Settings:
            return ShowSettings(module, nullptr);
        case SaverMode::OwnedSettings:
            return ShowSettings(module, OwnerWindow(named));
        case SaverMode::ChangePassword:
            ChangePassword(OwnerWindow(named));
            return 0;
        case SaverMode::Preview:
            // RunSaver takes a null parent to mean full screen, so a preview without a real window
            // has to end here.
            if (named == nullptr || !IsWindow(named)) {
                return -1;
            }
            return RunSaver(module, win9x, named);
        case SaverMode::FullScreen:
            return RunSaver(module, win9x, nullptr);
        case SaverMode::Invalid:
            break;
    }
    return -1;
}

int RunSaver(HINSTANCE module, bool win9x, HWND parent) {
    const bool preview = parent != nullptr;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    const char* title = nullptr;
    PasswordVerifier verifier(win9x);
    if (preview) {
        RECT client = {};
        GetClientRect(parent, &client);
        width = client.right - client.left;
        height = client.bottom - client.top;
        style = kPreviewStyle;
        title = kPreviewTitle;
    } else {
        // Every monitor: the desktop's origin is negative when one lies left of or above the
        // primary. The scene's stage is the desktop's size, so it spans them all.
        const Rect desktop = platform::GetDesktopRect();
        x = desktop.left;
        y = desktop.top;
        width = desktop.right - desktop.left;
        height = desktop.bottom - desktop.top;
        style = kFullScreenStyle;
        exStyle = WS_EX_TOPMOST;
        title = kSaverTitle;
        // One full-screen saver at a time: a second start shows the running one.
        if (HWND running = FindWindowA(kSaverClassName, kSaverTitle)) {
            SetForegroundWindow(running);
            return 0;
        }
        verifier.Load();
    }

    SaverWindowState state(verifier, preview);
    HWND window = nullptr;
    if (RegisterSaverClass(module)) {
        window = CreateWindowExA(exStyle, kSaverClassName, title, style, x, y, width, height,
                                 parent, nullptr, module, &state);
    }
    int exitCode = -1;
    if (window != nullptr) {
        if (!preview) {
            SetForegroundWindow(window);
        }
        exitCode = RunMessageLoop();
    }
    verifier.Unload();
    return exitCode;
}

HWND OwnerWindow(HWND named) {
    return named != nullptr && IsWindow(named) ? named : GetForegroundWindow();
}

int ShowSettings(HINSTANCE module, HWND parent) {
    return static_cast<int>(RunSettingsDialog(module, parent));
}
