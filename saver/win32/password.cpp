#include "saver/win32/password.h"

#include "saver/win32/host.h"
#include "saver/win32/saver_window.h"

namespace {

constexpr char kDesktopKey[] = "Control Panel\\Desktop";
constexpr char kUsePasswordValue[] = "ScreenSaveUsePassword";
constexpr char kPasswordProvider[] = "SCRSAVE";
constexpr UINT kScreenSaverRunning = 97;  // SPI_SCREENSAVERRUNNING

using PasswordChangeFunction = DWORD(WINAPI*)(LPCSTR provider, HWND parent, DWORD, DWORD);

// The value's first four bytes, whatever its type: a string "1" counts as set as well.
bool PasswordWanted() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return false;
    }
    BYTE value[4] = {};
    DWORD size = sizeof value;
    const bool read =
        RegQueryValueExA(key, kUsePasswordValue, nullptr, nullptr, value, &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return read && (value[0] | value[1] | value[2] | value[3]) != 0;
}

void TellScreenSaverRunning(bool running) {
    BOOL previous = FALSE;
    SystemParametersInfoA(kScreenSaverRunning, running ? 1 : 0, &previous, 0);
}

}  // namespace

void LoadVerifier() {
    HostState& host = Host();
    if (!host.win9x) {
        return;
    }
    if (host.verifierModule != nullptr) {
        UnloadVerifier();
    }
    if (!PasswordWanted()) {
        return;
    }
    host.verifierModule = LoadLibraryA(kVerifierLibrary);
    if (host.verifierModule == nullptr) {
        return;
    }
    host.verifyFunction = FindEntry<VerifyFunction>(host.verifierModule, kVerifierEntry);
    if (host.verifyFunction != nullptr) {
        TellScreenSaverRunning(true);
    } else {
        UnloadVerifier();
    }
}

void UnloadVerifier() {
    HostState& host = Host();
    if (!host.win9x || host.verifierModule == nullptr) {
        return;
    }
    FreeLibrary(host.verifierModule);
    host.verifierModule = nullptr;
    if (host.verifyFunction != nullptr) {
        host.verifyFunction = nullptr;
        TellScreenSaverRunning(false);
    }
}

bool VerifyOnClose(HWND window) {
    HostState& host = Host();
    if (host.inVerify) {
        return false;
    }
    if (host.verifyFunction == nullptr) {
        host.closing = true;
        return true;
    }
    // The input that ended a refused dialog must not open the next one at once.
    const DWORD now = GetTickCount();
    if (host.lastVerifyTime != kNoVerifyTime && now - host.lastVerifyTime < kVerifyPause) {
        return false;
    }
    host.inVerify = true;
    // A timer message waiting in the queue would run the scene under the dialog.
    MSG pending;
    PeekMessageA(&pending, window, WM_TIMER, WM_TIMER, PM_REMOVE);
    PeekMessageA(&pending, window, WM_TIMER, WM_TIMER, PM_REMOVE);
    host.closing = SendMessageA(window, kVerifyRequest, 0, 0) != 0;
    host.inVerify = false;
    if (!host.closing) {
        HideCursor();
    }
    host.lastVerifyTime = GetTickCount();
    return host.closing;
}

void ChangePassword(HWND parent) {
    if (parent == nullptr || !IsWindow(parent)) {
        parent = GetForegroundWindow();
    }
    HMODULE library = LoadLibraryA(kPasswordChangeLibrary);
    if (library == nullptr) {
        return;
    }
    auto change = FindEntry<PasswordChangeFunction>(library, kPasswordChangeEntry);
    if (change != nullptr) {
        change(kPasswordProvider, parent, 0, 0);
    }
    FreeLibrary(library);
}
