// The screen-saver password of the Windows 95 family: the verifier library asked before a
// close, and the password change. Both libraries are the system's, loaded by name when present;
// where either is missing the saver runs without it and nothing is reported.
#pragma once

#include <windows.h>

constexpr char kVerifierLibrary[] = "PASSWORD.CPL";
constexpr char kVerifierEntry[] = "VerifyScreenSavePwd";
constexpr char kPasswordChangeLibrary[] = "MPR.DLL";
constexpr char kPasswordChangeEntry[] = "PwdChangePasswordA";
constexpr DWORD kVerifyPause = 200;  // ms after a password dialog in which closes are refused

// Loads the verifier when the user asked for a password (win9x only) and tells the system a
// screen saver runs.
void LoadVerifier();
void UnloadVerifier();
// Whether the window may close now; asks the verifier when there is one.
bool VerifyOnClose(HWND window);
// The system's password change for the screen saver, owned by parent (or the foreground
// window when parent is none).
void ChangePassword(HWND parent);
