// A stand-in for the display control panel's library, for the setup program's end-to-end test:
// rundll32 calls its InstallScreenSaver entry as Windows does when a screen saver is to be
// installed and shown selected in the Screen Saver Settings. It records the saver's path it was
// given in install_screen_saver.txt beside the library (UTF-8, one line per call).
#include <windows.h>

#include <cwchar>

namespace {

void Record(const wchar_t* line) {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(GetModuleHandleW(L"desk.cpl"), path, MAX_PATH);
    const wchar_t kName[] = L"install_screen_saver.txt";
    wchar_t* slash = length > 0 && length < MAX_PATH ? wcsrchr(path, L'\\') : nullptr;
    if (slash == nullptr || (slash + 1 - path) + wcslen(kName) + 1 > MAX_PATH) {
        return;
    }
    wcscpy(slash + 1, kName);
    char text[2 * MAX_PATH + 2];
    int bytes = WideCharToMultiByte(CP_UTF8, 0, line, -1, text, sizeof text - 1, nullptr, nullptr);
    if (bytes <= 0) {
        return;
    }
    text[bytes - 1] = '\n';  // in place of the terminator
    HANDLE file =
        CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, text, static_cast<DWORD>(bytes), &written, nullptr);
        CloseHandle(file);
    }
}

}  // namespace

extern "C" __declspec(dllexport) void CALLBACK
    InstallScreenSaverW(HWND, HINSTANCE, LPWSTR commandLine, int) {
    Record(commandLine != nullptr ? commandLine : L"");
}
