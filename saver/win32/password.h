// The screen-saver password of the Windows 95 family: the verifier library asked before a
// close, and the password change. Both libraries are the system's, loaded by name when present;
// where either is missing the saver runs without it and nothing is reported. The verifier knows
// nothing of the saver window: it asks whatever window it is given, by a message.
//
// Ownership: a PasswordVerifier owns the verifier library from Load until Unload (or its end).
#pragma once

#include <windows.h>

constexpr char kVerifierLibrary[] = "PASSWORD.CPL";
constexpr char kVerifierEntry[] = "VerifyScreenSavePwd";
constexpr char kPasswordChangeLibrary[] = "MPR.DLL";
constexpr char kPasswordChangeEntry[] = "PwdChangePasswordA";
constexpr DWORD kVerifyPause = 200;  // ms after a password dialog in which closes are refused
constexpr DWORD kNoVerifyTime = 0xFFFFFFFFu;  // no password dialog has ended yet
// Sent to the window that asks for a close; its answer (Ask's) decides.
constexpr UINT kVerifyRequest = 0x8000;

using VerifyFunction = BOOL(WINAPI*)(HWND window);

enum class CloseVerdict {
    Granted,
    Refused,  // the password dialog ran and said no
    NotNow,   // no dialog: one is up already, or the last one ended a moment ago
};

class PasswordVerifier {
  public:
    // win9x: the system has a screen-saver password (the Windows 95 family).
    explicit PasswordVerifier(bool win9x);
    PasswordVerifier(const PasswordVerifier&) = delete;
    PasswordVerifier& operator=(const PasswordVerifier&) = delete;
    ~PasswordVerifier();

    // Loads the verifier when the user asked for a password (win9x only) and tells the system
    // a screen saver runs.
    void Load();
    void Unload();
    // Whether a close of window may go ahead now; with a verifier, sends window kVerifyRequest,
    // whose handling is Ask.
    CloseVerdict VerifyOnClose(HWND window);
    // The verifier's answer for window: its dialog's result, TRUE when there is no verifier.
    BOOL Ask(HWND window) const;

    bool win9x;
    bool inVerify = false;  // a password dialog is up
    DWORD lastVerifyTime = kNoVerifyTime;
    HMODULE verifierModule = nullptr;
    VerifyFunction verifyFunction = nullptr;
};

// The system's password change for the screen saver, owned by parent.
void ChangePassword(HWND parent);
