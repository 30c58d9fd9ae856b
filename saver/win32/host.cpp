#include "saver/win32/host.h"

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
    windowClass.hCursor = nullptr;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = kSaverClassName;
    return RegisterClassA(&windowClass) != 0;
}

int RunMessageLoop() {
    MSG message = {};
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return message.message == WM_QUIT ? static_cast<int>(message.wParam) : -1;
}

}  // namespace

HostState& Host() {
    static HostState state;
    return state;
}

bool IsWin9x() {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

void HostMain() {
    ExitProcess(static_cast<UINT>(
        Dispatch(GetModuleHandleA(nullptr), ProgramArguments(GetCommandLineA()))));
}

int Dispatch(HINSTANCE module, const char* arguments) {
    HostState& host = Host();
    host.module = module;
    host.win9x = IsWin9x();
    const ModeChoice choice = ChooseMode(arguments, host.win9x);
    HWND named = reinterpret_cast<HWND>(static_cast<UINT_PTR>(choice.handle));
    switch (choice.mode) {
        case SaverMode::Settings:
            return ShowSettings(nullptr);
        case SaverMode::OwnedSettings:
            return ShowSettings(GetForegroundWindow());
        case SaverMode::ChangePassword:
            ChangePassword(named);
            return 0;
        case SaverMode::Preview:
            if (named == nullptr || !IsWindow(named)) {
                return -1;
            }
            return RunSaver(named);
        case SaverMode::FullScreen:
            return RunSaver(nullptr);
        case SaverMode::Invalid:
            break;
    }
    return -1;
}

int RunSaver(HWND parent) {
    HostState& host = Host();
    int width = 0;
    int height = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    const char* title = nullptr;
    if (parent != nullptr) {
        RECT client = {};
        GetClientRect(parent, &client);
        width = client.right - client.left;
        height = client.bottom - client.top;
        style = kPreviewStyle;
        title = kPreviewTitle;
        host.preview = true;
    } else {
        width = GetSystemMetrics(SM_CXSCREEN);
        height = GetSystemMetrics(SM_CYSCREEN);
        style = kFullScreenStyle;
        exStyle = WS_EX_TOPMOST;
        title = kSaverTitle;
        // One full-screen saver at a time: a second start shows the running one.
        if (HWND running = FindWindowA(kSaverClassName, kSaverTitle)) {
            SetForegroundWindow(running);
            return 0;
        }
        LoadVerifier();
    }

    ConnectScene(host.module);
    HWND window = nullptr;
    if (RegisterSaverClass(host.module)) {
        window = CreateWindowExA(exStyle, kSaverClassName, title, style, 0, 0, width, height,
                                 parent, nullptr, host.module, nullptr);
    }
    host.mainWindow = window;
    int exitCode = -1;
    if (window != nullptr) {
        if (!host.preview) {
            SetForegroundWindow(window);
        }
        exitCode = RunMessageLoop();
    }
    UnloadVerifier();
    return exitCode;
}

int ShowSettings(HWND parent) {
    return static_cast<int>(RunSettingsDialog(Host().module, parent));
}
