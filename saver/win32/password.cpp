/*
 * Loads the system's password verifier and decides whether a close may go ahead. Load keeps the
 * library only if the user's setting asks for a password and the entry is found; verifyFunction
 * being set then also marks that the system was told a saver runs. VerifyOnClose sends the window
 * a request, whose handler calls Ask, and the dialog runs inside that send.
 */
#include "saver/win32/password.h"

#include "saver/win32/library_entry.h"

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
    // Zeroed so that a shorter value leaves the other bytes at 0. A value longer than four bytes
    // fails the query and counts as not set.
    BYTE value[4] = {};
    DWORD size = sizeof value;
    const bool read =
        RegQueryValueExA(key, kUsePasswordValue, nullptr, nullptr, value, &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return read && (value[0] | value[1] | value[2] | value[3]) != 0;
}

void TellScreenSaverRunning(bool running) {
    BOOL previous = FALSE;
    // On the Windows 95 family this turns off Ctrl+Alt+Del and Alt+Tab, so a true must be followed
    // by a false.
    SystemParametersInfoA(kScreenSaverRunning, running ? 1 : 0, &previous, 0);
}

}  // namespace

PasswordVerifier::PasswordVerifier(bool hasPasswords) : win9x(hasPasswords) {}

PasswordVerifier::~PasswordVerifier() {
    Unload();
}

void PasswordVerifier::Load() {
    if (!win9x) {
        return;
    }
    if (verifierModule != nullptr) {
        Unload();
    }
    if (!PasswordWanted()) {
        return;
    }
    verifierModule = LoadLibraryA(kVerifierLibrary);
    if (verifierModule == nullptr) {
        return;
    }
    verifyFunction = FindEntry<VerifyFunction>(verifierModule, kVerifierEntry);
    if (verifyFunction != nullptr) {
        TellScreenSaverRunning(true);
    } else {
        // verifyFunction is null here, so Unload frees the library without reporting the end of a
        // saver that was never announced.
        Unload();
    }
}

void PasswordVerifier::Unload() {
    if (!win9x || verifierModule == nullptr) {
        return;
    }
    FreeLibrary(verifierModule);
    verifierModule = nullptr;
    if (verifyFunction != nullptr) {
        verifyFunction = nullptr;
        TellScreenSaverRunning(false);
    }
}

CloseVerdict PasswordVerifier::VerifyOnClose(HWND window) {
    // The dialog pumps messages while it is up, so another close can arrive before the first is
    // answered.
    if (inVerify) {
        return CloseVerdict::NotNow;
    }
    if (verifyFunction == nullptr) {
        return CloseVerdict::Granted;
    }
    // The input that ended a refused dialog must not open the next one at once.
    const DWORD now = GetTickCount();
    // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms,
    // still within the pause.
    if (lastVerifyTime != kNoVerifyTime && now - lastVerifyTime < kVerifyPause) {
        return CloseVerdict::NotNow;
    }
    inVerify = true;
    // A timer message waiting in the queue would run the scene under the dialog.
    MSG pending;
    PeekMessageA(&pending, window, WM_TIMER, WM_TIMER, PM_REMOVE);
    PeekMessageA(&pending, window, WM_TIMER, WM_TIMER, PM_REMOVE);
    // Returns only once the dialog has ended, so the pause is counted from its end, not its start.
    const bool granted = SendMessageA(window, kVerifyRequest, 0, 0) != 0;
    inVerify = false;
    lastVerifyTime = GetTickCount();
    return granted ? CloseVerdict::Granted : CloseVerdict::Refused;
}

BOOL PasswordVerifier::Ask(HWND window) const {
    return verifyFunction != nullptr ? verifyFunction(window) : TRUE;
}

void ChangePassword(HWND parent) {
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
