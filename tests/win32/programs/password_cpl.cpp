// A password verifier for the end-to-end tests, loaded by the saver as "PASSWORD.CPL" from its
// own folder. It answers from verifier_answer.txt beside the library ("accept" grants the
// close, anything else refuses), or, without that file, from the environment variable
// ORRELIN_VERIFIER_ANSWER. Every call appends its answer to verifier_calls.txt beside the
// library, so the test sees how often the saver asked.
#include <windows.h>

#include <cstring>

namespace {

HMODULE self = nullptr;

// A file beside this library; false when the path does not fit.
bool PathBeside(const char* name, char* path, DWORD capacity) {
    DWORD length = GetModuleFileNameA(self, path, capacity);
    if (length == 0 || length >= capacity) {
        return false;
    }
    char* slash = std::strrchr(path, '\\');
    char* folderEnd = slash ? slash + 1 : path;
    if (static_cast<size_t>(folderEnd - path) + std::strlen(name) + 1 > capacity) {
        return false;
    }
    std::strcpy(folderEnd, name);
    return true;
}

// The first word of the answer file or variable; empty when there is neither.
void ReadAnswer(char* answer, DWORD capacity) {
    answer[0] = '\0';
    char path[MAX_PATH];
    if (PathBeside("verifier_answer.txt", path, sizeof path)) {
        HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD read = 0;
            if (!ReadFile(file, answer, capacity - 1, &read, nullptr)) {
                read = 0;
            }
            answer[read] = '\0';
            CloseHandle(file);
            return;
        }
    }
    DWORD length = GetEnvironmentVariableA("ORRELIN_VERIFIER_ANSWER", answer, capacity);
    if (length >= capacity) {
        answer[0] = '\0';
    }
}

void LogCall(bool granted) {
    char path[MAX_PATH];
    if (!PathBeside("verifier_calls.txt", path, sizeof path)) {
        return;
    }
    HANDLE file =
        CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    const char* line = granted ? "accepted\r\n" : "refused\r\n";
    DWORD written = 0;
    WriteFile(file, line, static_cast<DWORD>(std::strlen(line)), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        self = instance;
    }
    return TRUE;
}

// Non-zero allows the saver to close.
extern "C" __declspec(dllexport) BOOL WINAPI VerifyScreenSavePwd(HWND) {
    char answer[64];
    ReadAnswer(answer, sizeof answer);
    const bool granted = std::strncmp(answer, "accept", 6) == 0;
    LogCall(granted);
    return granted ? TRUE : FALSE;
}
